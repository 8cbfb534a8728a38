/*
 * Checks the compact date-time text in both directions: parseDateTimeText against a table of
 * accepted and rejected inputs, and appendDateTimeText against a table of fractions. Reading keeps
 * at most seven fraction digits after a comma, stops at the first non-digit and scales short
 * fractions, so ",5" becomes 5000000.
 */
#include <gtest/gtest.h>

#include "kvt/xmlrpc/datetime.h"

namespace KvtXmlRpc {
namespace {

TEST(XmlRpcDateTimeText, ParsesAsTheScanFormatDoes) {
    struct Case {
        const char* text;
        bool ok;
        XmlRpcDateTime expected;
    };
    for (const Case& c : {
             Case{"20130102T03:04:05", true, {2013, 1, 2, 3, 4, 5, 0}},
             Case{"20130102T03:04:05,5", true, {2013, 1, 2, 3, 4, 5, 5000000}},
             Case{"20130102T03:04:05,1234567", true, {2013, 1, 2, 3, 4, 5, 1234567}},
             Case{"20130102T03:04:05,123456789", true, {2013, 1, 2, 3, 4, 5, 1234567}},
             Case{"20130102T03:04:05,12x4", true, {2013, 1, 2, 3, 4, 5, 1200000}},
             Case{"20130102T03:04:05,x", true, {2013, 1, 2, 3, 4, 5, 0}},
             Case{"20130102T03:04:05.5", true, {2013, 1, 2, 3, 4, 5, 0}},
             Case{"20130102T03:04:05Z", true, {2013, 1, 2, 3, 4, 5, 0}},
             Case{" 20130102T03:04: 5", true, {2013, 1, 2, 3, 4, 5, 0}},
             Case{"-0010102T03:04:05", true, {-1, 1, 2, 3, 4, 5, 0}},
             Case{"20130102T03:04", false, {}},
             Case{"20130102 03:04:05", false, {}},
             Case{"2013-01-02T03:04:05", false, {}},
             Case{"", false, {}},
         }) {
        SCOPED_TRACE(c.text);
        // Every field starts at 9, so an accepted parse must write each one, including a zero
        // fraction when none is given.
        XmlRpcDateTime parsed{9, 9, 9, 9, 9, 9, 9};
        EXPECT_EQ(parseDateTimeText(c.text, parsed), c.ok);
        if (c.ok) {
            EXPECT_EQ(parsed, c.expected);
        }
    }
}

TEST(XmlRpcDateTimeText, WritesFractionOnlyWhenInRange) {
    struct Case {
        std::int32_t fraction;
        const char* text;
    };
    // Only fractions from 1 to 9999999 are written, padded to seven digits; 0, 10000000 and -1
    // leave the comma out, and the year is padded to four digits.
    for (const Case& c : {Case{0, "00050607T08:09:10"}, Case{1, "00050607T08:09:10,0000001"},
                          Case{9999999, "00050607T08:09:10,9999999"}, Case{10000000, "00050607T08:09:10"},
                          Case{-1, "00050607T08:09:10"}}) {
        std::string text;
        appendDateTimeText(text, {5, 6, 7, 8, 9, 10, c.fraction});
        EXPECT_EQ(text, c.text);
    }
}

}  // namespace
}  // namespace KvtXmlRpc

#include <gtest/gtest.h>

#include "kvt/xmlrpc/base64.h"

namespace KvtXmlRpc {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(XmlRpcBase64, EncodesTheStandardVectors) {
    struct Case {
        const char* plain;
        const char* encoded;
    };
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foob", "Zm9vYg=="}, Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"}}) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(base64Encode(bytesOf(c.plain)), c.encoded);
        EXPECT_EQ(base64Decode(c.encoded), bytesOf(c.plain));
    }
}

TEST(XmlRpcBase64, AllBytesRoundTrip) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(255 - i));
    }
    const std::string encoded = base64Encode(bytes);
    EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(base64Decode(encoded), bytes);
}

TEST(XmlRpcBase64, DecodesByTheGroupRules) {
    struct Case {
        const char* text;
        const char* plain;
    };
    for (const Case& c : {
             Case{"Zm9", ""},                    // not a multiple of four
             Case{"Zm9vY", ""},                  // not a multiple of four
             Case{"Zm9v*mFy", "foo"},            // a foreign character drops its group and the rest
             Case{"*m9vYmFy", ""},               //
             Case{"Zm9vYmFy-", ""},              // nine characters
             Case{"Zg==Zm8=", "ffo"},            // "=" ends a group early, decoding goes on
             Case{"Zg=*Zm9v", "ffoo"},           // after "=" the group is not examined
             Case{"Z===", ""},                   // one sextet is no byte
             Case{"====", ""},                   //
             Case{" Zm9v\r\nYmFy\t", "foobar"},  // white space is ignored
             Case{"Zm9 vYmFy", "foobar"}, Case{"Zm9v\nYmE", ""},  // seven significant characters
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(base64Decode(c.text), bytesOf(c.plain));
    }
}

}  // namespace
}  // namespace KvtXmlRpc

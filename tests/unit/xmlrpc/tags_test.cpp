// The tag routines and entity coding.
#include <gtest/gtest.h>

#include "kvt/xmlrpc/tags.h"

namespace KvtXmlRpc {
namespace {

// skipPastTag searches anywhere from offset and leaves offset just past the match, 6 for the first
// <x> at 3; with no further match, or an offset beyond the text, it returns false and keeps
// offset.
TEST(XmlRpcTags, SkipPastTagSearchesForward) {
    const std::string text = "abc<x>def<x>";
    std::size_t offset = 0;
    EXPECT_TRUE(skipPastTag("<x>", text, offset));
    EXPECT_EQ(offset, 6u);
    EXPECT_TRUE(skipPastTag("<x>", text, offset));
    EXPECT_EQ(offset, 12u);
    EXPECT_FALSE(skipPastTag("<x>", text, offset));
    EXPECT_EQ(offset, 12u);
    std::size_t beyond = 13;
    EXPECT_FALSE(skipPastTag("<x>", text, beyond));
}

// Only space, carriage return, line feed and tab may precede the tag; offset 10 is four whitespace
// bytes plus the six-byte tag, and a failed match keeps offset.
TEST(XmlRpcTags, NextTagMatchesOnlyAfterWhiteSpace) {
    const std::string text = " \r\n\t<data>x<data>";
    std::size_t offset = 0;
    EXPECT_TRUE(nextTagMatches("<data>", text, offset));
    EXPECT_EQ(offset, 10u);
    EXPECT_FALSE(nextTagMatches("<data>", text, offset));  // "x" stands before the next one
    EXPECT_EQ(offset, 10u);
}

// With the last argument true a self-closing tag also matches, whitespace allowed before the slash
// but not after; in the second case offset 10 is 1 + 5 + 2 + 2 bytes.
TEST(XmlRpcTags, NextTagMatchesSelfClosingForm) {
    struct Case {
        const char* text;
        bool matches;
        std::size_t end;
    };
    for (const Case& c : {Case{"<data/>", true, 7}, Case{" <data \t/>x", true, 10}, Case{"<data>", false, 0},
                          Case{"<data/ >", false, 0}, Case{"<dat/>", false, 0}, Case{"<data", false, 0}}) {
        SCOPED_TRACE(c.text);
        std::size_t offset = 0;
        EXPECT_EQ(nextTagMatches("<data>", c.text, offset, true), c.matches);
        EXPECT_EQ(offset, c.end);
    }
}

// After leading whitespace, readNextTag returns the tag up to and including the closing bracket,
// attributes and all, or to the end of an unclosed tag; other text first gives an empty tag and
// offset 0.
TEST(XmlRpcTags, ReadNextTag) {
    struct Case {
        const char* text;
        const char* tag;
        std::size_t end;
    };
    for (const Case& c :
         {Case{"  <i4>1", "<i4>", 6}, Case{"<a b='1'>", "<a b='1'>", 9}, Case{"<open", "<open", 5},
          Case{"text<b>", "", 0}, Case{"   ", "", 0}, Case{"", "", 0}}) {
        SCOPED_TRACE(c.text);
        std::size_t offset = 0;
        EXPECT_EQ(readNextTag(c.text, offset), c.tag);
        EXPECT_EQ(offset, c.end);
    }
}

// Entities are not decoded here, and offset ends after the closing tag, one before the trailing y;
// a missing or different tag gives empty text and keeps offset.
TEST(XmlRpcTags, ReadTaggedTextReturnsRawTextBetweenTags) {
    const std::string text = "x<name>a&amp;b</name>y";
    std::size_t offset = 0;
    EXPECT_EQ(readTaggedText("<name>", text, offset), "a&amp;b");
    EXPECT_EQ(offset, text.size() - 1);

    for (const char* missing : {"<name>a", "a</name>", "<nam>a</name>"}) {
        SCOPED_TRACE(missing);
        std::size_t at = 0;
        EXPECT_EQ(readTaggedText("<name>", missing, at), "");
        EXPECT_EQ(at, 0u);
    }
}

TEST(XmlRpcTags, EncodeEntities) {
    EXPECT_EQ(encodeEntities("<a href=\"x\">Tom & 'Jerry'</a>"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; &apos;Jerry&apos;&lt;/a&gt;");
    EXPECT_EQ(encodeEntities("plain\r\n\x01\xe4"), "plain\r\n\x01\xe4");
    EXPECT_EQ(encodeEntities(""), "");
}

// Only the five named entities are decoded; anything else, including numeric references and
// unterminated names, is copied as written.
TEST(XmlRpcTags, DecodeEntities) {
    struct Case {
        const char* encoded;
        const char* decoded;
    };
    for (const Case& c : {
             Case{"&lt;&gt;&amp;&apos;&quot;", "<>&'\""},
             Case{"&amp;lt;", "&lt;"},
             Case{"&#60;&#x3c;", "&#60;&#x3c;"},
             Case{"a&", "a&"},
             Case{"a&am", "a&am"},
             Case{"&lt", "&lt"},
             Case{"&&lt;", "&<"},
             Case{"&nbsp;", "&nbsp;"},
         }) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(decodeEntities(c.encoded), c.decoded);
    }
}

TEST(XmlRpcTags, EncodedTextDecodesToTheOriginal) {
    std::string all;
    for (int c = 1; c < 256; ++c) {
        all += static_cast<char>(c);
    }
    EXPECT_EQ(decodeEntities(encodeEntities(all)), all);
}

}  // namespace
}  // namespace KvtXmlRpc

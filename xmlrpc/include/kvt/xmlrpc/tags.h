// The tag routines and entity coding on which the text form is built. The
// reader works on byte offsets into the text; there is no XML parser.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace KvtXmlRpc {

// Searches tag at or after offset; if found, moves offset just past it.
bool skipPastTag(std::string_view tag, std::string_view text, std::size_t& offset);

// Skips white space at offset; if the text continues with tag, moves offset
// past it and returns true. In self-closing mode the tag is accepted only in
// its self-closing form: the tag without its final ">", optional white space,
// "/" and ">". On false offset is unchanged.
bool nextTagMatches(std::string_view tag, std::string_view text, std::size_t& offset,
                    bool selfClosing = false);

// Skips white space; if "<" follows, returns everything from it up to and
// including the next ">" (or to the end of the text) and moves offset past
// it. Otherwise returns an empty text and leaves offset. The result views
// into text.
std::string_view readNextTag(std::string_view text, std::size_t& offset);

// Finds tag at or after offset, then its closing tag ("</" and the tag
// without "<"); returns the raw text between them and moves offset past the
// closing tag. If either is missing, returns an empty text and leaves
// offset. The result views into text.
std::string_view readTaggedText(std::string_view tag, std::string_view text, std::size_t& offset);

// The five characters < > & ' " as "&lt;" "&gt;" "&amp;" "&apos;" "&quot;";
// nothing else is escaped and numeric references are not decoded.
std::string encodeEntities(std::string_view text);
std::string decodeEntities(std::string_view text);
void appendEncodedEntities(std::string& out, std::string_view text);
void appendDecodedEntities(std::string& out, std::string_view text);

}  // namespace KvtXmlRpc

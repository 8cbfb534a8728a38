// The tag routines on a TextScanner, shared by the public routines and the
// value reader.
#pragma once

#include <cstddef>
#include <string_view>

#include "text_scanner.h"

namespace KvtXmlRpc::detail {

bool skipPastTag(TextScanner& scanner, std::string_view tag, std::size_t& offset);
bool nextTagMatches(std::string_view text, std::string_view tag, std::size_t& offset, bool selfClosing);
std::string_view readNextTag(std::string_view text, std::size_t& offset);
// closeTag is the closing tag that belongs to tag.
std::string_view readTaggedText(TextScanner& scanner, std::string_view tag, std::string_view closeTag,
                                std::size_t& offset);

}  // namespace KvtXmlRpc::detail

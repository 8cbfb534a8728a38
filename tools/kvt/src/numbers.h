// Numbers on the command line: decimal or hexadecimal with 0x, checked
// against the range the command allows.
#ifndef KVT_NUMBERS_H
#define KVT_NUMBERS_H

#include <cstdint>
#include <string>
#include <vector>

namespace kvt::tool {

// The value of `text` (decimal digits, or "0x"/"0X" and hexadecimal digits).
// Text that is not such a number is a usage error (UsageError); a number
// above `maximum` or below `minimum` a failure with KLTCP_ERR_RANGE
// (Failure). `what` names the argument in the message ("ADDRESS").
uint64_t parseNumber(const std::string& text, const std::string& what, uint64_t minimum, uint64_t maximum);

// "0x0040000A"
std::string hex(uint64_t value, int digits);

// A channel list: numbers and ranges "a-b" separated by commas
// ("0,2,5-7"), each channel once, in the order given.
std::vector<uint16_t> parseChannelList(const std::string& text, uint16_t highest);

}  // namespace kvt::tool

#endif

// ResultOk: how every action of the tool judges a result code of the device
// link library.
#ifndef FIXTOOL_RESULT_OK_H
#define FIXTOOL_RESULT_OK_H

#include <cstdint>

namespace fixtool {

// Success is 0 or any positive value, and also -10000 or lower (those codes
// carry information, not errors); only -9999..-1 are failures. Where a call
// must return exactly 0, test for 0 instead.
constexpr bool ResultOk(std::int32_t code) noexcept {
    return code >= 0 || code <= -10000;
}

}  // namespace fixtool

#endif

/*
 * Checks checkSubnetMask against a table of address and mask pairs, each with its expected status.
 * The cases cover accepted masks, masks that are too short for the address range or not
 * contiguous, host parts of all zeros or all ones, and refused address ranges.
 */
#include <gtest/gtest.h>
#include <kltcp20_status.h>

#include "address/subnet_check.h"

namespace kltcp {
namespace {

// Packs four octets into one 32-bit value with the first octet highest. For example, ip(192, 168,
// 1, 10) gives 0xC0A8010A.
constexpr std::uint32_t ip(unsigned a, unsigned b, unsigned c, unsigned d) { return a << 24 | b << 16 | c << 8 | d; }

TEST(SubnetCheck, Cases) {
    struct Case {
        std::uint32_t ip, mask;
        std::int32_t expected;
    } const cases[] = {
        {ip(192, 168, 1, 10), ip(255, 255, 255, 0), KLTCP_OK},
        {ip(172, 16, 1, 10), ip(255, 255, 255, 0), KLTCP_OK},
        {ip(10, 1, 2, 3), ip(255, 0, 0, 0), KLTCP_OK},
        {ip(10, 0, 0, 1), ip(255, 255, 255, 254), KLTCP_ERR_MASK},   // one host bit
        {ip(192, 168, 1, 10), ip(255, 255, 0, 0), KLTCP_ERR_MASK},   // class C with a shorter mask
        {ip(172, 16, 1, 10), ip(255, 0, 0, 0), KLTCP_ERR_MASK},      // class B with a shorter mask
        {ip(10, 1, 2, 3), ip(255, 0, 255, 0), KLTCP_ERR_MASK},       // not contiguous
        {ip(10, 1, 2, 3), ip(254, 0, 0, 0), KLTCP_ERR_MASK},         // top octet not full
        {ip(192, 168, 1, 0), ip(255, 255, 255, 0), KLTCP_ERR_HOSTPART},
        {ip(192, 168, 1, 255), ip(255, 255, 255, 0), KLTCP_ERR_HOSTPART},
        {ip(127, 0, 0, 1), ip(255, 0, 0, 0), KLTCP_ERR_ADDRCLASS},
        {ip(0, 1, 2, 3), ip(255, 0, 0, 0), KLTCP_ERR_ADDRCLASS},
        {ip(224, 0, 0, 5), ip(255, 255, 255, 0), KLTCP_ERR_ADDRCLASS},
    };
    for (const auto& c : cases) {
        // The hex address and mask are streamed after a failure so that the failing row can be
        // told apart from the others.
        EXPECT_EQ(checkSubnetMask(c.ip, c.mask), c.expected) << std::hex << c.ip << " " << c.mask;
    }
}

}  // namespace
}  // namespace kltcp

// The caller's channel records: the order of the 32-bit platform's fields with
// native pointers, the PAI record packed. The same header compiles as C
// (channels_header.c).
#include <gtest/gtest.h>
#include <kltcp20.h>

#include <cstddef>

extern "C" int kvt_channels_header_is_c(void);

namespace {

static_assert(offsetof(KLTCP_PAI_COMMAND, hpwInpData) == 2);
static_assert(offsetof(KLTCP_PAI_COMMAND, dwInpDataLength) == 2 + sizeof(void*));
static_assert(offsetof(KLTCP_PAI_COMMAND, dwQuitTimeout) == sizeof(KLTCP_PAI_COMMAND) - 4);
static_assert(offsetof(KLTCP_DIF_COMMAND, result) < offsetof(KLTCP_DIF_COMMAND, answerLength));
static_assert(offsetof(KLTCP_UNIFIED_COMMAND, extraWaitMs) == 12);
static_assert(offsetof(KLTCP_UNIFIED_COMMAND, itemCount) == 16);

TEST(ChannelRecords, HaveTheirDocumentedSizesOn64Bit) {
    if (sizeof(void*) != 8) GTEST_SKIP() << "64-bit sizes";
    EXPECT_EQ(sizeof(KLTCP_PAI_COMMAND), 38u);
    EXPECT_EQ(sizeof(KLTCP_DIF_COMMAND), 40u);
    EXPECT_EQ(offsetof(KLTCP_DIF_COMMAND, answerData), 32u);
    EXPECT_EQ(sizeof(KLTCP_UNIFIED_ITEM), 16u);
    EXPECT_EQ(sizeof(KLTCP_UNIFIED_COMMAND), 48u);
    EXPECT_EQ(offsetof(KLTCP_UNIFIED_COMMAND, answers), 40u);
    EXPECT_EQ(kvt_channels_header_is_c(), 1);
}

}  // namespace

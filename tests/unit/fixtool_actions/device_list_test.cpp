// The check rule, the in-memory device list and "Preselect devices".
#include <gmock/gmock.h>

#include "fixtool/check_rule.h"
#include "fixtool/device_search.h"
#include "fixtool/memory_device_list.h"

namespace fixtool {
namespace {

// The table pins the check rule: checking needs the state text to be exactly "Fix required!", so a
// lower-case, trailing-space or empty state refuses it. An unreadable state (nullopt) allows the
// check but flags the state to become an error. In the listed rows, unchecking is allowed, and a
// request that leaves the flag as it is gets through whatever the state.
TEST(CheckRuleTest, OnlyAFixRequiredRowMayBecomeChecked) {
    struct Case {
        bool checkedNow;
        bool wantChecked;
        std::optional<std::string_view> state;
        bool allowed;
        bool stateBecomesError;
    };
    const std::vector<Case> cases = {
        {false, true, "Fix required!", true, false},
        {false, true, "OK!", false, false},
        {false, true, "fix required!", false, false},
        {false, true, "Fix required! ", false, false},
        {false, true, "", false, false},
        {false, true, std::nullopt, true, true},
        {true, false, "OK!", true, false},
        {true, false, std::nullopt, true, false},
        {false, false, "Error", true, false},
        {true, true, "OK!", true, false},
    };
    for (const Case& c : cases) {
        // The trace names the state, or "<unreadable>" for nullopt, and the wanted direction, so a
        // failing row can be told apart from the others.
        SCOPED_TRACE(std::string(c.state.value_or("<unreadable>")) + (c.wantChecked ? " check" : " uncheck"));
        const CheckDecision decision = checkRule(c.checkedNow, c.wantChecked, c.state);
        EXPECT_EQ(decision.allowed, c.allowed);
        EXPECT_EQ(decision.stateBecomesError, c.stateBecomesError);
    }
}

// Collects one column's text for each row in row order. A cell that returns nothing shows as "?",
// so it appears in the comparison instead of ending the test.
std::vector<std::string> column(const MemoryDeviceList& list, DeviceColumn which) {
    std::vector<std::string> texts;
    for (std::size_t row = 0; row < list.rowCount(); ++row)
        texts.push_back(list.text(row, which).value_or("?"));
    return texts;
}

TEST(MemoryDeviceListTest, RowsSortByDeviceNameWithoutRegardToCase) {
    MemoryDeviceList list;
    // addRow returns the index the row lands at. Trace: "road" goes to 0; "Climate" sorts before
    // it, so 0; "" sorts first, so 0; "Road" equals "road" ignoring case and goes after it, so 3;
    // "Engine" falls between Climate and road, so 2.
    EXPECT_EQ(list.addRow("road", "KVT-RUN1", ""), 0u);
    EXPECT_EQ(list.addRow("Climate", "KVT-OK1", ""), 0u);
    EXPECT_EQ(list.addRow("", "KVT-ERR1", ""), 0u);
    EXPECT_EQ(list.addRow("Road", "KVT-RUN2", ""), 3u);  // after the equal one
    EXPECT_EQ(list.addRow("Engine", "KVT-NEW1", ""), 2u);
    EXPECT_THAT(column(list, DeviceColumn::NetworkName),
                ::testing::ElementsAre("KVT-ERR1", "KVT-OK1", "KVT-NEW1", "KVT-RUN1", "KVT-RUN2"));
    // Row 5 is one past the last of five rows; reading it yields nullopt rather than failing.
    EXPECT_EQ(list.text(5, DeviceColumn::State), std::nullopt);
    list.clear();
    EXPECT_EQ(list.rowCount(), 0u);
}

TEST(MemoryDeviceListTest, CheckingFollowsTheRule) {
    MemoryDeviceList list;
    list.addRow("A", "a", "Fix required!");
    list.addRow("B", "b", "OK!");
    // setChecked reports whether the change was taken. Row 1 is refused for its "OK!" state, and
    // row 7 because it does not exist.
    EXPECT_TRUE(list.setChecked(0, true));
    EXPECT_FALSE(list.setChecked(1, true));
    EXPECT_FALSE(list.isChecked(1));
    EXPECT_FALSE(list.setChecked(7, true));
    // Changing the state afterwards leaves row 0 checked, and unchecking it is still accepted.
    list.setText(0, DeviceColumn::State, "OK!");
    EXPECT_TRUE(list.isChecked(0)) << "the rule applies to changes only";
    EXPECT_TRUE(list.setChecked(0, false));
}

TEST(PreselectTest, CheckingOnChecksExactlyTheFixRequiredRowsAndOffUnchecksAll) {
    MemoryDeviceList list;
    // Each row uses one string for name, network name and state, so the six rows cover the
    // fix-required state and five others.
    for (const char* state : {"Fix required!", "OK!", "Pattern not found!", "Running", "Connected", "Error"})
        list.addRow(state, state, state);
    // Turning preselect on checks exactly the rows whose state reads "Fix required!"; turning it
    // off unchecks every row.
    PreselectDevices(list, true);
    for (std::size_t row = 0; row < list.rowCount(); ++row)
        EXPECT_EQ(list.isChecked(row), list.text(row, DeviceColumn::State) == "Fix required!") << row;
    PreselectDevices(list, false);
    for (std::size_t row = 0; row < list.rowCount(); ++row) EXPECT_FALSE(list.isChecked(row)) << row;
}

}  // namespace
}  // namespace fixtool

// The dialog over the tool's real actions against simulated devices on
// loopback: search, the check rule and "Preselect devices" on the found
// rows, the fix of the checked devices, and the log file's life around a
// remote fix. Runs inside scripts/isolated.sh (skips itself outside).
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include "dialog_fixture.h"
#include "fixtool/action_clock.h"
#include "fixtool/device_states.h"
#include "kvt/devsim/simulator.h"
#include "kvt/test/network_namespace.h"
#include "kvt/test/simulator_on_free_port.h"

namespace fixwell::test {
namespace {

// Two devices that need the fix and one that has it; sorted by long name
// (cut at the first blank): Assembly, Climate, Test. The device link keeps
// the addresses of the names it has met in a resolver file beside itself,
// shared by every program of the build folder: names of their own keep these
// devices from being looked for where another fleet had a device of that name.
constexpr const char* kFleet = R"(
[device]
name = FXD-FIX1
long_name = Test bench hall 1
type = 24
address = 127.0.0.2
firmware = 2.6R3 SP1 (12.03.2011)
build = 40100
program = defective

[device]
name = FXD-FIX2
long_name = Assembly line
type = 25
address = 127.0.0.3
firmware = 2.6R3 SP1 (12.03.2011)
build = 40100
program = defective

[device]
name = FXD-OK1
long_name = Climate chamber
type = 25
address = 127.0.0.4
firmware = 2.7R2 SP3 (12.10.2012)
build = 40600
program = patched
)";

constexpr int kAssemblyRow = 0;
constexpr int kClimateRow = 1;
constexpr int kTestRow = 2;

class FleetDialogTest : public DialogFixture {
  protected:
    void SetUp() override {
        if (!kvt::test::inPrivateNetwork()) {
            GTEST_SKIP() << "broadcasts only inside scripts/isolated.sh";
        }
        startFleet();
        if (HasFatalFailure()) return;
        const std::string port = std::to_string(simulator_->port());
        openDialog([port](const ActionPorts& ports) {
            return makeFixToolActions(ports, fixtool::systemActionClock(), port);
        });
    }

    // On a free port of its own, so that no other test hears these devices.
    void startFleet() {
        std::string error;
        simulator_ = kvt::test::startOnFreePort(kFleet, error);
        ASSERT_TRUE(simulator_) << error;
    }

    void TearDown() override {
        DialogFixture::TearDown();
        simulator_.reset();
    }

    void searchWithPreselect(bool preselect) {
        QCheckBox* box = control<QCheckBox>("preselectBox");
        if (box->isChecked() != preselect) {
            QTest::mouseClick(box, Qt::LeftButton);
        }
        clickAndWait("searchButton");
    }

    std::vector<std::pair<QString, bool>> statesAndChecks() {
        std::vector<std::pair<QString, bool>> result;
        for (const RowView& row : rows()) {
            result.emplace_back(row.state, row.checked);
        }
        return result;
    }

    std::unique_ptr<kvt::devsim::Simulator> simulator_;
};

const QString kFixRequired = QString::fromLatin1(fixtool::kStateFixRequired.data());
const QString kOk = QString::fromLatin1(fixtool::kStateOk.data());

TEST_F(FleetDialogTest, SearchFillsTheListWithEveryDevicesState) {
    searchWithPreselect(false);
    const std::vector<RowView> shown = rows();
    ASSERT_EQ(shown.size(), 3u);
    const RowView expected[] = {{"Assembly", "FXD-FIX2", kFixRequired, false},
                                {"Climate", "FXD-OK1", kOk, false},
                                {"Test", "FXD-FIX1", kFixRequired, false}};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].deviceName, expected[i].deviceName) << i;
        EXPECT_EQ(shown[i].networkName, expected[i].networkName) << i;
        EXPECT_EQ(shown[i].state, expected[i].state) << i;
        EXPECT_FALSE(shown[i].checked) << i;
    }
    EXPECT_TRUE(logHasLine("Network search started!"));
    EXPECT_TRUE(logHasLine("Device needs to be fixed!"));
    EXPECT_EQ(logFiles().size(), 1u);
}

TEST_F(FleetDialogTest, CheckRuleAndPreselectActOnTheFoundRows) {
    searchWithPreselect(false);
    // By hand: the "OK!" row refuses the check, a "Fix required!" row takes it.
    toggleRowWithSpace(kClimateRow);
    toggleRowWithSpace(kAssemblyRow);
    EXPECT_EQ(statesAndChecks(), (std::vector<std::pair<QString, bool>>{
                                     {kFixRequired, true}, {kOk, false}, {kFixRequired, false}}));

    // "Preselect devices" checks exactly the rows that need the fix at once, and unchecks all.
    QCheckBox* preselect = control<QCheckBox>("preselectBox");
    QTest::mouseClick(preselect, Qt::LeftButton);
    EXPECT_FALSE(dialog_->actionRunning()) << "preselect is no action";
    EXPECT_EQ(statesAndChecks(), (std::vector<std::pair<QString, bool>>{
                                     {kFixRequired, true}, {kOk, false}, {kFixRequired, true}}));
    QTest::mouseClick(preselect, Qt::LeftButton);
    EXPECT_EQ(statesAndChecks(), (std::vector<std::pair<QString, bool>>{
                                     {kFixRequired, false}, {kOk, false}, {kFixRequired, false}}));

    // And a search with it checked preselects the rows itself.
    searchWithPreselect(true);
    EXPECT_EQ(statesAndChecks(), (std::vector<std::pair<QString, bool>>{
                                     {kFixRequired, true}, {kOk, false}, {kFixRequired, true}}));
}

TEST_F(FleetDialogTest, FixSelectedRepairsTheCheckedDevicesOnly) {
    searchWithPreselect(false);
    toggleRowWithSpace(kTestRow);
    clickAndWait("fixSelectedButton");
    EXPECT_EQ(statesAndChecks(),
              (std::vector<std::pair<QString, bool>>{{kFixRequired, false}, {kOk, false}, {kOk, false}}));
    EXPECT_TRUE(logHasLine("Device FXD-FIX1: pass!"));
    EXPECT_TRUE(logHasLine("pass: 1, fail: 0!"));

    // The devices say so themselves.
    searchWithPreselect(false);
    EXPECT_EQ(statesAndChecks(),
              (std::vector<std::pair<QString, bool>>{{kFixRequired, false}, {kOk, false}, {kOk, false}}));
}

TEST_F(FleetDialogTest, RemoteFixClosesTheLogFileAndTheNextActionOpensANewOne) {
    QTest::keyClicks(control<QLineEdit>("remoteNameEdit"), QStringLiteral("127.0.0.3"));
    prompts_.answers = {false};  // no selfstart
    clickAndWait("fixRemoteButton");
    EXPECT_TRUE(logHasLine("Device successfully fixed!"));
    EXPECT_FALSE(log_->fileOpen());

    searchWithPreselect(false);
    ASSERT_TRUE(log_->fileOpen());
    EXPECT_TRUE(logHasLine("Start fixing remote device 127.0.0.3!"))
        << "the Log list keeps the earlier lines";
    QFile current(QString::fromStdString(log_->filePath()));
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    const QByteArray written = current.readAll();
    EXPECT_TRUE(written.contains("Network search started!"));
    EXPECT_FALSE(written.contains("Start fixing remote device")) << "the search writes to a new file";
    // The fixed device reads "OK!" now.
    EXPECT_EQ(rows()[kAssemblyRow].state, kOk);
}

}  // namespace
}  // namespace fixwell::test

// The dialog over stand-in actions: how it starts actions, keeps its thread
// free while they run, disables and enables its controls, asks questions for
// them, and guards the remote fix and the firmware file choice. The device
// actions themselves are driven against simulated devices in
// fleet_dialog_test.cpp.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "fixtool/device_states.h"

namespace fixwell::test {
namespace {

using fixtool::DeviceColumn;

// Stand-in actions that go through the dialog's ports the way the tool's do.
// An action can be held at its start until the test releases it.
class StandInActions final : public ToolActions {
  public:
    explicit StandInActions(const ActionPorts& ports) : ports_(ports) {}

    void searchDevices(bool preselect) override {
        begin("Search");
        ports_.devices.clear();
        ports_.devices.addRow("Vibration", "KVT-B", fixtool::kStateOk);
        ports_.devices.addRow("Climate", "KVT-A", fixtool::kStateFixRequired);
        ports_.devices.addRow("bench", "KVT-C", fixtool::kStateRunning);
        if (preselect) {
            this->preselect(true);
        }
    }
    void preselect(bool on) override {
        for (std::size_t row = 0; row < ports_.devices.rowCount(); ++row) {
            ports_.devices.setChecked(row, on && ports_.devices.text(row, DeviceColumn::State) ==
                                                     std::string(fixtool::kStateFixRequired));
        }
    }
    void fixSelectedDevices() override { begin("FixSelected"); }
    void fixRemoteDevice(const std::string& nameOrAddress) override {
        begin("FixRemote " + nameOrAddress);
        const bool yes = ports_.questions.askYesNo("Stop the measurement?", "Fixwell");
        ports_.log.beginMessage().append(yes ? "answer yes\n" : "answer no\n").write();
        ports_.messages.showMessage("done");
    }
    void fixFiles(const std::string& path) override { begin("FixFiles " + path); }

    // Holds the next actions at their start until release().
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    // As the tool's actions do: start the log, then the first line.
    void begin(const std::string& call) {
        ports_.log.startToolLog(ports_.sink);
        ports_.log.beginMessage().append(call + " started!\n").write();
        std::unique_lock lock(mutex_);
        calls_.push_back(call);
        released_.wait(lock, [this] { return !held_; });
    }

    ActionPorts ports_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    std::vector<std::string> calls_;
};

class DialogTest : public DialogFixture {
  protected:
    void SetUp() override {
        openDialog([this](const ActionPorts& ports) {
            auto made = std::make_unique<StandInActions>(ports);
            actions_ = made.get();
            return made;
        });
    }
    void TearDown() override {
        if (actions_ != nullptr) {
            actions_->release();
        }
        DialogFixture::TearDown();
    }

    StandInActions* actions_ = nullptr;
};

TEST_F(DialogTest, ControlsAreDisabledWhileAnActionRunsAndLinesAppearMeanwhile) {
    for (const char* action : {"searchButton", "fixSelectedButton"}) {
        SCOPED_TRACE(action);
        actions_->hold();
        click(action);
        ASSERT_TRUE(dialog_->actionRunning());
        // The dialog's thread is free: the action's first line is shown while it is held.
        EXPECT_TRUE(QTest::qWaitFor([&] { return logLines().size() >= 1; }, 10000));
        for (const auto& [name, enabled] : actionControlStates()) {
            EXPECT_FALSE(enabled) << name << " is enabled during the action";
        }
        EXPECT_TRUE(logList()->isEnabled()) << "the Log list stays usable";

        actions_->release();
        ASSERT_TRUE(waitForIdle());
        for (const auto& [name, enabled] : actionControlStates()) {
            EXPECT_TRUE(enabled) << name << " is still disabled after the action";
        }
    }
    EXPECT_EQ(actions_->calls(), (std::vector<std::string>{"Search", "FixSelected"}));
}

TEST_F(DialogTest, TheDialogCannotBeClosedWhileAnActionRuns) {
    actions_->hold();
    click("searchButton");
    // The action has opened the log and written its first line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logLines().size() >= 1; }, 10000));
    dialog_->close();
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_TRUE(log_->fileOpen());
    actions_->release();
    ASSERT_TRUE(waitForIdle());
}

TEST_F(DialogTest, RowsFromTheWorkerAreSortedAndObeyTheCheckRule) {
    clickAndWait("searchButton");
    // Ascending by device name without regard to case.
    const std::vector<RowView> shown = rows();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].deviceName, "bench");
    EXPECT_EQ(shown[1].deviceName, "Climate");
    EXPECT_EQ(shown[2].deviceName, "Vibration");
    for (const RowView& row : shown) {
        EXPECT_FALSE(row.checked) << "nothing is checked without preselect";
    }

    struct Case {
        int row;
        bool checkedAfter;
    };
    // "Running" and "OK!" refuse the check, "Fix required!" takes it; unchecking always works.
    for (const Case& c : {Case{0, false}, Case{2, false}, Case{1, true}, Case{1, false}}) {
        toggleRowWithSpace(c.row);
        EXPECT_EQ(rows()[static_cast<std::size_t>(c.row)].checked, c.checkedAfter) << "row " << c.row;
    }
}

TEST_F(DialogTest, RemoteFixWithAnEmptyFieldShowsTheErrorAndStartsNothing) {
    click("fixRemoteButton");
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, "DNS name or IP adresse required!");
    EXPECT_EQ(prompts_.messages[0].caption, "Error");
    EXPECT_FALSE(dialog_->actionRunning());
    EXPECT_TRUE(actions_->calls().empty());
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_TRUE(logFiles().isEmpty()) << "the log is not even started";
}

TEST_F(DialogTest, RemoteFixTakesTheTypedTextAndAsksOnTheDialogThread) {
    // The field takes at most 255 characters of what is typed.
    const QString typed = QStringLiteral("device-") + QString(300, QLatin1Char('x'));
    QTest::keyClicks(control<QLineEdit>("remoteNameEdit"), typed);
    prompts_.answers = {true};
    clickAndWait("fixRemoteButton");

    EXPECT_EQ(actions_->calls(), (std::vector<std::string>{"FixRemote " + typed.left(255).toStdString()}));
    ASSERT_EQ(prompts_.questions.size(), 1u);
    EXPECT_EQ(prompts_.questions[0].text, "Stop the measurement?");
    EXPECT_EQ(prompts_.questions[0].thread, QApplication::instance()->thread());
    EXPECT_TRUE(logHasLine("answer yes")) << "the action got the answer";
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].caption, "Fixwell");
    EXPECT_EQ(prompts_.messages[0].thread, QApplication::instance()->thread());
}

TEST_F(DialogTest, CancellingTheFileDialogStartsNothing) {
    click("fixFilesButton");
    EXPECT_EQ(prompts_.fileDialogsShown, 1);
    EXPECT_FALSE(dialog_->actionRunning());
    EXPECT_TRUE(actions_->calls().empty());
    EXPECT_TRUE(logFiles().isEmpty());

    prompts_.chosenFile = QStringLiteral("/opt/kvt/firmware/Klc54prg.KLB");
    clickAndWait("fixFilesButton");
    EXPECT_EQ(actions_->calls(), (std::vector<std::string>{"FixFiles /opt/kvt/firmware/Klc54prg.KLB"}));
}

TEST_F(DialogTest, CloseAndWindowCloseCloseTheLogFile) {
    for (const bool byButton : {true, false}) {
        SCOPED_TRACE(byButton ? "Close button" : "window close");
        if (!dialog_->isVisible()) {
            dialog_->show();
        }
        clickAndWait("searchButton");
        ASSERT_TRUE(log_->fileOpen());
        if (byButton) {
            click("closeButton");
        } else {
            dialog_->close();
        }
        EXPECT_FALSE(dialog_->isVisible());
        EXPECT_FALSE(log_->fileOpen());
    }
}

}  // namespace
}  // namespace fixwell::test

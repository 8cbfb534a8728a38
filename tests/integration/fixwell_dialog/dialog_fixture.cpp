/*
 * Implements the dialog fixture's helpers. openDialog builds a ToolLog that writes into the
 * temporary folder, then the MainDialog over that log, the scripted prompts and the given actions
 * factory. Every other helper reaches through dialog_, so openDialog must run first. The helpers
 * find controls by object name, drive them with QTest mouse and key events, and read rows and log
 * lines back from the widgets. Waiting is bounded by a one-minute timeout, and TearDown destroys
 * the dialog only after any running action has ended.
 */
#include "dialog_fixture.h"

#include <QSignalSpy>
#include <QTest>

namespace fixwell::test {
namespace {

constexpr int kActionTimeoutMs = 60000;

const char* const kActionControlNames[] = {"closeButton",    "fixSelectedButton", "searchButton",
                                           "remoteNameEdit", "deviceList",        "fixRemoteButton",
                                           "fixFilesButton", "preselectBox"};

}  // namespace

void DialogFixture::openDialog(const ToolActionsFactory& makeActions) {
    ASSERT_TRUE(logFolder_.isValid());
    const std::string folder = logFolder_.path().toStdString();
    // The folder path is copied into the lambda, so the callback stays valid after the local
    // string is gone.
    log_ = std::make_unique<fixtool::ToolLog>(wallClock_,
                                              [folder] { return std::optional<std::string>(folder); });
    dialog_ = std::make_unique<MainDialog>(*log_, prompts_, makeActions);
    dialog_->show();
    // Waiting for exposure makes later mouse clicks land on a mapped window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
}

void DialogFixture::TearDown() {
    if (dialog_) {
        // The dialog is only destroyed after the running action has ended, or the test fails here.
        EXPECT_TRUE(waitForIdle()) << "an action was still running at the end of the test";
        dialog_.reset();
    }
}

void DialogFixture::click(const char* buttonName) {
    QPushButton* target = button(buttonName);
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton);
}

void DialogFixture::clickAndWait(const char* buttonName) {
    click(buttonName);
    ASSERT_TRUE(waitForIdle()) << buttonName << ": the action did not end";
}

bool DialogFixture::waitForIdle() {
    // qWaitFor keeps processing events while it polls, so the dialog's end-of-action updates
    // arrive. It returns false after 60 s.
    return QTest::qWaitFor([this] { return !dialog_->actionRunning(); }, kActionTimeoutMs);
}

void DialogFixture::toggleRowWithSpace(int row) {
    DeviceListWidget* list = deviceList();
    // Focus and a current index are both needed for the Space key to toggle that row's check box.
    list->setFocus();
    list->setCurrentIndex(list->model()->index(row, 0));
    QTest::keyClick(list, Qt::Key_Space);
}

std::vector<RowView> DialogFixture::rows() {
    std::vector<RowView> result;
    DeviceListWidget* list = deviceList();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        result.push_back({item->text(0), item->text(1), item->text(2), item->checkState(0) == Qt::Checked});
    }
    return result;
}

QStringList DialogFixture::logLines() {
    QStringList lines;
    LogListWidget* list = logList();
    for (int i = 0; i < list->count(); ++i) {
        lines << list->item(i)->text();
    }
    return lines;
}

bool DialogFixture::logHasLine(const QString& line) {
    for (const QString& shown : logLines()) {
        // A line matches if it ends with the text, so any leading part of the shown line is
        // ignored.
        if (shown.endsWith(line)) {
            return true;
        }
    }
    return false;
}

std::vector<std::pair<std::string, bool>> DialogFixture::actionControlStates() {
    std::vector<std::pair<std::string, bool>> states;
    for (const char* name : kActionControlNames) {
        const QWidget* widget = control<QWidget>(name);
        // A missing control counts as disabled, and control() has already recorded a failed
        // expectation for it.
        states.emplace_back(name, widget != nullptr && widget->isEnabled());
    }
    return states;
}

QStringList DialogFixture::logFiles() const {
    // Only Fixwell_*.log files count, so an empty list means no log file was started.
    return QDir(logFolder_.path()).entryList({QStringLiteral("Fixwell_*.log")}, QDir::Files);
}

}  // namespace fixwell::test

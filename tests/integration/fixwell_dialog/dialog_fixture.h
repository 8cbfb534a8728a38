// A main dialog with a log in a temporary folder and scripted prompts, and
// helpers that act on its controls as a user would.
#ifndef FIXWELL_TEST_DIALOG_FIXTURE_H
#define FIXWELL_TEST_DIALOG_FIXTURE_H

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <ostream>
#include <string>

#include "device_list_widget.h"
#include "fixtool/tool_log.h"
#include "fixtool/wall_clock.h"
#include "log_list.h"
#include "main_dialog.h"
#include "scripted_prompts.h"

// Readable QStrings in the messages of failed expectations.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace fixwell::test {

struct RowView {
    QString deviceName;
    QString networkName;
    QString state;
    bool checked = false;
};

class DialogFixture : public testing::Test {
  protected:
    // Builds the dialog with the actions that `makeActions` makes and shows it.
    void openDialog(const ToolActionsFactory& makeActions);
    void TearDown() override;

    template <typename Widget>
    Widget* control(const char* name) {
        auto* widget = dialog_->findChild<Widget*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QPushButton* button(const char* name) { return control<QPushButton>(name); }
    DeviceListWidget* deviceList() { return control<DeviceListWidget>("deviceList"); }
    LogListWidget* logList() { return control<LogListWidget>("logList"); }

    // Clicks a button as the mouse does.
    void click(const char* buttonName);
    // Clicks and waits until the action has ended (bounded).
    void clickAndWait(const char* buttonName);
    // Waits (bounded) until no action runs.
    bool waitForIdle();
    // Toggles a row's check box with the keyboard, as a user can.
    void toggleRowWithSpace(int row);

    std::vector<RowView> rows();
    QStringList logLines();
    bool logHasLine(const QString& line);
    // The names of the controls that an action disables, and whether each is enabled.
    std::vector<std::pair<std::string, bool>> actionControlStates();
    QStringList logFiles() const;

    QTemporaryDir logFolder_;
    fixtool::SystemWallClock wallClock_;
    std::unique_ptr<fixtool::ToolLog> log_;
    ScriptedPrompts prompts_;
    std::unique_ptr<MainDialog> dialog_;
};

}  // namespace fixwell::test

#endif

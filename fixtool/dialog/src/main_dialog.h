// The tool's main window: the device list and the buttons that start the
// actions, the field for a remote device, and the Log list. Each action runs
// on the action runner's worker with the controls disabled; its log lines,
// rows and questions come back to this thread through the queue.
#ifndef FIXWELL_MAIN_DIALOG_H
#define FIXWELL_MAIN_DIALOG_H

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "action_runner.h"
#include "device_list_widget.h"
#include "dialog_prompts.h"
#include "log_list.h"
#include "prompt_ports.h"
#include "tool_actions.h"

class QCheckBox;
class QCloseEvent;
class QLineEdit;
class QPushButton;

namespace fixwell {

inline constexpr const char* kRemoteNameRequiredText = "DNS name or IP adresse required!";
inline constexpr const char* kErrorCaption = "Error";

class MainDialog : public QDialog {
    Q_OBJECT
  public:
    // `log` and `prompts` must outlive the dialog.
    MainDialog(fixtool::ToolLog& log, DialogPrompts& prompts, const ToolActionsFactory& makeActions,
               QWidget* parent = nullptr);
    ~MainDialog() override;

    bool actionRunning() const noexcept { return runner_.busy(); }

  signals:
    // An action has ended and the controls are enabled again.
    void actionFinished();

  protected:
    // While an action runs the dialog cannot be closed, as its controls are
    // disabled; otherwise closing it closes the log file.
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void buildControls();
    void runAction(std::function<void()> action);
    void setControlsEnabled(bool enabled);

    void searchClicked();
    void fixSelectedClicked();
    void fixRemoteClicked();
    void fixFilesClicked();
    void preselectClicked(bool checked);
    void closeClicked();

    fixtool::ToolLog& log_;
    DialogPrompts& prompts_;

    DeviceListWidget* deviceList_ = nullptr;
    LogListWidget* logList_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QPushButton* fixSelectedButton_ = nullptr;
    QPushButton* fixRemoteButton_ = nullptr;
    QPushButton* fixFilesButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QLineEdit* remoteNameEdit_ = nullptr;
    QCheckBox* preselectBox_ = nullptr;
    // The controls that an action disables.
    std::vector<QWidget*> actionControls_;

    std::unique_ptr<LogListSink> sink_;
    std::unique_ptr<DeviceListPort> devices_;
    std::unique_ptr<QuestionPort> questions_;
    std::unique_ptr<MessagePort> messages_;
    std::unique_ptr<ToolActions> actions_;
    ActionRunner runner_;
};

}  // namespace fixwell

#endif

/*
 * Builds the main dialog from fixed control specs in dialog units and ties its buttons to the
 * actions. The constructor creates the controls first, then the ports over the log list, the
 * device list and the prompts, and only then the actions, which need those ports. Each button
 * handler reads its input on the GUI thread and hands a lambda holding copies of it to runAction.
 * runAction disables the controls and starts the runner, and the runner's finished signal enables
 * them again. While the runner is busy, the close button, the window's close, Escape and the
 * preselect box do nothing.
 */
#include "main_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "dialog_resource.h"
#include "dialog_units.h"
#include "text_codec.h"

namespace fixwell {
namespace {

template <typename Widget>
Widget* placeControl(Widget* widget, const ControlSpec& spec, const char* objectName, DialogBaseUnits base) {
    widget->setObjectName(QLatin1String(objectName));
    widget->setGeometry(dialogRectToPixels(spec.rect, base));
    return widget;
}

QPushButton* makeButton(QWidget* parent, const ControlSpec& spec, const char* objectName,
                        DialogBaseUnits base) {
    auto* button = placeControl(new QPushButton(QLatin1String(spec.text), parent), spec, objectName, base);
    // Enter starts nothing: neither closing the dialog nor an action by accident.
    button->setAutoDefault(false);
    return button;
}

// A group frame as the dialog was designed with: the title sits on the top
// line of the frame (the rectangle's top is the top of the title), so the
// controls placed in dialog units keep their distance from the frame.
constexpr const char* kGroupStyle =
    "QGroupBox { border: 1px solid palette(mid); border-radius: 0px; margin-top: 0.5em; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
    "                   left: 6px; padding: 0 2px; }";

void makeGroup(QWidget* parent, const GroupSpec& spec, DialogBaseUnits base) {
    // The parent owns the group box through Qt's object tree, so no pointer to it is kept.
    auto* group = new QGroupBox(QLatin1String(spec.title), parent);
    group->setStyleSheet(QLatin1String(kGroupStyle));
    group->setGeometry(dialogRectToPixels(spec.rect, base));
}

}  // namespace

MainDialog::MainDialog(fixtool::ToolLog& log, DialogPrompts& prompts, const ToolActionsFactory& makeActions,
                       QWidget* parent)
    : QDialog(parent), log_(log), prompts_(prompts) {
    buildControls();
    // The sink and the device port wrap logList_ and deviceList_, so buildControls must have run
    // before this.
    sink_ = std::make_unique<LogListSink>(*logList_);
    devices_ = std::make_unique<DeviceListPort>(*deviceList_);
    questions_ = std::make_unique<QuestionPort>(prompts_, *this);
    messages_ = std::make_unique<MessagePort>(prompts_, *this);
    // The ports are members declared before actions_ and runner_. They are therefore destroyed
    // after both, and outlive the actions as ActionPorts requires.
    actions_ = makeActions(ActionPorts{log_, *sink_, *devices_, *questions_, *messages_});

    connect(searchButton_, &QPushButton::clicked, this, &MainDialog::searchClicked);
    connect(fixSelectedButton_, &QPushButton::clicked, this, &MainDialog::fixSelectedClicked);
    connect(fixRemoteButton_, &QPushButton::clicked, this, &MainDialog::fixRemoteClicked);
    connect(fixFilesButton_, &QPushButton::clicked, this, &MainDialog::fixFilesClicked);
    connect(preselectBox_, &QCheckBox::clicked, this, &MainDialog::preselectClicked);
    connect(closeButton_, &QPushButton::clicked, this, &MainDialog::closeClicked);
    // Finished is the only place where the controls come back after runAction has disabled them.
    connect(&runner_, &ActionRunner::finished, this, [this] {
        setControlsEnabled(true);
        emit actionFinished();
    });
}

MainDialog::~MainDialog() = default;

void MainDialog::buildControls() {
    setWindowTitle(QLatin1String(kDialogCaption));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont dialogFont(QLatin1String(kDialogFontFamily), kDialogFontPointSize);
    dialogFont.setStyleHint(QFont::SansSerif);
    setFont(dialogFont);
    // The base units come from the font just set, so every dialog-unit rectangle below scales with
    // that font.
    const DialogBaseUnits base = dialogBaseUnits(QFontMetrics(font()));
    setFixedSize(dialogSizeToPixels(kDialogWidthDu, kDialogHeightDu, base));

    // Group boxes first, so that the controls lie above their frames.
    makeGroup(this, kLocalGroup, base);
    makeGroup(this, kRemoteGroup, base);
    makeGroup(this, kInstallationGroup, base);
    makeGroup(this, kLogGroup, base);

    searchButton_ = makeButton(this, kSearchButton, "searchButton", base);
    fixSelectedButton_ = makeButton(this, kFixSelectedButton, "fixSelectedButton", base);
    preselectBox_ = placeControl(new QCheckBox(QLatin1String(kPreselectBox.text), this), kPreselectBox,
                                 "preselectBox", base);
    deviceList_ = placeControl(new DeviceListWidget(this), kDeviceList, "deviceList", base);
    fixRemoteButton_ = makeButton(this, kFixRemoteButton, "fixRemoteButton", base);
    remoteNameEdit_ = placeControl(new QLineEdit(this), kRemoteNameEdit, "remoteNameEdit", base);
    remoteNameEdit_->setMaxLength(kRemoteNameMaxLength);
    fixFilesButton_ = makeButton(this, kFixFilesButton, "fixFilesButton", base);
    logList_ = placeControl(new LogListWidget(this), kLogList, "logList", base);
    closeButton_ = makeButton(this, kCloseButton, "closeButton", base);

    // The Log list is not among these controls, so it stays usable for scrolling while an action
    // runs.
    actionControls_ = {closeButton_, fixSelectedButton_, searchButton_,   remoteNameEdit_,
                       deviceList_,  fixRemoteButton_,   fixFilesButton_, preselectBox_};
}

void MainDialog::setControlsEnabled(bool enabled) {
    for (QWidget* control : actionControls_) {
        control->setEnabled(enabled);
    }
}

void MainDialog::runAction(std::function<void()> action) {
    // A start while an action runs is dropped, not queued.
    if (runner_.busy()) {
        return;
    }
    setControlsEnabled(false);
    runner_.start(std::move(action));
}

void MainDialog::searchClicked() {
    // The box's state is read here on the GUI thread and captured by value, so the worker never
    // touches the widget.
    const bool preselect = preselectBox_->isChecked();
    runAction([this, preselect] { actions_->searchDevices(preselect); });
}

void MainDialog::fixSelectedClicked() {
    runAction([this] { actions_->fixSelectedDevices(); });
}

void MainDialog::fixRemoteClicked() {
    const QString name = remoteNameEdit_->text();
    // An empty name is refused with a message before anything starts, and the controls stay
    // enabled.
    if (name.isEmpty()) {
        prompts_.showMessage(this, QLatin1String(kRemoteNameRequiredText), QLatin1String(kErrorCaption));
        return;
    }
    runAction([this, text = toToolText(name)] { actions_->fixRemoteDevice(text); });
}

void MainDialog::fixFilesClicked() {
    // A cancelled file dialog gives no path, and nothing starts.
    const std::optional<QString> path = prompts_.chooseFirmwareFile(this);
    if (!path) {
        return;
    }
    // The path is passed in the file system's encoding, not as 8-bit tool text.
    runAction([this, file = toFilePath(*path)] { actions_->fixFiles(file); });
}

void MainDialog::preselectClicked(bool checked) {
    // Preselect runs directly on the GUI thread and only between actions, as ToolActions expects.
    if (!runner_.busy()) {
        actions_->preselect(checked);
    }
}

void MainDialog::closeClicked() {
    if (runner_.busy()) {
        return;
    }
    log_.closeToolLog();
    accept();
}

void MainDialog::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open while the worker still uses its ports.
    if (runner_.busy()) {
        event->ignore();
        return;
    }
    log_.closeToolLog();
    QDialog::closeEvent(event);
}

void MainDialog::reject() {
    // Escape ends the dialog between actions; the program closes the log file at its end.
    if (!runner_.busy()) {
        QDialog::reject();
    }
}

}  // namespace fixwell

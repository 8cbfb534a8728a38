// What the dialog asks and tells its user in windows of their own: yes/no
// questions, messages with one OK button, and the choice of a firmware file.
// Tests hand in scripted answers instead.
#ifndef FIXWELL_DIALOG_PROMPTS_H
#define FIXWELL_DIALOG_PROMPTS_H

#include <QString>
#include <optional>

class QWidget;

namespace fixwell {

class DialogPrompts {
  public:
    virtual ~DialogPrompts() = default;
    virtual bool askYesNo(QWidget* parent, const QString& text, const QString& caption) = 0;
    virtual void showMessage(QWidget* parent, const QString& text, const QString& caption) = 0;
    // The path of the chosen firmware file; none when the user cancels.
    virtual std::optional<QString> chooseFirmwareFile(QWidget* parent) = 0;
};

// Modal message boxes and the file-open dialog.
class QtDialogPrompts final : public DialogPrompts {
  public:
    bool askYesNo(QWidget* parent, const QString& text, const QString& caption) override;
    void showMessage(QWidget* parent, const QString& text, const QString& caption) override;
    std::optional<QString> chooseFirmwareFile(QWidget* parent) override;
};

}  // namespace fixwell

#endif

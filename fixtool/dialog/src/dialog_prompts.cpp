/*
 * Asks and tells the user through modal Qt dialogs, each finished before its call returns.
 */
#include "dialog_prompts.h"

#include <QFileDialog>
#include <QMessageBox>

#include "firmware_file_dialog.h"

namespace fixwell {

bool QtDialogPrompts::askYesNo(QWidget* parent, const QString& text, const QString& caption) {
    // Yes is the default button; any answer other than Yes counts as no.
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

void QtDialogPrompts::showMessage(QWidget* parent, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

std::optional<QString> QtDialogPrompts::chooseFirmwareFile(QWidget* parent) {
    QFileDialog dialog(parent);
    configureFirmwareFileDialog(dialog);
    // A rejected dialog or an empty selection gives none. Otherwise the first selected path is
    // returned, since the dialog is set up to pick one existing file.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

}  // namespace fixwell

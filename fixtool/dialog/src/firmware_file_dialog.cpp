#include "firmware_file_dialog.h"

#include <QDir>
#include <QFileDialog>

namespace fixwell {

QString caseInsensitiveWildcard(const QString& name) {
    QString pattern;
    for (const QChar c : name) {
        const QChar lower = c.toLower();
        const QChar upper = c.toUpper();
        if (lower == upper) {
            pattern += c;
        } else {
            pattern += QLatin1Char('[') + upper + lower + QLatin1Char(']');
        }
    }
    return pattern;
}

QString firmwareNameFilter() {
    return QStringLiteral("%1 (%2)").arg(QLatin1String(kFirmwareFilterDescription),
                                         caseInsensitiveWildcard(QLatin1String(kFirmwareFileName)));
}

void configureFirmwareFileDialog(QFileDialog& dialog) {
    dialog.setWindowTitle(QLatin1String(kFirmwareDialogTitle));
    // The same dialog on every desktop, so the filter behaves the same.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The combo box shows "KLB"; the pattern behind it ignores case.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(firmwareNameFilter());
    dialog.setDirectory(QDir::rootPath());
    dialog.selectFile(QLatin1String(kFirmwareFileName));
    dialog.setSizeGripEnabled(true);
}

}  // namespace fixwell

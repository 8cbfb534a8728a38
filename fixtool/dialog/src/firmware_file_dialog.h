// The file-open dialog of "Select and fix firmware files": its title, the one
// filter entry (description "KLB", the program image file name) and the
// file name it offers. Any file of the installation's folder will do, as the
// fix looks for the affected files beside it; the filter shows the usual one.
#ifndef FIXWELL_FIRMWARE_FILE_DIALOG_H
#define FIXWELL_FIRMWARE_FILE_DIALOG_H

#include <QString>

class QFileDialog;

namespace fixwell {

inline constexpr const char* kFirmwareDialogTitle = "kvt DEVICES - Firmware";
inline constexpr const char* kFirmwareFilterDescription = "KLB";
inline constexpr const char* kFirmwareFileName = "Klc54prg.KLB";

// A wildcard pattern for `name` that ignores case ("a.Kb" -> "[Aa].[Kk][Bb]"),
// as file names on the PC the tool came from did.
QString caseInsensitiveWildcard(const QString& name);

// The filter entry, "KLB (<pattern>)", with the pattern ignoring case.
QString firmwareNameFilter();

// Title, filter, offered file name, initial folder; the chosen file must exist.
void configureFirmwareFileDialog(QFileDialog& dialog);

}  // namespace fixwell

#endif

// The process-wide side of remote access: where the tunnel program and its
// reports live, and the once-per-process initialisation that restores saved
// passwords, resolver data and tunnel settings.
//
// Places: the installation file "<common>/kvt/kvt REMOTE/kvt REMOTE
// DeviceAccess.info" names the program (section "Installation", value
// "Path"); the program writes its address report into "<common>/kvt/kvt
// REMOTE/". <common> is the common application-data folder
// (kvt_common_appdata_folder, else ALLUSERSPROFILE).
#pragma once

#include <string>

namespace netvan {

inline constexpr const char* kInstallationFileName = "kvt REMOTE DeviceAccess.info";
inline constexpr const char* kInstallationSection = "Installation";
inline constexpr const char* kInstallationPathKey = "Path";

// The tunnel folder below a common folder: "<common>/kvt/kvt REMOTE".
std::string remoteAccessFolderBelow(const std::string& commonFolder);
// The program that the installation file in that folder names, when the
// file reads and that program exists; "" otherwise.
std::string tunnelProgramIn(const std::string& remoteAccessFolder);

// Runs the initialisation at the first call in the process; later calls do
// nothing (a second thread waits until the first has finished).
void initialiseRemoteAccess();

// The report folder and the program path that the initialisation found
// (both "" before it ran, and when no common folder could be had).
const std::string& remoteAccessFolder();
const std::string& tunnelProgramPath();

}  // namespace netvan

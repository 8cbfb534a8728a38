// The main dialog's resource: caption, size, font and every control with its
// text and place in dialog units. The dialog builds itself from this table.
#ifndef FIXWELL_DIALOG_RESOURCE_H
#define FIXWELL_DIALOG_RESOURCE_H

#include <array>

#include "dialog_units.h"

namespace fixwell {

inline constexpr const char* kDialogCaption = "Fixwell Rev 4";
inline constexpr int kDialogWidthDu = 400;
inline constexpr int kDialogHeightDu = 425;
inline constexpr const char* kDialogFontFamily = "MS Sans Serif";
inline constexpr int kDialogFontPointSize = 8;

// Control identifiers, as the rest of the tool knows them.
enum class ControlId {
    Close = 1,
    FixSelected = 1000,
    LogList = 1006,
    Search = 1018,
    DeviceList = 1020,
    FixFiles = 1021,
    FixRemote = 1022,
    RemoteName = 1023,
    Preselect = 1030,
};

struct ControlSpec {
    ControlId id;
    const char* text;
    DialogRect rect;
};

inline constexpr ControlSpec kCloseButton{ControlId::Close, "Close", {156, 403, 80, 16}};
inline constexpr ControlSpec kFixSelectedButton{
    ControlId::FixSelected, "Fix selected devices", {129, 18, 98, 14}};
inline constexpr ControlSpec kLogList{ControlId::LogList, "", {14, 316, 370, 76}};
inline constexpr ControlSpec kSearchButton{ControlId::Search, "Search devices", {15, 18, 98, 14}};
inline constexpr ControlSpec kDeviceList{ControlId::DeviceList, "", {14, 36, 372, 182}};
inline constexpr ControlSpec kFixFilesButton{
    ControlId::FixFiles, "Select and fix firmware files", {14, 281, 121, 14}};
inline constexpr ControlSpec kFixRemoteButton{
    ControlId::FixRemote, "Fix by DNS name or IP address", {13, 242, 124, 14}};
inline constexpr ControlSpec kRemoteNameEdit{ControlId::RemoteName, "", {141, 242, 244, 16}};
inline constexpr ControlSpec kPreselectBox{ControlId::Preselect, "Preselect devices", {240, 19, 74, 12}};

struct GroupSpec {
    const char* title;
    DialogRect rect;
};

inline constexpr GroupSpec kRemoteGroup{"Fix remote device", {6, 230, 388, 34}};
inline constexpr GroupSpec kLocalGroup{"Fix local devices", {6, 4, 388, 220}};
inline constexpr GroupSpec kInstallationGroup{"Fix installation", {6, 269, 388, 32}};
inline constexpr GroupSpec kLogGroup{"Log", {6, 304, 388, 94}};

// The device list's columns: title and width in pixels (not dialog units).
struct ColumnSpec {
    const char* title;
    int widthPx;
};

inline constexpr std::array<ColumnSpec, 3> kDeviceColumns{
    {{"Devicename", 180}, {"Networkname", 120}, {"State", 150}}};

// The edit field takes at most this many characters.
inline constexpr int kRemoteNameMaxLength = 255;

}  // namespace fixwell

#endif

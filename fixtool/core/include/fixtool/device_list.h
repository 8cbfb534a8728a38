// The device list the actions fill and read: rows of three texts (device
// name, network name, state) with a check box each, kept sorted ascending by
// the first column. The dialog shows it as a list view, the CLI as a table;
// tests record it. Called on the thread that runs the action.
#ifndef FIXTOOL_DEVICE_LIST_H
#define FIXTOOL_DEVICE_LIST_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fixtool {

enum class DeviceColumn { DeviceName = 0, NetworkName = 1, State = 2 };

class DeviceList {
  public:
    virtual ~DeviceList() = default;

    virtual void clear() = 0;
    // Inserts a row at its sorted place (by the device name) and returns its index.
    virtual std::size_t addRow(std::string_view deviceName, std::string_view networkName,
                               std::string_view state) = 0;
    virtual std::size_t rowCount() const = 0;
    // None when the row or its text cannot be read.
    virtual std::optional<std::string> text(std::size_t row, DeviceColumn column) const = 0;
    virtual void setText(std::size_t row, DeviceColumn column, std::string_view text) = 0;
    virtual bool isChecked(std::size_t row) const = 0;
    // Asks for a check-state change; the list applies the check rule
    // (fixtool/check_rule.h) and returns whether the row is now as asked.
    virtual bool setChecked(std::size_t row, bool checked) = 0;
};

}  // namespace fixtool

#endif

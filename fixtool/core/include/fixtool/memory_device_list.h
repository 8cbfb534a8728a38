// A DeviceList kept in memory: rows sorted by the device name (without regard
// to case, a new row after the equal ones), the check rule applied. The CLI
// prints it; tests look at it.
#ifndef FIXTOOL_MEMORY_DEVICE_LIST_H
#define FIXTOOL_MEMORY_DEVICE_LIST_H

#include <array>
#include <string>
#include <vector>

#include "fixtool/device_list.h"

namespace fixtool {

class MemoryDeviceList final : public DeviceList {
  public:
    struct Row {
        std::array<std::string, 3> texts;  // by DeviceColumn
        bool checked = false;
    };

    void clear() override;
    std::size_t addRow(std::string_view deviceName, std::string_view networkName,
                       std::string_view state) override;
    std::size_t rowCount() const override;
    std::optional<std::string> text(std::size_t row, DeviceColumn column) const override;
    void setText(std::size_t row, DeviceColumn column, std::string_view text) override;
    bool isChecked(std::size_t row) const override;
    bool setChecked(std::size_t row, bool checked) override;

    const std::vector<Row>& rows() const { return rows_; }

  private:
    std::vector<Row> rows_;
};

}  // namespace fixtool

#endif

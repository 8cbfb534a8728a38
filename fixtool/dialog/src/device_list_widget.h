// The dialog's device list: a report view with a check box in every row,
// three columns (device name, network name, state), rows kept in ascending
// order of the device name. Every change of a row's check state, by the user
// or by an action, passes the check rule: only a row whose state reads
// "Fix required!" may become checked.
#ifndef FIXWELL_DEVICE_LIST_WIDGET_H
#define FIXWELL_DEVICE_LIST_WIDGET_H

#include <QTreeWidget>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "fixtool/device_list.h"

namespace fixwell {

class DeviceListWidget : public QTreeWidget {
    Q_OBJECT
  public:
    explicit DeviceListWidget(QWidget* parent = nullptr);

    // Inserts a row, unchecked, at its sorted place and returns its index.
    int addDeviceRow(const QString& deviceName, const QString& networkName, const QString& state);
};

// The device list as the actions see it. Every call may come from the
// action's worker thread; it is carried out on the widget's thread, and the
// caller waits for it.
class DeviceListPort final : public fixtool::DeviceList {
  public:
    explicit DeviceListPort(DeviceListWidget& widget) : widget_(widget) {}

    void clear() override;
    std::size_t addRow(std::string_view deviceName, std::string_view networkName,
                       std::string_view state) override;
    std::size_t rowCount() const override;
    std::optional<std::string> text(std::size_t row, fixtool::DeviceColumn column) const override;
    void setText(std::size_t row, fixtool::DeviceColumn column, std::string_view text) override;
    bool isChecked(std::size_t row) const override;
    bool setChecked(std::size_t row, bool checked) override;

  private:
    QTreeWidgetItem* item(std::size_t row) const;

    DeviceListWidget& widget_;
};

}  // namespace fixwell

#endif

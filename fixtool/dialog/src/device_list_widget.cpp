/*
 * Shows the device list as flat, checkable tree rows and gives the actions a port to it. Each
 * DeviceListPort call runs on the widget's thread through runAndWaitOnThreadOf and returns its
 * result through captured locals. Rows are found by index, and texts are converted between tool
 * text and QString. Every change of a check state passes through DeviceRowItem::setData. That
 * method asks checkRule and may refuse the change or turn the row's state into the error text.
 */
#include "device_list_widget.h"

#include <QHeaderView>

#include "dialog_resource.h"
#include "fixtool/check_rule.h"
#include "fixtool/device_states.h"
#include "gui_thread.h"
#include "text_codec.h"

namespace fixwell {
namespace {

constexpr int kCheckColumn = 0;
constexpr int kStateColumn = static_cast<int>(fixtool::DeviceColumn::State);

// A row whose check box obeys the check rule, whoever sets it.
class DeviceRowItem final : public QTreeWidgetItem {
  public:
    DeviceRowItem(const QString& deviceName, const QString& networkName, const QString& state) {
        setText(0, deviceName);
        setText(1, networkName);
        setText(kStateColumn, state);
        // Without auto-tristate the box has just two states.
        setFlags((flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
        // Comes after the state text is set, because this call already goes through the override
        // below, which reads that text.
        setCheckState(kCheckColumn, Qt::Unchecked);
    }

    void setData(int column, int role, const QVariant& value) override {
        if (column == kCheckColumn && role == Qt::CheckStateRole) {
            // The rule gets the current checked flag, the wanted one and the row's state text.
            const std::string state = toToolText(text(kStateColumn));
            const fixtool::CheckDecision decision = fixtool::checkRule(
                checkState(kCheckColumn) == Qt::Checked, value.toInt() == Qt::Checked, state);
            // The state can become the error text even when the change is refused.
            if (decision.stateBecomesError) {
                setText(kStateColumn, fromToolText(fixtool::kStateError));
            }
            if (!decision.allowed) {
                return;  // refused: the box stays as it is
            }
        }
        // Other columns and roles pass straight through.
        QTreeWidgetItem::setData(column, role, value);
    }
};

// Ascending by the device name without regard to case, as the tool's
// in-memory list sorts; a new row goes after the rows that equal it.
bool sortsBefore(const QString& left, const QString& right) {
    return QString::compare(left, right, Qt::CaseInsensitive) < 0;
}

}  // namespace

DeviceListWidget::DeviceListWidget(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(static_cast<int>(kDeviceColumns.size()));
    QStringList titles;
    for (const ColumnSpec& column : kDeviceColumns) {
        titles << QString::fromLatin1(column.title);
    }
    setHeaderLabels(titles);
    for (int i = 0; i < static_cast<int>(kDeviceColumns.size()); ++i) {
        // Widths are taken in pixels from the column table, not converted from dialog units.
        setColumnWidth(i, kDeviceColumns[static_cast<std::size_t>(i)].widthPx);
    }
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSortingEnabled(false);  // rows are inserted at their sorted place
}

int DeviceListWidget::addDeviceRow(const QString& deviceName, const QString& networkName,
                                   const QString& state) {
    int index = topLevelItemCount();
    // Walks back from the end while the new name sorts strictly before the row above. With rows
    // "b" and "d", a new "C" stops at index 1. A new "b" also lands at 1, after the existing "b".
    // Adding in sorted order costs one comparison.
    while (index > 0 && sortsBefore(deviceName, topLevelItem(index - 1)->text(0))) {
        --index;
    }
    insertTopLevelItem(index, new DeviceRowItem(deviceName, networkName, state));
    return index;
}

// Used only inside lambdas that run on the widget's thread. A row at or past the count gives
// nullptr.
QTreeWidgetItem* DeviceListPort::item(std::size_t row) const {
    return row < static_cast<std::size_t>(widget_.topLevelItemCount())
               ? widget_.topLevelItem(static_cast<int>(row))
               : nullptr;
}

void DeviceListPort::clear() {
    runAndWaitOnThreadOf(&widget_, [this] { widget_.clear(); });
}

std::size_t DeviceListPort::addRow(std::string_view deviceName, std::string_view networkName,
                                   std::string_view state) {
    int index = 0;
    // Capturing by reference holds because the call waits until the lambda has run.
    runAndWaitOnThreadOf(&widget_, [&] {
        index =
            widget_.addDeviceRow(fromToolText(deviceName), fromToolText(networkName), fromToolText(state));
    });
    return static_cast<std::size_t>(index);
}

std::size_t DeviceListPort::rowCount() const {
    int count = 0;
    runAndWaitOnThreadOf(&widget_, [&] { count = widget_.topLevelItemCount(); });
    return static_cast<std::size_t>(count);
}

std::optional<std::string> DeviceListPort::text(std::size_t row, fixtool::DeviceColumn column) const {
    std::optional<std::string> result;
    runAndWaitOnThreadOf(&widget_, [&] {
        // A missing row leaves the result empty rather than an empty string, so callers can tell
        // the two apart.
        if (const QTreeWidgetItem* found = item(row)) {
            result = toToolText(found->text(static_cast<int>(column)));
        }
    });
    return result;
}

void DeviceListPort::setText(std::size_t row, fixtool::DeviceColumn column, std::string_view text) {
    runAndWaitOnThreadOf(&widget_, [&] {
        // Setting text on a missing row does nothing.
        if (QTreeWidgetItem* found = item(row)) {
            found->setText(static_cast<int>(column), fromToolText(text));
        }
    });
}

bool DeviceListPort::isChecked(std::size_t row) const {
    bool checked = false;
    runAndWaitOnThreadOf(&widget_, [&] {
        const QTreeWidgetItem* found = item(row);
        // A missing row reads as unchecked.
        checked = found != nullptr && found->checkState(kCheckColumn) == Qt::Checked;
    });
    return checked;
}

bool DeviceListPort::setChecked(std::size_t row, bool checked) {
    bool asAsked = false;
    runAndWaitOnThreadOf(&widget_, [&] {
        if (QTreeWidgetItem* found = item(row)) {
            const Qt::CheckState wanted = checked ? Qt::Checked : Qt::Unchecked;
            // The check rule may refuse the change, so the state is read back to learn whether it
            // took. A missing row also gives false.
            found->setCheckState(kCheckColumn, wanted);
            asAsked = found->checkState(kCheckColumn) == wanted;
        }
    });
    return asAsked;
}

}  // namespace fixwell

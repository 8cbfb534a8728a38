/*
 * Runs the Log list's widget and its sink. Each of the sink's three calls posts a lambda to the
 * widget's thread, so clearing, appending and scrolling happen in the order they were called.
 */
#include "log_list.h"

#include <QItemSelectionModel>

#include "gui_thread.h"
#include "text_codec.h"

namespace fixwell {

LogListWidget::LogListWidget(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSortingEnabled(false);
}

void LogListWidget::showLastLine() {
    // An empty list has no last row to index.
    if (count() == 0) {
        return;
    }
    const QModelIndex last = model()->index(count() - 1, 0);
    selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
    scrollTo(last);
}

void LogListSink::clearLines() {
    postToThreadOf(&list_, [list = &list_] { list->clear(); });
}

void LogListSink::appendLine(std::string_view line) {
    // The line is turned into a QString on the calling thread and captured by value, because the
    // string_view need not outlive the queued call.
    postToThreadOf(&list_, [list = &list_, text = fromToolText(line)] { list->addItem(text); });
}

void LogListSink::showLastLine() {
    postToThreadOf(&list_, [list = &list_] { list->showLastLine(); });
}

}  // namespace fixwell

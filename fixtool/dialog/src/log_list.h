// The dialog's Log list: the tool log's lines, appended as the action writes
// them. The sink is called on the action's worker thread and posts each line
// to the list's thread, so the lines appear while the action still runs.
#ifndef FIXWELL_LOG_LIST_H
#define FIXWELL_LOG_LIST_H

#include <QListWidget>
#include <string_view>

#include "fixtool/log_sink.h"

namespace fixwell {

class LogListWidget : public QListWidget {
    Q_OBJECT
  public:
    explicit LogListWidget(QWidget* parent = nullptr);

    // Puts the caret on the last line (without selecting it) and shows it.
    void showLastLine();
};

class LogListSink final : public fixtool::LogSink {
  public:
    explicit LogListSink(LogListWidget& list) : list_(list) {}

    void clearLines() override;
    void appendLine(std::string_view line) override;
    void showLastLine() override;

  private:
    LogListWidget& list_;
};

}  // namespace fixwell

#endif

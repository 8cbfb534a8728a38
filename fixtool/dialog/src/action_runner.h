// Runs the dialog's actions one at a time on a worker thread of their own, so
// the dialog's thread stays free to paint, show log lines and ask questions.
#ifndef FIXWELL_ACTION_RUNNER_H
#define FIXWELL_ACTION_RUNNER_H

#include <QObject>
#include <QThread>
#include <functional>

namespace fixwell {

class ActionRunner : public QObject {
    Q_OBJECT
  public:
    explicit ActionRunner(QObject* parent = nullptr);
    // Waits for a running action to end; the owning thread must not be needed
    // by it any more (the dialog refuses to close while one runs).
    ~ActionRunner() override;

    // From the owning thread, when no action runs.
    void start(std::function<void()> action);
    bool busy() const noexcept { return busy_; }

  signals:
    // Emitted on the owning thread once the action has ended, after every
    // line, row and question it posted there.
    void finished();
    // Emitted on the worker thread; relayed to finished() through the queue.
    void workerDone(QPrivateSignal);

  private:
    QThread thread_;
    QObject* worker_ = nullptr;
    bool busy_ = false;
};

}  // namespace fixwell

#endif

/*
 * Runs each action on a worker object that lives in a thread of its own. The action's end is
 * relayed to the owning thread, where busy is cleared and finished() is emitted.
 */
#include "action_runner.h"

#include <QtGlobal>
#include <exception>

namespace fixwell {

ActionRunner::ActionRunner(QObject* parent) : QObject(parent), worker_(new QObject) {
    thread_.setObjectName(QStringLiteral("fixwell-action"));
    worker_->moveToThread(&thread_);
    // The worker is deleted by its thread's event loop as that thread ends.
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    // Queued, so busy_ changes on the owning thread, after the events the action posted before it
    // ended.
    connect(
        this, &ActionRunner::workerDone, this,
        [this] {
            busy_ = false;
            emit finished();
        },
        Qt::QueuedConnection);
    thread_.start();
}

ActionRunner::~ActionRunner() {
    thread_.quit();
    thread_.wait();
}

void ActionRunner::start(std::function<void()> action) {
    // Set before queuing, so busy() is true as soon as start returns.
    busy_ = true;
    QMetaObject::invokeMethod(
        worker_,
        [this, action = std::move(action)] {
            // Errors are caught and logged so that workerDone is still emitted and busy clears.
            try {
                action();
            } catch (const std::exception& error) {
                qWarning("fixwell: the action stopped: %s", error.what());
            } catch (...) {
                qWarning("fixwell: the action stopped on an unknown error");
            }
            emit workerDone(QPrivateSignal());
        },
        Qt::QueuedConnection);
}

}  // namespace fixwell

// Calls from the action's worker thread into the dialog: run a function on
// the thread that owns a widget, either waiting for it (reads, questions) or
// not (log lines). On the owning thread itself the function runs at once, so
// the same ports serve actions that run on the GUI thread.
#ifndef FIXWELL_GUI_THREAD_H
#define FIXWELL_GUI_THREAD_H

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <utility>

namespace fixwell {

// Runs `function` on the thread of `context` and returns when it has run.
// The caller must not hold anything that the owning thread waits for.
template <typename Function>
void runAndWaitOnThreadOf(QObject* context, Function function) {
    if (QThread::currentThread() == context->thread()) {
        function();
        return;
    }
    QMetaObject::invokeMethod(context, std::move(function), Qt::BlockingQueuedConnection);
}

// Queues `function` for the thread of `context` and returns at once; queued
// functions run in the order they were posted, and not at all once `context`
// is gone.
template <typename Function>
void postToThreadOf(QObject* context, Function function) {
    QMetaObject::invokeMethod(context, std::move(function), Qt::QueuedConnection);
}

}  // namespace fixwell

#endif

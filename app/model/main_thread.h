#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace quillomar::app {

// Runs `call(object)` later on the main thread, unless `object` is gone by then. Callable from
// any thread. Calls posted from one thread run in the order they were posted.
template <class T, class F>
void postTo(const QPointer<T>& object, F call) {
    auto* application = QCoreApplication::instance();
    if (application == nullptr) return;
    QMetaObject::invokeMethod(
        application,
        [object, call = std::move(call)]() mutable {
            if (T* target = object.data()) call(*target);
        },
        Qt::QueuedConnection);
}

} // namespace quillomar::app

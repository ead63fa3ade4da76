#pragma once

#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace quillomar::app {

// Where worker threads leave calls for the main thread. The calls wait in a queue under a
// std::mutex, and a write to an event descriptor wakes the main thread, whose socket notifier
// then runs them: workers never call into Qt, and the hand-over is ordered by a lock that
// ThreadSanitizer sees. Calls left from any threads run on the main thread one at a time, in the
// order they were left.
class MainThreadMailbox {
public:
    // Throws std::system_error when no event descriptor can be had.
    MainThreadMailbox();
    ~MainThreadMailbox();
    MainThreadMailbox(const MainThreadMailbox&) = delete;
    MainThreadMailbox& operator=(const MainThreadMailbox&) = delete;

    // Readable while calls wait: watch it with a QSocketNotifier on the main thread.
    int wakeDescriptor() const { return descriptor_; }

    // Callable from any thread: runs `call` later on the main thread, unless the mailbox has been
    // closed by then.
    void post(std::function<void()> call);

    // Main thread, when the descriptor is readable: runs the calls left so far, in order.
    void runPending();

    // Main thread: nothing left or to be left runs any more. Returns the calls that were waiting,
    // for the caller to let go of where it likes.
    std::deque<std::function<void()>> close();

private:
    const int descriptor_;
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_; // guarded by mutex_
    bool closed_ = false;                     // guarded by mutex_
};

// Runs `call(object)` later on the main thread, unless `object` is gone by then.
template <class T, class F>
void postTo(const std::shared_ptr<MainThreadMailbox>& mailbox, const QPointer<T>& object, F call) {
    mailbox->post([object, call = std::move(call)]() mutable {
        if (T* target = object.data()) call(*target);
    });
}

} // namespace quillomar::app

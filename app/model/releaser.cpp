#include "app/model/releaser.h"

#include "platform/thread_name.h"

namespace quillomar::app {

// Lets go of handed-over objects on one background thread: hand queues type-erased shared
// pointers, and run pops each and destroys it with the lock dropped. The queue, the count being
// destroyed and the closing flag live in a shared State. The thread holds its own reference to it,
// so a detached thread keeps it alive after the Releaser is gone.
Releaser::Releaser(std::chrono::milliseconds quittingGrace)
    : quittingGrace_(quittingGrace), state_(std::make_shared<State>()) {
    // The lambda copies the shared State and never captures this, which is what lets the
    // destructor detach the thread safely.
    thread_ = std::thread([state = state_] {
        setCurrentThreadName("app-releaser");
        run(state);
    });
}

Releaser::~Releaser() {
    // Closing does not drop queued items: run returns only once the queue is empty, so the wait
    // just bounds how long the destructor blocks.
    const bool idle = waitUntilIdle(quittingGrace_);
    {
        std::lock_guard lock(state_->mutex);
        state_->closing = true;
    }
    state_->changed.notify_all();
    // The thread owns its state through its own reference, so it may outlive the model.
    if (idle) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

void Releaser::hand(std::shared_ptr<void> thing) {
    {
        std::lock_guard lock(state_->mutex);
        state_->queue.push_back(std::move(thing));
    }
    // One condition variable serves both run and waitUntilIdle, hence notify_all.
    state_->changed.notify_all();
}

bool Releaser::waitUntilIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit,
                                    [this] { return state_->queue.empty() && state_->releasing == 0; });
}

void Releaser::run(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->changed.wait(lock, [&] { return state->closing || !state->queue.empty(); });
        if (state->queue.empty()) return;
        auto thing = std::move(state->queue.front());
        state->queue.pop_front();
        // Counting the item in flight keeps waitUntilIdle from reporting idle while the last
        // destructor is still running with the queue already empty.
        ++state->releasing;
        // Unlocked so that a blocking destructor does not stall hand or waitUntilIdle.
        lock.unlock();
        thing.reset();
        lock.lock();
        --state->releasing;
        state->changed.notify_all();
    }
}

} // namespace quillomar::app

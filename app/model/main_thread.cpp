/*
 * Hands calls from worker threads to the main thread through one eventfd and a locked queue: post
 * appends a call and bumps the descriptor's counter, and runPending, run when the descriptor turns
 * readable, clears the counter and drains the queue. The queue and closed_ are shared under
 * mutex_; close ends all running, even partway through a drain, and returns what was still
 * waiting.
 */
#include "app/model/main_thread.h"

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#include <sys/eventfd.h>
#include <unistd.h>

namespace quillomar::app {

namespace {

int makeEventDescriptor() {
    // Non-blocking, so the read in runPending returns at once instead of waiting when a wake has
    // already been consumed.
    const int descriptor = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (descriptor < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    return descriptor;
}

} // namespace

MainThreadMailbox::MainThreadMailbox() : descriptor_(makeEventDescriptor()) {}

MainThreadMailbox::~MainThreadMailbox() { ::close(descriptor_); }

void MainThreadMailbox::post(std::function<void()> call) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        calls_.push_back(std::move(call));
    }
    const std::uint64_t one = 1;
    // Fails only when the counter is full, and then the main thread is woken anyway.
    [[maybe_unused]] const auto written = ::write(descriptor_, &one, sizeof one);
}

void MainThreadMailbox::runPending() {
    std::uint64_t count = 0;
    // Reading resets the counter before the drain, so a post that lands during the drain makes the
    // descriptor readable again and its call is never stranded.
    [[maybe_unused]] const auto read = ::read(descriptor_, &count, sizeof count);
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(mutex_);
            // The lock is taken afresh for each call and released before it runs, so a call may
            // post or close; closing mid-drain stops the rest.
            if (closed_ || calls_.empty()) return;
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        call();
    }
}

std::deque<std::function<void()>> MainThreadMailbox::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Moved out under the lock, so the calls are destroyed by the caller after the mutex is free.
    return std::exchange(calls_, {});
}

} // namespace quillomar::app

#pragma once

#include "core/concurrency/cancellation.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace quillomar {

// A queue between one producer and one consumer thread, optionally bounded in items.
// The producer sends items, then finishes or fails; the consumer receives them in order.
// When the consumer closes its end, every later send returns false at once, so the producer
// learns to stop. All members are safe to call from any thread.
template <class T>
class Channel {
public:
    static constexpr std::size_t unbounded = std::numeric_limits<std::size_t>::max();

    explicit Channel(std::size_t capacity = unbounded) : capacity_(capacity == 0 ? 1 : capacity) {}

    // Producer. Blocks while the channel holds `capacity` items. Returns false, dropping the
    // item, when the consumer has closed its end or `stop` is requested.
    bool send(T item, std::stop_token stop = {}) {
        std::unique_lock lock(mutex_);
        notFull_.wait(lock, stop, [&] { return closed_ || items_.size() < capacity_; });
        if (closed_ || stop.stop_requested() || ended_) return false;
        items_.push_back(std::move(item));
        notEmpty_.notify_one();
        return true;
    }

    // Producer: no more items. The consumer receives what is queued, then the end.
    void finish() { end(nullptr); }

    // Producer: ends with `error`, which the consumer receives after what is queued.
    void fail(std::exception_ptr error) { end(std::move(error)); }

    // Consumer. Blocks until an item, the end (nullopt) or the producer's error (rethrown).
    // Throws CancellationError when `stop` is requested while waiting.
    std::optional<T> receive(std::stop_token stop = {}) {
        std::unique_lock lock(mutex_);
        notEmpty_.wait(lock, stop, [&] { return !items_.empty() || ended_ || closed_; });
        if (!items_.empty()) {
            T item = std::move(items_.front());
            items_.pop_front();
            notFull_.notify_one();
            return item;
        }
        if (closed_ || ended_) {
            if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
            return std::nullopt;
        }
        throw CancellationError();
    }

    // Consumer: gone. Drops what is queued and wakes a producer blocked in send.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        items_.clear();
        notFull_.notify_all();
        notEmpty_.notify_all();
    }

    bool isClosed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

private:
    void end(std::exception_ptr error) {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        ended_ = true;
        error_ = std::move(error);
        notEmpty_.notify_all();
        notFull_.notify_all();
    }

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable_any notEmpty_; // guarded by mutex_
    std::condition_variable_any notFull_;  // guarded by mutex_
    std::deque<T> items_;                  // guarded by mutex_
    bool ended_ = false;                   // guarded by mutex_
    bool closed_ = false;                  // guarded by mutex_
    std::exception_ptr error_;             // guarded by mutex_
};

} // namespace quillomar

#pragma once

#include "core/concurrency/cancellation.h"

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace quillomar::app {

// The model's runs (scans, crossings, freeing space) take turns with the import log: a run that
// was stopped may still be ending on its thread when the next one starts, and two connections
// to the log must not meet (the log sets no busy timeout; a locked database fails at once).
// Waiting happens on the workers' threads, never on the main thread.
class RunTurn {
public:
    // Holds the turn for its life.
    class Held {
    public:
        explicit Held(RunTurn& turn) : turn_(turn) {}
        ~Held() { turn_.release(); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        RunTurn& turn_;
    };

    // Blocks until the turn is free and takes it. Throws CancellationError when `stop` is
    // requested first.
    void acquire(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait(lock, stop, [this] { return !taken_; })) throw CancellationError();
        taken_ = true;
    }

private:
    void release() {
        {
            std::lock_guard lock(mutex_);
            taken_ = false;
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool taken_ = false; // guarded by mutex_
};

} // namespace quillomar::app

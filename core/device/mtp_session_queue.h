#pragma once

#include "core/concurrency/cancellation.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

namespace quillomar {

// The one thread of an opened phone, named "mtp-session": jobs run on it one at a time, in the
// order they were queued, so that libmtp only ever sees one call at a time on a device. Each
// opened phone has its own queue; different phones' queues run side by side.
//
// Every member may be called from any thread, the queue's own included.
class MTPSessionQueue {
public:
    // Starts the thread.
    MTPSessionQueue();
    // Lets every job already queued run, then ends the thread: waits for it, or, when called on the
    // queue's own thread (a job let go of the queue's owner), lets it end on its own.
    ~MTPSessionQueue();
    MTPSessionQueue(const MTPSessionQueue&) = delete;
    MTPSessionQueue& operator=(const MTPSessionQueue&) = delete;

    // Queues `job` and returns at once. What it throws is logged and dropped.
    void post(std::function<void()> job);

    // Queues `job` and blocks until it has run; returns its result or rethrows what it threw.
    // When `stop` is requested before the job has begun, the job is taken off the queue without
    // running and this throws CancellationError; a job that has begun runs to its end. On the
    // queue's own thread the job runs at once (queueing it there would wait for itself).
    template <class F>
    std::invoke_result_t<F&> run(F&& job, std::stop_token stop = {}) {
        using Result = std::invoke_result_t<F&>;
        if (isCurrentThread()) return job();
        std::exception_ptr failure;
        if constexpr (std::is_void_v<Result>) {
            runAndWait(
                [&] {
                    try {
                        job();
                    } catch (...) {
                        failure = std::current_exception();
                    }
                },
                stop);
            if (failure) std::rethrow_exception(failure);
        } else {
            std::optional<Result> result;
            runAndWait(
                [&] {
                    try {
                        result.emplace(job());
                    } catch (...) {
                        failure = std::current_exception();
                    }
                },
                stop);
            if (failure) std::rethrow_exception(failure);
            return std::move(*result);
        }
    }

    // Whether the caller runs on this queue's thread.
    bool isCurrentThread() const;

private:
    struct State;
    void runAndWait(std::function<void()> job, const std::stop_token& stop);
    static void work(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_; // shared with the thread, which may outlive the queue
    std::thread thread_;
};

} // namespace quillomar

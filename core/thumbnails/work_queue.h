#pragma once

// A fixed set of worker threads that run posted jobs first come, first served.
// Internal to core/thumbnails.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillomar {

class WorkQueue {
public:
    // Starts `threads` threads (at least 1), each named `threadName`.
    WorkQueue(std::string threadName, int threads);
    // close().
    ~WorkQueue();

    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Any thread. Queues `job` behind the others; false, dropping it, once closed. A job that
    // throws is dropped with its exception.
    bool post(std::function<void()> job);

    // Drops the jobs not yet started, waits for the running ones and joins the threads. Must not
    // be called from one of this queue's own jobs. Idempotent.
    void close();

    // Jobs queued and not yet started; jobs running now.
    std::size_t waiting() const;
    std::size_t running() const;

private:
    void work();

    mutable std::mutex mutex_;
    std::condition_variable wake_;           // guarded by mutex_
    std::deque<std::function<void()>> jobs_; // guarded by mutex_
    std::size_t running_ = 0;                // guarded by mutex_
    bool closed_ = false;                    // guarded by mutex_
    std::string threadName_;
    std::vector<std::thread> threads_;
};

} // namespace quillomar

/*
 * Runs posted jobs on a fixed pool of threads that share one mutex-guarded deque. post appends a
 * job and wakes one worker. Each worker pops the front job and runs it with the lock released,
 * counting it in running_. close marks the queue closed, takes the pending jobs out and joins
 * every thread.
 */
#include "core/thumbnails/work_queue.h"

#include "platform/log.h"
#include "platform/text.h"
#include "platform/thread_name.h"

#include <algorithm>

namespace quillomar {

WorkQueue::WorkQueue(std::string threadName, int threads) : threadName_(std::move(threadName)) {
    const int count = std::max(threads, 1);
    threads_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
}

WorkQueue::~WorkQueue() { close(); }

bool WorkQueue::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void WorkQueue::close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(jobs_);
    }
    wake_.notify_all();
    for (auto& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
    // The dropped jobs' captures are released here, outside the lock.
}

std::size_t WorkQueue::waiting() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

std::size_t WorkQueue::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void WorkQueue::work() {
    setCurrentThreadName(threadName_);
    std::unique_lock lock(mutex_);
    for (;;) {
        // A worker exits as soon as closed_ is set, even if jobs remain; close has already swapped
        // them out, so no job starts after closing.
        wake_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
        if (closed_) return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        ++running_;
        lock.unlock();
        try {
            job();
        } catch (const std::exception& error) {
            log::category("Thumbnails")->error("A thumbnail job failed: {}", text::loggable(error.what()));
        } catch (...) {
            log::category("Thumbnails")->error("A thumbnail job failed");
        }
        // The job's captures are destroyed before relocking, so their destructors run outside the
        // mutex and the job still counts as running until they finish.
        job = nullptr;
        lock.lock();
        --running_;
    }
}

} // namespace quillomar

#include "core/concurrency/task.h"

#include "platform/thread_name.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quillomar {

// Told by the shared thread once the work has returned and been destroyed.
struct Task::Completion {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false; // guarded by mutex

    void finish() {
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_all();
    }

    void wait() {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return done; });
    }
};

namespace {

struct Job {
    std::string threadName;
    Task::Work work;
    std::stop_token stop;
    std::shared_ptr<Task::Completion> completion;
};

// The threads that run tasks. Idle threads wait, each for a job of its own; the one that became
// idle last is handed the next job, so work started one piece after another keeps to one thread.
class SharedThreads {
public:
    // Never destroyed: idle threads may still be waiting on it while the process exits.
    static SharedThreads& instance() {
        static const bool registered = [] {
            ::pthread_atfork(nullptr, nullptr, [] { current() = new SharedThreads(current()); });
            return true;
        }();
        (void)registered;
        return *current();
    }

    void start(Job job) {
        std::unique_lock lock(mutex_);
        if (!idle_.empty()) {
            Worker* worker = idle_.back();
            idle_.pop_back();
            worker->job = std::move(job);
            worker->wake.notify_one();
            return;
        }
        Worker& worker = workers_.emplace_back();
        worker.job = std::move(job);
        try {
            std::thread([this, &worker] { serve(worker); }).detach();
        } catch (...) {
            workers_.pop_back();
            throw;
        }
    }

private:
    struct Worker {
        std::condition_variable wake; // guarded by SharedThreads::mutex_
        std::optional<Job> job;       // guarded by SharedThreads::mutex_
    };

    // A child made by fork() has none of its parent's threads, and the parent's lock may even
    // have been held at the fork: the child starts threads of its own and leaves the parent's
    // set untouched (but reachable, so that leak checks find nothing lost).
    explicit SharedThreads(SharedThreads* parents = nullptr) : parents_(parents) {}

    static SharedThreads*& current() {
        static SharedThreads* threads = new SharedThreads;
        return threads;
    }

    void serve(Worker& self) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!self.wake.wait_for(lock, Task::idleLifetime, [&] { return self.job.has_value(); })) {
                idle_.erase(std::find(idle_.begin(), idle_.end(), &self));
                workers_.remove_if([&](const Worker& worker) { return &worker == &self; });
                return;
            }
            Job job = std::move(*self.job);
            self.job.reset();
            lock.unlock();

            setCurrentThreadName(job.threadName);
            job.work(std::move(job.stop));
            // What the work captured goes before its starter hears that it is done.
            job.work = nullptr;
            setCurrentThreadName("idle");

            lock.lock();
            // Idle again before the starter is told, so that the next piece of work it starts
            // finds this thread waiting.
            idle_.push_back(&self);
            job.completion->finish();
        }
    }

    SharedThreads* const parents_;
    std::mutex mutex_;
    std::list<Worker> workers_; // guarded by mutex_
    std::vector<Worker*> idle_; // guarded by mutex_
};

} // namespace

Task::Task() noexcept : stop_(std::nostopstate) {}

Task::Task(std::string threadName, Work work) : completion_(std::make_shared<Completion>()) {
    SharedThreads::instance().start(Job{std::move(threadName), std::move(work), stop_.get_token(), completion_});
}

Task::~Task() {
    if (joinable()) {
        requestStop();
        join();
    }
}

Task::Task(Task&& other) noexcept
    : completion_(std::move(other.completion_)), stop_(std::exchange(other.stop_, std::stop_source(std::nostopstate))) {}

Task& Task::operator=(Task&& other) noexcept {
    if (this == &other) return *this;
    if (joinable()) {
        requestStop();
        join();
    }
    completion_ = std::move(other.completion_);
    stop_ = std::exchange(other.stop_, std::stop_source(std::nostopstate));
    return *this;
}

void Task::join() {
    if (!completion_) return;
    completion_->wait();
    completion_.reset();
}

bool Task::requestStop() noexcept { return stop_.request_stop(); }

} // namespace quillomar

#include "core/concurrency/task.h"

#include "platform/thread_name.h"

#include <condition_variable>
#include <optional>
#include <utility>

namespace quillomar {

namespace {

// The TaskThreads that Tasks started on this thread run on, if any.
thread_local TaskThreads* threadsInUse = nullptr;

} // namespace

// Told once the work has returned and been destroyed.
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

struct TaskThreads::Job {
    std::string threadName;
    Task::Work work;
    std::stop_token stop;
    std::shared_ptr<Task::Completion> completion;
};

struct TaskThreads::Worker {
    std::condition_variable wake; // guarded by TaskThreads::mutex_
    std::optional<Job> job;       // guarded by TaskThreads::mutex_
    std::thread thread;           // set once by start()
};

TaskThreads::TaskThreads() = default;

TaskThreads::~TaskThreads() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        for (Worker& worker : workers_) worker.wake.notify_one();
    }
    // No thread is started any more, and none leaves the list: it can be walked unlocked.
    for (Worker& worker : workers_) worker.thread.join();
}

TaskThreads::Use::Use(TaskThreads& threads) : previous_(std::exchange(threadsInUse, &threads)) {}

TaskThreads::Use::~Use() { threadsInUse = previous_; }

void TaskThreads::start(Job job) {
    std::lock_guard lock(mutex_);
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
        worker.thread = std::thread([this, &worker] { serve(worker); });
    } catch (...) {
        workers_.pop_back();
        throw;
    }
}

void TaskThreads::serve(Worker& self) {
    std::unique_lock lock(mutex_);
    for (;;) {
        self.wake.wait(lock, [&] { return self.job.has_value() || ending_; });
        if (!self.job) return;
        Job job = std::move(*self.job);
        self.job.reset();
        lock.unlock();

        setCurrentThreadName(job.threadName);
        job.work(std::move(job.stop));
        // What the work captured goes before its starter hears that it is done.
        job.work = nullptr;
        setCurrentThreadName("idle");

        lock.lock();
        // Idle again before the starter is told, so that the next task it starts finds this
        // thread waiting.
        idle_.push_back(&self);
        job.completion->finish();
    }
}

Task::Task() noexcept : stop_(std::nostopstate) {}

Task::Task(std::string threadName, Work work) {
    if (threadsInUse) {
        completion_ = std::make_shared<Completion>();
        threadsInUse->start(TaskThreads::Job{std::move(threadName), std::move(work), stop_.get_token(), completion_});
        return;
    }
    thread_ = std::thread([name = std::move(threadName), work = std::move(work), stop = stop_.get_token()] {
        setCurrentThreadName(name);
        work(stop);
    });
}

Task::~Task() {
    if (joinable()) {
        requestStop();
        join();
    }
}

Task::Task(Task&& other) noexcept
    : stop_(std::exchange(other.stop_, std::stop_source(std::nostopstate))),
      completion_(std::move(other.completion_)), thread_(std::move(other.thread_)) {}

Task& Task::operator=(Task&& other) noexcept {
    if (this == &other) return *this;
    if (joinable()) {
        requestStop();
        join();
    }
    stop_ = std::exchange(other.stop_, std::stop_source(std::nostopstate));
    completion_ = std::move(other.completion_);
    thread_ = std::move(other.thread_);
    return *this;
}

void Task::join() {
    if (thread_.joinable()) thread_.join();
    if (completion_) {
        completion_->wait();
        completion_.reset();
    }
}

bool Task::requestStop() noexcept { return stop_.request_stop(); }

} // namespace quillomar

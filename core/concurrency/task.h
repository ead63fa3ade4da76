#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace quillomar {

class TaskThreads;

// Work running apart from its starter, as on a std::jthread: on one of the TaskThreads in use on
// the starting thread (see TaskThreads::Use), else on a thread of its own.
//
// The work gets a stop token that requestStop() requests; join() waits until the work has
// returned and has let go of everything it captured; destroying (or assigning to) a joinable Task
// requests stop and joins. Work that throws ends the program.
//
// A Task belongs to one thread at a time; it must not be joined from its own work.
class Task {
public:
    using Work = std::function<void(std::stop_token)>;

    // No work: not joinable.
    Task() noexcept;
    // Starts `work` at once on a thread named `threadName` (Linux keeps 15 bytes of it). Throws
    // std::system_error when no thread can be had, as std::jthread does.
    Task(std::string threadName, Work work);
    ~Task();

    Task(Task&& other) noexcept;
    Task& operator=(Task&& other) noexcept;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // Whether there is work that has not been joined.
    bool joinable() const noexcept { return completion_ != nullptr || thread_.joinable(); }
    // Waits until the work has returned and released what it held. Not joinable afterwards.
    void join();
    // Requests stop on the work's token; false when there is no work or stop was requested already.
    bool requestStop() noexcept;

    struct Completion;

private:
    std::stop_source stop_;
    std::shared_ptr<Completion> completion_; // work on one of the TaskThreads
    std::thread thread_;                     // work on a thread of its own
};

// Threads kept for the Tasks that one thread starts during a long run of work, so that work
// started again and again (a crossing's read and hash of each file) does not start a new thread
// each time. A thread that has finished a task waits for the next; the one idle last takes it, so
// tasks started one after another keep to one thread. A new thread is started only when none is
// idle: there is no bound on how many run at once, and a task that blocks never holds up another.
//
// Destroying it waits for the tasks still running, then ends every thread it started, so that
// the process is left with the threads it had before.
class TaskThreads {
public:
    TaskThreads();
    ~TaskThreads();
    TaskThreads(const TaskThreads&) = delete;
    TaskThreads& operator=(const TaskThreads&) = delete;

    // While a Use lives, the Tasks started on the thread that made it run on `threads`. Uses
    // nest; each ends on the thread that made it, the latest first.
    class Use {
    public:
        explicit Use(TaskThreads& threads);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        TaskThreads* previous_;
    };

    struct Job;
    struct Worker;

private:
    friend class Task;
    void start(Job job);
    void serve(Worker& self);

    std::mutex mutex_;
    std::list<Worker> workers_; // guarded by mutex_
    std::vector<Worker*> idle_; // guarded by mutex_
    bool ending_ = false;       // guarded by mutex_
};

} // namespace quillomar

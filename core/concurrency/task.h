#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace quillomar {

// Work running apart from its starter, as on a std::jthread, but on one of the process's shared
// threads: a thread that has finished a piece of work waits for the next one instead of ending,
// so work started again and again (a read, a hash, once per file) does not pay for a new thread
// each time. A new thread is started only when no idle one is left, so there is no bound on how
// many run at once and work that blocks never holds up other work. A thread left idle for
// idleLifetime ends.
//
// As with std::jthread: the work gets a stop token that requestStop() requests; join() waits
// until the work has returned and has let go of everything it captured; destroying (or assigning
// to) a joinable Task requests stop and joins. Work that throws ends the program.
//
// A Task belongs to one thread at a time; it must not be joined from its own work.
class Task {
public:
    using Work = std::function<void(std::stop_token)>;

    static constexpr std::chrono::seconds idleLifetime{10};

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
    bool joinable() const noexcept { return completion_ != nullptr; }
    // Waits until the work has returned and released what it held. Not joinable afterwards.
    void join();
    // Requests stop on the work's token; false when there is no work or stop was requested already.
    bool requestStop() noexcept;

    struct Completion;

private:
    std::shared_ptr<Completion> completion_;
    std::stop_source stop_;
};

} // namespace quillomar

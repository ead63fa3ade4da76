#include "core/device/mtp_session_queue.h"

#include "platform/log.h"
#include "platform/text.h"
#include "platform/thread_name.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace quillomar {

namespace {

// A job's progress, for the caller that waits for it.
enum class Phase { queued, running, done };

} // namespace

struct MTPSessionQueue::State {
    struct Entry {
        std::function<void()> job;
        std::shared_ptr<Phase> phase; // absent for posted jobs nobody waits for
    };

    std::mutex mutex;
    std::condition_variable jobQueued;   // guarded by mutex
    std::condition_variable_any jobDone; // guarded by mutex
    std::deque<Entry> jobs;              // guarded by mutex
    bool stopping = false;               // guarded by mutex
};

namespace {

// The queue whose thread this is, if any.
thread_local const void* currentQueue = nullptr;

} // namespace

MTPSessionQueue::MTPSessionQueue() : state_(std::make_shared<State>()) {
    thread_ = std::thread([state = state_] { work(state); });
}

MTPSessionQueue::~MTPSessionQueue() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->jobQueued.notify_all();
    if (isCurrentThread())
        thread_.detach();
    else
        thread_.join();
}

bool MTPSessionQueue::isCurrentThread() const { return currentQueue == state_.get(); }

void MTPSessionQueue::post(std::function<void()> job) {
    {
        std::lock_guard lock(state_->mutex);
        state_->jobs.push_back({std::move(job), nullptr});
    }
    state_->jobQueued.notify_one();
}

void MTPSessionQueue::runAndWait(std::function<void()> job, const std::stop_token& stop) {
    auto phase = std::make_shared<Phase>(Phase::queued);
    std::unique_lock lock(state_->mutex);
    state_->jobs.push_back({std::move(job), phase});
    state_->jobQueued.notify_one();
    if (state_->jobDone.wait(lock, stop, [&] { return *phase == Phase::done; })) return;
    if (*phase == Phase::queued) {
        auto& jobs = state_->jobs;
        const auto entry =
            std::find_if(jobs.begin(), jobs.end(), [&](const State::Entry& e) { return e.phase == phase; });
        State::Entry dropped = std::move(*entry);
        jobs.erase(entry);
        lock.unlock();
        throw CancellationError();
    }
    // Begun: the job refers to the caller's frame, so it must end before the caller goes on.
    state_->jobDone.wait(lock, [&] { return *phase == Phase::done; });
}

void MTPSessionQueue::work(const std::shared_ptr<State>& state) {
    setCurrentThreadName("mtp-session");
    currentQueue = state.get();
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->jobQueued.wait(lock, [&] { return !state->jobs.empty() || state->stopping; });
        if (state->jobs.empty()) break;
        State::Entry entry = std::move(state->jobs.front());
        state->jobs.pop_front();
        if (entry.phase) *entry.phase = Phase::running;
        lock.unlock();
        try {
            entry.job();
        } catch (const std::exception& error) {
            log::category("MTP")->error("A queued phone task failed: {}", text::loggable(error.what()));
        } catch (...) {
            log::category("MTP")->error("A queued phone task failed");
        }
        // What the job held is let go of outside the lock: it may be the last reference to a
        // session, whose destruction queues a job of its own.
        entry.job = nullptr;
        lock.lock();
        if (entry.phase) {
            *entry.phase = Phase::done;
            state->jobDone.notify_all();
        }
    }
    currentQueue = nullptr;
}

} // namespace quillomar

#pragma once

#include "app/model/destination_reading.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quillomar::app {

// Answers the model's questions about the destination's drive (readDestination) on a thread of
// its own, one at a time, so that the main thread never waits on a drive: a disk or network share
// that stops answering keeps only this thread waiting, and the model tells how long it has.
//
// A question asked while another is being answered waits; a later one replaces it, keeping what
// the earlier one asked for besides (a start's check, the spending). Each answer goes to `answer`
// on the probe's thread; the model posts it to the main thread.
//
// Main thread: ask(), busySince(). The thread ends with the probe: at once when it is idle; one
// kept waiting by a drive is left to end once the drive answers, its answer dropped.
class DestinationProbe {
public:
    // Reads the answer to a question (readDestination over the model's mounts); called on the
    // probe's thread.
    using Reader = std::function<DestinationReading(const DestinationQuestion&)>;
    using Answer = std::function<void(DestinationReading)>;

    DestinationProbe(Reader read, Answer answer);
    ~DestinationProbe();
    DestinationProbe(const DestinationProbe&) = delete;
    DestinationProbe& operator=(const DestinationProbe&) = delete;

    // Queues `question` and returns its number (the answer carries it). Numbers grow.
    std::uint64_t ask(DestinationQuestion question);

    // Since when the question being answered, or the one waiting, has waited for its answer;
    // absent while the probe is idle.
    std::optional<std::chrono::steady_clock::time_point> busySince() const;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<DestinationQuestion> waiting;                     // guarded by mutex
        std::optional<std::chrono::steady_clock::time_point> askedAt;   // guarded by mutex; the oldest unanswered
        std::chrono::steady_clock::time_point waitingAskedAt;          // guarded by mutex; when `waiting` was first asked
        bool stopping = false;                                          // guarded by mutex
        std::uint64_t lastNumber = 0;                                   // guarded by mutex
    };
    static void run(const std::shared_ptr<State>& state, const Reader& read, const Answer& answer);

    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread thread_;
};

} // namespace quillomar::app

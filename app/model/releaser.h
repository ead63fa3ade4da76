#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace quillomar::app {

// One thread of the model's own on which it lets go of the things whose destructors may block:
// a thumbnail store waits for a fetch in progress, a stream waits for its producer, a finished or
// cancelled worker thread is joined. The main thread hands them over and never waits for them.
class Releaser {
public:
    // `quittingGrace`: how long the destructor waits.
    explicit Releaser(std::chrono::milliseconds quittingGrace = std::chrono::milliseconds(1500));
    // Waits at most the quitting grace for what was handed over, then leaves the thread to finish
    // on its own (the process is ending; a crossing cut off there leaves at most one partial file).
    ~Releaser();
    Releaser(const Releaser&) = delete;
    Releaser& operator=(const Releaser&) = delete;

    // Takes `thing` (moved) and destroys it later on the releasing thread. Returns at once.
    template <class T>
    void release(T thing) {
        hand(std::make_shared<T>(std::move(thing)));
    }

    // Blocks until everything handed over so far has been let go, or `limit` has passed; true
    // when everything has. For tests and for quitting.
    bool waitUntilIdle(std::chrono::milliseconds limit);

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::shared_ptr<void>> queue; // guarded by mutex
        int releasing = 0;                       // items being destroyed now; guarded by mutex
        bool closing = false;                    // guarded by mutex
    };
    void hand(std::shared_ptr<void> thing);
    static void run(const std::shared_ptr<State>& state);

    std::chrono::milliseconds quittingGrace_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

} // namespace quillomar::app

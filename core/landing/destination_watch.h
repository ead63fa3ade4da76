#pragma once

#include "platform/clock.h"

#include <atomic>
#include <optional>

namespace quillomar {

// How long a crossing has been kept waiting by its destination drive. The copy marks the work that
// waits on the drive (making folders and files, writing, flushing, moving into place, checking the
// destination) and leaves out the waits for the phone's bytes, so that a drive that stops answering
// (a dying USB disk, a hung network share, a frozen file system) is told from a slow phone: the
// stretch it keeps the crossing in grows, while each chunk handed on starts a new one.
//
// One thread marks (the crossing's); any thread may ask, without waiting on that thread.
class DestinationWatch {
public:
    explicit DestinationWatch(const Clock& clock = Clock::system()) : clock_(clock) {}
    DestinationWatch(const DestinationWatch&) = delete;
    DestinationWatch& operator=(const DestinationWatch&) = delete;

    // Marks, for its life, work that waits on the destination drive. Stretches may nest: the
    // outermost one counts. With a null watch it marks nothing.
    class OnTheDrive {
    public:
        explicit OnTheDrive(DestinationWatch* watch);
        ~OnTheDrive();
        OnTheDrive(const OnTheDrive&) = delete;
        OnTheDrive& operator=(const OnTheDrive&) = delete;

    private:
        DestinationWatch* watch_;
    };

    // Inside a stretch on the drive: marks, for its life, a wait for something else (the phone's
    // next bytes). The drive is not waited on meanwhile; the stretch starts anew when it ends.
    class Elsewhere {
    public:
        explicit Elsewhere(DestinationWatch* watch);
        ~Elsewhere();
        Elsewhere(const Elsewhere&) = delete;
        Elsewhere& operator=(const Elsewhere&) = delete;

    private:
        DestinationWatch* watch_;
        bool paused_ = false;
    };

    // When the work waiting on the drive now began; absent while nothing waits on it.
    std::optional<Clock::TimePoint> waitingSince() const;

private:
    static constexpr Clock::Duration::rep notWaiting = 0;
    void start();
    void stop() { since_.store(notWaiting, std::memory_order_release); }

    const Clock& clock_;
    // The start of the stretch, as a count of clock ticks plus one (so that 0 means none).
    std::atomic<Clock::Duration::rep> since_{notWaiting};
    int depth_ = 0; // stretches open; touched only by the marking thread
};

} // namespace quillomar

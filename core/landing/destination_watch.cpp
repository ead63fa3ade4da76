/*
 * Times stretches of drive work: OnTheDrive counts nesting in depth_, so only the outermost starts
 * the clock and the last to close stops it, while Elsewhere stops an open stretch and restarts it
 * fresh when it ends.
 */
#include "core/landing/destination_watch.h"

namespace quillomar {

void DestinationWatch::start() {
    // Stored plus one so that a reading of tick 0 still differs from notWaiting; waitingSince
    // subtracts it again.
    since_.store(clock_.now().time_since_epoch().count() + 1, std::memory_order_release);
}

std::optional<Clock::TimePoint> DestinationWatch::waitingSince() const {
    const auto since = since_.load(std::memory_order_acquire);
    if (since == notWaiting) return std::nullopt;
    return Clock::TimePoint(Clock::Duration(since - 1));
}

DestinationWatch::OnTheDrive::OnTheDrive(DestinationWatch* watch) : watch_(watch) {
    if (watch_ != nullptr && watch_->depth_++ == 0) watch_->start();
}

DestinationWatch::OnTheDrive::~OnTheDrive() {
    if (watch_ != nullptr && --watch_->depth_ == 0) watch_->stop();
}

DestinationWatch::Elsewhere::Elsewhere(DestinationWatch* watch) : watch_(watch) {
    if (watch_ != nullptr && watch_->depth_ > 0) {
        paused_ = true;
        watch_->stop();
    }
}

DestinationWatch::Elsewhere::~Elsewhere() {
    if (paused_) watch_->start();
}

} // namespace quillomar

#pragma once

#include "core/media/media_file.h"
#include "core/selection/identity_set.h"

#include <memory>
#include <optional>

namespace quillomar::app {

// How far a crossing has come with one file.
enum class CrossingItemState {
    landed,   // the file has landed
    inFlight, // the file is being copied now
    waiting   // anything else: not yet copied, or failed and passed over
};

// What the crossing screen hands its grid or list: the files landed so far and the one being
// copied (none between files and while the crossing is interrupted). Its presence alone tells the
// views that they show a crossing; the browse screen has none, so nothing is dimmed or badged. The
// landed set is the crossing screen's own, shared and never changed once published.
struct CrossingProgress {
    std::shared_ptr<const IdentitySet> landed = std::make_shared<const IdentitySet>(); // never null
    std::optional<MediaFileIdentity> inFlight;

    // One hashed lookup and at most one comparison. Landed wins over in flight.
    template <IdentityFields T>
    CrossingItemState state(const T& file) const {
        if (landed->contains(file)) return CrossingItemState::landed;
        if (inFlight && IdentityEqual{}(*inFlight, file)) return CrossingItemState::inFlight;
        return CrossingItemState::waiting;
    }

    // Compares the landed sets by value (at once when they are the same object).
    bool operator==(const CrossingProgress& other) const;
};

// The state of `file` under `progress`; none without a crossing.
template <IdentityFields T>
std::optional<CrossingItemState> crossingState(const CrossingProgress* progress, const T& file) {
    if (progress == nullptr) return std::nullopt;
    return progress->state(file);
}

// The opacity a file is drawn with: 0.6 while it waits, 1.0 otherwise and without a crossing.
double crossingOpacity(std::optional<CrossingItemState> state);

// The files whose state differs between two progress values: only these need drawing again. Costs
// the sizes of both landed sets when they differ, nothing when both share one set (a refresh in
// which nothing landed), and never the number of files shown. Absent (draw everything) when a
// crossing starts or ends, that is, when exactly one of the two is null: every waiting file then
// changes its dimming.
std::optional<IdentitySet> changedFiles(const CrossingProgress* before, const CrossingProgress* after);

} // namespace quillomar::app

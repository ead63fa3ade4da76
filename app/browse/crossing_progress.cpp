/*
 * Holds the logic that decides, for each file, how a crossing has treated it, and which files must
 * be repainted between two progress values. changedFiles compares only the landed sets and the one
 * in-flight identity, so its cost never depends on how many files a view shows.
 */
#include "app/browse/crossing_progress.h"

namespace quillomar::app {

bool CrossingProgress::operator==(const CrossingProgress& other) const {
    // Comparing the pointers first skips walking the sets when both values share one landed set.
    return inFlight == other.inFlight && (landed == other.landed || *landed == *other.landed);
}

double crossingOpacity(std::optional<CrossingItemState> state) {
    // No crossing (nullopt) never equals waiting, so it is drawn at full opacity.
    return state == CrossingItemState::waiting ? 0.6 : 1.0;
}

std::optional<IdentitySet> changedFiles(const CrossingProgress* before, const CrossingProgress* after) {
    IdentitySet changed;
    // Neither side has a crossing: nothing changes, so the result is an empty set rather than
    // absent.
    if (before == nullptr && after == nullptr) return changed;
    if (before == nullptr || after == nullptr) return std::nullopt;
    const CrossingProgress& a = *before;
    const CrossingProgress& b = *after;
    // Different set objects: each identity in only one of them is in the symmetric difference and
    // has changed.
    if (a.landed != b.landed) {
        for (const auto& identity : *a.landed)
            if (!b.landed->contains(identity)) changed.insert(identity);
        for (const auto& identity : *b.landed)
            if (!a.landed->contains(identity)) changed.insert(identity);
    }
    // A file leaving or entering flight changes unless it is landed on both sides (landed wins).
    for (const auto* side : {&a.inFlight, &b.inFlight}) {
        // Skips the side when there is no in-flight file, or when both sides have the same one.
        // With X in flight before and Y after, X changes only if its state after differs, such as
        // landed, and Y goes from waiting to in flight.
        if (!*side || a.inFlight == b.inFlight) continue;
        if (a.state(**side) != b.state(**side)) changed.insert(**side);
    }
    return changed;
}

} // namespace quillomar::app

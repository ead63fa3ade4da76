#pragma once

#include "app/model/confirmation_alert.h"
#include "core/landing/crossing_events.h"
#include "core/landing/file_stamp.h"
#include "core/media/device_identity.h"
#include "core/media/media_file.h"
#include "core/selection/identity_set.h"
#include "core/selection/month_section.h"
#include "platform/instant.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar::app {

// What the crossing screen shows while files cross, and after a crossing was interrupted. A value:
// the application model writes its fields as events and refresh ticks arrive, and the screen reads
// the two texts. The per-file collections are shared, never copied, so a refresh that only moves
// the clock copies the counters alone and a view may keep them cheaply; they never change once
// published (a change publishes new ones). Equal only when every field is equal (the collections
// by value, or at once when they are the same object), so two refreshes (which move `now`) are
// never equal.
struct CrossingState {
    QString deviceName;                   // the phone's display name
    std::optional<DeviceStorage> storage; // the phone's figures; absent when they could not be read
    // The files of the crossing by month, as the screen lists them; never null.
    std::shared_ptr<const std::vector<MonthSection>> sections = std::make_shared<const std::vector<MonthSection>>();
    int total = 0;                // number of files in the crossing
    std::uint64_t totalBytes = 0; // their summed sizes
    Instant startedAt{};          // when the crossing started
    Instant now{};                // the last refresh; time left is measured from startedAt to now
    // Landed now or found already at the destination and verified; never null.
    std::shared_ptr<const IdentitySet> landed = std::make_shared<const IdentitySet>();
    std::uint64_t landedBytes = 0;             // the summed sizes of the files in `landed`
    std::optional<MediaFileIdentity> inFlight; // the file being copied; absent between files and once interrupted
    // In the order they failed; never null.
    std::shared_ptr<const std::vector<CrossingFailure>> failures =
        std::make_shared<const std::vector<CrossingFailure>>();
    std::optional<CrossingInterruption::Code> interruption; // absent while the crossing runs
    // With a destinationUnavailable interruption: what became of the destination.
    DestinationProblem destinationProblem = DestinationProblem::driveGone;
    // With a deviceDisconnected or deviceNotAnswering interruption: the phone has been plugged back
    // in since (a new session).
    bool phoneBack = false;
    // "Cancel" was pressed: the run is stopping (it ends once the step it is in returns).
    bool stopping = false;
    // The destination drive has kept the run waiting, with no byte written, for some seconds.
    bool destinationNotAnswering = false;
    // The phone has kept the run waiting, with no answer and no byte sent, for some seconds.
    bool phoneNotAnswering = false;

    // "12 of 40 landed"; while stopping "Stopping · 12 of 40 landed"; while the phone does not
    // answer "Phone not answering · 12 of 40 landed"; while the destination drive does not answer
    // "Destination not answering · 12 of 40 landed"; once interrupted "Destination unavailable ·
    // 12 landed", "Phone not answering · 12 landed" or "Phone disconnected · 12 landed", and "Phone
    // reconnected · 12 landed" once it is back. Counts in the locale's integer format, with
    // grouping.
    QString headline(const QLocale& locale = QLocale()) const;

    // "1.2 GB of 8.4 GB", followed by " · about 6 minutes left" once there is an estimate (never
    // while stopping); while the phone does not answer, "The phone is not answering. Keep it
    // unlocked; if it stays silent, unplug it and plug it back in." (with "Cancel stops the
    // crossing at once." unless stopping); while the destination drive does not answer, what waits
    // for it: "The
    // destination drive is not answering. The crossing goes on when it answers; check its cable or
    // connection." or, while stopping, "... The crossing stops when it answers."; once interrupted
    // only the advice: "Unplug the phone and plug it back in, then click OK." (a phone that does
    // not answer), "Plug the drive back in, or choose another destination." (a drive gone),
    // "The destination folder was moved or removed. Choose another destination." (a folder gone
    // from a drive still there) or "Plug it back in to continue where you left off.", and "Click
    // OK to continue where you left off." once it is back.
    QString footnote(const QLocale& locale = QLocale()) const;

    bool operator==(const CrossingState& other) const;

private:
    // "less than a minute left", "about 1 minute left" or "about N minutes left" (N in plain
    // digits, rounded half away from zero); absent until a minute has passed, while nothing has
    // landed, and once everything has.
    static std::optional<QString> minutesLeft(const CrossingState& state);
};

// The model's side of a running crossing: the landed set and the failures grow here one file at a
// time, and publish() hands out new shared snapshots of them only when they changed since the last
// one. A refresh tick that only moves the clock therefore shares every collection with the
// previous screen, and a burst of landings between two ticks costs one copy, not one per file.
class CrossingTally {
public:
    // `start` carries the crossing's fixed fields (name, storage, sections, totals, start time).
    explicit CrossingTally(CrossingState start);

    // The counters and the last snapshots; write the clock, the file in flight and the interruption here.
    CrossingState& state() { return state_; }
    const CrossingState& state() const { return state_; }
    // Everything landed so far, including what publish() has not handed out yet.
    const IdentitySet& landed() const { return landed_; }
    // Every failure so far, in order, including what publish() has not handed out yet.
    const std::vector<CrossingFailure>& failures() const { return failures_; }

    // Counts `identity` as landed (once) and clears it from flight, keeping what the crossing
    // stamped of its copy (the last stamp given for it; none forgets an earlier one).
    void land(const MediaFileIdentity& identity, const std::optional<FileStamp>& stamp = std::nullopt);
    // Records a failure and clears its file from flight.
    void fail(CrossingFailure failure);

    // What the crossing stamped of the copies landed so far, by phone file.
    const LandedCopyStamps& stamps() const { return stamps_; }

    // The state to publish: the counters with snapshots of the landed set and failures, renewed
    // only if either changed since the previous call.
    const CrossingState& publish();

private:
    CrossingState state_;
    IdentitySet landed_;
    std::vector<CrossingFailure> failures_;
    LandedCopyStamps stamps_;
    bool landedChanged_ = false;
    bool failuresChanged_ = false;
};

} // namespace quillomar::app

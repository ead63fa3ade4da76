/*
 * Turns a CrossingState into the crossing screen's two lines of text, and keeps the tally that
 * feeds it. CrossingTally owns working copies of the landed set and the failures. land() and
 * fail() grow them and mark them changed, and publish() copies marked ones into fresh shared
 * snapshots inside the state, then clears the marks. headline() and footnote() read a published
 * state: with no interruption they pick a running text by the stopping and not-answering flags,
 * otherwise by the interruption code and phoneBack. minutesLeft() turns the clock fields and byte
 * counts into the time-left phrase that footnote() appends.
 */
#include "app/model/crossing_state.h"

#include "app/model/byte_count.h"
#include "app/model/counted.h"
#include "app/model/same_value.h"

#include <QCoreApplication>

#include <cmath>

namespace quillomar::app {

namespace {

// The estimate needs this much of the crossing behind it before it says anything.
constexpr double minimumSampleSeconds = 60.0;

} // namespace

// The && chain stops at the first difference, and collections go through sameValue rather than a
// pointer test, so two snapshots with equal contents still compare equal.
bool CrossingState::operator==(const CrossingState& other) const {
    // The cheap fields first: a refresh tick differs in `now` and never looks at the collections.
    return now == other.now && startedAt == other.startedAt && total == other.total && totalBytes == other.totalBytes &&
           landedBytes == other.landedBytes && inFlight == other.inFlight && interruption == other.interruption &&
           destinationProblem == other.destinationProblem && phoneBack == other.phoneBack && stopping == other.stopping &&
           destinationNotAnswering == other.destinationNotAnswering &&
           phoneNotAnswering == other.phoneNotAnswering && deviceName == other.deviceName &&
           storage == other.storage && sameValue(landed, other.landed) && sameValue(failures, other.failures) &&
           sameValue(sections, other.sections);
}

// Copies the contents of start's snapshots into the working set and list; both pointers are
// dereferenced, which the state's never-null rule allows. The changed flags start false, so a
// publish() before any land() or fail() hands back start's own snapshots unchanged.
CrossingTally::CrossingTally(CrossingState start) : state_(std::move(start)) {
    landed_ = *state_.landed;
    failures_ = *state_.failures;
}

void CrossingTally::land(const MediaFileIdentity& identity, const std::optional<FileStamp>& stamp) {
    // A stamp replaces any earlier one for the file, and a call without one erases it, so only the
    // last call's stamp is kept.
    if (stamp) {
        stamps_.insert_or_assign(identity, *stamp);
    } else {
        stamps_.erase(identity);
    }
    // insert().second is true only the first time, so landing a 3 MB file twice adds 3 MB once and
    // marks the set changed once; a repeat still updates the stamp above and clears flight below.
    if (landed_.insert(identity).second) {
        state_.landedBytes += identity.size;
        landedChanged_ = true;
    }
    // Flight is cleared only when this very file is in flight, so a late landing of another file
    // leaves the current one shown.
    if (state_.inFlight == identity) state_.inFlight.reset();
}

// Failures are appended with no check for repeats: failing the same file twice records two
// entries. As in land(), flight is cleared only for the file that is in flight.
void CrossingTally::fail(CrossingFailure failure) {
    if (state_.inFlight == failure.file.identity()) state_.inFlight.reset();
    failures_.push_back(std::move(failure));
    failuresChanged_ = true;
}

// Each renewal builds a new shared object from the working copy instead of changing the published
// one, so a view still holding the previous snapshot sees it unchanged. Example: 50 landings
// between two ticks cost one copy of the set here, and a tick with none costs no copy.
const CrossingState& CrossingTally::publish() {
    if (landedChanged_) state_.landed = std::make_shared<const IdentitySet>(landed_);
    if (failuresChanged_) state_.failures = std::make_shared<const std::vector<CrossingFailure>>(failures_);
    // The flags are cleared after both checks, so the next call copies again only after a further
    // land() or fail().
    landedChanged_ = false;
    failuresChanged_ = false;
    return state_;
}

// Counts go through the locale, which groups them: 1234 landed of 5000 reads "1,234 of 5,000
// landed" in English. With no interruption the flags are tried in order, so a stopping run says
// Stopping even while the phone or drive does not answer, and the phone's silence wins over the
// drive's.
QString CrossingState::headline(const QLocale& locale) const {
    const QString landedCount = locale.toString(static_cast<qlonglong>(landed->size()));
    if (!interruption) {
        if (stopping)
            return QCoreApplication::translate("quillomar::app::CrossingState", "Stopping \u00B7 %1 of %2 landed")
                .arg(landedCount, locale.toString(total));
        if (phoneNotAnswering)
            return QCoreApplication::translate("quillomar::app::CrossingState",
                                               "Phone not answering \u00B7 %1 of %2 landed")
                .arg(landedCount, locale.toString(total));
        if (destinationNotAnswering)
            return QCoreApplication::translate("quillomar::app::CrossingState",
                                               "Destination not answering \u00B7 %1 of %2 landed")
                .arg(landedCount, locale.toString(total));
        return QCoreApplication::translate("quillomar::app::CrossingState", "%1 of %2 landed")
            .arg(landedCount, locale.toString(total));
    }
    switch (*interruption) {
    case CrossingInterruption::Code::destinationUnavailable:
        return QCoreApplication::translate("quillomar::app::CrossingState", "Destination unavailable \u00B7 %1 landed")
            .arg(landedCount);
    case CrossingInterruption::Code::deviceNotAnswering:
        // deviceNotAnswering with phoneBack breaks out to share deviceDisconnected's texts, so a
        // phone back after either reads "Phone reconnected".
        if (phoneBack) break;
        return QCoreApplication::translate("quillomar::app::CrossingState", "Phone not answering \u00B7 %1 landed")
            .arg(landedCount);
    case CrossingInterruption::Code::deviceDisconnected: break;
    }
    if (phoneBack)
        return QCoreApplication::translate("quillomar::app::CrossingState", "Phone reconnected \u00B7 %1 landed")
            .arg(landedCount);
    return QCoreApplication::translate("quillomar::app::CrossingState", "Phone disconnected \u00B7 %1 landed")
        .arg(landedCount);
}

// With no interruption the phone's silence is told before the drive's, and stopping only picks the
// variant of each text rather than replacing it; the byte line is reached only when neither waits.
QString CrossingState::footnote(const QLocale& locale) const {
    if (!interruption) {
        if (phoneNotAnswering)
            return stopping ? QCoreApplication::translate("quillomar::app::CrossingState",
                                                          "The phone is not answering. Keep it unlocked; if it stays "
                                                          "silent, unplug it and plug it back in.")
                            : QCoreApplication::translate("quillomar::app::CrossingState",
                                                          "The phone is not answering. Keep it unlocked; if it stays "
                                                          "silent, unplug it and plug it back in. Cancel stops the "
                                                          "crossing at once.");
        if (destinationNotAnswering)
            return stopping ? QCoreApplication::translate("quillomar::app::CrossingState",
                                                          "The destination drive is not answering. The crossing "
                                                          "stops when it answers.")
                            : QCoreApplication::translate("quillomar::app::CrossingState",
                                                          "The destination drive is not answering. The crossing goes "
                                                          "on when it answers; check its cable or connection.");
        const QString landedText = ByteCount::string(landedBytes, locale);
        const QString totalText = ByteCount::string(totalBytes, locale);
        // While stopping, the estimate is not computed at all; otherwise an absent estimate drops
        // the third part and leaves just the two sizes.
        if (const auto left = stopping ? std::nullopt : minutesLeft(*this))
            return QCoreApplication::translate("quillomar::app::CrossingState", "%1 of %2 \u00B7 %3")
                .arg(landedText, totalText, *left);
        return QCoreApplication::translate("quillomar::app::CrossingState", "%1 of %2").arg(landedText, totalText);
    }
    switch (*interruption) {
    case CrossingInterruption::Code::destinationUnavailable:
        // onThePhone and driveGone both leave the inner switch and get the drive advice below it.
        switch (destinationProblem) {
        case DestinationProblem::folderGone:
            return QCoreApplication::translate(
                "quillomar::app::CrossingState",
                "The destination folder was moved or removed. Choose another destination.");
        case DestinationProblem::notWritable:
            return QCoreApplication::translate("quillomar::app::CrossingState",
                                               "Quillomar can't write to the destination. Choose another destination.");
        case DestinationProblem::onThePhone: // refused before a crossing starts, never met during one
        case DestinationProblem::driveGone: break;
        }
        return QCoreApplication::translate("quillomar::app::CrossingState",
                                           "Plug the drive back in, or choose another destination.");
    case CrossingInterruption::Code::deviceNotAnswering:
        // As in headline(), a phone back after not answering breaks to the "Click OK" text below.
        if (phoneBack) break;
        return QCoreApplication::translate("quillomar::app::CrossingState",
                                           "Unplug the phone and plug it back in, then click OK.");
    case CrossingInterruption::Code::deviceDisconnected: break;
    }
    if (phoneBack)
        return QCoreApplication::translate("quillomar::app::CrossingState", "Click OK to continue where you left off.");
    return QCoreApplication::translate("quillomar::app::CrossingState", "Plug it back in to continue where you left off.");
}

std::optional<QString> CrossingState::minutesLeft(const CrossingState& state) {
    // Elapsed seconds come from the clock difference's count divided by 1e6. CrossingEstimate
    // weighs landed against total bytes over that span, with minimumSampleSeconds as the sample it
    // must have.
    const double elapsed = static_cast<double>((state.now - state.startedAt).count()) / 1e6;
    const auto seconds =
        CrossingEstimate::secondsRemaining(state.landedBytes, state.totalBytes, elapsed, minimumSampleSeconds);
    if (!seconds) return std::nullopt;
    // Example: 59 seconds gives the less-than-a-minute text; 89 seconds gives 89/60 ≈ 1.48,
    // rounded to 1, and 150 seconds gives 2.5, rounded to 3.
    if (*seconds < 60.0) return QCoreApplication::translate("quillomar::app::CrossingState", "less than a minute left");
    // std::round halves away from zero. Formatted as a double, so an absurd estimate never
    // overflows an integer; 'f' with no fraction digits writes plain digits without grouping.
    const double minutes = std::round(*seconds / 60.0);
    // An estimate past what a count holds is said in plain digits.
    if (minutes > INT_MAX)
        return QCoreApplication::translate("quillomar::app::CrossingState", "about %1 minutes left")
            .arg(QString::number(minutes, 'f', 0));
    // Seconds were at least 60 to get here, so minutes is at least 1 and, by the check above, at
    // most INT_MAX, which keeps the cast in range.
    const int count = static_cast<int>(minutes);
    // The count goes in as translate()'s plural count and is written through %n, so 1 picks "about
    // 1 minute left" and 3 picks "about 3 minutes left".
    return QCoreApplication::translate("quillomar::app::CrossingState", "about %n minute(s) left", nullptr, count);
}

} // namespace quillomar::app

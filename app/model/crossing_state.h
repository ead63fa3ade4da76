#pragma once

#include "core/landing/crossing_events.h"
#include "core/media/device_identity.h"
#include "core/media/media_file.h"
#include "core/selection/identity_set.h"
#include "core/selection/month_section.h"
#include "platform/instant.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace quillomar::app {

// What the crossing screen shows while files cross, and after a crossing was interrupted. A plain
// value: the application model writes its fields as events and refresh ticks arrive, and the
// screen reads the two texts. Equal only when every field is equal, so two refreshes (which move
// `now`) are never equal.
struct CrossingState {
    QString deviceName;                        // the phone's display name
    std::optional<DeviceStorage> storage;      // the phone's figures; absent when they could not be read
    std::vector<MonthSection> sections;        // the files of the crossing by month, as the screen lists them
    int total = 0;                             // number of files in the crossing
    std::uint64_t totalBytes = 0;              // their summed sizes
    Instant startedAt{};                       // when the crossing started
    Instant now{};                             // the last refresh; time left is measured from startedAt to now
    IdentitySet landed;                        // landed now or found already at the destination and verified
    std::uint64_t landedBytes = 0;             // the summed sizes of the files in `landed`
    std::optional<MediaFileIdentity> inFlight; // the file being copied; absent between files and once interrupted
    std::vector<CrossingFailure> failures;     // in the order they failed
    std::optional<CrossingInterruption::Code> interruption; // absent while the crossing runs

    // "12 of 40 landed"; once interrupted "Destination unavailable · 12 landed" or
    // "Phone disconnected · 12 landed". Counts in the locale's integer format, with grouping.
    QString headline(const QLocale& locale = QLocale()) const;

    // "1.2 GB of 8.4 GB", followed by " · about 6 minutes left" once there is an estimate; once
    // interrupted only the advice: "Plug the drive back in, or choose another destination." or
    // "Plug it back in to continue where you left off."
    QString footnote(const QLocale& locale = QLocale()) const;

    bool operator==(const CrossingState&) const = default;

private:
    // "less than a minute left", "about 1 minute left" or "about N minutes left" (N in plain
    // digits, rounded half away from zero); absent until a minute has passed, while nothing has
    // landed, and once everything has.
    static std::optional<QString> minutesLeft(const CrossingState& state);
};

} // namespace quillomar::app

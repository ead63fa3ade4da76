#pragma once

#include "platform/calendar.h"
#include "platform/instant.h"

#include <chrono>
#include <optional>
#include <vector>

namespace quillomar {

// Finds the calendar month that holds an instant. It asks the calendar once for each month it
// meets and answers later instants of that month from what it learnt, so going through thousands
// of files costs a handful of calendar queries. Not thread-safe; make one per pass.
//
// The answer is always the calendar's own (Calendar::startOfMonth), whatever the order of the
// instants asked about. Where a zone sets its clocks back across a month boundary, the month
// before comes back for a while after the new month began; so an instant in the first `settling`
// of a learnt month is checked against the calendar's day before the learnt answer is given.
class MonthIndex {
public:
    explicit MonthIndex(Calendar calendar) : calendar_(std::move(calendar)) {}

    // The first instant of the month that holds `instant`, in the calendar's zone; absent when
    // the calendar cannot place the instant in a month (far outside the years it knows).
    std::optional<Instant> monthStart(Instant instant);

    // Longer than any clock has ever been set back (a day, when a territory crossed the date line).
    static constexpr std::chrono::hours settling{48};

private:
    struct Month {
        Instant start; // first instant of the month
        Instant end;   // first instant of the next month
        int year;      // the month in the calendar
        unsigned month;
    };

    Calendar calendar_;
    std::vector<Month> months_; // ordered by start, never overlapping
    std::size_t last_ = 0;      // the month that answered last
};

} // namespace quillomar

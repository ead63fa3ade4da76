#pragma once

#include "platform/calendar.h"
#include "platform/instant.h"

#include <optional>
#include <vector>

namespace quillomar {

// Finds the calendar month that holds an instant. It asks the calendar once for each month it
// meets and answers later instants of that month from what it learnt, so going through thousands
// of files costs a handful of calendar queries. Not thread-safe; make one per pass.
class MonthIndex {
public:
    explicit MonthIndex(Calendar calendar) : calendar_(std::move(calendar)) {}

    // The first instant of the month that holds `instant`, in the calendar's zone; absent when
    // the calendar cannot place the instant in a month (far outside the years it knows).
    std::optional<Instant> monthStart(Instant instant);

private:
    struct Month {
        Instant start; // first instant of the month
        Instant end;   // first instant of the next month
    };

    Calendar calendar_;
    std::vector<Month> months_; // ordered by start, never overlapping
    std::size_t last_ = 0;      // the month that answered last
};

} // namespace quillomar

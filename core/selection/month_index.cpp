#include "core/selection/month_index.h"

#include <algorithm>

namespace quillomar {

std::optional<Instant> MonthIndex::monthStart(Instant instant) {
    if (!Calendar::places(instant)) return std::nullopt;
    const auto answer = [&](std::size_t index) -> Instant {
        const Month& month = months_[index];
        // Just after a month's start, a clock set back may have brought the month before back.
        if (instant - month.start < settling) {
            const Calendar::Day day = calendar_.day(instant);
            if (day.year != month.year || day.month != month.month) return calendar_.startOfMonth(instant);
        }
        last_ = index;
        return month.start;
    };
    if (last_ < months_.size() && months_[last_].start <= instant && instant < months_[last_].end) return answer(last_);
    auto after = std::upper_bound(months_.begin(), months_.end(), instant,
                                  [](Instant value, const Month& month) { return value < month.start; });
    if (after != months_.begin() && instant < std::prev(after)->end)
        return answer(static_cast<std::size_t>(std::prev(after) - months_.begin()));

    const Calendar::Day day = calendar_.day(instant);
    const Month month{calendar_.startOfMonth(instant),
                      calendar_.startOfMonth(day.year, static_cast<int>(day.month) + 1), day.year, day.month};
    // An instant of a month come back after the next one began lies outside its month's span:
    // answered, but not learnt, so the spans stay ordered and apart.
    if (instant < month.start || instant >= month.end) return month.start;
    after = months_.insert(after, month);
    last_ = static_cast<std::size_t>(after - months_.begin());
    return month.start;
}

} // namespace quillomar

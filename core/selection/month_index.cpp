#include "core/selection/month_index.h"

#include <algorithm>

namespace quillomar {

std::optional<Instant> MonthIndex::monthStart(Instant instant) {
    if (!Calendar::places(instant)) return std::nullopt;
    if (last_ < months_.size() && months_[last_].start <= instant && instant < months_[last_].end) {
        return months_[last_].start;
    }
    auto after = std::upper_bound(months_.begin(), months_.end(), instant,
                                  [](Instant value, const Month& month) { return value < month.start; });
    if (after != months_.begin() && instant < std::prev(after)->end) {
        last_ = static_cast<std::size_t>(std::prev(after) - months_.begin());
        return std::prev(after)->start;
    }
    const Calendar::Day day = calendar_.day(instant);
    const Month month{calendar_.startOfMonth(instant),
                      calendar_.startOfMonth(day.year, static_cast<int>(day.month) + 1)};
    after = months_.insert(after, month);
    last_ = static_cast<std::size_t>(after - months_.begin());
    return month.start;
}

} // namespace quillomar

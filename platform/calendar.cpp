/*
 * Maps instants to civil dates and back in one tz-database zone, held as a pointer into the date
 * library. Instants become local days by flooring the zone's local time. Local midnights become
 * instants again through toInstant, which settles ambiguous and nonexistent local times. current
 * picks the zone from TZ, then from the system, then falls back to UTC.
 */
#include "platform/calendar.h"

#include <date/tz.h>

#include <cstdlib>
#include <stdexcept>

namespace quillomar {

namespace {

using namespace std::chrono;

// Local midnight may not exist (a zone that springs forward at 00:00); the month or day then
// starts at the first instant that does.
Instant toInstant(const date::time_zone* zone, date::local_seconds local) {
    const date::local_info info = zone->get_info(local);
    sys_seconds result;
    switch (info.result) {
    case date::local_info::unique: result = zone->to_sys(local); break;
    // A local midnight that occurs twice, when clocks are set back across it, takes the earlier of
    // its two instants, so the day starts at its first occurrence.
    case date::local_info::ambiguous: result = zone->to_sys(local, date::choose::earliest); break;
    case date::local_info::nonexistent: result = info.second.begin; break;
    }
    return time_point_cast<microseconds>(result);
}

date::local_days localDay(const date::time_zone* zone, Instant instant) {
    // to_local applies the offset in effect at the instant; floor then drops the time of day,
    // rounding toward earlier days for instants before 1970 too.
    return floor<date::days>(zone->to_local(instant));
}

constexpr sys_days earliestPlaceable{year(-32000) / January / 1};
constexpr sys_days latestPlaceable{year(32000) / January / 1};

} // namespace

bool Calendar::places(Instant instant) { return instant >= earliestPlaceable && instant < latestPlaceable; }

Calendar Calendar::current() {
    try {
        if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
            // POSIX allows a colon before a zone name, as in ":Europe/Berlin"; it is dropped
            // before lookup.
            std::string name = tz[0] == ':' ? tz + 1 : tz;
            try {
                // An unknown name makes locate_zone throw, which only skips TZ; a failure of
                // current_zone falls to UTC through the outer catch.
                return Calendar(date::locate_zone(name));
            } catch (const std::exception&) {
                // fall through to the system's zone
            }
        }
        return Calendar(date::current_zone());
    } catch (const std::exception&) {
        return utc();
    }
}

Calendar Calendar::named(const std::string& zone) { return Calendar(date::locate_zone(zone)); }

Calendar Calendar::utc() { return Calendar(date::locate_zone("Etc/UTC")); }

const std::string& Calendar::zoneName() const {
    static const std::string none;
    return zone_ != nullptr ? zone_->name() : none;
}

Calendar::Day Calendar::day(Instant instant) const {
    const date::year_month_day ymd(localDay(zone_, instant));
    return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day())};
}

Instant Calendar::startOfMonth(Instant instant) const {
    const date::year_month_day ymd(localDay(zone_, instant));
    const date::local_days first{ymd.year() / ymd.month() / 1};
    return toInstant(zone_, date::local_seconds(first));
}

Instant Calendar::startOfDay(Instant instant) const {
    return toInstant(zone_, date::local_seconds(localDay(zone_, instant)));
}

Instant Calendar::startOfMonth(int year, int month) const {
    const int zeroBased = month - 1;
    // The carry is floor division by 12, so negative months work too. Month 0 gives zeroBased -1,
    // carry -((11+1)/12) = -1 and normalized -1+12+1 = 12, which is December of the year before.
    // Month 13 gives carry 1 and January of the next year.
    const int carry = zeroBased >= 0 ? zeroBased / 12 : -((11 - zeroBased) / 12);
    const int normalized = zeroBased - carry * 12 + 1;
    const date::year_month_day first{date::year(year + carry), date::month(static_cast<unsigned>(normalized)),
                                     date::day(1)};
    return toInstant(zone_, date::local_seconds(date::local_days(first)));
}

Instant Calendar::startOfDay(Day day) const {
    const date::year_month_day ymd{date::year(day.year), date::month(day.month), date::day(day.day)};
    return toInstant(zone_, date::local_seconds(date::local_days(ymd)));
}

} // namespace quillomar

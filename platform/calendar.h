#pragma once

#include "platform/instant.h"

#include <string>

namespace date {
class time_zone;
}

namespace quillomar {

// The Gregorian calendar in one time zone. A small value: copy it freely, use it from any thread.
// Months, days and the destination's year/month folders all go through it.
class Calendar {
public:
    struct Day {
        int year;
        unsigned month; // 1...12
        unsigned day;   // 1...31
        bool operator==(const Day&) const = default;
    };

    // The computer's current zone: TZ when set to a known zone, else /etc/localtime, else UTC.
    static Calendar current();
    // A zone of the tz database, such as "Europe/Berlin". Throws std::runtime_error when unknown.
    static Calendar named(const std::string& zone);
    static Calendar utc();

    const std::string& zoneName() const;

    // Whether the calendar can place `instant` in a day: years -32000 to 32000. The date
    // arithmetic holds years in 16 bits, so instants far beyond give wrong answers; callers treat
    // them as having no calendar date.
    static bool places(Instant instant);

    // The civil date of `instant` in this calendar's zone.
    Day day(Instant instant) const;

    // The first instant of the month that contains `instant`.
    Instant startOfMonth(Instant instant) const;
    // The first instant of the day that contains `instant`.
    Instant startOfDay(Instant instant) const;
    // The first instant of the given civil month (month 1...12; others are carried into the year).
    Instant startOfMonth(int year, int month) const;
    // The first instant of the given civil day.
    Instant startOfDay(Day day) const;

private:
    explicit Calendar(const date::time_zone* zone) : zone_(zone) {}
    const date::time_zone* zone_;
};

} // namespace quillomar

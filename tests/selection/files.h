#pragma once

// Small files and readable output for the selection tests.

#include "core/selection/month_section.h"
#include "core/selection/selection.h"
#include "tests/support/printers.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace quillomar {

// An instant given in UTC.
inline Instant utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0) {
    const std::chrono::sys_days date{std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day)};
    return Instant(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) + std::chrono::seconds(second);
}

// A camera photo named `name`; tests tell files apart by name.
inline MediaFile photo(const std::string& name, std::optional<Instant> date = std::nullopt, std::uint64_t size = 1) {
    return MediaFile(DeviceIdentifier("R58M12345"), std::string("Internal shared storage"),
                     DevicePath{"DCIM", "Camera", name}, size, date, MediaKind::photo, SourceHandle("65537:1"));
}

inline std::vector<std::string> names(const std::vector<MediaFile>& files) {
    std::vector<std::string> result;
    for (const auto& file : files) result.push_back(file.name());
    return result;
}

// The names of the identities in `set`, sorted.
inline std::vector<std::string> names(const IdentitySet& set) {
    std::vector<std::string> result;
    for (const auto& identity : set) result.push_back(identity.path.lastComponent().value_or("?"));
    std::sort(result.begin(), result.end());
    return result;
}

// The names of the files `selection` includes, sorted.
inline std::vector<std::string> names(const Selection& selection) { return names(selection.included()); }

inline void PrintTo(const MonthSection& section, std::ostream* os) {
    *os << "MonthSection{" << section.id() << ", [";
    for (const auto& name : names(section.files())) *os << name << ' ';
    *os << "]}";
}

inline void PrintTo(const Selection& selection, std::ostream* os) {
    *os << "Selection{[";
    for (const auto& name : names(selection.included())) *os << name << ' ';
    *os << "], anchor " << (selection.anchor() ? selection.anchor()->path.description() : "none") << '}';
}

inline void PrintTo(SelectionState state, std::ostream* os) {
    *os << (state == SelectionState::all ? "all" : state == SelectionState::none ? "none" : "mixed");
}

} // namespace quillomar

#pragma once

#include "platform/instant.h"

#include <optional>

namespace quillomar {

// A bulk command of the selection menus that includes or excludes files by date
// (Selection::apply carries it out). A plain value.
//
// A month is named by its first instant as MonthSection gives it in the calendar the command is
// applied with; no month names the group of files without a date. Months are compared as
// instants, never rounded: a month start from another calendar matches no file.
class SelectionNarrowing {
public:
    enum class Kind {
        includeNewerThan,      // include files from the start of the date's day on, exclude the others
        includeOnly,           // include the month's files, exclude the others
        includeMonthAndNewer,  // include the month's files and newer ones, exclude older ones
        excludeMonthAndOlder,  // exclude the month's files and older ones, leave newer ones
        includeEverything,     // include every file
        includeNothing,        // exclude every file
        includeOnlyNewestMonth // include the files of the newest month among them, exclude the others
    };

    static SelectionNarrowing includeNewerThan(Instant day) { return {Kind::includeNewerThan, day}; }
    static SelectionNarrowing includeOnly(std::optional<Instant> month) { return {Kind::includeOnly, month}; }
    static SelectionNarrowing includeMonthAndNewer(std::optional<Instant> month) {
        return {Kind::includeMonthAndNewer, month};
    }
    static SelectionNarrowing excludeMonthAndOlder(std::optional<Instant> month) {
        return {Kind::excludeMonthAndOlder, month};
    }
    static SelectionNarrowing includeEverything() { return {Kind::includeEverything, std::nullopt}; }
    static SelectionNarrowing includeNothing() { return {Kind::includeNothing, std::nullopt}; }
    static SelectionNarrowing includeOnlyNewestMonth() { return {Kind::includeOnlyNewestMonth, std::nullopt}; }

    Kind kind() const { return kind_; }
    // The day of includeNewerThan (always present), or the month of the three month commands
    // (absent for the files without a date); absent for the other commands.
    const std::optional<Instant>& date() const { return date_; }

    bool operator==(const SelectionNarrowing&) const = default;

private:
    SelectionNarrowing(Kind kind, std::optional<Instant> date) : kind_(kind), date_(date) {}

    Kind kind_;
    std::optional<Instant> date_;
};

} // namespace quillomar

template <>
struct std::hash<quillomar::SelectionNarrowing> {
    std::size_t operator()(const quillomar::SelectionNarrowing& narrowing) const noexcept;
};

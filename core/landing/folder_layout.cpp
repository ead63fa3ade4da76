/*
 * Works out the folder under the destination root that a media file lands in, and maps each
 * FolderLayout setting to its stored raw value, its window title, an example path and a layout
 * object. The dated layouts turn the file's modification instant into a civil day through their
 * own Calendar. A file without a modification time goes to the Undated folder.
 */
#include "core/landing/folder_layout.h"

#include <fmt/format.h>

namespace quillomar {

namespace fs = std::filesystem;

namespace {

// The year and month of `instant`; 0 for what the calendar cannot give (a date tens of
// thousands of years away).
Calendar::Day civilDay(const Calendar& calendar, Instant instant) {
    // Only instants that places() accepts reach day(). Any other instant gives year 0 and month 0,
    // which the dated layouts format as root/0000/00.
    return Calendar::places(instant) ? calendar.day(instant) : Calendar::Day{0, 0, 0};
}

} // namespace

fs::path FlatLayout::folder(const MediaFile&, const fs::path& root) const { return root; }

fs::path YearLayout::folder(const MediaFile& file, const fs::path& root) const {
    // Uses YearMonthLayout's folder name, so both dated layouts send undated files to the same
    // folder.
    if (!file.modifiedAt) return root / YearMonthLayout::undatedFolderName;
    const Calendar::Day day = civilDay(calendar_, *file.modifiedAt);
    return root / fmt::format("{:04d}", day.year);
}

fs::path YearMonthLayout::folder(const MediaFile& file, const fs::path& root) const {
    if (!file.modifiedAt) return root / undatedFolderName;
    const Calendar::Day day = civilDay(calendar_, *file.modifiedAt);
    // Zero-padding keeps folder names sorting in date order: year 987, month 3 gives root/0987/03.
    return root / fmt::format("{:04d}", day.year) / fmt::format("{:02d}", day.month);
}

std::string_view rawValue(FolderLayout layout) {
    switch (layout) {
    case FolderLayout::yearMonth: return "yearMonth";
    case FolderLayout::year: return "year";
    case FolderLayout::flat: return "flat";
    }
    // Reached only for a value outside the enumerators; it answers as yearMonth, matching what
    // makeLayout builds for such a value.
    return "yearMonth";
}

// Compares each raw value exactly, so "YearMonth" or " flat" gives nullopt.
std::optional<FolderLayout> folderLayoutFromRawValue(std::string_view text) {
    for (FolderLayout layout : allFolderLayouts)
        if (rawValue(layout) == text) return layout;
    return std::nullopt;
}

std::string_view title(FolderLayout layout) {
    switch (layout) {
    case FolderLayout::yearMonth: return "YYYY/MM";
    case FolderLayout::year: return "YYYY";
    case FolderLayout::flat: return "Flat";
    }
    return "YYYY/MM";
}

std::string examplePath(FolderLayout layout, std::string_view fileName) {
    std::string prefix;
    switch (layout) {
    case FolderLayout::yearMonth: prefix = "Photos/2026/08/"; break;
    case FolderLayout::year: prefix = "Photos/2026/"; break;
    case FolderLayout::flat: prefix = "Photos/"; break;
    }
    // A value outside the enumerators leaves the prefix empty, giving the bare file name.
    return prefix + std::string(fileName);
}

std::shared_ptr<const DestinationLayout> makeLayout(FolderLayout layout) {
    // Reads the current calendar on every call, so each layout keeps the zone in force when it was
    // made.
    return makeLayout(layout, Calendar::current());
}

std::shared_ptr<const DestinationLayout> makeLayout(FolderLayout layout, const Calendar& calendar) {
    switch (layout) {
    case FolderLayout::yearMonth: return std::make_shared<YearMonthLayout>(calendar);
    case FolderLayout::year: return std::make_shared<YearLayout>(calendar);
    case FolderLayout::flat: return std::make_shared<FlatLayout>();
    }
    return std::make_shared<YearMonthLayout>(calendar);
}

} // namespace quillomar

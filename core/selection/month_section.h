#pragma once

#include "core/media/media_file.h"
#include "platform/calendar.h"
#include "platform/instant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillomar {

// One month of files as the browse and crossing screens show them: the files whose modification
// date falls in one calendar month, newest first, or the files without a date. A plain value.
class MonthSection {
public:
    MonthSection(std::optional<Instant> start, std::vector<MediaFile> files)
        : start_(start), files_(std::move(files)) {}

    // The first instant of the month in the calendar the section was built with; absent for the
    // section of files without a date.
    const std::optional<Instant>& start() const { return start_; }
    const std::vector<MediaFile>& files() const { return files_; }

    // The key the views remember a collapsed month by: "undated" without a start, else the start
    // as seconds since 2001-01-01 00:00:00 UTC, a double written in the shortest decimal that reads
    // back as the same double, with ".0" after a whole number ("725760000.0" for 2024-01-01 UTC).
    std::string id() const;

    // The sum of the files' sizes; a sum past the 64-bit range stays at its largest value.
    std::uint64_t bytes() const;

    // Groups `files` by the calendar month of their modification date: months newest first, the
    // files of a month newest first (equal dates keep the order given), then one last section of
    // the files without a date, or with a date the calendar places in no month, in the order
    // given. Every section holds at least one file; no files give no sections.
    static std::vector<MonthSection> sections(const std::vector<MediaFile>& files, const Calendar& calendar);
    // As above, moving the files into the sections instead of copying them.
    static std::vector<MonthSection> sections(std::vector<MediaFile>&& files, const Calendar& calendar);

    bool operator==(const MonthSection&) const = default;

private:
    std::optional<Instant> start_;
    std::vector<MediaFile> files_;
};

// `instant` as seconds since 2001-01-01 00:00:00 UTC, written as MonthSection::id writes it.
std::string referenceDateText(Instant instant);

} // namespace quillomar

template <>
struct std::hash<quillomar::MonthSection> {
    std::size_t operator()(const quillomar::MonthSection& section) const noexcept;
};

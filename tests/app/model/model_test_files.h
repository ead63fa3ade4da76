#pragma once

// Phone files, locales and text helpers for the application model's tests.

#include "core/media/media_file.h"
#include "tests/support/printers.h"

#include <QLocale>
#include <QString>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

QT_BEGIN_NAMESPACE
// GoogleTest prints texts as UTF-8 in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace quillomar::app::testing {

inline QLocale english() { return QLocale(QLocale::English, QLocale::UnitedStates); }
inline QLocale german() { return QLocale(QLocale::German, QLocale::Germany); }

// An instant given in UTC.
inline Instant utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0) {
    const std::chrono::sys_days date{std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day)};
    return Instant(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) + std::chrono::seconds(second);
}

// A camera photo on the test phone; tests tell files apart by name.
inline MediaFile phoneFile(const std::string& name, std::uint64_t size = 1000,
                           std::optional<Instant> date = utc(2024, 3, 14)) {
    return MediaFile(DeviceIdentifier("R58M12345"), std::string("Internal shared storage"),
                     DevicePath{"DCIM", "Camera", name}, size, date, MediaKind::photo, SourceHandle("65537:1"));
}

inline QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// A file a test puts on the fixture phone.
struct PhoneFile {
    DevicePath path;
    std::uint64_t size;
    Instant date;
};

// The bytes of a file, to compare a landed copy with its original.
inline std::vector<char> contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace quillomar::app::testing

/*
 * Formats a byte count as screen text. Zero and counts below 1000 go through Qt's plural
 * translation. Larger counts are divided by 1000 until they fall below 1000 or reach the last
 * unit, and the result is printed with the locale's separators.
 */
#include "app/model/byte_count.h"

#include <QCoreApplication>

#include <array>

namespace quillomar::app {

QString ByteCount::string(std::uint64_t bytes, const QLocale& locale) {
    if (bytes == 0) return QCoreApplication::translate("quillomar::app::ByteCount", "0 bytes");
    // English says "bytes" at 1 too (quillomar_en.ts); other languages count by their own rules.
    if (bytes < 1000) {
        const int count = static_cast<int>(bytes);
        return QCoreApplication::translate("quillomar::app::ByteCount", "%n bytes", nullptr, count);
    }
    static constexpr std::array<const char*, 5> units{
        QT_TRANSLATE_NOOP("quillomar::app::ByteCount", "%1 KB"), QT_TRANSLATE_NOOP("quillomar::app::ByteCount", "%1 MB"),
        QT_TRANSLATE_NOOP("quillomar::app::ByteCount", "%1 GB"), QT_TRANSLATE_NOOP("quillomar::app::ByteCount", "%1 TB"),
        QT_TRANSLATE_NOOP("quillomar::app::ByteCount", "%1 PB")};
    // Example: 1,500,000 bytes gives 1500.0, which is at least 1000, so one more division makes
    // 1.5 in MB (unit 1). That is below 100, so it keeps one digit: "1.5 MB". The `unit + 1 <
    // units.size()` test stops the loop at PB however large the value.
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    while (value >= 1000.0 && unit + 1 < units.size()) {
        value /= 1000.0;
        ++unit;
    }
    return QCoreApplication::translate("quillomar::app::ByteCount", units[unit])
        .arg(locale.toString(value, 'f', value < 100.0 ? 1 : 0));
}

} // namespace quillomar::app

#include "app/model/byte_count.h"

#include <array>

namespace quillomar::app {

QString ByteCount::string(std::uint64_t bytes, const QLocale& locale) {
    if (bytes == 0) return QStringLiteral("0 bytes");
    if (bytes < 1000) return QString::number(bytes) + QStringLiteral(" bytes");
    static constexpr std::array<const char*, 5> units{"KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    while (value >= 1000.0 && unit + 1 < units.size()) {
        value /= 1000.0;
        ++unit;
    }
    return locale.toString(value, 'f', value < 100.0 ? 1 : 0) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace quillomar::app

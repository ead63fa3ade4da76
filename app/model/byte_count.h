#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

namespace quillomar::app {

// Byte amounts as the screens show them, in decimal units (1 KB is 1000 bytes).
class ByteCount {
public:
    ByteCount() = delete;

    // "0 bytes"; 1 to 999 in plain digits with " bytes" (no singular: "1 bytes"); from 1000 on the
    // value in KB, MB, GB, TB or PB (never above PB), with one fraction digit below 100 and none
    // from 100 up. The unit and the number of fraction digits are chosen on the unrounded value, so
    // 999,999 bytes read "1,000 KB" and 99,960 bytes "100.0 KB". Numbers carry the locale's
    // decimal and grouping separators. Pure; any thread; never fails.
    static QString string(std::uint64_t bytes, const QLocale& locale);
    // In the default locale as it is at the call (QLocale()), following later changes of it.
    static QString string(std::uint64_t bytes) { return string(bytes, QLocale()); }
};

} // namespace quillomar::app

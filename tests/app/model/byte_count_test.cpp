/*
 * Checks that ByteCount::string turns a byte count into text. Each unit is 1000 times the one
 * before. A value below 100 of its unit gets one decimal, and from 100 up it gets none. The number
 * is formatted in the locale given, or in the default locale read at each call.
 */
#include "app/model/byte_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace quillomar::app {
namespace {

// One input and the exact text expected in each locale. The two texts differ only in their decimal
// and group separators.
struct ByteCase {
    std::uint64_t bytes;
    const char* english; // en_US
    const char* german;  // de_DE
};

// Every unit threshold, tested on the value before it is rounded.
const ByteCase byteCases[] = {
    {0, "0 bytes", "0 bytes"},
    {1, "1 bytes", "1 bytes"},
    {999, "999 bytes", "999 bytes"},
    {1000, "1.0 KB", "1,0 KB"},
    {1500, "1.5 KB", "1,5 KB"},
    {99'949, "99.9 KB", "99,9 KB"},
    {99'960, "100.0 KB", "100,0 KB"},
    {100'000, "100 KB", "100 KB"},
    {999'999, "1,000 KB", "1.000 KB"},
    {1'000'000, "1.0 MB", "1,0 MB"},
    {12'345'678, "12.3 MB", "12,3 MB"},
    {250'000'000, "250 MB", "250 MB"},
    {1'000'000'000, "1.0 GB", "1,0 GB"},
    {8'400'000'000, "8.4 GB", "8,4 GB"},
    {999'999'999'999, "1,000 GB", "1.000 GB"},
    {1'000'000'000'000, "1.0 TB", "1,0 TB"},
    {1'000'000'000'000'000, "1.0 PB", "1,0 PB"},
    {999'999'999'999'999'999, "1,000 PB", "1.000 PB"},
    {std::numeric_limits<std::uint64_t>::max(), "18,447 PB", "18.447 PB"},
};

// Worked: 99'960 bytes is 99.96 KB, which is below 100, so it takes one decimal and rounds up to
// "100.0 KB". 999'999 bytes is 999.999 KB, so it rounds to "1,000 KB" rather than moving on to MB.
TEST(ByteCount, EachUnitThresholdInTwoLocales) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    for (const auto& c : byteCases) {
        EXPECT_EQ(ByteCount::string(c.bytes, english).toStdString(), c.english) << c.bytes;
        EXPECT_EQ(ByteCount::string(c.bytes, german).toStdString(), c.german) << c.bytes;
    }
}

// Both results are taken and the old default restored before any check, so the process-wide
// default locale is left as it was for later tests.
TEST(ByteCount, FollowsTheDefaultLocaleAsItChanges) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString german = ByteCount::string(1500);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString english = ByteCount::string(1500);
    QLocale::setDefault(before);
    EXPECT_EQ(german, QStringLiteral("1,5 KB"));
    EXPECT_EQ(english, QStringLiteral("1.5 KB"));
}

} // namespace
} // namespace quillomar::app

/*
 * Checks how storage figures become a gauge fraction and a line of text, and how the header widget
 * shows them. gigabyteText counts gigabytes of 10^9 bytes and uses the locale's separators: whole
 * numbers from 100 up, one decimal digit below 100, and exact zero as "0 GB". deviceHeaderStorage
 * drops the gauge when the figures are missing, zero or inconsistent, and when the device is
 * disconnected it shows only "Not connected". The widget tests then check that setDevice shows,
 * hides and recolours the gauge, the labels and the name on every call.
 */
#include "app/browse/device_header.h"

#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <limits>

namespace quillomar::app {
namespace {

// Fixed locales make the group and decimal separators known whatever the machine's locale is.
const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale german(QLocale::German, QLocale::Germany);

struct GigabyteCase {
    std::uint64_t bytes;
    QLocale locale;
    const char* expected;
};

class GigabyteRule : public ::testing::TestWithParam<GigabyteCase> {};

// The whole-or-one-digit choice is made on the exact value, so 99.96 GB keeps a decimal digit even
// though it rounds to 100.0, and 127.5 GB rounds half up to 128.
TEST_P(GigabyteRule, WholeFromAHundredOneFractionDigitBelow) {
    EXPECT_EQ(gigabyteText(GetParam().bytes, GetParam().locale), QString::fromUtf8(GetParam().expected));
}

// In the last case the largest signed 64-bit count is 9,223,372,036.85 GB, which rounds to
// 9,223,372,037.
INSTANTIATE_TEST_SUITE_P(
    Cases, GigabyteRule,
    ::testing::Values(GigabyteCase{0, english, "0 GB"}, GigabyteCase{1, english, "0.0 GB"},
                      GigabyteCase{500000000, english, "0.5 GB"}, GigabyteCase{28000000000, english, "28.0 GB"},
                      GigabyteCase{99940000000, english, "99.9 GB"},
                      // Below 100 by the rule, rounded to 100.0 by the digits.
                      GigabyteCase{99960000000, english, "100.0 GB"}, GigabyteCase{100000000000, english, "100 GB"},
                      GigabyteCase{128000000000, english, "128 GB"}, GigabyteCase{127500000000, english, "128 GB"},
                      GigabyteCase{1024000000000, english, "1,024 GB"}, GigabyteCase{28000000000, german, "28,0 GB"},
                      GigabyteCase{1024000000000, german, "1.024 GB"},
                      // Past the largest signed 64-bit count: that count.
                      GigabyteCase{std::numeric_limits<std::uint64_t>::max(), english, "9,223,372,037 GB"}));

// DeviceStorage takes capacity and then free bytes, and "used" is capacity minus free: 128 GB with
// 28 GB free gives 100 GB used, a fraction of 100/128.
struct StorageCase {
    const char* name;
    std::optional<DeviceStorage> storage;
    bool connected;
    DeviceHeaderStorage expected;
};

class HeaderStorageRule : public ::testing::TestWithParam<StorageCase> {};

// The fraction is compared only after both sides agree on whether it is present, so a missing
// gauge is never dereferenced.
TEST_P(HeaderStorageRule, GaugeAndText) {
    const auto shown = deviceHeaderStorage(GetParam().storage, GetParam().connected, english);
    EXPECT_EQ(shown.text, GetParam().expected.text);
    ASSERT_EQ(shown.usedFraction.has_value(), GetParam().expected.usedFraction.has_value());
    if (shown.usedFraction) {
        EXPECT_DOUBLE_EQ(*shown.usedFraction, *GetParam().expected.usedFraction);
    }
}

// Each case's name becomes the suffix of its test name. More free than capacity, or zero capacity,
// gives no gauge and no text, just like unreported figures.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderStorageRule,
    ::testing::Values(
        StorageCase{
            "usedOfCapacity", DeviceStorage{128000000000, 28000000000}, true, {100.0 / 128.0, "100 GB of 128 GB used"}},
        StorageCase{"full", DeviceStorage{64000000000, 0}, true, {1.0, "64.0 GB of 64.0 GB used"}},
        StorageCase{"empty", DeviceStorage{64000000000, 64000000000}, true, {0.0, "0 GB of 64.0 GB used"}},
        StorageCase{"notReported", std::nullopt, true, {std::nullopt, ""}},
        StorageCase{"zeroCapacity", DeviceStorage{0, 0}, true, {std::nullopt, ""}},
        StorageCase{"freeAboveCapacity", DeviceStorage{10, 11}, true, {std::nullopt, ""}},
        StorageCase{"disconnected", DeviceStorage{128000000000, 28000000000}, false, {std::nullopt, "Not connected"}},
        StorageCase{"disconnectedWithoutFigures", std::nullopt, false, {std::nullopt, "Not connected"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The gauge has 1000 steps: 100/128 × 1000 = 781.25 rounds to 781. The gauge's width of 160 and
// the header's height of 45 are the sizes the layout must give.
TEST(DeviceHeaderWidget, ShowsGaugeAndTextForReportedStorage) {
    DeviceHeader header;
    header.resize(600, header.sizeHint().height());
    header.show();
    header.setDevice("Pixel 7", DeviceStorage{128000000000, 28000000000});
    EXPECT_EQ(header.nameLabel()->text(), "Pixel 7");
    EXPECT_TRUE(header.gauge()->isVisible());
    EXPECT_EQ(header.gauge()->value(), 781); // 100/128 of 1000 steps, rounded
    EXPECT_EQ(header.gauge()->width(), 160);
    EXPECT_EQ(header.storageLabel()->text(), "100 GB of 128 GB used");
    EXPECT_EQ(header.height(), 45);
}

// Calling setDevice again restores what the earlier call changed. The disconnected state hides the
// gauge and greys the name, and then connected with no figures hides both the gauge and the
// storage label and puts the name back to window text.
TEST(DeviceHeaderWidget, NotConnectedReplacesTheGaugeAndNothingShowsWithoutFigures) {
    DeviceHeader header;
    header.show();
    header.setDevice("Pixel 7", DeviceStorage{128000000000, 28000000000}, false);
    EXPECT_FALSE(header.gauge()->isVisible());
    EXPECT_EQ(header.storageLabel()->text(), "Not connected");
    EXPECT_EQ(header.nameLabel()->foregroundRole(), QPalette::PlaceholderText);

    header.setDevice("Pixel 7", std::nullopt, true);
    EXPECT_FALSE(header.gauge()->isVisible());
    EXPECT_FALSE(header.storageLabel()->isVisible());
    EXPECT_EQ(header.nameLabel()->foregroundRole(), QPalette::WindowText);
}

// The name is shown as plain text, so markup and entities in a phone's name appear literally
// instead of being rendered.
TEST(DeviceHeaderWidget, APhoneNameIsPlainText) {
    DeviceHeader header;
    header.setDevice("<b>Bob's</b> &amp; phone", std::nullopt);
    EXPECT_EQ(header.nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(header.nameLabel()->text(), "<b>Bob's</b> &amp; phone");
}

} // namespace
} // namespace quillomar::app

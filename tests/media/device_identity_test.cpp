/*
 * Pins down the value types that say where a file sits on a device: a DevicePath's extension, last
 * component and slash-joined description; its case-sensitive equality and hashing;
 * DeviceIdentifier equality; and the used figures DeviceStorage derives from capacity and free
 * bytes. Parameterised suites carry a table of inputs and expected answers, and the plain tests
 * compare built values directly.
 */
#include "core/media/device_identity.h"

#include "tests/support/printers.h"

#include <gtest/gtest.h>

namespace quillomar {
namespace {

struct ExtensionCase {
    DevicePath path;
    const char* extension;
};

class FileExtension : public testing::TestWithParam<ExtensionCase> {};

TEST_P(FileExtension, IsTheLowerCasedTextAfterTheLastDotOfTheLastComponent) {
    EXPECT_EQ(GetParam().path.fileExtension(), GetParam().extension) << GetParam().path.description();
}

// Only the last component counts: archive.tar.GZ gives gz, the dot in the folder Camera.d lends
// nothing to clip, and a leading dot, a trailing dot, no dot or an empty path all give an empty
// extension.
INSTANTIATE_TEST_SUITE_P(Cases, FileExtension,
                         testing::Values(ExtensionCase{{"DCIM", "IMG_0001.JPG"}, "jpg"},
                                         ExtensionCase{{"archive.tar.GZ"}, "gz"}, ExtensionCase{{".nomedia"}, ""},
                                         ExtensionCase{{"photo."}, ""}, ExtensionCase{{"README"}, ""},
                                         ExtensionCase{{}, ""}, ExtensionCase{{"Camera.d", "clip"}, ""},
                                         ExtensionCase{{"\xc3\x89T\xc3\x89.\xc3\x89"}, "\xc3\xa9"}, // ÉTÉ.É → é
                                         ExtensionCase{{"a.HEIC"}, "heic"}));

TEST(DevicePath, LastComponentDescriptionAndAppending) {
    EXPECT_FALSE(DevicePath{}.lastComponent());
    const DevicePath path{"DCIM", "Camera", "a.jpg"};
    EXPECT_EQ(path.lastComponent(), "a.jpg");
    EXPECT_EQ(path.description(), "DCIM/Camera/a.jpg");
    EXPECT_EQ(DevicePath{}.description(), "");
    // Appending to an empty path gives a one-component path with no leading separator.
    EXPECT_EQ(DevicePath{}.appending("x"), DevicePath{"x"});
    const DevicePath base{"DCIM"};
    EXPECT_EQ(base.appending("Camera"), (DevicePath{"DCIM", "Camera"}));
    EXPECT_EQ(base, DevicePath{"DCIM"}); // receiver unchanged
}

TEST(DevicePath, ComparesCaseSensitively) {
    EXPECT_NE((DevicePath{"DCIM", "a.jpg"}), (DevicePath{"dcim", "a.jpg"}));
    // Equal paths must hash alike so they can key unordered containers, while the line above shows
    // case is never folded.
    EXPECT_EQ(std::hash<DevicePath>{}(DevicePath{"a", "b"}), std::hash<DevicePath>{}(DevicePath{"a", "b"}));
}

TEST(DeviceIdentifier, EqualTextsAreEqualAndHashAlike) {
    EXPECT_EQ(DeviceIdentifier("R58"), DeviceIdentifier("R58"));
    EXPECT_EQ(std::hash<DeviceIdentifier>{}(DeviceIdentifier("R58")),
              std::hash<DeviceIdentifier>{}(DeviceIdentifier("R58")));
    EXPECT_EQ(DeviceIdentifier("").description(), "");
}

struct StorageCase {
    DeviceStorage storage;
    std::optional<std::uint64_t> used;
    std::optional<double> fraction;
};

class StorageFigures : public testing::TestWithParam<StorageCase> {};

TEST_P(StorageFigures, UsedOnlyWhenCapacityIsPositiveAndCoversFree) {
    EXPECT_EQ(GetParam().storage.usedBytes(), GetParam().used);
    EXPECT_EQ(GetParam().storage.usedFraction(), GetParam().fraction);
}

// Each row is {capacity, free}: used is capacity minus free and the fraction is used over
// capacity, so {100, 25} gives 75 and 0.75; zero capacity or free above capacity gives neither.
INSTANTIATE_TEST_SUITE_P(Cases, StorageFigures,
                         testing::Values(StorageCase{{0, 0}, std::nullopt, std::nullopt},
                                         StorageCase{{0, 10}, std::nullopt, std::nullopt},
                                         StorageCase{{100, 100}, 0, 0.0},
                                         StorageCase{{100, 150}, std::nullopt, std::nullopt},
                                         StorageCase{{100, 25}, 75, 0.75}));

TEST(DeviceStorage, TotalSumsOrIsAbsent) {
    // An empty list has no total at all rather than a zero one.
    EXPECT_FALSE(DeviceStorage::total({}));
    EXPECT_EQ(DeviceStorage::total({{7, 3}}), (DeviceStorage{7, 3}));
    EXPECT_EQ(DeviceStorage::total({{100, 40}, {50, 10}}), (DeviceStorage{150, 50}));
    const auto max = std::numeric_limits<std::uint64_t>::max();
    // Sums saturate at the largest value instead of wrapping: max plus 5 stays max, and 1 plus max
    // stays max.
    EXPECT_EQ(DeviceStorage::total({{max, 1}, {5, max}}), (DeviceStorage{max, max}));
}

} // namespace
} // namespace quillomar

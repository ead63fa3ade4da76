// Opening phones without a phone: the rules that need no USB, and detection results no software
// phone can produce, through a stand-in for libmtp's detection. The rest is tested against the
// software phone (mtp_opening_umockdev_test.cpp).

#include "core/device/mtp_opening.h"

#include "core/device/mtp_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace quillomar {
namespace {

// One row: the texts libmtp's device entry may carry (either may be null) and the USB IDs, with
// the name mtpOpenName must build from them.
struct OpenNameCase {
    std::string name;
    const char* vendor;
    const char* product;
    std::uint16_t vendorID;
    std::uint16_t productID;
    std::string expected;
};

class OpenNames : public ::testing::TestWithParam<OpenNameCase> {};

TEST_P(OpenNames, JoinTheTextsLibmtpGivesOrNameTheUSBIDs) {
    const OpenNameCase& c = GetParam();
    // The record starts zeroed, and only the entry fields that the name is built from are set; the
    // const_cast only matches the plain char pointers of libmtp's struct.
    LIBMTP_raw_device_t raw{};
    raw.device_entry.vendor = const_cast<char*>(c.vendor);
    raw.device_entry.product = const_cast<char*>(c.product);
    raw.device_entry.vendor_id = c.vendorID;
    raw.device_entry.product_id = c.productID;
    EXPECT_EQ(mtpOpenName(raw), c.expected);
}

// Without a text that says something, the name falls back to "USB device vvvv:pppp" with four
// lowercase hex digits each; for example, 0x00AB and 0x0001 give "00ab:0001". An empty text counts
// as absent.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenNames,
    ::testing::Values(OpenNameCase{"VendorAndProduct", "Acme", "Model 7", 0x18d1, 0x4ee1, "Acme Model 7"},
                      OpenNameCase{"OnlyProduct", nullptr, "Model 7", 0x18d1, 0x4ee1, "Model 7"},
                      OpenNameCase{"OnlyVendor", "Acme", nullptr, 0x18d1, 0x4ee1, "Acme"},
                      OpenNameCase{"NeitherText", nullptr, nullptr, 0x18d1, 0x4ee1, "USB device 18d1:4ee1"},
                      OpenNameCase{"AnEmptyTextIsNoName", "", nullptr, 0x0bb4, 0x0c02, "USB device 0bb4:0c02"},
                      OpenNameCase{"AnEmptyTextIsLeftOut", "", "Model 7", 0x18d1, 0x4ee1, "Model 7"},
                      OpenNameCase{"IDsArePaddedLowerCase", nullptr, nullptr, 0x00AB, 0x0001, "USB device 00ab:0001"}),
    [](const auto& info) { return info.param.name; });

// Two texts that say nothing join to an empty string, the case in which mtpOpenName above falls
// back to the USB IDs.
TEST(JoinedNames, KeepEveryTextThatSaysSomething) {
    EXPECT_EQ(joinedNames("Acme", "Model 7"), "Acme Model 7");
    EXPECT_EQ(joinedNames(std::nullopt, "Model 7"), "Model 7");
    EXPECT_EQ(joinedNames("Acme", std::nullopt), "Acme");
    EXPECT_EQ(joinedNames(std::nullopt, std::nullopt), "");
    // A blank name would show nothing on the screens.
    EXPECT_EQ(joinedNames("", "Model 7"), "Model 7");
    EXPECT_EQ(joinedNames("Acme", ""), "Acme");
    EXPECT_EQ(joinedNames("", ""), "");
}

// A list as libmtp hands it over: allocated with malloc, released by the caller with free.
LIBMTP_raw_device_t* allocatedList(int count) {
    auto* list =
        static_cast<LIBMTP_raw_device_t*>(std::calloc(static_cast<std::size_t>(count), sizeof(LIBMTP_raw_device_t)));
    // Record i gets devnum i + 2, so three records carry 2, 3 and 4 and can be told apart by
    // position; calloc leaves every other field zero.
    for (int i = 0; i < count; ++i) list[i].devnum = static_cast<std::uint8_t>(i + 2);
    return list;
}

TEST(OpenConnectedPhones, ADetectionFailureNamesLibmtpsCode) {
    const MTPRawDeviceDetector failing = [](LIBMTP_raw_device_t** list, int* count) {
        *list = allocatedList(1);
        *count = 1;
        return LIBMTP_ERROR_CONNECTING;
    };
    try {
        openConnectedPhones(failing);
        // Reached only if openConnectedPhones returns; an exception other than MTPError escapes
        // the catch and fails the test.
        FAIL() << "no error";
    } catch (const MTPError& error) {
        EXPECT_EQ(error.code(), MTPError::Code::detectionFailed);
        EXPECT_EQ(error.libmtpCode(), 7);
        EXPECT_STREQ(error.what(), "Could not look for connected phones (libmtp error 7).");
    }
}

struct NothingCase {
    std::string name;
    LIBMTP_error_number_t code;
    int listed; // entries in the list handed over; -1: no list
    int count;
};

class NothingToOpen : public ::testing::TestWithParam<NothingCase> {};

TEST_P(NothingToOpen, GivesNoPhonesAndNoError) {
    const NothingCase c = GetParam();
    // The detector keeps its own copy of the case; a negative listed gives a null list while the
    // count may still be positive, as in SuccessWithoutAList with a count of 2.
    const MTPRawDeviceDetector detect = [c](LIBMTP_raw_device_t** list, int* count) {
        *list = c.listed < 0 ? nullptr : allocatedList(std::max(c.listed, 1));
        *count = c.count;
        return c.code;
    };
    // Both entry points face the same detector: opening yields nothing and throws nothing, and
    // detection passes libmtp's code through unchanged with no record copied.
    EXPECT_TRUE(openConnectedPhones(detect).empty());
    const MTPDetection detection = detectMTPDevices(detect);
    EXPECT_EQ(detection.code, c.code);
    EXPECT_TRUE(detection.devices.empty());
}

// In every row there is nothing to open: no device attached, a count of zero or below, or a
// success without a list; the count of -3 must not be taken as a size.
INSTANTIATE_TEST_SUITE_P(Cases, NothingToOpen,
                         ::testing::Values(NothingCase{"NoDeviceAttached", LIBMTP_ERROR_NO_DEVICE_ATTACHED, -1, 0},
                                           NothingCase{"NoDeviceAttachedWithAList", LIBMTP_ERROR_NO_DEVICE_ATTACHED, 1,
                                                       1},
                                           NothingCase{"SuccessWithACountOfZero", LIBMTP_ERROR_NONE, 1, 0},
                                           NothingCase{"SuccessWithANegativeCount", LIBMTP_ERROR_NONE, 1, -3},
                                           NothingCase{"SuccessWithoutAList", LIBMTP_ERROR_NONE, -1, 2}),
                         [](const auto& info) { return info.param.name; });

TEST(DetectMTPDevices, CopiesEveryRecordInOrder) {
    const MTPRawDeviceDetector detect = [](LIBMTP_raw_device_t** list, int* count) {
        *list = allocatedList(3);
        *count = 3;
        return LIBMTP_ERROR_NONE;
    };
    const MTPDetection detection = detectMTPDevices(detect);
    EXPECT_EQ(detection.code, 0);
    ASSERT_EQ(detection.devices.size(), 3u);
    // Devnums 2 and 4 at the two ends show that the three records of allocatedList arrive in the
    // order given.
    EXPECT_EQ(detection.devices[0].devnum, 2);
    EXPECT_EQ(detection.devices[2].devnum, 4);
}

} // namespace
} // namespace quillomar

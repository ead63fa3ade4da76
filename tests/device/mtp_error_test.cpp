/*
 * Checks the text each MTPError factory puts in what(), that the accessors return what the factory
 * was given, and how mtpErrorDetail joins an error stack. Each message case builds an error and
 * compares its what() to the exact sentence, so any wording change surfaces here. The payload
 * checks show that the raw subject, messages, libmtp code and both device identifiers survive
 * alongside the formatted sentence.
 */
#include "core/device/mtp_error.h"

#include <gtest/gtest.h>

namespace quillomar {
namespace {

// name becomes the test's suffix, error is the built MTPError, and message is the exact text its
// what() must give.
struct MessageCase {
    std::string name;
    MTPError error;
    std::string message;
};

class MTPErrorMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MTPErrorMessages, ReadAsTheScreensShowThem) { EXPECT_EQ(GetParam().error.what(), GetParam().message); }

INSTANTIATE_TEST_SUITE_P(
    Cases, MTPErrorMessages,
    ::testing::Values(
        MessageCase{"DetectionFailed", MTPError::detectionFailed(7),
                    "Could not look for connected phones (libmtp error 7)."},
        MessageCase{"CouldNotOpen", MTPError::couldNotOpen("Google Inc Nexus/Pixel (MTP)"),
                    "Found Google Inc Nexus/Pixel (MTP) but could not open it. Unlock the phone and set its USB "
                    "connection to \u201CFile transfer\u201D. If it already is, something else on this computer is "
                    "holding the phone \u2014 usually the desktop's own phone mounter, which is freed with \u201Cgio "
                    "mount -s mtp\u201D. Quit Android File Transfer or gMTP if they are running."},
        MessageCase{"EnumerationFailedWithoutMessages", MTPError::enumerationFailed("DCIM", {}),
                    "Could not list the folder DCIM."},
        MessageCase{"EnumerationFailedWithMessages", MTPError::enumerationFailed("DCIM", {"a", "b"}),
                    "Could not list the folder DCIM (a; b)."},
        MessageCase{"ReadFailed", MTPError::readFailed("IMG_1.jpg", {"PTP Layer error 02ff: cable"}),
                    "The phone stopped sending IMG_1.jpg (PTP Layer error 02ff: cable)."},
        MessageCase{"DeleteFailed", MTPError::deleteFailed("IMG_1.jpg", {}), "The phone would not delete IMG_1.jpg."},
        MessageCase{"FileBelongsToAnotherDevice",
                    MTPError::fileBelongsToAnotherDevice(DeviceIdentifier("OURS"), DeviceIdentifier("THEIRS")),
                    "This file belongs to device THEIRS, not OURS."},
        MessageCase{"MalformedHandle", MTPError::malformedHandle("1234"),
                    "The file reference 1234 is not from this session. List the phone again."},
        MessageCase{"DeviceClosed", MTPError::deviceClosed(), "The phone connection has been closed."},
        MessageCase{"NoSerialNumber", MTPError::noSerialNumber(),
                    "The phone did not report a serial number, so it cannot be identified reliably."},
        MessageCase{"StorageUnavailable", MTPError::storageUnavailable(),
                    "The phone did not report any storage. Unlock it and choose \u201CFile transfer\u201D for USB."},
        // Names come from the phone: a control character cannot break the sentence apart.
        MessageCase{"PhoneNamesShowTheirControlCharacters", MTPError::readFailed("a\nb.jpg", {"x"}),
                    "The phone stopped sending a\\nb.jpg (x)."}),
    [](const auto& info) { return info.param.name; });

TEST(MTPError, KeepsItsPayload) {
    const MTPError listing = MTPError::enumerationFailed("DCIM/Camera", {"a", "b"});
    EXPECT_EQ(listing.code(), MTPError::Code::enumerationFailed);
    EXPECT_EQ(listing.subject(), "DCIM/Camera");
    EXPECT_EQ(listing.messages(), (std::vector<std::string>{"a", "b"}));

    const MTPError detection = MTPError::detectionFailed(3);
    EXPECT_EQ(detection.code(), MTPError::Code::detectionFailed);
    EXPECT_EQ(detection.libmtpCode(), 3);

    const MTPError foreign = MTPError::fileBelongsToAnotherDevice(DeviceIdentifier("A"), DeviceIdentifier("B"));
    EXPECT_EQ(foreign.expected(), DeviceIdentifier("A"));
    EXPECT_EQ(foreign.actual(), DeviceIdentifier("B"));

    const MTPError read = MTPError::readFailed("a\nb.jpg", {});
    // Escaping is applied only to the sentence; the subject keeps the phone's name byte for byte.
    EXPECT_EQ(read.subject(), "a\nb.jpg");
}

// The leading space in " (one)" lets the detail be appended straight after a subject; an empty
// stack adds nothing at all.
TEST(MTPError, DetailJoinsTheErrorStackTexts) {
    EXPECT_EQ(mtpErrorDetail({}), "");
    EXPECT_EQ(mtpErrorDetail({"one"}), " (one)");
    EXPECT_EQ(mtpErrorDetail({"one", "two", "three"}), " (one; two; three)");
}

} // namespace
} // namespace quillomar

// Finding and opening phones through the real libmtp, against the software phone.

#include "core/device/mtp_error.h"
#include "core/device/mtp_opening.h"
#include "tests/device/mtp_phone_test_support.h"
#include "tests/support/captured_log.h"
#include "tests/support/error_of.h"
#include "tests/support/temporary_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace quillomar::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
namespace op = ptp::operation;

// --- Each identity the phone can take ---------------------------------------------------------

struct IdentityCase {
    // openName is the name mtpOpenName makes from libmtp's detection, before any session; it
    // differs from the display name the opened phone reports.
    std::string name;
    std::uint16_t vendorID;
    std::uint16_t productID;
    bool propertyOperations;
    std::string openName;
};

PhoneIdentity identityOf(const IdentityCase& c) {
    PhoneIdentity identity;
    identity.vendorID = c.vendorID;
    identity.productID = c.productID;
    identity.propertyOperations = c.propertyOperations;
    // The serial is built from the row's name, for example "SER-PixelInMTPMode", so each row's
    // identifier is distinct and predictable.
    identity.serialNumber = "SER-" + c.name;
    return identity;
}

class Identities : public PhoneTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(Identities, AreDetectedUnderTheirOpenNameAndOpen) {
    const IdentityCase& c = GetParam();
    CapturedLog log("MTP");
    SoftwarePhone& phone = makePhone(identityOf(c));
    phone.plugInto(bus());

    const MTPDetection detection = detectMTPDevices();
    EXPECT_EQ(detection.code, LIBMTP_ERROR_NONE);
    ASSERT_EQ(detection.devices.size(), 1u);
    EXPECT_EQ(detection.devices[0].device_entry.vendor_id, c.vendorID);
    EXPECT_EQ(detection.devices[0].device_entry.product_id, c.productID);
    EXPECT_EQ(mtpOpenName(detection.devices[0]), c.openName);

    std::vector<MTPOpenedPhone> opened = openConnectedPhones();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].identifier, DeviceIdentifier("SER-" + c.name));
    // The display name is the same for every row, since identityOf sets no friendly name and the
    // phone's own default name is reported once it is open.
    EXPECT_EQ(opened[0].displayName, "Ada's Model 7");
    EXPECT_THAT(log.text(), HasSubstr("info: Opened MTP device Ada's Model 7\n"));
    EXPECT_EQ(opened[0].session->storages().size(), 1u);
}

// A phone that refuses to open has told nothing of its own, so the error names it by its open
// name; the zero count of getStorageIDs shows that no further request was sent to it.
TEST_P(Identities, ThatRefuseToOpenAreNamedByTheirOpenName) {
    const IdentityCase& c = GetParam();
    SoftwarePhone& phone = makePhone(identityOf(c));
    phone.refuseToOpen();
    phone.plugInto(bus());
    const auto error = testing::errorOf<MTPError>([] { openConnectedPhones(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), MTPError::Code::couldNotOpen);
    EXPECT_EQ(error->subject(), c.openName);
    EXPECT_EQ(std::string(error->what()), MTPError::couldNotOpen(c.openName).what());
    EXPECT_EQ(phone.count(op::getStorageIDs), 0u);
}

// PhoneWithoutPropertyOperations shares the Pixel IDs, so its open name comes from the same table
// entry even though the phone answers differently.
INSTANTIATE_TEST_SUITE_P(
    Phones, Identities,
    ::testing::Values(
        // Named by libmtp's own table of devices.
        IdentityCase{"PixelInMTPMode", 0x18D1, 0x4EE1, true, "Google Inc Nexus/Pixel (MTP)"},
        IdentityCase{"PixelWithBrokenPropertyList", 0x18D1, 0x4EE2, true, "Google Inc Nexus/Pixel (MTP+ADB)"},
        // Not in the table: found by its interface named "MTP", without names.
        IdentityCase{"UnknownPhoneWithAnMTPInterface", 0x3F3F, 0x0101, true, "USB device 3f3f:0101"},
        IdentityCase{"PhoneWithoutPropertyOperations", 0x18D1, 0x4EE1, false, "Google Inc Nexus/Pixel (MTP)"}),
    [](const auto& info) { return info.param.name; });

// --- What is found ------------------------------------------------------------------------------

class Opening : public PhoneTest {};

TEST_F(Opening, NothingAttachedIsAnEmptyListNotAnError) {
    // libmtp reports no device attached, yet opening must give an empty list, not throw.
    EXPECT_EQ(detectMTPDevices().code, LIBMTP_ERROR_NO_DEVICE_ATTACHED);
    EXPECT_THAT(openConnectedPhones(), IsEmpty());
}

TEST_F(Opening, APhoneThatIsNotMTPIsNotFound) {
    PhoneIdentity identity;
    identity.vendorID = 0x3F3F;
    identity.productID = 0x0102;
    // A phone whose only interface is ADB offers no MTP, so detection must pass it by.
    identity.interfaces = {USBInterfaceSpec::adb()};
    makePhone(identity).plugInto(bus());
    EXPECT_THAT(openConnectedPhones(), IsEmpty());
}

struct NameCase {
    std::string name;
    std::optional<std::string> friendlyName;
    std::string manufacturer;
    std::string model;
    std::string displayName;
    // The name in the log line, which can differ from the display name: in NoNamesAtAll the
    // display falls back to libmtp's open name while the log line carries an empty name.
    std::string logged;
};

class DisplayNames : public PhoneTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DisplayNames, PreferTheFriendlyNameThenManufacturerAndModel) {
    const NameCase& c = GetParam();
    CapturedLog log("MTP");
    PhoneIdentity identity;
    identity.friendlyName = c.friendlyName;
    identity.manufacturer = c.manufacturer;
    identity.model = c.model;
    makePhone(identity).plugInto(bus());
    std::vector<MTPOpenedPhone> opened = openConnectedPhones();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].displayName, c.displayName);
    EXPECT_EQ(opened[0].identifier, DeviceIdentifier("QM7A1B2C3D"));
    EXPECT_THAT(log.text(), HasSubstr("info: Opened MTP device " + c.logged + "\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Phones, DisplayNames,
    ::testing::Values(NameCase{"FriendlyName", "Ada's Model 7", "Acme", "Model 7", "Ada's Model 7", "Ada's Model 7"},
                      NameCase{"NoFriendlyName", std::nullopt, "Acme", "Model 7", "Acme Model 7", "Acme Model 7"},
                      NameCase{"EmptyFriendlyName", "", "Acme", "Model 7", "Acme Model 7", "Acme Model 7"},
                      // PTP has no absent text: a phone without names sends empty ones.
                      NameCase{"NoManufacturer", std::nullopt, "", "Model 7", "Model 7", "Model 7"},
                      NameCase{"NoNamesAtAll", std::nullopt, "", "", "Google Inc Nexus/Pixel (MTP)", ""}),
    [](const auto& info) { return info.param.name; });

// The phone was opened before its missing serial was seen, so it must get exactly one closeSession
// before the refusal is thrown.
TEST_F(Opening, APhoneWithoutASerialNumberIsClosedAndRefused) {
    PhoneIdentity identity;
    identity.serialNumber = "";
    SoftwarePhone& phone = makePhone(identity);
    phone.plugInto(bus());
    const auto error = testing::errorOf<MTPError>([] { openConnectedPhones(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), MTPError::Code::noSerialNumber);
    EXPECT_EQ(phone.count(op::closeSession), 1u);
}

// The first phone refuses and the second opens: a refusal is dropped without an error as long as
// some phone opens.
TEST_F(Opening, PhonesThatOpenAreKeptAndTheOthersDropped) {
    PhoneIdentity first;
    first.serialNumber = "FIRST";
    PhoneIdentity second = first;
    second.serialNumber = "SECOND";
    second.vendorID = 0x3F3F;
    second.productID = 0x0101;
    SoftwarePhone& refusing = makePhone(first);
    refusing.refuseToOpen();
    refusing.plugInto(bus());
    makePhone(second).plugInto(bus());
    ASSERT_EQ(detectMTPDevices().devices.size(), 2u);

    std::vector<MTPOpenedPhone> opened = openConnectedPhones();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].identifier, DeviceIdentifier("SECOND"));
}

// With both phones refusing, the error names the first record of a fresh detection, compared
// through mtpOpenName rather than a fixed string.
TEST_F(Opening, WhenNoPhoneOpensTheFirstInDetectionOrderIsBlamed) {
    PhoneIdentity first;
    PhoneIdentity second;
    second.vendorID = 0x3F3F;
    second.productID = 0x0101;
    makePhone(first).refuseToOpen();
    makePhone(second).refuseToOpen();
    for (const auto& phone : phones_) phone->plugInto(bus());
    const MTPDetection detection = detectMTPDevices();
    ASSERT_EQ(detection.devices.size(), 2u);
    const auto error = testing::errorOf<MTPError>([] { openConnectedPhones(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), MTPError::Code::couldNotOpen);
    EXPECT_EQ(error->subject(), mtpOpenName(detection.devices[0]));
}

// --- Standard output ----------------------------------------------------------------------------

// Points descriptor 1 at a file and gives back what reached it.
std::string standardOutputOf(const std::function<void()>& body) {
    TemporaryFolder folder;
    const auto file = folder / "stdout";
    // The flush keeps output that stdio has already buffered from landing in the file; the dup
    // keeps the current descriptor 1 so it can be put back.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(descriptor, STDOUT_FILENO);
    ::close(descriptor);
    body();
    // Flushed before descriptor 1 is put back, so stdio-buffered text from the body reaches the
    // file and not the terminal.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first pass calls libmtp directly to show that it prints on its own, so the silent second
// pass means something; the printf after opening shows that our own output still reaches
// descriptor 1 once the open is over.
TEST_F(Opening, NothingLibmtpPrintsReachesStandardOutput) {
    SoftwarePhone& phone = makePhone();
    phone.plugInto(bus());
    // libmtp does print there while it detects and opens a phone.
    const std::string printed = standardOutputOf([] {
        LIBMTP_raw_device_t* list = nullptr;
        int count = 0;
        LIBMTP_Detect_Raw_Devices(&list, &count);
        // Opens the one detected phone without caching and releases it at once; the list is freed
        // with free, as libmtp's lists are.
        if (count == 1) LIBMTP_Release_Device(LIBMTP_Open_Raw_Device_Uncached(&list[0]));
        free(list);
    });
    ASSERT_THAT(printed, HasSubstr("Device 0 (VID=18d1 and PID=4ee1) is a Google Inc Nexus/Pixel (MTP)."));
    ASSERT_THAT(printed, HasSubstr("Android device detected"));

    const std::string silenced = standardOutputOf([] {
        EXPECT_EQ(openConnectedPhones().size(), 1u);
        std::printf("ours\n");
    });
    EXPECT_EQ(silenced, "ours\n");
}

} // namespace
} // namespace quillomar::testing

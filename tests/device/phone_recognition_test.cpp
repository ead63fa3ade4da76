/*
 * Checks the judgments made over in-memory USB descriptions: whether a device looks like a phone,
 * whether opening phones is worthwhile, what to report about the phone's USB mode, who holds a
 * phone's interface according to its owner text, and which known camera clients are running. The
 * small builders `interface` and `device` fill only the fields these judgments read. Each
 * parameterised suite runs a table of cases and streams the case's label into any failure message.
 * The last tests read program names from a proc tree in the test data, and from the live system.
 */
#include "core/device/android_usb_mode.h"
#include "core/device/camera_client_apps.h"
#include "core/media/interface_holder.h"
#include "tests/device/usb_printers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quillomar {
namespace {

using Finding = AndroidUSBMode::Finding;

// In the cases, google counts as a phone maker on its own. Sandisk, canon and logitech do not, so
// only their interface names can make their devices phones.
constexpr std::uint16_t google = 0x18D1, samsung = 0x04E8, sandisk = 0x0781, canon = 0x04A9, logitech = 0x046D;

// Fields go in aggregate order: class, subclass (always 0 here), name, exclusive owner. An omitted
// name or owner is absent, not empty.
USBInterface interface(std::uint8_t interfaceClass, std::optional<std::string> name = {},
                       std::optional<std::string> owner = {}) {
    return {interfaceClass, 0, std::move(name), std::move(owner)};
}

// The product id is fixed and the product name is absent, so the cases vary only the vendor and
// the interfaces.
USBDevice device(std::uint16_t vendor, std::vector<USBInterface> interfaces) {
    return {vendor, 0x0001, std::nullopt, std::move(interfaces)};
}

// `what` labels the case in failure output, and `expected` is the answer looksLikeAPhone must
// give.
struct LooksLikeAPhoneCase {
    const char* what;
    USBDevice device;
    bool expected;
};

class LooksLikeAPhone : public ::testing::TestWithParam<LooksLikeAPhoneCase> {};

// By the table, a phone maker's vendor id is enough even with no interfaces. Otherwise a marker
// found in any interface name, in any case and anywhere inside a longer name, makes a phone. An
// interface named only "MTP", or interfaces with no names, do not.
TEST_P(LooksLikeAPhone, ByVendorOrFunctionName) {
    EXPECT_EQ(AndroidUSBMode::looksLikeAPhone(GetParam().device), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LooksLikeAPhone,
    ::testing::Values(
        LooksLikeAPhoneCase{"a phone maker, no interfaces", device(google, {}), true},
        LooksLikeAPhoneCase{"another phone maker", device(0x413C, {interface(0xFF)}), true},
        LooksLikeAPhoneCase{"ADB", device(sandisk, {interface(0xFF, "ADB Interface")}), true},
        LooksLikeAPhoneCase{"marker in other case", device(sandisk, {interface(0xFF, "adb interface")}), true},
        LooksLikeAPhoneCase{"marker inside a longer name", device(sandisk, {interface(2, "CDC NCM Comm")}), true},
        LooksLikeAPhoneCase{"MIDI", device(sandisk, {interface(1), interface(1, "Android MIDI function")}), true},
        LooksLikeAPhoneCase{"RNDIS", device(sandisk, {interface(0xE0, "RNDIS Communications Control")}), true},
        LooksLikeAPhoneCase{"PTP", device(sandisk, {interface(6, "PTP")}), true},
        LooksLikeAPhoneCase{"MTP is no marker", device(sandisk, {interface(6, "MTP")}), false},
        LooksLikeAPhoneCase{"unnamed interfaces", device(canon, {interface(6), interface(0xFF)}), false},
        LooksLikeAPhoneCase{"a keyboard", device(logitech, {interface(3, "Keyboard")}), false}));

// Both judgments run on the same device list, so each case pins down the pair together.
struct ModeCase {
    const char* what;
    std::vector<USBDevice> devices;
    bool worthOpening;
    Finding finding;
};

class UsbMode : public ::testing::TestWithParam<ModeCase> {};

// By the table, worthOpening is false only when the sole device is a phone without an MTP
// interface; an unnamed class 6 camera beside it makes it true again. The finding is nothingWrong
// when no phone is attached, or when any interface is named exactly "MTP" in any case, whatever
// its class or device. A phone in PTP mode is still worth opening, yet it is reported as not in
// file transfer.
TEST_P(UsbMode, WorthOpeningAndFinding) {
    EXPECT_EQ(AndroidUSBMode::worthOpening(GetParam().devices), GetParam().worthOpening) << GetParam().what;
    EXPECT_EQ(AndroidUSBMode::finding(GetParam().devices), GetParam().finding) << GetParam().what;
}

// This phone's one vendor-class interface is named neither "MTP" nor as a marker, so only its
// vendor makes it a phone. Several cases share it.
const USBDevice chargingPhone = device(google, {interface(0xFF, "Charging")});

INSTANTIATE_TEST_SUITE_P(
    Cases, UsbMode,
    ::testing::Values(
        ModeCase{"nothing attached", {}, true, Finding::nothingWrong},
        ModeCase{"a keyboard", {device(logitech, {interface(3)})}, true, Finding::nothingWrong},
        ModeCase{"a phone charging only", {chargingPhone}, false, Finding::phoneNotInFileTransfer},
        ModeCase{"an unlisted maker's phone debugging only",
                 {device(sandisk, {interface(0xFF, "ADB Interface")})},
                 false,
                 Finding::phoneNotInFileTransfer},
        ModeCase{"a camera beside a phone charging only",
                 {device(canon, {interface(6)}), chargingPhone},
                 true,
                 Finding::phoneNotInFileTransfer},
        ModeCase{"a phone in PTP mode", {device(google, {interface(6, "PTP")})}, true, Finding::phoneNotInFileTransfer},
        ModeCase{"a phone in file transfer", {device(samsung, {interface(6, "MTP")})}, true, Finding::nothingWrong},
        ModeCase{"MTP in lower case", {device(samsung, {interface(6, "mtp")})}, true, Finding::nothingWrong},
        ModeCase{"a longer name is not MTP",
                 {device(samsung, {interface(6, "MTP Interface")})},
                 true,
                 Finding::phoneNotInFileTransfer},
        // Android's MTP function carries the vendor-specific class; its name says what it is.
        ModeCase{"a phone in file transfer with a vendor-class MTP interface",
                 {device(google, {interface(0xFF, "MTP"), interface(0xFF, "ADB Interface")})},
                 true,
                 Finding::nothingWrong},
        ModeCase{"an MTP player beside a phone charging only",
                 {chargingPhone, device(sandisk, {interface(6, "MTP")})},
                 true,
                 Finding::nothingWrong}));

// `owner` is the raw exclusive-owner text, in the "process id, program name" shape the inventory
// produces.
struct OwnerTextCase {
    const char* owner;
    InterfaceHolder expected;
};

class OwnerText : public ::testing::TestWithParam<OwnerTextCase> {};

// The text is placed on a still-image "MTP" interface of a phone maker's device, so only the
// parsing of the owner text varies. The quotes in the failure message make stray whitespace
// visible.
TEST_P(OwnerText, NamesTheHolder) {
    const std::vector<USBDevice> devices{device(google, {interface(6, "MTP", GetParam().owner)})};
    EXPECT_EQ(InterfaceHolder::holdingAPhone(devices), GetParam().expected) << '"' << GetParam().owner << '"';
}

// The table expects the name after the first comma, trimmed of spaces and tabs, so "3100, a, b"
// keeps "a, b". Leading commas are passed over, and "3100," names "3100". A name that is empty
// after trimming means free. Only the exact lower-case camera-service names give cameraService, so
// a change of case or a bare prefix names an app.
INSTANTIATE_TEST_SUITE_P(Cases, OwnerText,
                         ::testing::Values(OwnerTextCase{"1500, gvfsd-mtp", InterfaceHolder::cameraService()},
                                           OwnerTextCase{"1501, gvfsd-gphoto2", InterfaceHolder::cameraService()},
                                           OwnerTextCase{"gvfsd-mtp", InterfaceHolder::cameraService()},
                                           OwnerTextCase{"1500,\tgvfsd-mtp \t", InterfaceHolder::cameraService()},
                                           OwnerTextCase{"1500, GVFSD-MTP", InterfaceHolder::app("GVFSD-MTP")},
                                           OwnerTextCase{"1500, gvfsd", InterfaceHolder::app("gvfsd")},
                                           OwnerTextCase{"1500, ptpcamerad", InterfaceHolder::app("ptpcamerad")},
                                           OwnerTextCase{"3100, shotwell", InterfaceHolder::app("shotwell")},
                                           OwnerTextCase{"shotwell", InterfaceHolder::app("shotwell")},
                                           OwnerTextCase{"3100, a, b", InterfaceHolder::app("a, b")},
                                           OwnerTextCase{",,3100, shotwell", InterfaceHolder::app("shotwell")},
                                           OwnerTextCase{"3100,", InterfaceHolder::app("3100")},
                                           OwnerTextCase{"3100, ", InterfaceHolder::free()},
                                           OwnerTextCase{", ", InterfaceHolder::free()},
                                           OwnerTextCase{" \t ", InterfaceHolder::free()},
                                           OwnerTextCase{"", InterfaceHolder::free()}));

// `devices` is scanned in order, and `expected` is the holder that must be reported for the first
// phone found.
struct HolderCase {
    const char* what;
    std::vector<USBDevice> devices;
    InterfaceHolder expected;
};

class HoldingAPhone : public ::testing::TestWithParam<HolderCase> {};

// By the table, only a still-image interface or an interface named "MTP" in any case yields an
// owner. Devices qualify only through such an "MTP" interface, whatever their vendor. The first
// phone in list order decides. An owner with no usable name passes on to the next interface and
// then to the next phone, and free results when none is left.
TEST_P(HoldingAPhone, TakesTheFirstUsableOwnerOfAPhone) {
    EXPECT_EQ(InterfaceHolder::holdingAPhone(GetParam().devices), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HoldingAPhone,
    ::testing::Values(
        HolderCase{"nothing attached", {}, InterfaceHolder::free()},
        HolderCase{"a phone nobody holds", {device(google, {interface(6, "MTP")})}, InterfaceHolder::free()},
        HolderCase{"a held camera is no phone",
                   {device(canon, {interface(6, std::nullopt, "10, gvfsd-gphoto2")})},
                   InterfaceHolder::free()},
        HolderCase{"function names do not make a phone here",
                   {device(sandisk, {interface(0xFF, "ADB Interface"), interface(6, "PTP", "10, shotwell")})},
                   InterfaceHolder::free()},
        HolderCase{"an interface named MTP makes a phone",
                   {device(sandisk, {interface(6, "mtp", "10, shotwell")})},
                   InterfaceHolder::app("shotwell")},
        HolderCase{"only still-image interfaces count",
                   {device(google, {interface(0xFF, "ADB Interface", "10, adb"), interface(6, "MTP")})},
                   InterfaceHolder::free()},
        HolderCase{"a vendor-class MTP interface counts as file transfer",
                   {device(google, {interface(0xFF, "MTP", "10, gvfsd-mtp")})},
                   InterfaceHolder::cameraService()},
        HolderCase{"the first phone decides",
                   {device(logitech, {interface(3)}), device(google, {interface(6, "MTP", "10, gvfsd-mtp")}),
                    device(samsung, {interface(6, "MTP", "20, shotwell")})},
                   InterfaceHolder::cameraService()},
        HolderCase{"an owner without a name passes to the next interface",
                   {device(google, {interface(6, "MTP", "10, "), interface(6, "PTP", "10, digikam")})},
                   InterfaceHolder::app("digikam")},
        HolderCase{"and then to the next phone",
                   {device(google, {interface(6, "MTP", " ")}), device(samsung, {interface(6, "MTP", "20, gthumb")})},
                   InterfaceHolder::app("gthumb")},
        HolderCase{"no usable name anywhere",
                   {device(google, {interface(6, "MTP", ",")}), device(samsung, {interface(6, "MTP", "20, ")})},
                   InterfaceHolder::free()}));

// `identifiers` are process names or bundle identifiers, and `expected` is the list of display
// names.
struct OpenNowCase {
    const char* what;
    std::vector<std::string> identifiers;
    std::vector<std::string> expected;
};

class OpenNow : public ::testing::TestWithParam<OpenNowCase> {};

// By the table, matching is exact and case-sensitive. The result is sorted by byte value, so
// capitalised names come before lower-case ones. Each display name appears once even when several
// identifiers, repeated or different, map to it.
TEST_P(OpenNow, NamesTheKnownCameraClientsOnce) {
    EXPECT_EQ(CameraClientApps::openNow(GetParam().identifiers), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenNow,
    ::testing::Values(
        OpenNowCase{"nothing", {}, {}}, OpenNowCase{"nothing known", {"bash", "Xorg", "com.example.app"}, {}},
        OpenNowCase{"bundle identifiers",
                    {"com.apple.ImageCaptureApp", "com.apple.Preview", "com.apple.Image_Capture", "com.example.app"},
                    {"Image Capture", "Preview"}},
        OpenNowCase{"compared exactly", {"COM.APPLE.PREVIEW", "Shotwell", "gvfsd-mtp"}, {}},
        OpenNowCase{"program names, upper case first",
                    {"gmtp", "shotwell", "digikam", "darktable", "gthumb"},
                    {"Shotwell", "darktable", "digiKam", "gMTP", "gThumb"}},
        OpenNowCase{"one name for several programs",
                    {"kiod6", "android-file-tr", "kiod5", "kiod6", "com.google.android.mtpviewer"},
                    {"Android File Transfer", "KDE file services"}}));

// The proc tree in the test data fixes the expected order. Feeding the result to openNow checks
// that the names read from proc match the identifiers it knows, while it drops the unknown ones.
TEST(CameraClientApps, RunningProgramsAreReadFromProcByProcessId) {
    const std::filesystem::path proc = std::filesystem::path(QUILLOMAR_TEST_DATA) / "proc" / "app-holds";
    const std::vector<std::string> running = CameraClientApps::runningPrograms(proc);
    EXPECT_EQ(running, (std::vector<std::string>{"systemd", "shotwell", "Xorg", "digikam", "quillomar"}));
    EXPECT_EQ(CameraClientApps::openNow(running), (std::vector<std::string>{"Shotwell", "digiKam"}));
}

// A missing proc folder must give an empty list rather than throw.
TEST(CameraClientApps, NoProcFolderMeansNothingRuns) {
    EXPECT_TRUE(CameraClientApps::runningPrograms("/nonexistent/proc").empty());
}

// The default root is the live proc. The test passes only while the test binary is named
// device_tests.
TEST(CameraClientApps, FindsThisTestAmongTheRealProcesses) {
    const std::vector<std::string> running = CameraClientApps::runningPrograms();
    // The kernel keeps 15 bytes of a program's name.
    EXPECT_NE(std::find(running.begin(), running.end(), "device_tests"), running.end());
}

} // namespace
} // namespace quillomar

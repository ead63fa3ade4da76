// The real libmtp, over the real libusb, against the software phone on a faked USB bus.

#include "tests/mtp_phone/libmtp_test_support.h"
#include "tests/mtp_phone/phone_files.h"
#include "tests/mtp_phone/software_phone.h"
#include "tests/support/umockdev_env.h"

#include <libmtp.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace quillomar::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace libmtpTesting;

// --- Opening: libmtp's quirks follow the phone's identity -------------------------------------

struct IdentityCase {
    // Used both as the test's name and in the serial number, so each case's serial is unique.
    std::string name;
    std::uint16_t vendorID;
    std::uint16_t productID;
    bool propertyOperations;
    // The operations libmtp uses for the details of each listed object.
    std::vector<std::uint16_t> detailOperations;
    // Operations that must never reach the phone while libmtp lists the objects.
    std::vector<std::uint16_t> unusedOperations;
};

class OpeningPhones : public LibMTPAgainstPhone, public ::testing::WithParamInterface<IdentityCase> {};

// The phone is plugged in, detected and opened without libmtp's cache. The first operation must be
// OpenSession with transaction 0, then the identity strings are read, the storage is walked and
// the photo is read back.
TEST_P(OpeningPhones, OpenNameAndListThePhone) {
    const IdentityCase& c = GetParam();
    PhoneIdentity identity;
    identity.vendorID = c.vendorID;
    identity.productID = c.productID;
    identity.propertyOperations = c.propertyOperations;
    identity.serialNumber = "SER-" + c.name;
    SoftwarePhone& phone = makePhone(identity);
    phone.addFile("DCIM/Camera/IMG_0001.jpg", FileSpec(pattern(1234)).modified(at(2023, 7, 14, 10)));

    phone.plugInto(bus());
    auto [code, devices] = detect();
    ASSERT_EQ(code, 0);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].device_entry.vendor_id, c.vendorID);
    EXPECT_EQ(devices[0].device_entry.product_id, c.productID);
    EXPECT_EQ(devices[0].devnum, phone.deviceNumber());

    const auto start = std::chrono::steady_clock::now();
    Device device(LIBMTP_Open_Raw_Device_Uncached(&devices[0]));
    ASSERT_NE(device, nullptr);
    // Opening must finish within openTimeout.
    EXPECT_LT(secondsSince(start), openTimeout);
    EXPECT_EQ(phone.operations().front().code, op::openSession);
    EXPECT_EQ(phone.operations().front().transaction, 0u);

    EXPECT_EQ(text(LIBMTP_Get_Serialnumber(device.get())), "SER-" + c.name);
    EXPECT_EQ(text(LIBMTP_Get_Manufacturername(device.get())), "Acme");
    EXPECT_EQ(text(LIBMTP_Get_Modelname(device.get())), "Model 7");
    EXPECT_EQ(text(LIBMTP_Get_Friendlyname(device.get())), "Ada's Model 7");

    // The log is cleared after opening, so the operation counts checked below come only from the
    // walk.
    phone.clearLog();
    const auto files = walk(device.get(), mainStorage);
    ASSERT_EQ(files.count("DCIM/Camera/IMG_0001.jpg"), 1u);
    const Entry& photo = files.at("DCIM/Camera/IMG_0001.jpg");
    EXPECT_EQ(photo.size, 1234u);
    // The modification time is compared as whole seconds since the epoch.
    EXPECT_EQ(photo.modified, at(2023, 7, 14, 10).time_since_epoch().count());
    EXPECT_FALSE(photo.isFolder);
    EXPECT_TRUE(files.at("DCIM/Camera").isFolder);
    EXPECT_EQ(photo.parent, files.at("DCIM/Camera").id);
    for (std::uint16_t code : c.detailOperations) EXPECT_GT(phone.count(code), 0u) << std::hex << code;
    for (std::uint16_t code : c.unusedOperations) EXPECT_EQ(phone.count(code), 0u) << std::hex << code;

    const Read read = readObject(device.get(), photo.id);
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.bytes, pattern(1234));
}

// The first and last cases share vendor and product IDs and differ only in propertyOperations;
// without those operations, libmtp must fall back to GetObjectInfo alone.
INSTANTIATE_TEST_SUITE_P(
    Identities, OpeningPhones,
    ::testing::Values(
        IdentityCase{"PixelInMTPMode", 0x18D1, 0x4EE1, true, {op::getObjectInfo, op::getObjectPropList}, {}},
        // libmtp's table marks this one's property list as broken: it asks one property at a time.
        IdentityCase{"PixelWithBrokenPropertyList",
                     0x18D1,
                     0x4EE2,
                     true,
                     {op::getObjectInfo, op::getObjectPropsSupported, op::getObjectPropValue},
                     {op::getObjectPropList}},
        // Not in libmtp's table: found by its interface named "MTP".
        IdentityCase{"UnknownPhoneWithAnMTPInterface", 0x3F3F, 0x0101, true, {op::getObjectInfo}, {}},
        IdentityCase{"PhoneWithoutPropertyOperations",
                     0x18D1,
                     0x4EE1,
                     false,
                     {op::getObjectInfo},
                     {op::getObjectPropList, op::getObjectPropValue, op::getObjectPropsSupported}}),
    [](const auto& info) { return info.param.name; });

TEST_F(LibMTPAgainstPhone, UnknownDeviceWithOnlyADBIsNoMTPDevice) {
    // Unknown IDs and no interface named MTP: libmtp must not detect a device.
    PhoneIdentity identity;
    identity.vendorID = 0x3F3F;
    identity.productID = 0x0102;
    identity.interfaces = {USBInterfaceSpec::adb()};
    makePhone(identity).plugInto(bus());
    EXPECT_EQ(detect().first, LIBMTP_ERROR_NO_DEVICE_ATTACHED);
}

TEST_F(LibMTPAgainstPhone, NothingPluggedInIsNoDevice) { EXPECT_EQ(detect().first, LIBMTP_ERROR_NO_DEVICE_ATTACHED); }

// Opening must fail within openTimeout: OpenSession is tried but the storages are never asked for.
TEST_F(LibMTPAgainstPhone, PhoneThatRefusesToOpenFailsFast) {
    SoftwarePhone& phone = makePhone();
    phone.refuseToOpen();
    phone.plugInto(bus());
    auto [code, devices] = detect();
    ASSERT_EQ(devices.size(), 1u);
    const auto start = std::chrono::steady_clock::now();
    Device device(LIBMTP_Open_Raw_Device_Uncached(&devices[0]));
    EXPECT_EQ(device, nullptr);
    EXPECT_LT(secondsSince(start), openTimeout);
    EXPECT_GT(phone.count(op::openSession), 0u);
    EXPECT_EQ(phone.count(op::getStorageIDs), 0u);
}

TEST_F(LibMTPAgainstPhone, PhoneFactsAndDeviceProperties) {
    PhoneIdentity identity;
    identity.batteryLevel = 42;
    identity.friendlyName.reset();
    identity.serialNumber = "";
    SoftwarePhone& phone = makePhone(identity);
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);
    std::uint8_t maximum = 0, current = 0;
    EXPECT_EQ(LIBMTP_Get_Batterylevel(device.get(), &maximum, &current), 0);
    EXPECT_EQ(maximum, 100);
    EXPECT_EQ(current, 42);
    EXPECT_EQ(text(LIBMTP_Get_Friendlyname(device.get())), "<none>");
    const std::string serial = text(LIBMTP_Get_Serialnumber(device.get()));
    EXPECT_TRUE(serial.empty() || serial == "<none>") << serial;
    drainErrors(device.get());
}

// --- Storages and listing ---------------------------------------------------------------------

TEST_F(LibMTPAgainstPhone, ReportsEveryStorage) {
    // The internal storage keeps the spec's defaults, which the expected 64 GB capacity and 21 GB
    // free space below reflect.
    StorageSpec internal;
    StorageSpec card;
    card.id = 0x00020001;
    card.description = "";
    card.capacity = 128'000'000'000;
    card.freeBytes = 5'000'000'000;
    SoftwarePhone& phone = makePhone({}, std::vector{internal, card});
    phone.addFile("DCIM/a.jpg", FileSpec(pattern(10)), card.id);
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);

    // libmtp keeps the storages as a linked list through next, in the order the phone reports
    // them.
    ASSERT_EQ(LIBMTP_Get_Storage(device.get(), LIBMTP_STORAGE_SORTBY_NOTSORTED), 0);
    std::vector<std::tuple<std::uint32_t, std::string, std::uint64_t, std::uint64_t>> storages;
    for (LIBMTP_devicestorage_t* s = device->storage; s != nullptr; s = s->next)
        storages.emplace_back(s->id, s->StorageDescription ? s->StorageDescription : "<none>", s->MaxCapacity,
                              s->FreeSpaceInBytes);
    // PTP has no absent string: a storage without a description reaches libmtp as the empty text.
    EXPECT_THAT(storages,
                ElementsAre(std::tuple(0x00010001u, "Internal shared storage", 64'000'000'000u, 21'000'000'000u),
                            std::tuple(0x00020001u, "", 128'000'000'000u, 5'000'000'000u)));
    // Each walk lists one storage, so the card's file never shows up on the internal storage.
    EXPECT_EQ(walk(device.get(), card.id).count("DCIM/a.jpg"), 1u);
    EXPECT_THAT(walk(device.get(), internal.id), IsEmpty());
}

TEST_F(LibMTPAgainstPhone, LockedPhoneReportsNoStorage) {
    // No storages at all; either a negative result or an empty storage list is accepted.
    SoftwarePhone& phone = makePhone({}, std::vector<StorageSpec>{});
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);
    const int result = LIBMTP_Get_Storage(device.get(), LIBMTP_STORAGE_SORTBY_NOTSORTED);
    EXPECT_TRUE(result < 0 || device->storage == nullptr) << result;
    drainErrors(device.get());
}

TEST_F(LibMTPAgainstPhone, ListsFoldersRecursivelyWithUnicodeNames) {
    SoftwarePhone& phone = makePhone();
    // The names cover Latin with diacritics, a decomposed accent, Japanese, Greek, a character
    // beyond the BMP, and a folder that holds only a hidden file.
    const std::vector<std::pair<std::string, std::size_t>> files = {
        {"DCIM/Camera/IMG_20230714_101500.jpg", 4000},
        {"DCIM/Camera/VID_20230714_101600.mp4", 9000},
        {"DCIM/Überraschung/Ünïcödé.jpg", 10},
        {"DCIM/Überraschung/Cafe\xCC\x81 decomposed.jpg", 11}, // "e" + combining acute, kept as sent
        {"Pictures/日本の写真/桜.png", 12},
        {"Pictures/Ελληνικά/εικόνα.jpg", 13},
        {"Pictures/Screenshots/smile \xF0\x9F\x98\x80.png", 14}, // beyond the BMP: a surrogate pair
        {"Download/empty folder/.nomedia", 0}};
    for (const auto& [path, size] : files) phone.addFile(path, FileSpec(pattern(size)).modified(at(2022, 3, 1, 8)));
    phone.addFolder("Music");
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);

    const auto listed = walk(device.get(), mainStorage);
    std::map<std::string, std::uint64_t> sizes;
    for (const auto& [path, entry] : listed)
        if (!entry.isFolder) sizes[path] = entry.size;
    std::map<std::string, std::uint64_t> expected;
    for (const auto& [path, size] : files) expected[path] = size;
    // The file maps must match exactly: no file is missing or extra, and every name and size
    // survives the trip.
    EXPECT_EQ(sizes, expected);
    for (const char* folder :
         {"DCIM", "DCIM/Camera", "DCIM/Überraschung", "Pictures/日本の写真", "Music", "Download/empty folder"})
        EXPECT_TRUE(listed.count(folder) == 1 && listed.at(folder).isFolder) << folder;
    // libmtp gives no list at all for an empty folder, and leaves its error stack empty.
    EXPECT_EQ(children(device.get(), mainStorage, listed.at("Music").id), std::nullopt);
    // Beyond the empty folder, the whole walk must leave no errors behind.
    EXPECT_THAT(drainErrors(device.get()), IsEmpty());
}

TEST_F(LibMTPAgainstPhone, FailedFolderListingReachesTheErrorStack) {
    SoftwarePhone& phone = makePhone();
    phone.addFile("DCIM/Camera/a.jpg", FileSpec(pattern(5)));
    const std::uint32_t camera = *phone.handleOf("DCIM/Camera");
    // Only listing the Camera folder is denied, so the root still lists and the failure must show
    // up on libmtp's error stack.
    phone.failOperation({op::getObjectHandles, ptp::response::accessDenied, camera});
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(children(device.get(), mainStorage, LIBMTP_FILES_AND_FOLDERS_ROOT).has_value());
    EXPECT_EQ(children(device.get(), mainStorage, camera), std::nullopt);
    EXPECT_THAT(drainErrors(device.get()), Not(IsEmpty()));
}

// The phone includes the folder among its own children; libmtp passes it on first, before the real
// child.
TEST_F(LibMTPAgainstPhone, FolderThatListsItself) {
    SoftwarePhone& phone = makePhone();
    phone.addFile("DCIM/Camera/a.jpg", FileSpec(pattern(5)));
    const std::uint32_t camera = *phone.handleOf("DCIM/Camera");
    phone.makeFolderListItself(camera);
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);
    const auto listed = children(device.get(), mainStorage, camera);
    ASSERT_TRUE(listed.has_value());
    std::vector<std::uint32_t> ids;
    for (const Entry& entry : *listed) ids.push_back(entry.id);
    // libmtp passes the folder on among its own children: a walker must guard against it.
    EXPECT_THAT(ids, ElementsAre(camera, *phone.handleOf("DCIM/Camera/a.jpg")));
}

} // namespace
} // namespace quillomar::testing

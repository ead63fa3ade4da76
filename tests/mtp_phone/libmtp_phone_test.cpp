// The real libmtp, over the real libusb, against the software phone on a faked USB bus.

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

namespace op = ptp::operation;

constexpr std::uint32_t mainStorage = 0x00010001;
// A phone that went silent would cost libmtp's own timeouts: 5 s when opening, 20 s and more in a
// transfer. Failing fast means well inside them, even on a loaded machine.
constexpr double openTimeout = 4.0;
constexpr double transferTimeout = 10.0;

struct DeviceRelease {
    void operator()(LIBMTP_mtpdevice_t* device) const { LIBMTP_Release_Device(device); }
};
using Device = std::unique_ptr<LIBMTP_mtpdevice_t, DeviceRelease>;

std::chrono::sys_seconds at(int year, unsigned month, unsigned day, int hour) {
    return std::chrono::sys_days{std::chrono::year{year} / month / day} + std::chrono::hours{hour};
}

std::vector<std::string> drainErrors(LIBMTP_mtpdevice_t* device) {
    std::vector<std::string> texts;
    for (LIBMTP_error_t* entry = LIBMTP_Get_Errorstack(device); entry != nullptr; entry = entry->next)
        if (entry->error_text != nullptr) texts.emplace_back(entry->error_text);
    LIBMTP_Clear_Errorstack(device);
    return texts;
}

std::string text(char* owned) {
    if (owned == nullptr) return "<none>";
    std::string result(owned);
    free(owned);
    return result;
}

struct Entry {
    std::uint32_t id = 0;
    std::uint32_t parent = 0;
    std::uint32_t storage = 0;
    std::string name;
    std::uint64_t size = 0;
    std::time_t modified = 0;
    bool isFolder = false;
};

// One level, as LIBMTP_Get_Files_And_Folders gives it; nothing when libmtp gives no list.
std::optional<std::vector<Entry>> children(LIBMTP_mtpdevice_t* device, std::uint32_t storage, std::uint32_t parent) {
    LIBMTP_file_t* file = LIBMTP_Get_Files_And_Folders(device, storage, parent);
    if (file == nullptr) return std::nullopt;
    std::vector<Entry> entries;
    while (file != nullptr) {
        entries.push_back({file->item_id, file->parent_id, file->storage_id, file->filename ? file->filename : "",
                           file->filesize, file->modificationdate, file->filetype == LIBMTP_FILETYPE_FOLDER});
        LIBMTP_file_t* next = file->next;
        LIBMTP_destroy_file_t(file);
        file = next;
    }
    return entries;
}

// Every object below a storage's root, by its "/"-joined path.
std::map<std::string, Entry> walk(LIBMTP_mtpdevice_t* device, std::uint32_t storage,
                                  std::uint32_t parent = LIBMTP_FILES_AND_FOLDERS_ROOT, const std::string& path = "") {
    std::map<std::string, Entry> result;
    for (const Entry& entry : children(device, storage, parent).value_or(std::vector<Entry>{})) {
        const std::string here = path.empty() ? entry.name : path + "/" + entry.name;
        result[here] = entry;
        if (entry.isFolder) result.merge(walk(device, storage, entry.id, here));
    }
    return result;
}

struct Read {
    int result = 0;
    Bytes bytes;
    int chunks = 0;
};

struct ReadContext {
    Read* read;
    std::function<bool(const Read&)> keepGoing;
};

std::uint16_t takeChunk(void*, void* context, std::uint32_t length, unsigned char* data, std::uint32_t* taken) {
    auto* c = static_cast<ReadContext*>(context);
    c->read->bytes.insert(c->read->bytes.end(), data, data + length);
    c->read->chunks++;
    *taken = length;
    return !c->keepGoing || c->keepGoing(*c->read) ? LIBMTP_HANDLER_RETURN_OK : LIBMTP_HANDLER_RETURN_CANCEL;
}

// LIBMTP_Get_File_To_Handler; `keepGoing` sees what has arrived after each chunk.
Read readObject(LIBMTP_mtpdevice_t* device, std::uint32_t id, std::function<bool(const Read&)> keepGoing = {}) {
    Read read;
    ReadContext context{&read, std::move(keepGoing)};
    read.result = LIBMTP_Get_File_To_Handler(device, id, takeChunk, &context, nullptr, nullptr);
    return read;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class LibMTPAgainstPhone : public ::testing::Test {
protected:
    void SetUp() override {
        QUILLOMAR_REQUIRE_UMOCKDEV();
        static std::once_flag initialised;
        std::call_once(initialised, [] {
            LIBMTP_Init();
            LIBMTP_Set_Debug(0);
        });
    }

    void TearDown() override {
        for (const auto& phone : phones_) EXPECT_THAT(phone->unknownRequests(), IsEmpty());
    }

    SoftwarePhone& makePhone(PhoneIdentity identity = {}, std::optional<std::vector<StorageSpec>> storages = {}) {
        phones_.push_back(std::make_unique<SoftwarePhone>(std::move(identity), std::move(storages)));
        return *phones_.back();
    }

    // Detection as libmtp does it; the code and the raw devices found.
    std::pair<int, std::vector<LIBMTP_raw_device_t>> detect() {
        LIBMTP_raw_device_t* list = nullptr;
        int count = 0;
        const int code = LIBMTP_Detect_Raw_Devices(&list, &count);
        std::vector<LIBMTP_raw_device_t> devices(list, list + (list != nullptr ? count : 0));
        free(list);
        return {code, devices};
    }

    // Plugs the phone in, finds it as the only device and opens it; null when any step fails.
    Device plugInAndOpen(SoftwarePhone& phone) {
        phone.plugInto(bus());
        auto [code, devices] = detect();
        EXPECT_EQ(code, 0);
        EXPECT_EQ(devices.size(), 1u);
        if (devices.size() != 1) return nullptr;
        return Device(LIBMTP_Open_Raw_Device_Uncached(&devices[0]));
    }

    static USBTestbed& bus() { return USBTestbed::shared(); }
    std::vector<std::unique_ptr<SoftwarePhone>> phones_;
};

// --- Opening: libmtp's quirks follow the phone's identity -------------------------------------

struct IdentityCase {
    std::string name;
    std::uint16_t vendorID;
    std::uint16_t productID;
    bool propertyOperations;
    // The operations libmtp uses for the details of each listed object.
    std::vector<std::uint16_t> detailOperations;
    std::vector<std::uint16_t> unusedOperations;
};

class OpeningPhones : public LibMTPAgainstPhone, public ::testing::WithParamInterface<IdentityCase> {};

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
    EXPECT_LT(secondsSince(start), openTimeout);
    EXPECT_EQ(phone.operations().front().code, op::openSession);
    EXPECT_EQ(phone.operations().front().transaction, 0u);

    EXPECT_EQ(text(LIBMTP_Get_Serialnumber(device.get())), "SER-" + c.name);
    EXPECT_EQ(text(LIBMTP_Get_Manufacturername(device.get())), "Acme");
    EXPECT_EQ(text(LIBMTP_Get_Modelname(device.get())), "Model 7");
    EXPECT_EQ(text(LIBMTP_Get_Friendlyname(device.get())), "Ada's Model 7");

    phone.clearLog();
    const auto files = walk(device.get(), mainStorage);
    ASSERT_EQ(files.count("DCIM/Camera/IMG_0001.jpg"), 1u);
    const Entry& photo = files.at("DCIM/Camera/IMG_0001.jpg");
    EXPECT_EQ(photo.size, 1234u);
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
    PhoneIdentity identity;
    identity.vendorID = 0x3F3F;
    identity.productID = 0x0102;
    identity.interfaces = {USBInterfaceSpec::adb()};
    makePhone(identity).plugInto(bus());
    EXPECT_EQ(detect().first, LIBMTP_ERROR_NO_DEVICE_ATTACHED);
}

TEST_F(LibMTPAgainstPhone, NothingPluggedInIsNoDevice) { EXPECT_EQ(detect().first, LIBMTP_ERROR_NO_DEVICE_ATTACHED); }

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

    ASSERT_EQ(LIBMTP_Get_Storage(device.get(), LIBMTP_STORAGE_SORTBY_NOTSORTED), 0);
    std::vector<std::tuple<std::uint32_t, std::string, std::uint64_t, std::uint64_t>> storages;
    for (LIBMTP_devicestorage_t* s = device->storage; s != nullptr; s = s->next)
        storages.emplace_back(s->id, s->StorageDescription ? s->StorageDescription : "<none>", s->MaxCapacity,
                              s->FreeSpaceInBytes);
    // PTP has no absent string: a storage without a description reaches libmtp as the empty text.
    EXPECT_THAT(storages,
                ElementsAre(std::tuple(0x00010001u, "Internal shared storage", 64'000'000'000u, 21'000'000'000u),
                            std::tuple(0x00020001u, "", 128'000'000'000u, 5'000'000'000u)));
    EXPECT_EQ(walk(device.get(), card.id).count("DCIM/a.jpg"), 1u);
    EXPECT_THAT(walk(device.get(), internal.id), IsEmpty());
}

TEST_F(LibMTPAgainstPhone, LockedPhoneReportsNoStorage) {
    SoftwarePhone& phone = makePhone({}, std::vector<StorageSpec>{});
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);
    const int result = LIBMTP_Get_Storage(device.get(), LIBMTP_STORAGE_SORTBY_NOTSORTED);
    EXPECT_TRUE(result < 0 || device->storage == nullptr) << result;
    drainErrors(device.get());
}

TEST_F(LibMTPAgainstPhone, ListsFoldersRecursivelyWithUnicodeNames) {
    SoftwarePhone& phone = makePhone();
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
    EXPECT_EQ(sizes, expected);
    for (const char* folder :
         {"DCIM", "DCIM/Camera", "DCIM/Überraschung", "Pictures/日本の写真", "Music", "Download/empty folder"})
        EXPECT_TRUE(listed.count(folder) == 1 && listed.at(folder).isFolder) << folder;
    // libmtp gives no list at all for an empty folder, and leaves its error stack empty.
    EXPECT_EQ(children(device.get(), mainStorage, listed.at("Music").id), std::nullopt);
    EXPECT_THAT(drainErrors(device.get()), IsEmpty());
}

TEST_F(LibMTPAgainstPhone, FailedFolderListingReachesTheErrorStack) {
    SoftwarePhone& phone = makePhone();
    phone.addFile("DCIM/Camera/a.jpg", FileSpec(pattern(5)));
    const std::uint32_t camera = *phone.handleOf("DCIM/Camera");
    phone.failOperation({op::getObjectHandles, ptp::response::accessDenied, camera});
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(children(device.get(), mainStorage, LIBMTP_FILES_AND_FOLDERS_ROOT).has_value());
    EXPECT_EQ(children(device.get(), mainStorage, camera), std::nullopt);
    EXPECT_THAT(drainErrors(device.get()), Not(IsEmpty()));
}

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

// --- Reading ----------------------------------------------------------------------------------

TEST_F(LibMTPAgainstPhone, StreamsEveryByteAroundThePacketBoundaries) {
    // The data container is the file plus a 12-byte header, sent in 512-byte packets; libmtp reads
    // 512 bytes first, then 16 KiB at a time.
    const std::vector<std::size_t> sizes = {0,    1,    499,   500,   501,   511,   512,
                                            1012, 1013, 16372, 16384, 16884, 16885, 3 * 1024 * 1024 + 4085};
    SoftwarePhone& phone = makePhone();
    std::vector<std::uint32_t> handles;
    for (std::size_t size : sizes)
        handles.push_back(phone.addFile("DCIM/Camera/" + std::to_string(size) + ".jpg", FileSpec(pattern(size, 7))));
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE("size " + std::to_string(sizes[i]));
        const Read read = readObject(device.get(), handles[i]);
        EXPECT_EQ(read.result, 0);
        EXPECT_TRUE(read.bytes == pattern(sizes[i], 7)) << "got " << read.bytes.size() << " bytes";
    }
    EXPECT_EQ(phone.count(op::getObject), sizes.size());
    EXPECT_THAT(drainErrors(device.get()), IsEmpty());
}

TEST_F(LibMTPAgainstPhone, FailedReadReachesTheErrorStack) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t photo = phone.addFile("DCIM/Camera/a.jpg", FileSpec(pattern(100)));
    phone.failOperation({op::getObject, ptp::response::generalError, photo});
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);
    const Read read = readObject(device.get(), photo);
    EXPECT_NE(read.result, 0);
    EXPECT_THAT(read.bytes, IsEmpty());
    EXPECT_THAT(drainErrors(device.get()), Not(IsEmpty()));
}

TEST_F(LibMTPAgainstPhone, CancelFromTheDataCallbackLeavesTheSessionWorking) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t video = phone.addFile("DCIM/Camera/VID.mp4", FileSpec(pattern(2 * 1024 * 1024, 3)));
    const std::uint32_t photo = phone.addFile("DCIM/Camera/IMG.jpg", FileSpec(pattern(70'000, 4)));
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);

    const auto start = std::chrono::steady_clock::now();
    const Read cancelled = readObject(device.get(), video, [](const Read& read) { return read.chunks < 2; });
    EXPECT_LT(secondsSince(start), transferTimeout);
    EXPECT_NE(cancelled.result, 0);
    EXPECT_EQ(cancelled.chunks, 2);
    EXPECT_LT(cancelled.bytes.size(), 2u * 1024 * 1024);
    EXPECT_THAT(drainErrors(device.get()), Not(IsEmpty()));
    ASSERT_FALSE(phone.classRequests().empty());
    EXPECT_EQ(phone.classRequests().front().request, ptp::classRequest::cancel);
    EXPECT_TRUE(phone.operations().back().cancelled);

    const Read next = readObject(device.get(), photo);
    EXPECT_EQ(next.result, 0);
    EXPECT_TRUE(next.bytes == pattern(70'000, 4));
    const Read again = readObject(device.get(), video);
    EXPECT_EQ(again.result, 0);
    EXPECT_TRUE(again.bytes == pattern(2 * 1024 * 1024, 3));
    EXPECT_EQ(walk(device.get(), mainStorage).size(), 4u);
}

TEST_F(LibMTPAgainstPhone, PulledCableMidReadFailsFast) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t video = phone.addFile("DCIM/Camera/VID.mp4", FileSpec(pattern(4 * 1024 * 1024)));
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);

    phone.pullCableAfter(1024 * 1024);
    const auto start = std::chrono::steady_clock::now();
    const Read read = readObject(device.get(), video);
    EXPECT_LT(secondsSince(start), transferTimeout);
    EXPECT_NE(read.result, 0);
    EXPECT_LE(read.bytes.size(), 1024u * 1024);
    EXPECT_TRUE(std::equal(read.bytes.begin(), read.bytes.end(), pattern(4 * 1024 * 1024).begin()));
    EXPECT_THAT(drainErrors(device.get()), Not(IsEmpty()));
    EXPECT_FALSE(phone.isPluggedIn());

    const auto later = std::chrono::steady_clock::now();
    EXPECT_NE(LIBMTP_Get_Storage(device.get(), LIBMTP_STORAGE_SORTBY_NOTSORTED), 0);
    EXPECT_NE(readObject(device.get(), video).result, 0);
    EXPECT_LT(secondsSince(later), transferTimeout);
    drainErrors(device.get());

    EXPECT_FALSE(std::filesystem::exists(phone.sysfsPath()));
    device.reset();
    EXPECT_EQ(detect().first, LIBMTP_ERROR_NO_DEVICE_ATTACHED);
}

struct PartialCase {
    std::string name;
    bool partialObject64;
    std::uint16_t expectedOperation;
};

class PartialReads : public LibMTPAgainstPhone, public ::testing::WithParamInterface<PartialCase> {};

TEST_P(PartialReads, ReadTheAskedRange) {
    PhoneIdentity identity;
    identity.partialObject64 = GetParam().partialObject64;
    SoftwarePhone& phone = makePhone(identity);
    const std::uint32_t photo = phone.addFile("DCIM/Camera/a.jpg", FileSpec(pattern(300'000)));
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);
    EXPECT_NE(LIBMTP_Check_Capability(device.get(), LIBMTP_DEVICECAP_GetPartialObject), 0);

    struct Range {
        std::uint64_t offset;
        std::uint32_t length;
        std::size_t expected;
    };
    for (const Range range : {Range{0, 262'144, 262'144}, Range{299'990, 100, 10}, Range{1000, 1, 1}}) {
        unsigned char* data = nullptr;
        unsigned int size = 0;
        EXPECT_EQ(LIBMTP_GetPartialObject(device.get(), photo, range.offset, range.length, &data, &size), 0);
        const Bytes whole = pattern(300'000);
        EXPECT_EQ(size, range.expected);
        EXPECT_TRUE(data != nullptr &&
                    std::equal(data, data + size, whole.begin() + static_cast<std::ptrdiff_t>(range.offset)));
        free(data);
    }
    EXPECT_EQ(phone.count(GetParam().expectedOperation), 3u);
}

INSTANTIATE_TEST_SUITE_P(Forms, PartialReads,
                         ::testing::Values(PartialCase{"Android64BitForm", true, op::getPartialObject64},
                                           PartialCase{"Classic32BitForm", false, op::getPartialObject}),
                         [](const auto& info) { return info.param.name; });

// --- Previews and properties ------------------------------------------------------------------

TEST_F(LibMTPAgainstPhone, ThumbnailAndMissingThumbnail) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t withPreview =
        phone.addFile("DCIM/Camera/a.jpg", FileSpec(pattern(5000)).withThumbnail(pattern(3000, 9)));
    const std::uint32_t withoutPreview = phone.addFile("DCIM/Camera/b.jpg", FileSpec(pattern(5000)));
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);

    unsigned char* data = nullptr;
    unsigned int size = 0;
    ASSERT_EQ(LIBMTP_Get_Thumbnail(device.get(), withPreview, &data, &size), 0);
    EXPECT_TRUE(Bytes(data, data + size) == pattern(3000, 9));
    free(data);
    data = nullptr;
    size = 0;
    EXPECT_NE(LIBMTP_Get_Thumbnail(device.get(), withoutPreview, &data, &size), 0);
    EXPECT_EQ(size, 0u);
    free(data);
    EXPECT_EQ(phone.operations().back().response, ptp::response::noThumbnailPresent);
    drainErrors(device.get());
}

TEST_F(LibMTPAgainstPhone, DurationAndRepresentativeSample) {
    PhoneIdentity identity;
    identity.representativeSamples = true;
    SoftwarePhone& phone = makePhone(identity);
    const std::uint32_t video =
        phone.addFile("DCIM/Camera/VID.mp4", FileSpec(pattern(100)).withDuration(12345).withSample(pattern(700, 2)));
    const std::uint32_t photo = phone.addFile("DCIM/Camera/IMG.jpg", FileSpec(pattern(100)));
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);

    EXPECT_EQ(LIBMTP_Get_u32_From_Object(device.get(), video, LIBMTP_PROPERTY_Duration, 0), 12345u);
    EXPECT_EQ(LIBMTP_Get_u32_From_Object(device.get(), photo, LIBMTP_PROPERTY_Duration, 0), 0u);
    drainErrors(device.get());

    LIBMTP_filesampledata_t* sample = LIBMTP_new_filesampledata_t();
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(LIBMTP_Get_Representative_Sample(device.get(), video, sample), 0);
    EXPECT_EQ(sample->size, 700u);
    EXPECT_TRUE(sample->data != nullptr && Bytes(sample->data, sample->data + sample->size) == pattern(700, 2));
    LIBMTP_destroy_filesampledata_t(sample);
    drainErrors(device.get());
}

// --- Deleting ---------------------------------------------------------------------------------

TEST_F(LibMTPAgainstPhone, DeletesOnceAndRefusesTheSecondDelete) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t photo = phone.addFile("DCIM/Camera/a.jpg", FileSpec(pattern(50)));
    phone.addFile("DCIM/Camera/b.jpg", FileSpec(pattern(60)));
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);

    EXPECT_EQ(LIBMTP_Delete_Object(device.get(), photo), 0);
    EXPECT_THAT(drainErrors(device.get()), IsEmpty());
    EXPECT_FALSE(phone.hasObject(photo));
    const auto listed = walk(device.get(), mainStorage);
    EXPECT_EQ(listed.count("DCIM/Camera/a.jpg"), 0u);
    EXPECT_EQ(listed.count("DCIM/Camera/b.jpg"), 1u);

    EXPECT_NE(LIBMTP_Delete_Object(device.get(), photo), 0);
    EXPECT_THAT(drainErrors(device.get()), Not(IsEmpty()));
    EXPECT_EQ(phone.operations().back().response, ptp::response::invalidObjectHandle);
}

// --- The USB side -----------------------------------------------------------------------------

std::string attribute(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::string value;
    std::getline(file, value);
    return value;
}

TEST_F(LibMTPAgainstPhone, SysfsShowsThePhoneAndItsInterfacesUntilTheCableIsPulled) {
    PhoneIdentity identity;
    identity.interfaces = {USBInterfaceSpec::mtp(), USBInterfaceSpec::adb()};
    SoftwarePhone& phone = makePhone(identity);
    phone.plugInto(bus());
    const std::filesystem::path device = phone.sysfsPath();
    EXPECT_EQ(attribute(device / "idVendor"), "18d1");
    EXPECT_EQ(attribute(device / "idProduct"), "4ee1");
    EXPECT_EQ(attribute(device / "serial"), "QM7A1B2C3D");
    EXPECT_EQ(attribute(device / "busnum"), "1");
    EXPECT_EQ(attribute(device / "devnum"), std::to_string(phone.deviceNumber()));
    const std::string port = device.filename().string();
    EXPECT_EQ(attribute(device / (port + ":1.0") / "interface"), "MTP");
    EXPECT_EQ(attribute(device / (port + ":1.1") / "interface"), "ADB Interface");
    EXPECT_EQ(attribute(device / (port + ":1.1") / "bInterfaceSubClass"), "42");
    EXPECT_EQ(detect().second.size(), 1u);

    const int firstNumber = phone.deviceNumber();
    phone.pullCable();
    EXPECT_FALSE(std::filesystem::exists(device));
    EXPECT_EQ(detect().first, LIBMTP_ERROR_NO_DEVICE_ATTACHED);

    phone.plugInto(bus());
    EXPECT_NE(phone.deviceNumber(), firstNumber);
    Device reopened = [&] {
        auto [code, devices] = detect();
        EXPECT_EQ(devices.size(), 1u);
        return Device(devices.empty() ? nullptr : LIBMTP_Open_Raw_Device_Uncached(&devices[0]));
    }();
    EXPECT_NE(reopened, nullptr);
}

} // namespace
} // namespace quillomar::testing

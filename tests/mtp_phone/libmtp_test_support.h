// What the tests of libmtp against the software phone share: a fixture that plugs phones in and
// opens them, and helpers over libmtp's listing and reading calls.
#pragma once

#include "tests/mtp_phone/phone_files.h"
#include "tests/mtp_phone/software_phone.h"
#include "tests/support/umockdev_env.h"

#include <libmtp.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillomar::testing::libmtpTesting {

namespace op = ptp::operation;

inline constexpr std::uint32_t mainStorage = 0x00010001;
// A phone that went silent would cost libmtp's own timeouts: 5 s when opening, 20 s and more in a
// transfer. Failing fast means well inside them, even on a loaded machine.
inline constexpr double openTimeout = 4.0;
inline constexpr double transferTimeout = 10.0;

struct DeviceRelease {
    void operator()(LIBMTP_mtpdevice_t* device) const { LIBMTP_Release_Device(device); }
};
using Device = std::unique_ptr<LIBMTP_mtpdevice_t, DeviceRelease>;

inline std::chrono::sys_seconds at(int year, unsigned month, unsigned day, int hour) {
    return std::chrono::sys_days{std::chrono::year{year} / month / day} + std::chrono::hours{hour};
}

inline std::vector<std::string> drainErrors(LIBMTP_mtpdevice_t* device) {
    std::vector<std::string> texts;
    for (LIBMTP_error_t* entry = LIBMTP_Get_Errorstack(device); entry != nullptr; entry = entry->next)
        if (entry->error_text != nullptr) texts.emplace_back(entry->error_text);
    LIBMTP_Clear_Errorstack(device);
    return texts;
}

inline std::string text(char* owned) {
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
inline std::optional<std::vector<Entry>> children(LIBMTP_mtpdevice_t* device, std::uint32_t storage, std::uint32_t parent) {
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
inline std::map<std::string, Entry> walk(LIBMTP_mtpdevice_t* device, std::uint32_t storage,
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

inline std::uint16_t takeChunk(void*, void* context, std::uint32_t length, unsigned char* data, std::uint32_t* taken) {
    auto* c = static_cast<ReadContext*>(context);
    c->read->bytes.insert(c->read->bytes.end(), data, data + length);
    c->read->chunks++;
    *taken = length;
    return !c->keepGoing || c->keepGoing(*c->read) ? LIBMTP_HANDLER_RETURN_OK : LIBMTP_HANDLER_RETURN_CANCEL;
}

// LIBMTP_Get_File_To_Handler; `keepGoing` sees what has arrived after each chunk.
inline Read readObject(LIBMTP_mtpdevice_t* device, std::uint32_t id, std::function<bool(const Read&)> keepGoing = {}) {
    Read read;
    ReadContext context{&read, std::move(keepGoing)};
    read.result = LIBMTP_Get_File_To_Handler(device, id, takeChunk, &context, nullptr, nullptr);
    return read;
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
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
        for (const auto& phone : phones_) EXPECT_THAT(phone->unknownRequests(), ::testing::IsEmpty());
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

} // namespace quillomar::testing::libmtpTesting

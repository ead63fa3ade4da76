/*
 * Wraps libmtp calls on one device. Most calls clear the device's error stack first, so whatever
 * stack texts remain afterwards belong to that call. Results that libmtp allocates in C are copied
 * into owned values (strings, MTPObject, byte vectors) and then released. Failures become MTPError
 * carrying the stack texts, which drainErrorStack also logs, or they become empty optionals.
 * Listings walk LIBMTP_file_t chains through FileList. Reads pass each received block through
 * chunkHandler to the caller's sink, carrying the sink's stop request or exception back across
 * libmtp's C frames to readObject.
 */
#include "core/device/mtp_device_calls.h"

#include "core/concurrency/cancellation.h"
#include "core/device/mtp_error.h"
#include "core/device/mtp_object_watch.h"
#include "platform/log.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>

namespace quillomar::mtp {

namespace {

// The deleter for memory libmtp hands over for the caller to free.
struct FreeMemory {
    void operator()(void* memory) const { std::free(memory); }
};

// A C string that libmtp handed over, released with free.
std::optional<std::string> takeString(char* owned) {
    // Ownership is taken before the null test. A non-null string is released once the copy is
    // made, including when that copy throws.
    const std::unique_ptr<char, FreeMemory> held(owned);
    if (owned == nullptr) return std::nullopt;
    return std::string(owned);
}

// The rest of a file list from LIBMTP_Get_Files_And_Folders, released entry by entry.
class FileList {
public:
    explicit FileList(LIBMTP_file_t* head) : head_(head) {}
    // Entries not yet popped are destroyed when the list leaves scope, including when an exception
    // interrupts a caller part way through.
    ~FileList() {
        while (head_ != nullptr) LIBMTP_destroy_file_t(pop());
    }
    FileList(const FileList&) = delete;
    FileList& operator=(const FileList&) = delete;

    bool empty() const { return head_ == nullptr; }
    // The first entry, now the caller's to release.
    LIBMTP_file_t* pop() {
        LIBMTP_file_t* entry = head_;
        head_ = head_->next;
        // Detaching the entry keeps it from reaching the rest of the chain, which this list still
        // owns and will destroy.
        entry->next = nullptr;
        return entry;
    }

private:
    LIBMTP_file_t* head_;
};

MTPObject objectOf(const LIBMTP_file_t& entry) {
    MTPObject object;
    object.itemID = entry.item_id;
    object.parentID = entry.parent_id;
    object.storageID = entry.storage_id;
    object.name = entry.filename != nullptr ? entry.filename : "";
    object.size = entry.filesize;
    // A date of zero or below is left as no modification time.
    if (entry.modificationdate >= 1)
        object.modifiedAt = Instant(std::chrono::seconds(static_cast<std::int64_t>(entry.modificationdate)));
    // Only libmtp's folder file type marks a folder; every other type counts as a file.
    object.isFolder = entry.filetype == LIBMTP_FILETYPE_FOLDER;
    return object;
}

// What a transfer's data callback works with, for the length of one LIBMTP_Get_File_To_Handler.
struct ReadContext {
    // Pointers to readObject's locals, valid only while the transfer runs.
    const MTPChunkSink* sink;
    const std::stop_token* stop;
    // Set when the transfer stopped on request, so readObject reports cancellation rather than a
    // read failure.
    bool cancelled = false;
    // Holds an exception thrown inside the callback until readObject can rethrow it outside
    // libmtp.
    std::exception_ptr sinkFailure;
};

// libmtp's data callback: runs on the thread that called LIBMTP_Get_File_To_Handler, once per
// block received. Nothing may be thrown through libmtp's C frames.
std::uint16_t chunkHandler(void*, void* context, std::uint32_t sent, unsigned char* bytes, std::uint32_t* taken) {
    auto* read = static_cast<ReadContext*>(context);
    if (read == nullptr || bytes == nullptr) return LIBMTP_HANDLER_RETURN_ERROR;
    try {
        // The block is copied because libmtp owns `bytes` only for this call.
        Chunk chunk(bytes, bytes + sent);
        // Reports the whole block as taken.
        if (taken != nullptr) *taken = sent;
        // A stop request and a sink answering false both cancel the transfer the same way.
        if (read->stop->stop_requested() || !(*read->sink)(std::move(chunk))) {
            read->cancelled = true;
            return LIBMTP_HANDLER_RETURN_CANCEL;
        }
    } catch (...) {
        // The exception is stored, not rethrown, because it must not unwind through libmtp's C
        // frames.
        read->sinkFailure = std::current_exception();
        return LIBMTP_HANDLER_RETURN_CANCEL;
    }
    return LIBMTP_HANDLER_RETURN_OK;
}

// Bytes that libmtp allocated, copied when the call succeeded with some; the stack is cleared
// otherwise. Released in every case.
std::optional<std::vector<std::uint8_t>> takeData(LIBMTP_mtpdevice_t* device, int result, unsigned char* data,
                                                  unsigned int size) {
    const std::unique_ptr<unsigned char, FreeMemory> held(data);
    // A successful call that returned zero bytes is treated the same as a failure: no data.
    if (result == 0 && data != nullptr && size != 0) return std::vector<std::uint8_t>(data, data + size);
    LIBMTP_Clear_Errorstack(device);
    return std::nullopt;
}

} // namespace

// Copies every text on the stack, then clears it, so later calls start with an empty stack.
std::vector<std::string> takeErrorStack(LIBMTP_mtpdevice_t* device) {
    std::vector<std::string> texts;
    for (LIBMTP_error_t* entry = LIBMTP_Get_Errorstack(device); entry != nullptr; entry = entry->next)
        if (entry->error_text != nullptr) texts.emplace_back(entry->error_text);
    LIBMTP_Clear_Errorstack(device);
    return texts;
}

std::vector<std::string> drainErrorStack(LIBMTP_mtpdevice_t* device) {
    std::vector<std::string> texts = takeErrorStack(device);
    const auto logger = log::category("MTP");
    for (const std::string& entry : texts) logger->error("libmtp: {}", text::loggable(entry));
    return texts;
}

std::string serialNumber(LIBMTP_mtpdevice_t* device) {
    std::optional<std::string> serial = takeString(LIBMTP_Get_Serialnumber(device));
    // An empty serial number is refused like a missing one.
    if (!serial || serial->empty()) throw MTPError::noSerialNumber();
    return std::move(*serial);
}

std::optional<std::string> modelName(LIBMTP_mtpdevice_t* device) { return takeString(LIBMTP_Get_Modelname(device)); }

std::optional<std::string> manufacturerName(LIBMTP_mtpdevice_t* device) {
    return takeString(LIBMTP_Get_Manufacturername(device));
}

std::optional<std::string> friendlyName(LIBMTP_mtpdevice_t* device) {
    return takeString(LIBMTP_Get_Friendlyname(device));
}

std::vector<MTPStorage> storagesRead(LIBMTP_mtpdevice_t* device) {
    std::vector<MTPStorage> result;
    // Reads the storage list libmtp keeps on the device handle; nothing is asked of the device
    // here.
    for (const LIBMTP_devicestorage_t* storage = device->storage; storage != nullptr; storage = storage->next) {
        MTPStorage entry;
        entry.id = storage->id;
        if (storage->StorageDescription != nullptr) entry.description = storage->StorageDescription;
        entry.capacity = storage->MaxCapacity;
        entry.freeBytes = storage->FreeSpaceInBytes;
        result.push_back(std::move(entry));
    }
    return result;
}

bool storageAnswers(LIBMTP_mtpdevice_t* device, std::uint32_t storage) {
    LIBMTP_Clear_Errorstack(device);
    FileList list(LIBMTP_Get_Files_And_Folders(device, storage, LIBMTP_FILES_AND_FOLDERS_ROOT));
    // A storage answers when listing its root gives entries, or gives none and leaves no error; an
    // empty root therefore counts as answering.
    const bool answered = !list.empty() || LIBMTP_Get_Errorstack(device) == nullptr;
    LIBMTP_Clear_Errorstack(device);
    return answered;
}

bool reportsStorage(LIBMTP_mtpdevice_t* device) {
    LIBMTP_Clear_Errorstack(device);
    // LIBMTP_Get_Storage refreshes device->storage; a negative result is a failure.
    if (LIBMTP_Get_Storage(device, LIBMTP_STORAGE_SORTBY_NOTSORTED) < 0) {
        LIBMTP_Clear_Errorstack(device);
        return false;
    }
    return device->storage != nullptr;
}

std::vector<MTPObject> children(LIBMTP_mtpdevice_t* device, std::uint32_t parent, std::uint32_t storage,
                                const std::string& folderName, const MTPObjectWatch& met) {
    LIBMTP_Clear_Errorstack(device);
    const ObjectWatch watch = [&met](const LIBMTP_file_t& entry) { met(objectOf(entry)); };
    std::optional<WatchingObjects> watching;
    // The watch is installed only when the caller gave `met`, and only around the listing call.
    if (met) watching.emplace(watch);
    FileList list(LIBMTP_Get_Files_And_Folders(device, storage, parent));
    if (watching) {
        try {
            // A failure raised by `met` during the listing is rethrown here. The stack is cleared
            // first, and the list is still released by FileList.
            watching->rethrowFailure();
        } catch (...) {
            LIBMTP_Clear_Errorstack(device);
            throw;
        }
        // Ends the watch before the entries are converted below.
        watching.reset();
    }
    if (list.empty()) {
        // libmtp gives no list for an empty folder too; only texts on the stack tell a failure.
        if (LIBMTP_Get_Errorstack(device) == nullptr) return {};
        throw MTPError::enumerationFailed(folderName, drainErrorStack(device));
    }
    std::vector<MTPObject> objects;
    // Each entry is converted, then destroyed, one at a time, so the list shrinks as the result
    // grows.
    while (!list.empty()) {
        LIBMTP_file_t* entry = list.pop();
        MTPObject object = objectOf(*entry);
        LIBMTP_destroy_file_t(entry);
        objects.push_back(std::move(object));
    }
    return objects;
}

std::vector<std::uint32_t> childIDs(LIBMTP_mtpdevice_t* device, std::uint32_t parent, std::uint32_t storage,
                                    const std::string& folderName) {
    LIBMTP_Clear_Errorstack(device);
    std::vector<std::uint32_t> ids;
    LIBMTP_file_t* described = nullptr;
    {
        // The block closes collecting before the returned chain is read, and its failure is
        // rethrown before that chain is looked at.
        const CollectingObjectIDs collecting(ids);
        described = LIBMTP_Get_Files_And_Folders(device, storage, parent);
        collecting.rethrowFailure();
    }
    // Objects described all the same (libmtp's calls did not reach this program's definition) are
    // counted as they are.
    for (FileList list(described); !list.empty();) {
        LIBMTP_file_t* entry = list.pop();
        ids.push_back(entry->item_id);
        LIBMTP_destroy_file_t(entry);
    }
    // Every object "failed" to be described, so only texts on the stack tell a failure.
    if (ids.empty() && LIBMTP_Get_Errorstack(device) != nullptr)
        throw MTPError::enumerationFailed(folderName, drainErrorStack(device));
    // With some IDs gathered, any texts left on the stack are dropped, not reported.
    LIBMTP_Clear_Errorstack(device);
    return ids;
}

std::vector<std::uint32_t> storagesWithRootObjects(LIBMTP_mtpdevice_t* device) {
    LIBMTP_Clear_Errorstack(device);
    std::vector<std::uint32_t> storages;
    // Storage 0 stands for every storage.
    for (FileList list(LIBMTP_Get_Files_And_Folders(device, 0, LIBMTP_FILES_AND_FOLDERS_ROOT)); !list.empty();) {
        LIBMTP_file_t* entry = list.pop();
        storages.push_back(entry->storage_id);
        LIBMTP_destroy_file_t(entry);
    }
    LIBMTP_Clear_Errorstack(device);
    // Sorting then unique leaves each storage once, in ascending order. Root objects on storages
    // 65537, 131073 and 65537 give {65537, 131073}.
    std::sort(storages.begin(), storages.end());
    storages.erase(std::unique(storages.begin(), storages.end()), storages.end());
    return storages;
}

void readObject(LIBMTP_mtpdevice_t* device, std::uint32_t itemID, const std::string& name, const MTPChunkSink& sink,
                const std::stop_token& stop) {
    LIBMTP_Clear_Errorstack(device);
    // The context lives on this frame, and libmtp only calls back during the transfer call below.
    ReadContext context{&sink, &stop, false, nullptr};
    const int result = LIBMTP_Get_File_To_Handler(device, itemID, chunkHandler, &context, nullptr, nullptr);
    // The sink's exception is checked first and cancellation second, both before `result`. A
    // transfer stopped on purpose is thus never reported as readFailed.
    if (context.sinkFailure) {
        LIBMTP_Clear_Errorstack(device);
        std::rethrow_exception(context.sinkFailure);
    }
    if (context.cancelled) {
        LIBMTP_Clear_Errorstack(device);
        throw CancellationError();
    }
    if (result != 0) throw MTPError::readFailed(name, drainErrorStack(device));
}

bool isAnswering(LIBMTP_mtpdevice_t* device) {
    LIBMTP_Clear_Errorstack(device);
    // Three queries are tried in turn, and the first to succeed shows the device answers. The
    // stack is cleared after each failed one so its texts do not linger.
    if (takeString(LIBMTP_Get_Friendlyname(device))) return true;
    LIBMTP_Clear_Errorstack(device);
    std::uint8_t maximum = 0, current = 0;
    // A return of zero means the battery level was read.
    if (LIBMTP_Get_Batterylevel(device, &maximum, &current) == 0) return true;
    LIBMTP_Clear_Errorstack(device);
    return reportsStorage(device);
}

std::optional<std::vector<std::uint8_t>> thumbnailData(LIBMTP_mtpdevice_t* device, std::uint32_t itemID) {
    LIBMTP_Clear_Errorstack(device);
    unsigned char* data = nullptr;
    unsigned int size = 0;
    const int result = LIBMTP_Get_Thumbnail(device, itemID, &data, &size);
    return takeData(device, result, data, size);
}

std::optional<std::vector<std::uint8_t>> representativeSampleData(LIBMTP_mtpdevice_t* device, std::uint32_t itemID) {
    LIBMTP_Clear_Errorstack(device);
    // The sample struct is allocated by libmtp and released by LIBMTP_destroy_filesampledata_t on
    // every return.
    const std::unique_ptr<LIBMTP_filesampledata_t, void (*)(LIBMTP_filesampledata_t*)> sample(
        LIBMTP_new_filesampledata_t(), LIBMTP_destroy_filesampledata_t);
    if (!sample) return std::nullopt;
    const int result = LIBMTP_Get_Representative_Sample(device, itemID, sample.get());
    // The bytes are copied before the struct is released; zero bytes count as no sample.
    if (result == 0 && sample->data != nullptr && sample->size != 0) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(sample->data);
        return std::vector<std::uint8_t>(bytes, bytes + sample->size);
    }
    LIBMTP_Clear_Errorstack(device);
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> partialObject(LIBMTP_mtpdevice_t* device, std::uint32_t itemID,
                                                       std::uint64_t offset, std::uint32_t length) {
    LIBMTP_Clear_Errorstack(device);
    unsigned char* data = nullptr;
    unsigned int size = 0;
    const int result = LIBMTP_GetPartialObject(device, itemID, offset, length, &data, &size);
    return takeData(device, result, data, size);
}

std::optional<MTPObject> describe(LIBMTP_mtpdevice_t* device, std::uint32_t itemID) {
    LIBMTP_Clear_Errorstack(device);
    // A null result is not told apart: a missing object and a failed query both give nothing.
    LIBMTP_file_t* described = LIBMTP_Get_Filemetadata(device, itemID);
    if (described == nullptr) {
        LIBMTP_Clear_Errorstack(device);
        return std::nullopt;
    }
    MTPObject object = objectOf(*described);
    LIBMTP_destroy_file_t(described);
    return object;
}

void deleteObject(LIBMTP_mtpdevice_t* device, std::uint32_t itemID, const std::string& name) {
    LIBMTP_Clear_Errorstack(device);
    if (LIBMTP_Delete_Object(device, itemID) != 0) throw MTPError::deleteFailed(name, drainErrorStack(device));
}

std::optional<double> videoDuration(LIBMTP_mtpdevice_t* device, std::uint32_t itemID) {
    LIBMTP_Clear_Errorstack(device);
    // The default of 0 comes back when the property is missing or cannot be read, so 0 is taken as
    // unknown. A value of 12500 ms gives 12.5 seconds.
    const std::uint32_t milliseconds = LIBMTP_Get_u32_From_Object(device, itemID, LIBMTP_PROPERTY_Duration, 0);
    LIBMTP_Clear_Errorstack(device);
    if (milliseconds == 0) return std::nullopt;
    return milliseconds / 1000.0;
}

bool supportsPartialObject(LIBMTP_mtpdevice_t* device) {
    return LIBMTP_Check_Capability(device, LIBMTP_DEVICECAP_GetPartialObject) != 0;
}

} // namespace quillomar::mtp

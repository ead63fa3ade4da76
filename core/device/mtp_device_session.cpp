/*
 * Runs every libmtp call on one opened phone through the session's queue, by way of withDevice or
 * withDeviceOr. Both check that the device is still open and mark the queue's thread as waiting
 * for the phone while the call runs. The Device wrapper owns the libmtp handle and releases it
 * once, either at close() or in work posted by the destructor. A shared atomic holds the time at
 * which the current call began to wait: awaitedSince() reads it from any thread, and transfers
 * reset it around each chunk. Whole storage readings are remembered per serial number across
 * sessions in this process, so a failing storage query can fall back on the last whole reading.
 */
#include "core/device/mtp_device_session.h"

#include "core/device/mtp_error.h"
#include "platform/log.h"
#include "platform/text.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace quillomar {

// The libmtp device of a session, present from opening until it is released.
class MTPDeviceSession::Device {
public:
    explicit Device(LIBMTP_mtpdevice_t* handle) : handle_(handle) {}
    ~Device() { release(); }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // This is the single point where a closed session turns into MTPError::deviceClosed for
    // withDevice and for queued transfers.
    LIBMTP_mtpdevice_t* open() const {
        if (handle_ == nullptr) throw MTPError::deviceClosed();
        return handle_;
    }
    bool isOpen() const { return handle_ != nullptr; }
    // std::exchange nulls the handle before libmtp releases it, so a second call from close(), the
    // destructor's posted work or ~Device does nothing.
    void release() {
        if (handle_ != nullptr) LIBMTP_Release_Device(std::exchange(handle_, nullptr));
    }

private:
    LIBMTP_mtpdevice_t* handle_;
};

namespace {

// The storages each phone, by serial number, last reported whole in this process: a phone plugged
// in again while one of its storages fails is still known by those that answer.
class StoragesReadWhole {
public:
    // The instance is allocated once and never deleted, so it outlives every static destructor and
    // any session thread that still runs at exit.
    static StoragesReadWhole& shared() {
        static StoragesReadWhole* const memory = new StoragesReadWhole();
        return *memory;
    }
    void remember(const std::string& serial, const std::vector<MTPStorage>& storages) {
        // A phone with no serial would share its entry with every other such phone, and an empty
        // list would overwrite a whole reading, so neither is stored.
        if (serial.empty() || storages.empty()) return;
        std::lock_guard lock(mutex_);
        bySerial_[serial] = storages;
    }
    // The result is a copy taken under the lock; an unknown serial gives the empty list.
    std::vector<MTPStorage> recall(const std::string& serial) const {
        std::lock_guard lock(mutex_);
        const auto found = bySerial_.find(serial);
        return found == bySerial_.end() ? std::vector<MTPStorage>{} : found->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<MTPStorage>> bySerial_; // guarded by mutex_
};

using Awaited = std::atomic<Clock::Duration::rep>;

// The tick count is stored plus one so that 0 can always mean that nothing waits: a start at tick
// 1000 is stored as 1001, and awaitedSince() gives back 1000.
void awaitFrom(Awaited& awaited, Clock::TimePoint since) {
    awaited.store(since.time_since_epoch().count() + 1, std::memory_order_release);
}

// Marks, for its life, that the session's thread waits for the phone.
class AwaitingThePhone {
public:
    // The constructor marks the wait from now, and the destructor clears it even when the call
    // throws.
    explicit AwaitingThePhone(Awaited& awaited) : awaited_(awaited) { awaitFrom(awaited_, Clock::system().now()); }
    ~AwaitingThePhone() { awaited_.store(0, std::memory_order_release); }
    AwaitingThePhone(const AwaitingThePhone&) = delete;
    AwaitingThePhone& operator=(const AwaitingThePhone&) = delete;

private:
    Awaited& awaited_;
};

// `sink`, with each chunk counting as a sign of life and the time the sink takes as no wait for
// the phone.
MTPChunkSink markingChunks(const MTPChunkSink& sink, Awaited& awaited) {
    // The lambda captures both references, so it must not outlive `sink` or `awaited`; both calls
    // use it only inside the transfer. The wait is cleared before the sink runs and restarted once
    // it returns, so the next wait for the phone counts from the end of the sink, not from the
    // chunk's arrival.
    return [&sink, &awaited](Chunk chunk) {
        awaited.store(0, std::memory_order_release);
        const bool goOn = sink(std::move(chunk));
        awaitFrom(awaited, Clock::system().now());
        return goOn;
    };
}

// libmtp returns the text allocated with malloc, or null; null becomes "", which StoragesReadWhole
// refuses to store.
std::string serialOf(LIBMTP_mtpdevice_t* device) {
    char* serial = LIBMTP_Get_Serialnumber(device);
    std::string text = serial != nullptr ? serial : "";
    std::free(serial);
    return text;
}

} // namespace

MTPDeviceSession::MTPDeviceSession(const LIBMTP_raw_device_t& rawDevice, std::string openName) {
    // The raw device is copied because libmtp's open takes a non-const pointer.
    LIBMTP_raw_device_t copy = rawDevice;
    LIBMTP_mtpdevice_t* handle = LIBMTP_Open_Raw_Device_Uncached(&copy);
    if (handle == nullptr) throw MTPError::couldNotOpen(std::move(openName));
    LIBMTP_Clear_Errorstack(handle);
    // libmtp read them while opening, when it could.
    serial_ = serialOf(handle);
    // When libmtp could not read every storage while opening, an earlier session of the same phone
    // in this process supplies them; a whole reading here replaces the remembered one.
    storagesReadWhole_ = mtp::storagesRead(handle);
    if (storagesReadWhole_.empty()) {
        storagesReadWhole_ = StoragesReadWhole::shared().recall(serial_);
    } else {
        StoragesReadWhole::shared().remember(serial_, storagesReadWhole_);
    }
    device_ = std::make_shared<Device>(handle);
}

// The release is posted behind any work already queued, and the lambda's copy of device_ keeps the
// Device alive until it runs. queue_ is declared last, so it is destroyed first.
MTPDeviceSession::~MTPDeviceSession() {
    queue_.post([device = device_] { device->release(); });
}

template <class F>
auto MTPDeviceSession::withDevice(F call, const std::stop_token& stop) {
    return queue_.run(
        [&] {
            LIBMTP_mtpdevice_t* device = device_->open();
            const AwaitingThePhone awaiting(*awaited_);
            return call(device);
        },
        stop);
}

template <class T, class F>
T MTPDeviceSession::withDeviceOr(T closed, F call, const std::stop_token& stop) {
    return queue_.run(
        [&]() -> T {
            // A closed session answers `closed` without marking a wait for the phone.
            if (!device_->isOpen()) return std::move(closed);
            const AwaitingThePhone awaiting(*awaited_);
            return T(call(device_->open()));
        },
        stop);
}

std::optional<Clock::TimePoint> MTPDeviceSession::awaitedSince() const {
    const auto since = awaited_->load(std::memory_order_acquire);
    if (since == 0) return std::nullopt;
    // Subtracting one undoes the offset added by awaitFrom.
    return Clock::TimePoint(Clock::Duration(since - 1));
}

void MTPDeviceSession::close() {
    // Because this runs on the queue, the release waits for all work queued before it, and later
    // withDevice calls then throw deviceClosed.
    queue_.run([&] { device_->release(); });
}

std::string MTPDeviceSession::serialNumber(std::stop_token stop) { return withDevice(mtp::serialNumber, stop); }

std::optional<std::string> MTPDeviceSession::modelName(std::stop_token stop) {
    return withDevice(mtp::modelName, stop);
}

std::optional<std::string> MTPDeviceSession::manufacturerName(std::stop_token stop) {
    return withDevice(mtp::manufacturerName, stop);
}

std::optional<std::string> MTPDeviceSession::friendlyName(std::stop_token stop) {
    return withDevice(mtp::friendlyName, stop);
}

MTPStorages MTPDeviceSession::answeringStorages(LIBMTP_mtpdevice_t* device) {
    LIBMTP_Clear_Errorstack(device);
    // On success every storage read answers and none is silent. The left-out memory is reset, so a
    // storage that drops out again later is logged again.
    if (LIBMTP_Get_Storage(device, LIBMTP_STORAGE_SORTBY_NOTSORTED) >= 0) {
        std::vector<MTPStorage> read = mtp::storagesRead(device);
        if (read.empty()) throw MTPError::storageUnavailable();
        storagesReadWhole_ = read;
        storagesLeftOut_.clear();
        unknownLeftOut_ = false;
        StoragesReadWhole::shared().remember(serial_, read);
        return {std::move(read), storagesReadWhole_, {}, false};
    }
    // libmtp leaves a text only when a storage's information failed; a phone that lists no
    // storage, or will not list them (a locked one), leaves none and has none.
    const std::vector<std::string> texts = mtp::takeErrorStack(device);
    // takeErrorStack empties the stack here, so no text leaks into the root listings below.
    if (texts.empty()) throw MTPError::storageUnavailable();
    MTPStorages storages;
    // With a whole reading at hand, each of its storages is tested by one root listing: with
    // storages 1 and 2 known and 2 failing, 1 is answering, 2 is silent, and both are reported,
    // keeping their earlier figures.
    if (!storagesReadWhole_.empty()) {
        storages.reported = storagesReadWhole_;
        for (const MTPStorage& storage : storagesReadWhole_)
            (mtp::storageAnswers(device, storage.id) ? storages.answering : storages.silent).push_back(storage);
    } else {
        // The phone has never told its storages whole: those that answer are found by their root
        // folders, and the others are not known at all.
        for (const std::uint32_t id : mtp::storagesWithRootObjects(device))
            storages.answering.push_back(MTPStorage{id, std::nullopt, unknownBytes, unknownBytes});
        storages.reported = storages.answering;
        // Whether the storage whose information failed is one of those (listing its files with the
        // others) or one more that does not answer cannot be told: libmtp keeps no storage id, nor
        // the phone's code, since information was due.
        storages.unknownSilent = true;
    }
    // The error is thrown before any logging, so a phone with no answering storage leaves the
    // left-out memory untouched.
    if (storages.answering.empty()) throw MTPError::storageUnavailable();
    // A storage that drops out of several is news for the log, once.
    std::set<std::uint32_t> leftOutNow;
    for (const MTPStorage& storage : storages.silent) {
        leftOutNow.insert(storage.id);
        if (!storagesLeftOut_.contains(storage.id))
            log::category("MTP")->error("Left out the storage {} ({}): it does not answer{}",
                                        text::loggable(storage.description.value_or("")), storage.id,
                                        mtpErrorDetail(texts));
    }
    if (storages.unknownSilent && !unknownLeftOut_)
        log::category("MTP")->error("Left out a storage the phone has never described: it does not answer{}",
                                    mtpErrorDetail(texts));
    // The set is replaced, not extended: a storage that answers again drops from it, and it is
    // logged again if it later drops out again.
    storagesLeftOut_ = std::move(leftOutNow);
    unknownLeftOut_ = storages.unknownSilent;
    return storages;
}

std::vector<MTPStorage> MTPDeviceSession::storages(std::stop_token stop) {
    return storagesWithCount(std::move(stop)).answering;
}

MTPStorages MTPDeviceSession::storagesWithCount(std::stop_token stop) {
    // answeringStorages changes the session's storage memory, which is why it only runs on the
    // queue's thread.
    return withDevice([this](LIBMTP_mtpdevice_t* device) { return answeringStorages(device); }, stop);
}

bool MTPDeviceSession::storageAnswers(std::uint32_t storage, std::stop_token stop) {
    return withDeviceOr(
        false, [&](LIBMTP_mtpdevice_t* device) { return mtp::storageAnswers(device, storage); }, stop);
}

std::vector<std::uint32_t> MTPDeviceSession::childIDs(std::uint32_t parent, std::uint32_t storage,
                                                     const std::string& folderName, std::stop_token stop) {
    return withDevice([&](LIBMTP_mtpdevice_t* device) { return mtp::childIDs(device, parent, storage, folderName); },
                      stop);
}

std::vector<MTPObject> MTPDeviceSession::children(std::uint32_t parent, std::uint32_t storage,
                                                  const std::string& folderName, std::stop_token stop,
                                                  const MTPObjectWatch& met) {
    return withDevice(
        [&](LIBMTP_mtpdevice_t* device) { return mtp::children(device, parent, storage, folderName, met); }, stop);
}

void MTPDeviceSession::readObject(std::uint32_t itemID, const std::string& name, const MTPChunkSink& sink,
                                  std::stop_token stop) {
    withDevice(
        [&](LIBMTP_mtpdevice_t* device) {
            // Wrapping the sink keeps awaitedSince() from counting the reader's time as a wait for
            // the phone.
            mtp::readObject(device, itemID, name, markingChunks(sink, *awaited_), stop);
        },
        stop);
}

void MTPDeviceSession::queueReadObject(std::uint32_t itemID, std::string name, MTPChunkSink sink,
                                       std::function<void(std::exception_ptr)> completion, std::stop_token stop) {
    // Everything is captured by value because the caller returns at once; the shared device_ and
    // awaited_ keep working even if the queued read outlives this call.
    queue_.post([device = device_, awaited = awaited_, itemID, name = std::move(name), sink = std::move(sink),
                 completion = std::move(completion), stop = std::move(stop)] {
        std::exception_ptr failure;
        try {
            // A stop requested before the transfer begins reaches `completion` as
            // CancellationError, and a closed device as deviceClosed.
            throwIfCancelled(stop);
            LIBMTP_mtpdevice_t* open = device->open();
            const AwaitingThePhone awaiting(*awaited);
            mtp::readObject(open, itemID, name, markingChunks(sink, *awaited), stop);
        } catch (...) {
            failure = std::current_exception();
        }
        // `completion` is called outside the try block, so it receives every failure, but nothing
        // catches what it throws itself.
        completion(failure);
    });
}

bool MTPDeviceSession::isAnswering(std::stop_token stop) { return withDeviceOr(false, mtp::isAnswering, stop); }

std::optional<std::vector<std::uint8_t>> MTPDeviceSession::thumbnailData(std::uint32_t itemID, std::stop_token stop) {
    return withDevice([&](LIBMTP_mtpdevice_t* device) { return mtp::thumbnailData(device, itemID); }, stop);
}

std::optional<std::vector<std::uint8_t>> MTPDeviceSession::representativeSampleData(std::uint32_t itemID,
                                                                                    std::stop_token stop) {
    return withDevice([&](LIBMTP_mtpdevice_t* device) { return mtp::representativeSampleData(device, itemID); }, stop);
}

std::optional<std::vector<std::uint8_t>> MTPDeviceSession::partialObject(std::uint32_t itemID, std::uint64_t offset,
                                                                         std::uint32_t length, std::stop_token stop) {
    return withDevice([&](LIBMTP_mtpdevice_t* device) { return mtp::partialObject(device, itemID, offset, length); },
                      stop);
}

std::optional<MTPObject> MTPDeviceSession::describe(std::uint32_t itemID, std::stop_token stop) {
    return withDevice([&](LIBMTP_mtpdevice_t* device) { return mtp::describe(device, itemID); }, stop);
}

void MTPDeviceSession::deleteObject(std::uint32_t itemID, const std::string& name, std::stop_token stop) {
    withDevice([&](LIBMTP_mtpdevice_t* device) { mtp::deleteObject(device, itemID, name); }, stop);
}

// This shares answeringStorages with storages(), so it updates the storage memory and logs the
// same way. Any MTPError from that reading answers false.
bool MTPDeviceSession::reportsStorage(std::stop_token stop) {
    return withDeviceOr(
        false,
        [this](LIBMTP_mtpdevice_t* device) {
            try {
                return !answeringStorages(device).answering.empty();
            } catch (const MTPError&) {
                return false;
            }
        },
        stop);
}

std::optional<double> MTPDeviceSession::videoDuration(std::uint32_t itemID, std::stop_token stop) {
    // A closed session answers an empty optional, the same as a duration of 0.
    return withDeviceOr(
        std::optional<double>(), [&](LIBMTP_mtpdevice_t* device) { return mtp::videoDuration(device, itemID); }, stop);
}

bool MTPDeviceSession::supportsPartialObject(std::stop_token stop) {
    return withDeviceOr(false, mtp::supportsPartialObject, stop);
}

} // namespace quillomar

#pragma once

#include "core/device/mtp_device_calls.h"
#include "core/device/mtp_objects.h"
#include "core/device/mtp_session_queue.h"
#include "platform/clock.h"

#include <libmtp.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace quillomar {

// One phone opened through libmtp. The session owns the libmtp device, and every libmtp call on
// it runs on the session's own thread ("mtp-session"), one at a time, in the order the calls
// arrive: the operations below queue their work there and block the caller until it has run.
// Sessions of different phones run side by side.
//
// Every operation may be called from any thread, several at once. Each takes a stop_token: a
// stop requested while the call still waits for its turn drops it (CancellationError); once
// begun, it runs to its end, except a transfer, which stops at its next chunk.
//
// After close() the session answers as a phone that is gone: the throwing operations throw
// MTPError::deviceClosed, isAnswering() and reportsStorage() answer false, videoDuration()
// answers nothing and supportsPartialObject() false. A failed operation leaves the phone open;
// nothing is retried. libmtp's error texts travel in the errors and are logged under "MTP" (see
// mtp_device_calls.h for the error-stack rule).
class MTPDeviceSession {
public:
    // Opens `rawDevice` (LIBMTP_Open_Raw_Device_Uncached) on the calling thread and clears the new
    // device's error stack. Throws MTPError::couldNotOpen naming `openName` when libmtp gives no
    // device. The caller initialises libmtp first and silences standard output around this (see
    // mtp_opening.h).
    MTPDeviceSession(const LIBMTP_raw_device_t& rawDevice, std::string openName);
    // Lets the queued work run, releases a device that was never closed, and ends the thread.
    ~MTPDeviceSession();
    MTPDeviceSession(const MTPDeviceSession&) = delete;
    MTPDeviceSession& operator=(const MTPDeviceSession&) = delete;

    // Releases the device after the work queued before it; later calls do nothing. Blocks.
    void close();

    // The phone's serial number; MTPError::noSerialNumber when it reports none or the empty one.
    std::string serialNumber(std::stop_token stop = {});
    // Absent when the phone gives none; an empty text comes back as it is.
    std::optional<std::string> modelName(std::stop_token stop = {});
    std::optional<std::string> manufacturerName(std::stop_token stop = {});
    std::optional<std::string> friendlyName(std::stop_token stop = {});

    // The storages that answer, in the phone's order; MTPError::storageUnavailable when none does
    // (a locked phone). libmtp reads every storage's information in one query, which fails as a
    // whole when one storage's information fails (an SD card that reports Store Not Available, which
    // libmtp notes on its error stack, unlike a phone that lists no storage): then the storages
    // read before (at opening, by the last query that succeeded, or in an earlier session of this
    // phone in this process) that still list their root are the answer, with the figures read then.
    // A phone never read whole in this process is known only by the storages whose root folders
    // hold objects (mtp::storagesWithRootObjects), without descriptions or figures, and the storage
    // that fails only as one more that may not answer. Each storage that drops out is logged once
    // at error level under "MTP" with libmtp's texts.
    std::vector<MTPStorage> storages(std::stop_token stop = {});
    // The same, with the storages the phone reported when it last reported them all, and those of
    // them that do not answer: a storage's volume is settled among those (mtp::volumeNames), so
    // that one dropping out renames no other.
    MTPStorages storagesWithCount(std::stop_token stop = {});
    // Whether the storage still lists its root folder. Never throws, except CancellationError.
    bool storageAnswers(std::uint32_t storage, std::stop_token stop = {});

    // One level of a folder: `parent` is a folder's item id, or LIBMTP_FILES_AND_FOLDERS_ROOT for
    // the root of `storage`. An empty folder gives the empty list. MTPError::enumerationFailed
    // naming `folderName` (used for nothing else) when the phone cannot list it. `met`, when given,
    // sees each object on the session's thread as soon as the phone has described it, before the
    // listing returns (mtp::children); it must not call the session.
    std::vector<MTPObject> children(std::uint32_t parent, std::uint32_t storage, const std::string& folderName,
                                    std::stop_token stop = {}, const MTPObjectWatch& met = {});
    // The ids of the objects of that folder as the phone lists them now, in one request, without
    // having any of them described (mtp::childIDs); the same errors.
    std::vector<std::uint32_t> childIDs(std::uint32_t parent, std::uint32_t storage, const std::string& folderName,
                                        std::stop_token stop = {});

    // Streams the object into `sink`, which runs on the session's thread, once per chunk libmtp
    // receives; the session's other work waits meanwhile, also while the sink blocks (the sink
    // must not call the session: libmtp is in the middle of the transfer). Returns once
    // the whole object has passed through the sink. Throws CancellationError when the sink
    // returned false or `stop` was requested (the transfer is aborted; the phone stays usable),
    // rethrows what the sink threw, and throws MTPError::readFailed naming `name` when the
    // transfer fails, an unplugged cable included.
    void readObject(std::uint32_t itemID, const std::string& name, const MTPChunkSink& sink, std::stop_token stop = {});

    // The same transfer, queued: returns at once, and `completion` runs on the session's thread
    // after the transfer with nothing when the whole object passed through the sink, else the
    // error readObject() would throw. A stop requested before the transfer begins skips it
    // (completion gets CancellationError); during it, it stops the transfer at its next chunk.
    // `completion` must not throw.
    void queueReadObject(std::uint32_t itemID, std::string name, MTPChunkSink sink,
                         std::function<void(std::exception_ptr)> completion, std::stop_token stop = {});

    // Whether the phone still answers: its friendly name, else its battery level, else a storage
    // it reports. Never throws, except CancellationError.
    bool isAnswering(std::stop_token stop = {});

    // Since when the operation running on the session's thread has been waiting for the phone,
    // on the system's steady clock: from its start, and during a transfer from the last chunk the
    // phone sent (the time the sink takes, waiting for the reader, does not count). Absent while
    // nothing runs. Never blocks: any thread may ask while the session's thread is stuck in libmtp.
    std::optional<Clock::TimePoint> awaitedSince() const;

    // The phone's own preview of the object; absent when it has none or the call fails.
    std::optional<std::vector<std::uint8_t>> thumbnailData(std::uint32_t itemID, std::stop_token stop = {});
    // The object's representative sample; absent when it has none or the call fails.
    std::optional<std::vector<std::uint8_t>> representativeSampleData(std::uint32_t itemID, std::stop_token stop = {});
    // Up to `length` bytes of the object from `offset`; absent when the call fails.
    std::optional<std::vector<std::uint8_t>> partialObject(std::uint32_t itemID, std::uint64_t offset,
                                                           std::uint32_t length, std::stop_token stop = {});

    // The object as the phone describes it now; absent when it does not (mtp::describe). Never
    // throws, except MTPError::deviceClosed and CancellationError.
    std::optional<MTPObject> describe(std::uint32_t itemID, std::stop_token stop = {});

    // MTPError::deleteFailed naming `name` when the phone refuses (an object already gone included).
    void deleteObject(std::uint32_t itemID, const std::string& name, std::stop_token stop = {});

    // Whether at least one storage answers, as storages() finds them. Never throws, except
    // CancellationError.
    bool reportsStorage(std::stop_token stop = {});
    // The object's Duration property in seconds; absent when it is 0 or cannot be read. Never
    // throws, except CancellationError.
    std::optional<double> videoDuration(std::uint32_t itemID, std::stop_token stop = {});
    // Whether the phone offers partial reads. Never throws, except CancellationError.
    bool supportsPartialObject(std::stop_token stop = {});

private:
    class Device;

    // Runs `call` with the open device on the session's thread; MTPError::deviceClosed when the
    // session is closed.
    template <class F>
    auto withDevice(F call, const std::stop_token& stop);
    // As withDevice, but `closed` is the answer of a closed session.
    template <class T, class F>
    T withDeviceOr(T closed, F call, const std::stop_token& stop);

    // The storages that answer, found on the queue's thread.
    MTPStorages answeringStorages(LIBMTP_mtpdevice_t* device);

    std::shared_ptr<Device> device_; // touched only on the queue's thread once constructed
    // awaitedSince() as a count of steady-clock ticks plus one (0: nothing waits); written on the
    // queue's thread, read anywhere. Shared with queued transfers.
    std::shared_ptr<std::atomic<Clock::Duration::rep>> awaited_ =
        std::make_shared<std::atomic<Clock::Duration::rep>>(0);
    // The phone's serial number as read at opening ("" for none).
    std::string serial_;
    // The storages libmtp last read whole, in this session or, when it could not at opening, in an
    // earlier session of the same phone in this process; touched only on the queue's thread once
    // constructed.
    std::vector<MTPStorage> storagesReadWhole_;
    // The storages left out at the last reading, logged when they dropped out; queue's thread only.
    std::set<std::uint32_t> storagesLeftOut_;
    // A storage never described was left out at the last reading; queue's thread only.
    bool unknownLeftOut_ = false;
    MTPSessionQueue queue_;          // declared last: its thread ends before device_ goes
};

} // namespace quillomar

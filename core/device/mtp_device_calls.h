#pragma once

// The libmtp calls made on an open phone, each turning libmtp's C records into values and its
// failures into MTPError. They follow one error-stack rule, so that no text leaks from one
// operation into the next:
// - the device's error stack is cleared before every call whose failure is reported or judged;
// - after a failure that becomes enumerationFailed, readFailed or deleteFailed the stack is
//   drained: its texts travel in the error and are logged at error level as "libmtp: <text>";
// - after any other failed call it is cleared unread;
// - the name queries, the serial number and the capability test leave it alone.
//
// None of these may run on two threads at once for one device: MTPDeviceSession runs them on the
// phone's own thread. Each blocks for as long as libmtp does.

#include "core/device/mtp_objects.h"
#include "core/media/device_source.h"

#include <libmtp.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quillomar {

// Takes one chunk of an object's bytes; returns true to go on, false to stop the transfer.
using MTPChunkSink = std::function<bool(Chunk)>;

namespace mtp {

// The error stack's texts in order (entries without text skipped), then clears the stack and
// logs each text.
std::vector<std::string> drainErrorStack(LIBMTP_mtpdevice_t* device);
// The same, without logging them.
std::vector<std::string> takeErrorStack(LIBMTP_mtpdevice_t* device);

// Throws MTPError::noSerialNumber when the phone reports none or an empty one.
std::string serialNumber(LIBMTP_mtpdevice_t* device);
// Absent when libmtp gives no text; an empty text is returned as it is.
std::optional<std::string> modelName(LIBMTP_mtpdevice_t* device);
std::optional<std::string> manufacturerName(LIBMTP_mtpdevice_t* device);
std::optional<std::string> friendlyName(LIBMTP_mtpdevice_t* device);

// The storages libmtp read last (at opening, or by the last query that succeeded), in its order;
// asks the phone nothing.
std::vector<MTPStorage> storagesRead(LIBMTP_mtpdevice_t* device);
// Whether the phone reports at least one storage; false when the query fails. Never throws.
bool reportsStorage(LIBMTP_mtpdevice_t* device);
// Whether the storage lists its root folder (an empty root counts). A storage the phone no longer
// offers (Invalid StorageID, Store Not Available), or a phone that refuses listings, answers false.
// Never throws.
bool storageAnswers(LIBMTP_mtpdevice_t* device, std::uint32_t storage);

// One level of a folder (LIBMTP_FILES_AND_FOLDERS_ROOT: the storage's root), in the phone's
// order. An empty folder gives the empty list. Throws MTPError::enumerationFailed naming
// `folderName` when libmtp gives no list and leaves texts on its error stack.
// `met`, when given, sees each object on the calling thread as soon as the phone has described it
// (mtp_object_watch.h), before the listing returns; an object the phone fails to describe is
// neither met nor listed. What `met` throws is thrown once the listing has returned, and `met` is
// not called again in that listing.
std::vector<MTPObject> children(LIBMTP_mtpdevice_t* device, std::uint32_t parent, std::uint32_t storage,
                                const std::string& folderName, const MTPObjectWatch& met = {});

// The ids of the objects right in `parent` (LIBMTP_FILES_AND_FOLDERS_ROOT: the storage's root), in
// the phone's order, in one request: libmtp describes none of them (mtp::CollectingObjectIDs), so
// a folder of thousands costs what the list of their handles costs. An empty folder gives the empty
// list. Throws MTPError::enumerationFailed naming `folderName` when the phone will not list it.
std::vector<std::uint32_t> childIDs(LIBMTP_mtpdevice_t* device, std::uint32_t parent, std::uint32_t storage,
                                    const std::string& folderName);

// The ids of the storages whose root holds at least one object, in ascending order, found by one
// listing of the roots of every storage at once: no storage's information is asked for, so a
// storage whose information fails does not hide the others. A storage whose root does not list
// is not among them. Empty when that listing fails. Never throws.
std::vector<std::uint32_t> storagesWithRootObjects(LIBMTP_mtpdevice_t* device);

// Streams the object into `sink`, one chunk per block libmtp receives, on the calling thread.
// Returns once every byte has passed through the sink. Throws CancellationError when the sink
// returned false or `stop` was requested (libmtp then aborts the transfer), whatever libmtp
// reports; what the sink throws aborts the transfer and is rethrown; otherwise a failed
// transfer throws MTPError::readFailed naming `name`. Never returns after a short transfer.
void readObject(LIBMTP_mtpdevice_t* device, std::uint32_t itemID, const std::string& name, const MTPChunkSink& sink,
                const std::stop_token& stop);

// Whether the phone still answers: its friendly name, else its battery level, else its storage.
bool isAnswering(LIBMTP_mtpdevice_t* device);

// The phone's own preview, representative sample, or `length` bytes from `offset`; absent when
// the phone has none, gives none or the call fails.
std::optional<std::vector<std::uint8_t>> thumbnailData(LIBMTP_mtpdevice_t* device, std::uint32_t itemID);
std::optional<std::vector<std::uint8_t>> representativeSampleData(LIBMTP_mtpdevice_t* device, std::uint32_t itemID);
std::optional<std::vector<std::uint8_t>> partialObject(LIBMTP_mtpdevice_t* device, std::uint32_t itemID,
                                                       std::uint64_t offset, std::uint32_t length);

// The object as the phone describes it now (its size and modification time may have changed
// since it was listed); absent when the phone does not describe it. Never throws.
std::optional<MTPObject> describe(LIBMTP_mtpdevice_t* device, std::uint32_t itemID);

// Throws MTPError::deleteFailed naming `name` when the phone refuses.
void deleteObject(LIBMTP_mtpdevice_t* device, std::uint32_t itemID, const std::string& name);

// The Duration property in seconds; absent when it is 0 or cannot be read.
std::optional<double> videoDuration(LIBMTP_mtpdevice_t* device, std::uint32_t itemID);

// Whether the phone offers GetPartialObject (or Android's 64-bit form).
bool supportsPartialObject(LIBMTP_mtpdevice_t* device);

} // namespace mtp
} // namespace quillomar

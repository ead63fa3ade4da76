#pragma once

#include "core/device/mtp_device_session.h"
#include "core/device/mtp_error.h"
#include "core/device/mtp_opening.h"
#include "core/device/opened_phone_source.h"
#include "core/device/usb_device.h"
#include "platform/clock.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quillomar {

// The device source of a real phone, over one opened MTPDeviceSession that it owns alone. Only
// the MTP discovery makes them (through connectedDevices()); everything else reaches a source
// through DeviceSource.
//
// Every file it lists carries the phone's serial number as `device`, the storage's volume (see
// mtp::volumeNames), a path that begins with the media root as MediaLocations spells it, the size
// and modification time the phone reports, and the handle "<storage id>:<object id>" in decimal.
//
// Every member may be called from any thread, several at once; each libmtp call runs on the
// session's thread, in the order the calls arrive, so while a file streams every other call on
// the phone waits for it. Errors are MTPError, passed on from the session unchanged and never
// retried.
//
// After close() the source answers as a phone that is gone: isConnected() and isSharingFiles()
// answer false without asking the phone, thumbnail() gives nothing, and the other operations fail
// with MTPError::deviceClosed (after the device and handle checks, which come first).
class MTPDeviceSource final : public OpenedPhoneSource {
public:
    // The most bytes read from the start of a photo to find its embedded preview: 256 KiB.
    static constexpr std::int64_t headerBytes = 262144;
    // How long an answer of the phone's liveness test is reused.
    static constexpr Clock::Duration probeReuse = std::chrono::milliseconds(500);

    // Detects the phones on USB and opens each into a source (openConnectedPhones), in libmtp's
    // detection order; none when no phone is found. Throws MTPError when nothing opened and
    // detection or an opening failed. Blocks for as long as libmtp takes. The sources time their
    // liveness answers on `clock`, which must outlive them.
    static std::vector<std::shared_ptr<MTPDeviceSource>> connectedDevices(Clock& clock = Clock::system());

    MTPDeviceSource(std::unique_ptr<MTPDeviceSession> session, DeviceIdentifier identifier, std::string displayName,
                    Clock& clock = Clock::system(), std::optional<USBAddress> usbAddress = std::nullopt);
    explicit MTPDeviceSource(MTPOpenedPhone phone, Clock& clock = Clock::system());

    DeviceIdentifier identifier() const override { return identifier_; }
    std::string displayName() const override { return displayName_; }

    // Returns at once; the listing runs on its own thread ("mtp-list") and buffers without bound
    // (see mtp::listMediaFiles for its order and rules). Fails with MTPError::deviceClosed,
    // storageUnavailable or enumerationFailed. Dropping the stream stops the walk at its next
    // folder; a folder listing under way runs to its end.
    Stream<MediaFile> listMediaFiles(const MediaRoots& roots) override;
    // The same, counting the files of a folder into `found` while the phone describes its objects
    // one by one, on the phone's thread (mtp::listMediaFiles).
    Stream<MediaFile> listMediaFiles(const MediaRoots& roots, FoundCount found) override;
    // The same, telling `leftOut` of each storage left out because it does not answer (a card that
    // fails), by its description, once the walk is over, on the listing's thread.
    Stream<MediaFile> listMediaFiles(const MediaRoots& roots, FoundCount found, StorageLeftOut leftOut) override;
    using DeviceSource::listMediaFiles;

    // Returns at once; the transfer is queued on the phone's thread and streams libmtp's chunks
    // through a BoundedChunkBuffer of BoundedChunkBuffer::readCapacity, so at most 8 MiB plus one
    // chunk wait unread. The stream fails with MTPError::fileBelongsToAnotherDevice,
    // malformedHandle, deviceClosed or readFailed (a phone unplugged mid-transfer included: never
    // a short stream that ends as if complete). Dropping the stream aborts the transfer at its next
    // chunk; a stop requested while next() waits does the same and throws CancellationError.
    Stream<Chunk> readFile(const MediaFile& file) override;

    // Blocks. The sum of the figures of every storage that answers; absent when a storage's figures
    // cannot be meant (a capacity of 2^64 - 1, libmtp's "unknown", or more free bytes than
    // capacity) or were never told (a storage known only by its root folder), which is logged.
    // MTPError::deviceClosed or storageUnavailable.
    std::optional<DeviceStorage> storage(std::stop_token stop) override;

    // Blocks. The volumes of the storages the phone reports now (mtp::reportedVolumes), as its files
    // carry them; MTPError::deviceClosed or storageUnavailable.
    std::optional<Volumes> volumes(std::stop_token stop) override;

    // Blocks. Whether the phone still answers. An answer given less than probeReuse ago (timed
    // from just before that test began) is reused without asking the phone; a fresh false answer
    // logs "Phone stopped answering: <name>" at info level under "MTP". Never throws, except
    // CancellationError when `stop` is requested while the test waits for the phone's thread.
    bool isConnected(std::stop_token stop) override;

    // Blocks. The file with the size and modification time the phone gives its object now (one
    // request; libmtp may answer from what the phone told before); absent for a file of another phone, a bad handle, a closed source, or an object the
    // phone no longer describes. Never throws, except CancellationError.
    std::optional<MediaFile> describeAgain(const MediaFile& file, std::stop_token stop) override;
    // True: a transfer is as long as the phone announces it, and one that falls short fails.
    bool readsFilesWhole() const override { return true; }

    // Blocks. MTPError::fileBelongsToAnotherDevice, malformedHandle, deviceClosed, or
    // deleteFailed with libmtp's texts. Nothing is retried or remembered.
    void deleteFile(const MediaFile& file, std::stop_token stop) override;

    // Blocks. A preview from what the phone offers, cheapest first, never reading a whole file:
    // the phone's own thumbnail, else the object's representative sample (each decoded whole by
    // ThumbnailDecoder), else for a photo on a phone that reads partially the preview embedded in
    // its first min(max(size, 1), headerBytes) bytes. A video carries its Duration property when
    // that is above 0. Absent when there is neither image nor duration. Throws only
    // MTPError::fileBelongsToAnotherDevice, malformedHandle and CancellationError; any other
    // failure counts as no data. Decodes on the calling thread.
    std::optional<MediaThumbnail> thumbnail(const MediaFile& file, int maxPixelSize, std::stop_token stop) override;

    // Blocks briefly. Whether a device is still attached at the USB address the phone was opened
    // at (USBDeviceInventory::isAttached); false where that is not known.
    bool isStillPluggedIn() override;

    // Never blocks. Since when the phone's thread has waited for the phone
    // (MTPDeviceSession::awaitedSince).
    std::optional<Clock::TimePoint> awaitedSince() const override { return session_->awaitedSince(); }

    // Blocks. Whether the phone reports a storage; false when closed. Neither cached nor logged.
    bool isSharingFiles(std::stop_token stop) override;

    // Blocks. Whether a storage that answers lists its root folder: a few requests, however many
    // files the phone holds (those of the root folders libmtp has not met yet are described).
    // False when closed. Never throws, except CancellationError.
    bool letsFilesBeListed(std::stop_token stop) override;

    // Blocks. For an MTPError of a read, a deletion or a listing: a refusal the phone gave about a
    // file in so many words (Access Denied or Device Busy: accessRefused; Invalid Object Handle:
    // fileGone; Invalid StorageID or Store Not Available: storageGone) is taken as it is; a read's
    // refusals never are, since libmtp keeps no code where data was due. A deletion's are weighed
    // as below, since a locked phone answers Invalid Object Handle for files it still holds; only
    // Store Read-Only is taken as it is (storageReadOnly), for reads and deletions alike. A
    // deletion the phone refused in its own words while it lists the file is fileRefused. Otherwise the phone is
    // asked afresh whether it answers (phoneGone when not, and the probe's answer is kept as
    // isConnected()'s) and which storages answer (none: accessRefused, a locked phone).
    // For a file: not its storage is storageGone; then whether the file's folder still lists it
    // (mtp::isStillListed: one request for the folder's ids, whatever its size): not listed is
    // fileGone; the way there refused while no storage's root lists is accessRefused (locked), and
    // while only its own storage's root does not, storageGone. A read the phone answered with a
    // response in place of the data (libmtp's "PTP Data Expected") while it still lists its files is
    // fileRefused: the phone would not hand that file over, and is not locked.
    // For a listing: a storage's root refused, or a deeper folder refused while no root lists, is
    // accessRefused (a locked phone).
    // Anything else (a transfer that broke off, one folder refused) is unknown. A closed source is
    // phoneGone. The sentence is the error's without libmtp's texts.
    FailureCause causeOf(const std::exception_ptr& failure, const MediaFile* file, std::stop_token stop) override;

    // Marks the source closed, then releases the phone on its thread after the work queued before
    // it (a transfer under way included). Blocks; calling it again does nothing more.
    void close() override;

    bool isClosed() const;

    // The object id of a handle: the text split at ":" (empty pieces dropped) must give exactly two
    // pieces, the second a decimal unsigned 32-bit number, else MTPError::malformedHandle. The
    // first piece (the storage id) is not read.
    static std::uint32_t itemID(const SourceHandle& handle);

private:
    struct Probe {
        std::optional<bool> answer;
        std::optional<Clock::TimePoint> takenAt;
    };

    // The object id of a file of this phone; fileBelongsToAnotherDevice or malformedHandle.
    std::uint32_t ownItemID(const MediaFile& file) const;
    // Asks the phone whether it answers, unless `reuse` and an answer younger than probeReuse is
    // there; keeps the answer and logs a false one.
    bool probe(const std::stop_token& stop, bool reuse);
    FailureCause diagnose(const MTPError& error, const MediaFile* file, const std::stop_token& stop);
    std::shared_ptr<const Image> headerThumbnail(const MediaFile& file, std::uint32_t itemID, int maxPixelSize,
                                                 const std::stop_token& stop);

    const DeviceIdentifier identifier_;
    const std::string displayName_;
    // Shared with running streams, which must keep the phone's thread alive while they are read.
    const std::shared_ptr<MTPDeviceSession> session_;
    Clock& clock_;
    const std::optional<USBAddress> usbAddress_;
    mutable std::mutex mutex_;
    bool isClosed_ = false; // guarded by mutex_
    Probe lastProbe_;       // guarded by mutex_
};

} // namespace quillomar

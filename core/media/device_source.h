#pragma once

#include "core/concurrency/stream.h"
#include "core/media/device_identity.h"
#include "core/media/failure_cause.h"
#include "core/media/interface_holder.h"
#include "core/media/media_file.h"
#include "core/media/media_kind.h"
#include "core/media/sentence.h"
#include "platform/clock.h"
#include "platform/text.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace quillomar {

// A piece of a file's bytes, in order. Any size, the empty chunk included.
using Chunk = std::vector<std::uint8_t>;

// Thrown by a source that cannot delete files: "<device name> cannot delete files.", the name's
// control characters escaped.
class DeviceDeleteError : public SentenceError {
public:
    enum class Code { notSupported };

    static DeviceDeleteError notSupported(std::string deviceName) {
        return DeviceDeleteError(Code::notSupported, std::move(deviceName));
    }

    Code code() const { return code_; }
    const std::string& deviceName() const { return deviceName_; }

private:
    DeviceDeleteError(Code code, std::string deviceName)
        : SentenceError(Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "%1 cannot delete files."),
                                 {Sentence::text(deviceName)})),
          code_(code),
          deviceName_(std::move(deviceName)) {}
    Code code_;
    std::string deviceName_;
};

// Anything phone-like: a USB phone over MTP, or a folder standing in for one.
//
// One source is shared by the scan, a crossing, a free-space run and the thumbnail store at once,
// so every member may be called concurrently from several threads; the source serialises its
// own access to the device. Failures are the source's own error types, passed through unchanged.
// Calls that take a std::stop_token block and throw CancellationError once stop is requested.
class DeviceSource {
public:
    virtual ~DeviceSource() = default;

    // The same for the source's whole life; every file it lists carries it as `device`.
    virtual DeviceIdentifier identifier() const = 0;
    // The phone's name as the screens show it.
    virtual std::string displayName() const = 0;
    // The display name as the screens show it: a sentence where the source words it (the fixture
    // phone's "Fixture <folder name>"), else the name as it is.
    virtual Sentence displayNameSentence() const { return Sentence::verbatim(displayName()); }

    // Returns at once. The listing starts now on the source's own thread and buffers without
    // bound; it yields each photo and video under MediaLocations::roots(roots) that `roots`
    // allows, once each, in the order of the source's walk, and fails with the source's error.
    // Dropping the stream stops the walk.
    virtual Stream<MediaFile> listMediaFiles(const MediaRoots& roots) = 0;
    Stream<MediaFile> listMediaFiles() { return listMediaFiles(MediaRoots::defaults()); }
    // Takes how many files a listing has found so far, those it has yielded included.
    using FoundCount = std::function<void(std::int64_t found)>;
    // As listMediaFiles(roots), for a source that finds files some time before it can yield them
    // (a phone that describes a folder's objects one by one and lists the folder only once all are
    // described): `found` is called on the source's own threads, never on two at once, whenever
    // files have been found that are not yielded yet, with the count so far. It counts only files
    // the listing will yield, so it never exceeds the files yielded in the end, except while files
    // it counted go unyielded after all (a storage left out), when it is called with the lower
    // count. Default: listMediaFiles(roots), never calling `found`.
    virtual Stream<MediaFile> listMediaFiles(const MediaRoots& roots, FoundCount found);
    // Takes a storage of the phone that a listing left out because it does not answer (a memory
    // card that fails): its name as the phone last gave it, absent when the phone never gave one.
    using StorageLeftOut = std::function<void(const std::optional<std::string>& name)>;
    // As listMediaFiles(roots, found), telling `leftOut` of each storage the listing leaves out
    // while it lists the others, on the source's own threads, before the stream ends. An empty
    // `found` is never called. Default: listMediaFiles(roots, found), or listMediaFiles(roots)
    // without `found`, never calling `leftOut`.
    virtual Stream<MediaFile> listMediaFiles(const MediaRoots& roots, FoundCount found, StorageLeftOut leftOut);

    // Returns at once. The chunks, concatenated, are the file's bytes; the source does not compare
    // their count with file.size. Fails when the file belongs to another device, when the phone is
    // gone, and when reading fails. Dropping the stream stops the transfer.
    virtual Stream<Chunk> readFile(const MediaFile& file) = 0;

    // Blocks. The whole phone's current figures; absent when the source cannot tell.
    virtual std::optional<DeviceStorage> storage(std::stop_token stop) = 0;

    // The volume of each storage, as the files on it carry it (MediaFile::volume; absent for a
    // storage that has none).
    using Volumes = std::vector<std::optional<std::string>>;

    // Blocks. The volumes of the storages the phone reports now, in the phone's order; absent
    // when the source cannot tell. Tells a storage that was renamed (its old volume is no longer
    // among them) from one that is still there. Throws the source's error when the phone cannot
    // be asked. Default: absent.
    virtual std::optional<Volumes> volumes(std::stop_token stop);

    // Blocks, never throws. Whether the phone can still be reached; a source may answer from a
    // recent probe. Default: true.
    virtual bool isConnected(std::stop_token stop);

    // Blocks briefly, never throws. Asked of a phone that does not answer (isConnected() false):
    // whether it is still plugged in nonetheless, its service hung rather than its cable pulled.
    // Default: false.
    virtual bool isStillPluggedIn();

    // Never blocks, never throws. Since when a call on the phone has been waiting for the phone's
    // answer with no sign of life from it (a chunk of a file starts the wait anew); absent while
    // nothing waits for it. A phone that stops answering keeps this growing. Default: absent.
    virtual std::optional<Clock::TimePoint> awaitedSince() const;

    // Blocks, never throws, except CancellationError once `stop` is requested. Whether the phone
    // lets its files be listed now: a cheap question, asked while waiting for a phone that
    // refused a listing (a locked one) before the listing is tried again. Default: true.
    virtual bool letsFilesBeListed(std::stop_token stop);

    // Blocks. `file` as the phone describes it now: the same file (device, volume, path, kind and
    // handle) with the size and modification time the phone reports now, which may differ from
    // those it was listed with (a photo edited, a video still being written). Absent when the
    // source cannot tell, the file being gone included. Never throws, except CancellationError.
    // Default: absent.
    virtual std::optional<MediaFile> describeAgain(const MediaFile& file, std::stop_token stop);

    // Never blocks. Whether a read stream that ends without failing has delivered the file whole,
    // as the phone holds it at that moment, however many bytes that is (a phone that announces each
    // transfer's length and fails the transfer that falls short of it). Default: false.
    virtual bool readsFilesWhole() const;

    // Blocks; returns once the file is gone from the phone. Default: throws
    // DeviceDeleteError::notSupported with displayName().
    virtual void deleteFile(const MediaFile& file, std::stop_token stop);

    // Blocks. A preview no side of which exceeds maxPixelSize and, for a video, its duration when
    // known; absent when the source has none. Default: absent.
    virtual std::optional<MediaThumbnail> thumbnail(const MediaFile& file, int maxPixelSize, std::stop_token stop);

    // The folder on this computer that holds the phone's files, when the phone is such a folder
    // (the fixture phone): anything inside it is on the phone itself and never a copy of a phone
    // file. Each file's own place is the folder with the file's path components appended. Never
    // blocks for long, never throws. Default: absent.
    virtual std::optional<std::filesystem::path> localFolder() const;

    // Blocks. Asked right after an operation of this source failed with `failure` (reading or
    // deleting `file`, or listing when `file` is null): what the phone tells when asked something
    // cheap now, never from an earlier answer. Never throws, except CancellationError once `stop`
    // is requested. Default: unknown, with the failure's what() as its sentence.
    virtual FailureCause causeOf(const std::exception_ptr& failure, const MediaFile* file, std::stop_token stop);
};

// What a discovery reports: one of four states.
class DeviceConnection {
public:
    struct Connected {
        std::shared_ptr<DeviceSource> source;
    };
    struct Busy {
        InterfaceHolder holder;
    };
    struct NothingAttached {};
    struct WrongUSBMode {};
    using Value = std::variant<Connected, Busy, NothingAttached, WrongUSBMode>;

    static DeviceConnection connected(std::shared_ptr<DeviceSource> source) { return {Connected{std::move(source)}}; }
    static DeviceConnection busy(InterfaceHolder holder) { return {Busy{std::move(holder)}}; }
    static DeviceConnection nothingAttached() { return {NothingAttached{}}; }
    static DeviceConnection wrongUSBMode() { return {WrongUSBMode{}}; }

    const Value& value() const { return value_; }

    // The source when connected, else null.
    const std::shared_ptr<DeviceSource>& source() const;
    // The holder when busy, else null.
    const InterfaceHolder* holder() const;
    bool isNothingAttached() const { return std::holds_alternative<NothingAttached>(value_); }
    bool isWrongUSBMode() const { return std::holds_alternative<WrongUSBMode>(value_); }

private:
    DeviceConnection(Value value) : value_(std::move(value)) {}
    Value value_;
};

// Watches for a phone and reports its state as it changes.
class DeviceDiscovery {
public:
    virtual ~DeviceDiscovery() = default;

    // Returns at once. The first value is the first state determined; after that a value comes
    // only when the state changes. The stream never fails and does not end while it is read;
    // dropping it stops the watch and releases any phone the discovery holds. Call it once.
    virtual Stream<DeviceConnection> connections() = 0;

    // Returns at once: look for a phone now rather than at the next scheduled look. Any change
    // arrives on the stream. Default: nothing.
    virtual void lookAgain() {}
};

} // namespace quillomar

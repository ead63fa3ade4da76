#include "core/device/mtp_device_source.h"

#include "core/device/bounded_chunk_buffer.h"
#include "core/device/mtp_error.h"
#include "core/device/mtp_listing.h"
#include "core/device/usb_device_inventory.h"
#include "core/thumbnails/thumbnail_decoder.h"
#include "platform/log.h"
#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>
#include <utility>

namespace quillomar {

namespace {

// The stream of one read: it pulls from the buffer the transfer fills, and dropping it cancels
// the buffer (so the transfer's next chunk is refused and libmtp aborts) and the transfer's stop
// (so a transfer still waiting for its turn never starts).
class ChunkSource final : public Stream<Chunk>::Source {
public:
    ChunkSource(std::shared_ptr<BoundedChunkBuffer> buffer, std::shared_ptr<MTPDeviceSession> session)
        : buffer_(std::move(buffer)), session_(std::move(session)) {}

    ~ChunkSource() override {
        buffer_->cancel();
        stop_.request_stop();
    }

    std::optional<Chunk> next(std::stop_token stop) override { return buffer_->next(std::move(stop)); }

    std::stop_token transferStop() const { return stop_.get_token(); }

private:
    std::shared_ptr<BoundedChunkBuffer> buffer_;
    std::stop_source stop_;
    // Keeps the phone's thread alive while the stream lives: a transfer may wait on it.
    std::shared_ptr<MTPDeviceSession> session_;
};

// The PTP codes the phone's answers are told by.
constexpr std::uint16_t ptpDataExpected = 0x02FE; // libmtp's: a response came where data was due
constexpr std::uint16_t ptpInvalidStorageID = 0x2008;
constexpr std::uint16_t ptpInvalidObjectHandle = 0x2009;
constexpr std::uint16_t ptpStoreReadOnly = 0x200E;
constexpr std::uint16_t ptpAccessDenied = 0x200F;
constexpr std::uint16_t ptpStoreNotAvailable = 0x2013;
constexpr std::uint16_t ptpDeviceBusy = 0x2019;

// The storage id of a handle ("<storage id>:<object id>"): its first piece in decimal; absent when
// it does not read as one.
std::optional<std::uint32_t> storageIDOf(const SourceHandle& handle) {
    const std::string& text = handle.rawValue();
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    std::uint32_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + colon, id, 10);
    if (error != std::errc() || end != text.data() + colon) return std::nullopt;
    return id;
}

// Phone data decoded whole; null when there is none or it is no image.
std::shared_ptr<const Image> decodedWhole(const std::optional<std::vector<std::uint8_t>>& data, int maxPixelSize) {
    if (!data) return nullptr;
    return ThumbnailDecoder::decodeComplete(*data, maxPixelSize);
}

// A session read whose failure counts as no data.
template <class F>
std::optional<std::vector<std::uint8_t>> dataOrNothing(F read) {
    try {
        return read();
    } catch (const MTPError&) {
        return std::nullopt;
    }
}

} // namespace

std::vector<std::shared_ptr<MTPDeviceSource>> MTPDeviceSource::connectedDevices(Clock& clock) {
    std::vector<MTPOpenedPhone> phones = openConnectedPhones();
    std::vector<std::shared_ptr<MTPDeviceSource>> sources;
    sources.reserve(phones.size());
    for (MTPOpenedPhone& phone : phones) sources.push_back(std::make_shared<MTPDeviceSource>(std::move(phone), clock));
    return sources;
}

MTPDeviceSource::MTPDeviceSource(std::unique_ptr<MTPDeviceSession> session, DeviceIdentifier identifier,
                                 std::string displayName, Clock& clock, std::optional<USBAddress> usbAddress)
    : identifier_(std::move(identifier)), displayName_(std::move(displayName)), session_(std::move(session)),
      clock_(clock), usbAddress_(usbAddress) {}

MTPDeviceSource::MTPDeviceSource(MTPOpenedPhone phone, Clock& clock)
    : MTPDeviceSource(std::move(phone.session), std::move(phone.identifier), std::move(phone.displayName), clock,
                      phone.usbAddress) {}

bool MTPDeviceSource::isStillPluggedIn() {
    return usbAddress_ && USBDeviceInventory::isAttached(*usbAddress_);
}

std::uint32_t MTPDeviceSource::itemID(const SourceHandle& handle) {
    std::vector<std::string_view> pieces;
    std::string_view rest = handle.rawValue();
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view piece = rest.substr(0, colon);
        if (!piece.empty()) pieces.push_back(piece);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    if (pieces.size() == 2) {
        const std::string_view digits = pieces[1];
        std::uint32_t id = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id, 10);
        if (error == std::errc() && end == digits.data() + digits.size()) return id;
    }
    throw MTPError::malformedHandle(handle.rawValue());
}

std::uint32_t MTPDeviceSource::ownItemID(const MediaFile& file) const {
    if (file.device != identifier_) throw MTPError::fileBelongsToAnotherDevice(identifier_, file.device);
    return itemID(file.handle);
}

bool MTPDeviceSource::isClosed() const {
    std::lock_guard lock(mutex_);
    return isClosed_;
}

Stream<MediaFile> MTPDeviceSource::listMediaFiles(const MediaRoots& roots) { return listMediaFiles(roots, {}); }

Stream<MediaFile> MTPDeviceSource::listMediaFiles(const MediaRoots& roots, FoundCount found) {
    return listMediaFiles(roots, std::move(found), {});
}

Stream<MediaFile> MTPDeviceSource::listMediaFiles(const MediaRoots& roots, FoundCount found, StorageLeftOut leftOut) {
    return spawnStream<MediaFile>("mtp-list", [session = session_, device = identifier_, roots, found = std::move(found),
                                               leftOut = std::move(leftOut)](StreamSender<MediaFile>& sender) {
        mtp::listMediaFiles(
            *session, device, roots, [&](MediaFile file) { return sender.send(std::move(file)); }, sender.stopToken(),
            found, leftOut);
    });
}

Stream<Chunk> MTPDeviceSource::readFile(const MediaFile& file) {
    auto buffer = std::make_shared<BoundedChunkBuffer>(BoundedChunkBuffer::readCapacity);
    auto source = std::make_unique<ChunkSource>(buffer, session_);
    try {
        const std::uint32_t id = ownItemID(file);
        session_->queueReadObject(
            id, file.name(), [buffer](Chunk chunk) { return buffer->send(std::move(chunk)); },
            [buffer](std::exception_ptr failure) { buffer->finish(std::move(failure)); }, source->transferStop());
    } catch (const MTPError&) {
        buffer->finish(std::current_exception());
    }
    return Stream<Chunk>(std::move(source));
}

std::optional<DeviceStorage> MTPDeviceSource::storage(std::stop_token stop) {
    std::vector<DeviceStorage> figures;
    for (const MTPStorage& storage : session_->storages(std::move(stop))) {
        if (storage.capacity == unknownBytes && storage.freeBytes == unknownBytes && !storage.description) {
            log::category("MTP")->info("Storage {} has not told its figures; the phone's figures are unknown",
                                       storage.id);
            return std::nullopt;
        }
        if (storage.capacity == std::numeric_limits<std::uint64_t>::max() || storage.freeBytes > storage.capacity) {
            log::category("MTP")->error("Storage {} reports figures that cannot be right ({} bytes free of {}); "
                                        "the phone's figures are unknown",
                                        text::loggable(storage.description.value_or("")), storage.freeBytes,
                                        storage.capacity);
            return std::nullopt;
        }
        figures.push_back(DeviceStorage{storage.capacity, storage.freeBytes});
    }
    return DeviceStorage::total(figures);
}

std::optional<DeviceSource::Volumes> MTPDeviceSource::volumes(std::stop_token stop) {
    // Every storage the phone has, a storage that stopped answering included: it was not renamed.
    return mtp::reportedVolumes(session_->storagesWithCount(std::move(stop)));
}

bool MTPDeviceSource::isConnected(std::stop_token stop) { return probe(stop, true); }

bool MTPDeviceSource::probe(const std::stop_token& stop, bool reuse) {
    const Clock::TimePoint now = clock_.now();
    {
        std::lock_guard lock(mutex_);
        if (isClosed_) return false;
        if (reuse && lastProbe_.answer && lastProbe_.takenAt && now - *lastProbe_.takenAt < probeReuse)
            return *lastProbe_.answer;
    }
    const bool answer = session_->isAnswering(stop);
    {
        std::lock_guard lock(mutex_);
        lastProbe_ = Probe{answer, now};
    }
    if (!answer) log::category("MTP")->info("Phone stopped answering: {}", text::loggable(displayName_));
    return answer;
}

std::optional<MediaFile> MTPDeviceSource::describeAgain(const MediaFile& file, std::stop_token stop) {
    std::optional<MTPObject> object;
    try {
        object = session_->describe(ownItemID(file), stop);
    } catch (const MTPError&) {
        return std::nullopt;
    }
    if (!object || object->isFolder) return std::nullopt;
    MediaFile now = file;
    now.size = object->size;
    now.modifiedAt = object->modifiedAt;
    return now;
}

void MTPDeviceSource::deleteFile(const MediaFile& file, std::stop_token stop) {
    session_->deleteObject(ownItemID(file), file.name(), std::move(stop));
}

std::optional<MediaThumbnail> MTPDeviceSource::thumbnail(const MediaFile& file, int maxPixelSize,
                                                         std::stop_token stop) {
    const std::uint32_t id = ownItemID(file);
    std::optional<double> duration;
    if (file.kind == MediaKind::video) duration = session_->videoDuration(id, stop);

    std::shared_ptr<const Image> image =
        decodedWhole(dataOrNothing([&] { return session_->thumbnailData(id, stop); }), maxPixelSize);
    if (!image)
        image = decodedWhole(dataOrNothing([&] { return session_->representativeSampleData(id, stop); }), maxPixelSize);
    if (!image && file.kind == MediaKind::photo) image = headerThumbnail(file, id, maxPixelSize, stop);

    if (!image && !duration) return std::nullopt;
    return MediaThumbnail{std::move(image), duration};
}

std::shared_ptr<const Image> MTPDeviceSource::headerThumbnail(const MediaFile& file, std::uint32_t itemID,
                                                              int maxPixelSize, const std::stop_token& stop) {
    if (!session_->supportsPartialObject(stop)) return nullptr;
    const auto length = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(file.size, 1), static_cast<std::uint64_t>(headerBytes)));
    const std::optional<std::vector<std::uint8_t>> head =
        dataOrNothing([&] { return session_->partialObject(itemID, 0, length, stop); });
    if (!head) return nullptr;
    return ThumbnailDecoder::decodeEmbeddedOnly(*head, maxPixelSize);
}

FailureCause MTPDeviceSource::causeOf(const std::exception_ptr& failure, const MediaFile* file, std::stop_token stop) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const MTPError& error) {
        return diagnose(error, file, stop);
    } catch (const std::exception& error) {
        return FailureCause{FailureCause::Kind::unknown, sentenceOf(error)};
    } catch (...) {
    }
    return DeviceSource::causeOf(failure, file, std::move(stop));
}

FailureCause MTPDeviceSource::diagnose(const MTPError& error, const MediaFile* file, const std::stop_token& stop) {
    using Kind = FailureCause::Kind;
    FailureCause cause{Kind::unknown, error.plainSentence()};
    const auto because = [&cause](Kind kind) {
        cause.kind = kind;
        return cause;
    };
    switch (error.code()) {
    case MTPError::Code::deviceClosed: return because(Kind::phoneGone);
    case MTPError::Code::readFailed:
    case MTPError::Code::deleteFailed:
    case MTPError::Code::enumerationFailed:
    case MTPError::Code::storageUnavailable: break;
    default: return cause;
    }

    // A refusal in the phone's own words. (libmtp keeps them only where no data was due.) A
    // deletion's is weighed against what the phone shows now: a locked phone answers Invalid
    // Object Handle for a file it still holds, and one that lists its files refused only them.
    const std::optional<std::uint16_t> code = error.ptpCode();
    const bool deletion = error.code() == MTPError::Code::deleteFailed;
    if (file != nullptr && code && *code >= 0x2000) {
        switch (*code) {
        case ptpStoreReadOnly: return because(Kind::storageReadOnly);
        case ptpAccessDenied:
        case ptpDeviceBusy:
            if (deletion) break;
            return because(Kind::accessRefused);
        case ptpInvalidObjectHandle:
            if (deletion) break;
            return because(Kind::fileGone);
        case ptpInvalidStorageID:
        case ptpStoreNotAvailable:
            if (deletion) break;
            return because(Kind::storageGone);
        default:
            if (deletion) break;
            return cause; // the phone answered, with something else
        }
    }

    // Otherwise the phone is asked.
    if (!probe(stop, false)) return because(Kind::phoneGone);
    std::vector<MTPStorage> answering;
    try {
        answering = session_->storages(stop);
    } catch (const MTPError&) {
    }
    if (answering.empty()) return because(Kind::accessRefused); // it answers, but shows no storage: locked
    const auto listsARoot = [&] {
        return std::any_of(answering.begin(), answering.end(),
                           [&](const MTPStorage& storage) { return session_->storageAnswers(storage.id, stop); });
    };
    if (file == nullptr) {
        // A listing: a phone that would not list a storage's root keeps its files to itself (a
        // locked one, perhaps unlocked by now); one that refused a folder deeper down while the
        // roots list refused only that folder.
        if (error.code() != MTPError::Code::enumerationFailed || error.subject() == "/")
            return because(Kind::accessRefused);
        return listsARoot() ? cause : because(Kind::accessRefused);
    }

    const std::optional<std::uint32_t> storageID = storageIDOf(file->handle);
    std::uint32_t itemID = 0;
    try {
        itemID = ownItemID(*file);
    } catch (const MTPError&) {
        return cause; // not a file of this phone's: nothing to look for
    }
    if (!storageID) return cause;
    if (std::none_of(answering.begin(), answering.end(),
                     [&](const MTPStorage& storage) { return storage.id == *storageID; }))
        return because(Kind::storageGone);
    // Whether the phone still lists the file: its folder's ids, in one request.
    const std::optional<bool> listed = mtp::isStillListed(*session_, *storageID, itemID, file->path, stop);
    if (listed == false) return because(Kind::fileGone);
    if (listed == std::nullopt) {
        // It would not list the way to the file. A phone that lists no storage's root keeps all
        // its files to itself (locked); one that lists the others but not this file's storage has
        // lost that storage.
        if (!listsARoot()) return because(Kind::accessRefused);
        if (!session_->storageAnswers(*storageID, stop)) return because(Kind::storageGone);
    }
    // The phone lists its files, but answered the read of this one with a response where its
    // bytes were due (libmtp's "PTP Data Expected"): it would not hand this file over.
    if (error.code() == MTPError::Code::readFailed && code == ptpDataExpected) return because(Kind::fileRefused);
    // It lists its storages and this file, and answered the deletion with a refusal of its own
    // (Access Denied, Device Busy, ...): it would not delete this file, and is not locked.
    if (deletion && code && *code >= 0x2000) return because(Kind::fileRefused);
    return cause;
}

bool MTPDeviceSource::isSharingFiles(std::stop_token stop) {
    if (isClosed()) return false;
    return session_->reportsStorage(std::move(stop));
}

bool MTPDeviceSource::letsFilesBeListed(std::stop_token stop) {
    if (isClosed()) return false;
    std::vector<MTPStorage> answering;
    try {
        answering = session_->storages(stop);
    } catch (const MTPError&) {
        return false;
    }
    return std::any_of(answering.begin(), answering.end(),
                       [&](const MTPStorage& storage) { return session_->storageAnswers(storage.id, stop); });
}

void MTPDeviceSource::close() {
    {
        std::lock_guard lock(mutex_);
        isClosed_ = true;
    }
    session_->close();
}

} // namespace quillomar

/*
 * Supplies the DeviceSource defaults for sources that override only what they support. The
 * connection and listing checks answer yes, and the plug-in check answers no. Optional queries
 * return absent, and deleting throws notSupported. DeviceConnection's accessors read whichever
 * alternative its variant holds.
 */
#include "core/media/device_source.h"

namespace quillomar {

bool DeviceSource::isConnected(std::stop_token) { return true; }

bool DeviceSource::letsFilesBeListed(std::stop_token) { return true; }

bool DeviceSource::isStillPluggedIn() { return false; }

std::optional<Clock::TimePoint> DeviceSource::awaitedSince() const { return std::nullopt; }

void DeviceSource::deleteFile(const MediaFile&, std::stop_token) {
    throw DeviceDeleteError::notSupported(displayName());
}

// Drops the counter and falls back to plain listing; a source that reports counts must override
// this.
Stream<MediaFile> DeviceSource::listMediaFiles(const MediaRoots& roots, FoundCount) { return listMediaFiles(roots); }

Stream<MediaFile> DeviceSource::listMediaFiles(const MediaRoots& roots, FoundCount found, StorageLeftOut) {
    // StorageLeftOut is ignored. An empty `found` goes straight to plain listing, and otherwise to
    // the counting overload.
    return found ? listMediaFiles(roots, std::move(found)) : listMediaFiles(roots);
}

std::optional<DeviceSource::Volumes> DeviceSource::volumes(std::stop_token) { return std::nullopt; }

std::optional<MediaFile> DeviceSource::describeAgain(const MediaFile&, std::stop_token) { return std::nullopt; }

bool DeviceSource::readsFilesWhole() const { return false; }

std::optional<MediaThumbnail> DeviceSource::thumbnail(const MediaFile&, int, std::stop_token) { return std::nullopt; }

std::optional<std::filesystem::path> DeviceSource::localFolder() const { return std::nullopt; }

FailureCause DeviceSource::causeOf(const std::exception_ptr& failure, const MediaFile*, std::stop_token) {
    FailureCause cause;
    // A null failure yields a default FailureCause; the file and stop token play no part here.
    if (failure) cause.sentence = sentenceOf(failure);
    return cause;
}

const std::shared_ptr<DeviceSource>& DeviceConnection::source() const {
    // A static empty pointer lets a reference be returned when not Connected; it lives for the
    // whole program.
    static const std::shared_ptr<DeviceSource> none;
    if (const auto* connected = std::get_if<Connected>(&value_)) return connected->source;
    return none;
}

const InterfaceHolder* DeviceConnection::holder() const {
    // Points into the variant, so it stays valid only while the connection lives and holds Busy.
    if (const auto* busy = std::get_if<Busy>(&value_)) return &busy->holder;
    return nullptr;
}

} // namespace quillomar

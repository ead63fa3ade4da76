#include "core/device/mtp_listing.h"

#include "core/concurrency/cancellation.h"
#include "platform/log.h"
#include "platform/text.h"

#include <libmtp.h>

#include <unordered_set>
#include <vector>

namespace quillomar::mtp {

namespace {

std::string folderName(const std::vector<std::string>& walked) {
    if (walked.empty()) return "/";
    std::string name;
    for (const std::string& component : walked) {
        if (!name.empty()) name += '/';
        name += component;
    }
    return name;
}

class Walk {
public:
    Walk(MTPDeviceSession& session, const DeviceIdentifier& device, const MediaRoots& roots,
         const std::function<bool(MediaFile)>& yield, std::stop_token stop)
        : session_(session), device_(device), roots_(roots), yield_(yield), stop_(std::move(stop)) {}

    void run() {
        const std::vector<MTPStorage> storages = session_.storages(stop_);
        const std::vector<DevicePath> mediaRoots = MediaLocations::roots(roots_);
        for (const MTPStorage& storage : storages) {
            throwIfCancelled(stop_);
            const std::optional<std::string> volume = volumeName(storage, storages.size());
            walked_.clear();
            for (const DevicePath& root : mediaRoots) {
                throwIfCancelled(stop_);
                const std::optional<MTPObject> folder = resolve(root, storage.id);
                if (!folder || !walked_.insert(folder->itemID).second) continue;
                walk(*folder, root, volume);
            }
        }
    }

private:
    // The folder `path` names on the storage, each component matched ignoring case.
    std::optional<MTPObject> resolve(const DevicePath& path, std::uint32_t storageID) {
        std::optional<MTPObject> found;
        std::uint32_t parent = LIBMTP_FILES_AND_FOLDERS_ROOT;
        std::vector<std::string> walked;
        for (const std::string& component : path.components()) {
            const std::vector<MTPObject> children = session_.children(parent, storageID, folderName(walked), stop_);
            found.reset();
            for (const MTPObject& child : children) {
                if (child.isFolder && MediaLocations::matches(child.name, component)) {
                    found = child;
                    break;
                }
            }
            if (!found) return std::nullopt;
            walked.push_back(found->name);
            parent = found->itemID;
        }
        return found;
    }

    void walk(const MTPObject& folder, const DevicePath& path, const std::optional<std::string>& volume) {
        throwIfCancelled(stop_);
        const std::vector<MTPObject> children =
            session_.children(folder.itemID, folder.storageID, path.description(), stop_);
        for (const MTPObject& child : children) {
            if (const std::optional<std::string> reason = unusableNameReason(child.name)) {
                log::category("MTP")->error("Skipped \"{}\" in {} on the phone: its name {}", text::loggable(child.name),
                                            text::loggable(path.description()), *reason);
                continue;
            }
            if (MediaLocations::isHidden(child.name)) continue;
            DevicePath childPath = path.appending(child.name);
            if (!roots_.allows(childPath)) continue;
            if (child.isFolder) {
                if (!walked_.insert(child.itemID).second) {
                    log::category("MTP")->error("Skipped the folder {} on the phone: it was listed already",
                                                text::loggable(childPath.description()));
                    continue;
                }
                walk(child, childPath, volume);
                continue;
            }
            const std::optional<MediaKind> kind = mediaKind(childPath);
            if (!kind) continue;
            if (!yield_(MediaFile(device_, volume, std::move(childPath), child.size, child.modifiedAt, *kind,
                                  sourceHandle(child.storageID, child.itemID))))
                throw CancellationError();
        }
    }

    MTPDeviceSession& session_;
    const DeviceIdentifier& device_;
    const MediaRoots& roots_;
    const std::function<bool(MediaFile)>& yield_;
    std::stop_token stop_;
    std::unordered_set<std::uint32_t> walked_; // folders of the current storage walked so far
};

} // namespace

std::optional<std::string> volumeName(const MTPStorage& storage, std::size_t storageCount) {
    if (storage.description) return storage.description;
    if (storageCount >= 2) return "Storage " + std::to_string(storage.id);
    return std::nullopt;
}

SourceHandle sourceHandle(std::uint32_t storageID, std::uint32_t objectID) {
    return SourceHandle(std::to_string(storageID) + ":" + std::to_string(objectID));
}

std::optional<std::string> unusableNameReason(std::string_view name) {
    if (name.empty()) return "is empty";
    if (name == "." || name == "..") return "is \"" + std::string(name) + "\"";
    if (name.find('/') != std::string_view::npos) return "holds \"/\"";
    if (name.find('\0') != std::string_view::npos) return "holds a NUL character";
    if (!text::isValidUtf8(name)) return "is not valid UTF-8";
    return std::nullopt;
}

void listMediaFiles(MTPDeviceSession& session, const DeviceIdentifier& device, const MediaRoots& roots,
                    const std::function<bool(MediaFile)>& yield, std::stop_token stop) {
    Walk(session, device, roots, yield, std::move(stop)).run();
}

} // namespace quillomar::mtp

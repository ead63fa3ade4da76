#include "core/device/mtp_listing.h"

#include "core/concurrency/cancellation.h"
#include "core/device/mtp_error.h"
#include "platform/log.h"
#include "platform/text.h"

#include <libmtp.h>

#include <algorithm>
#include <exception>
#include <unordered_set>
#include <utility>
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
         const std::function<bool(MediaFile)>& yield, std::stop_token stop,
         const std::function<void(std::int64_t)>& found, const StorageLeftOut& leftOut)
        : session_(session), device_(device), roots_(roots), yield_(yield), stop_(std::move(stop)), found_(found),
          storageLeftOut_(leftOut) {}

    void run() {
        const MTPStorages storages = session_.storagesWithCount(stop_);
        const std::vector<DevicePath> mediaRoots = MediaLocations::roots(roots_);
        // A storage that stopped answering (a card taken out or failing) is left out, so the files
        // of the others are still offered; a folder that fails on a storage that answers, or a
        // phone that refuses every storage (a locked one), fails the listing.
        const std::vector<std::optional<std::string>> volumes = volumeNames(storages);
        std::vector<std::pair<const MTPStorage*, std::exception_ptr>> leftOut;
        for (std::size_t index = 0; index < storages.answering.size(); ++index) {
            const MTPStorage& storage = storages.answering[index];
            throwIfCancelled(stop_);
            try {
                walkStorage(storage, volumes[index], mediaRoots);
            } catch (const MTPError&) {
                if (session_.storageAnswers(storage.id, stop_)) throw;
                leftOut.emplace_back(&storage, std::current_exception());
                // The files counted on it that were not yielded never will be.
                if (found_ && foundCount_ > yieldedCount_) {
                    foundCount_ = yieldedCount_;
                    found_(foundCount_);
                }
            }
        }
        if (!leftOut.empty() && leftOut.size() == storages.answering.size()) std::rethrow_exception(leftOut[0].second);
        for (const auto& [storage, failure] : leftOut) {
            try {
                std::rethrow_exception(failure);
            } catch (const MTPError& error) {
                log::category("MTP")->error("Left out the storage {} ({}): it stopped answering: {}",
                                            text::loggable(storage->description.value_or("")), storage->id,
                                            text::loggable(error.what()));
            }
        }
        if (!storageLeftOut_) return;
        for (const MTPStorage& storage : storages.silent) storageLeftOut_(storage.description);
        if (storages.unknownSilent) storageLeftOut_(std::nullopt);
        for (const auto& [storage, failure] : leftOut) storageLeftOut_(storage->description);
    }

private:
    void walkStorage(const MTPStorage& storage, const std::optional<std::string>& volume,
                     const std::vector<DevicePath>& mediaRoots) {
        walked_.clear();
        for (const DevicePath& root : mediaRoots) {
            throwIfCancelled(stop_);
            const std::optional<MTPObject> folder = resolveFolder(session_, root, storage.id, stop_);
            if (!folder || !walked_.insert(folder->itemID).second) continue;
            walk(*folder, root, volume);
        }
    }

    // One folder being walked: its children in the phone's order and the next one to look at.
    struct Level {
        std::vector<MTPObject> children;
        std::size_t next = 0;
    };

    // Walks the folder tree below `top` (found at `root`) depth first, without recursion. The
    // path from the root to the folder being walked is held once, in `components`, and each level
    // holds only its own children, so the walk's memory grows with the tree's depth and its
    // folders' sizes, never with the square of the depth.
    void walk(const MTPObject& top, const DevicePath& root, const std::optional<std::string>& volume) {
        std::vector<std::string> components = root.components();
        std::vector<Level> levels;
        levels.push_back(Level{list(top, components)});
        while (!levels.empty()) {
            Level& level = levels.back();
            if (level.next == level.children.size()) {
                levels.pop_back();
                if (!levels.empty()) components.pop_back();
                continue;
            }
            MTPObject child = std::move(level.children[level.next++]);
            std::optional<std::string> unusable;
            if (!takes(components, child, &unusable)) {
                if (unusable) {
                    log::category("MTP")->error("Skipped \"{}\" in {} on the phone: its name {}",
                                                text::loggable(child.name), text::loggable(folderName(components)),
                                                *unusable);
                }
                continue;
            }
            if (child.isFolder) {
                if (!walked_.insert(child.itemID).second) {
                    log::category("MTP")->error("Skipped the folder {}/{} on the phone: it was listed already",
                                                text::loggable(folderName(components)), text::loggable(child.name));
                    continue;
                }
                components.push_back(std::move(child.name));
                levels.push_back(Level{list(child, components)}); // `level` is not used past here
                continue;
            }
            const std::optional<MediaKind> kind = kindOf(child);
            if (!kind) continue;
            ++yieldedCount_;
            foundCount_ = std::max(foundCount_, yieldedCount_);
            std::vector<std::string> path;
            path.reserve(components.size() + 1);
            path = components;
            path.push_back(std::move(child.name));
            if (!yield_(MediaFile(device_, volume, DevicePath(std::move(path)), child.size, child.modifiedAt, *kind,
                                  sourceHandle(child.storageID, child.itemID))))
                throw CancellationError();
        }
    }

    // One level of `folder`, found at `components`. With a count to report, each of its files the
    // walk will yield is counted as the phone describes it.
    std::vector<MTPObject> list(const MTPObject& folder, const std::vector<std::string>& components) {
        throwIfCancelled(stop_);
        if (!found_) return session_.children(folder.itemID, folder.storageID, folderName(components), stop_);
        // Runs on the session's thread while this one waits for the listing.
        const MTPObjectWatch met = [this, &components](const MTPObject& child) {
            if (child.isFolder || !takes(components, child, nullptr) || !kindOf(child)) return;
            found_(++foundCount_);
        };
        return session_.children(folder.itemID, folder.storageID, folderName(components), stop_, met);
    }

    // Whether the walk takes `child` of the folder at `components` (walks it or, when it is a file of
    // a media kind, yields it). Names that cannot be a path component are not taken (`unusable`,
    // when given, then holds why), nor hidden names or paths that `roots_` does not allow.
    bool takes(const std::vector<std::string>& components, const MTPObject& child,
               std::optional<std::string>* unusable) const {
        if (std::optional<std::string> reason = unusableNameReason(child.name)) {
            if (unusable != nullptr) *unusable = std::move(reason);
            return false;
        }
        return !MediaLocations::isHidden(child.name) && roots_.allows(sourcePath(components, child.name));
    }

    static std::optional<MediaKind> kindOf(const MTPObject& file) {
        return mediaKind(DevicePath{file.name}.fileExtension());
    }

    // As much of the path of `name` in the folder at `components` as decides its media source:
    // a source is told by a root of at most sourceDepth() components at the path's start.
    static DevicePath sourcePath(const std::vector<std::string>& components, const std::string& name) {
        const std::size_t depth = std::min(components.size() + 1, sourceDepth());
        std::vector<std::string> path(
            components.begin(), components.begin() + static_cast<std::ptrdiff_t>(std::min(depth, components.size())));
        if (path.size() < depth) path.push_back(name);
        return DevicePath(std::move(path));
    }

    // The most components of any root that media sources are told by.
    static std::size_t sourceDepth() {
        static const std::size_t depth = [] {
            std::size_t most = 1;
            for (const auto* roots : {&MediaLocations::cameraRoots(), &MediaLocations::screenshotRoots(),
                                      &MediaLocations::downloadRoots(), &MediaLocations::whatsAppMediaRoots()})
                for (const DevicePath& root : *roots) most = std::max(most, root.size());
            return most;
        }();
        return depth;
    }

    MTPDeviceSession& session_;
    const DeviceIdentifier& device_;
    const MediaRoots& roots_;
    const std::function<bool(MediaFile)>& yield_;
    std::stop_token stop_;
    const std::function<void(std::int64_t)>& found_;
    const StorageLeftOut& storageLeftOut_;
    std::int64_t foundCount_ = 0;              // files counted so far, those yielded included
    std::int64_t yieldedCount_ = 0;            // files yielded so far
    std::unordered_set<std::uint32_t> walked_; // folders of the current storage walked so far
};

} // namespace

std::optional<MTPObject> resolveFolder(MTPDeviceSession& session, const DevicePath& path, std::uint32_t storageID,
                                       const std::stop_token& stop) {
    std::optional<MTPObject> found;
    std::uint32_t parent = LIBMTP_FILES_AND_FOLDERS_ROOT;
    std::vector<std::string> walked;
    for (const std::string& component : path.components()) {
        const std::vector<MTPObject> children = session.children(parent, storageID, folderName(walked), stop);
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

std::optional<bool> isStillListed(MTPDeviceSession& session, std::uint32_t storageID, std::uint32_t itemID,
                                  const DevicePath& path, const std::stop_token& stop) {
    if (path.size() == 0) return std::nullopt;
    const std::vector<std::string>& components = path.components();
    try {
        const std::vector<std::string> above(components.begin(), components.end() - 1);
        std::uint32_t folder = LIBMTP_FILES_AND_FOLDERS_ROOT;
        if (!above.empty()) {
            const std::optional<MTPObject> found = resolveFolder(session, DevicePath(above), storageID, stop);
            if (!found) return false;
            folder = found->itemID;
        }
        const std::vector<std::uint32_t> ids = session.childIDs(folder, storageID, folderName(above), stop);
        return std::find(ids.begin(), ids.end(), itemID) != ids.end();
    } catch (const MTPError&) {
        return std::nullopt;
    }
}

std::optional<std::string> volumeName(const MTPStorage& storage, std::size_t storageCount) {
    if (storage.description) return storage.description;
    if (storageCount >= 2) return "Storage " + std::to_string(storage.id);
    return std::nullopt;
}

std::vector<std::optional<std::string>> volumeNames(const std::vector<MTPStorage>& storages) {
    std::vector<std::optional<std::string>> shared;
    shared.reserve(storages.size());
    for (const MTPStorage& storage : storages) shared.push_back(volumeName(storage, storages.size()));
    // Whether storage `other` keeps a volume that storage `index` shares with it: the lower id
    // keeps it (the phone's own storage comes before a card), and of two equal ids the first.
    const auto keepsItBefore = [&](std::size_t other, std::size_t index) {
        return other != index && shared[other] == shared[index] &&
               (storages[other].id < storages[index].id || (storages[other].id == storages[index].id && other < index));
    };
    std::vector<std::optional<std::string>> volumes = shared;
    for (std::size_t index = 0; index < storages.size(); ++index) {
        if (!shared[index]) continue;
        bool keptByAnother = false;
        for (std::size_t other = 0; other < storages.size() && !keptByAnother; ++other)
            keptByAnother = keepsItBefore(other, index);
        if (!keptByAnother) continue;
        const std::string id = std::to_string(storages[index].id);
        volumes[index] = shared[index]->empty() ? "Storage " + id : *shared[index] + " (storage " + id + ")";
    }
    return volumes;
}

std::vector<std::optional<std::string>> reportedVolumes(const MTPStorages& storages) {
    if (!storages.unknownSilent) return volumeNames(storages.reported);
    // Settled among one storage more, which stands for those not known (id 0 is no storage's): a
    // storage without a description is then named by its id, as one of several.
    std::vector<MTPStorage> all = storages.reported;
    all.push_back(MTPStorage{});
    std::vector<std::optional<std::string>> volumes = volumeNames(all);
    volumes.pop_back();
    return volumes;
}

std::vector<std::optional<std::string>> volumeNames(const MTPStorages& storages) {
    const std::vector<std::optional<std::string>> all = reportedVolumes(storages);
    std::vector<std::optional<std::string>> volumes;
    volumes.reserve(storages.answering.size());
    for (const MTPStorage& storage : storages.answering) {
        const auto reported = std::find_if(storages.reported.begin(), storages.reported.end(),
                                           [&](const MTPStorage& other) { return other.id == storage.id; });
        volumes.push_back(reported != storages.reported.end()
                              ? all[static_cast<std::size_t>(reported - storages.reported.begin())]
                              : volumeName(storage, storages.reported.size() + (storages.unknownSilent ? 1 : 0)));
    }
    return volumes;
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
                    const std::function<bool(MediaFile)>& yield, std::stop_token stop,
                    const std::function<void(std::int64_t)>& found, const StorageLeftOut& leftOut) {
    Walk(session, device, roots, yield, std::move(stop), found, leftOut).run();
}

} // namespace quillomar::mtp

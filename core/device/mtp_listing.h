#pragma once

// How a phone's media folders are walked over MTP, and the rules for what the phone calls its
// storages and objects. Used by MTPDeviceSource on its listing thread.

#include "core/device/mtp_device_session.h"
#include "core/device/mtp_objects.h"
#include "core/media/device_identity.h"
#include "core/media/media_file.h"
#include "core/media/media_kind.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quillomar::mtp {

// The volume of the files on `storage`, one of `storageCount` storages: its description as the
// phone gives it (the empty text included); without one, "Storage <id in decimal>" when the phone
// has two or more storages, and nothing when it has one.
std::optional<std::string> volumeName(const MTPStorage& storage, std::size_t storageCount);

// The volume of the files on each of the phone's `storages`, in their order: volumeName, except
// that storages whose volumes would be the same are told apart. Of those, the one with the lowest
// id keeps the volume; each other one gets the volume followed by " (storage <id in decimal>)"
// ("Storage <id>" when the shared volume is the empty text). So a phone whose storages have
// different descriptions keeps the volumes, and the identity keys, it always had.
std::vector<std::optional<std::string>> volumeNames(const std::vector<MTPStorage>& storages);

// The volume of each storage the phone reported (`storages.reported`), in their order: volumeNames,
// settled, when storages not known do not answer (`storages.unknownSilent`), among one storage more
// (so a storage without a description is named by its id).
std::vector<std::optional<std::string>> reportedVolumes(const MTPStorages& storages);

// The volume of each storage that answers, in their order, settled among all the storages the
// phone reported (reportedVolumes), so that a storage that stops answering changes no other
// storage's volume.
std::vector<std::optional<std::string>> volumeNames(const MTPStorages& storages);

// The handle text of an object: "<storage id>:<object id>", both in decimal (65537:1234).
SourceHandle sourceHandle(std::uint32_t storageID, std::uint32_t objectID);

// Why the phone's name for an object cannot be a path component here: it is empty, "." or "..",
// holds "/" or a NUL character, or is not valid UTF-8. Nothing when the name can stand.
std::optional<std::string> unusableNameReason(std::string_view name);

// The folder `path` names on the storage: one listing per component, from the storage's root, each
// taking the first folder whose name matches ignoring case (MediaLocations::matches). Absent when a
// component is not there. Throws what the session throws.
std::optional<MTPObject> resolveFolder(MTPDeviceSession& session, const DevicePath& path, std::uint32_t storageID,
                                       const std::stop_token& stop);

// Whether the object `itemID` is still listed where a listing found it, at `path` on the storage:
// its folder is found again by name, one listing per folder above it (libmtp describes from its own
// memory the objects it has met before), and the folder's object ids are asked for in one request,
// without any of them described (childIDs), so a folder of thousands costs what its list of ids
// costs. False when the folder or the object is gone; absent when the phone would not list the way
// there. Throws only CancellationError.
std::optional<bool> isStillListed(MTPDeviceSession& session, std::uint32_t storageID, std::uint32_t itemID,
                                  const DevicePath& path, const std::stop_token& stop);

// Takes the description of a storage a listing left out because it does not answer: as the phone
// gave it when it last told it, absent for a storage the phone never described.
using StorageLeftOut = std::function<void(const std::optional<std::string>& description)>;

// Lists the photos and videos of an open phone, handing each to `yield`, which returns false to
// stop the walk. For each storage in the phone's order, each folder of MediaLocations::roots(roots)
// in order is found (one listing per path component, the first folder whose name matches ignoring
// case; a root that is not there is passed over) and walked depth first in the phone's listing
// order, nothing sorted:
// - names beginning with "." are passed over, a folder with everything below it;
// - names that cannot be a path component (unusableNameReason) are passed over with an error line
//   in the "MTP" log, a folder with everything below it;
// - paths `roots` does not allow are passed over, folders with everything below them;
// - a folder is walked at most once per storage: a root reached twice, and a folder that the
//   phone lists again below itself or elsewhere, are passed over (the latter with an error line),
//   so a folder tree that loops back on itself ends;
// - files of no media kind are passed over;
// - a storage whose walk fails and whose root no longer lists (a card that stopped answering) is
//   left out with an error line, unless every storage is; so are the storages that do not answer
//   when the walk begins (MTPDeviceSession::storagesWithCount). Once the walk is over, `leftOut`,
//   when given, is told of each storage left out, on the calling thread.
// Listed paths begin with the root as MediaLocations spells it, then the phone's own names.
// The walk runs without recursion and holds the path above the current folder once, so a folder
// tree nested thousands deep (a hostile phone's) costs memory in proportion to its depth.
//
// `found`, when given, counts the files as the phone describes them: each folder's files that the
// walk will yield are counted one by one while the phone describes the folder's objects, on the
// session's thread, and `found` is called with the count so far (files yielded included) at each
// one; folders, hidden names and files of no media kind do not count. When a storage is left out,
// the count falls back to the files yielded and `found` is called with it, on the calling thread.
//
// Blocks. Throws what the session throws (MTPError::deviceClosed, storageUnavailable,
// enumerationFailed naming "/" or the folder's path) and CancellationError once `stop` is
// requested (tested before each storage, root and folder) or `yield` returned false; what `found`
// throws is thrown once the folder's listing has returned.
void listMediaFiles(MTPDeviceSession& session, const DeviceIdentifier& device, const MediaRoots& roots,
                    const std::function<bool(MediaFile)>& yield, std::stop_token stop,
                    const std::function<void(std::int64_t)>& found = {}, const StorageLeftOut& leftOut = {});

} // namespace quillomar::mtp

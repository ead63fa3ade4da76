/*
 * Estimates what a set of files would take on the destination drive. allocationUnit reads the
 * drive's allocation unit at the nearest existing folder. spending maps each file to its target
 * folder and lists the folders still to be made. spent hands both to SelectedFigures and takes the
 * figure for the whole selection.
 */
#include "core/landing/crossing_space.h"

#include "core/landing/local_paths.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <string>
#include <unordered_map>

namespace quillomar::crossingSpace {

namespace fs = std::filesystem;

std::optional<std::uint64_t> allocationUnit(const fs::path& folder) {
    const auto existing = localPaths::nearestExistingFolder(folder);
    if (!existing) return std::nullopt;
    struct statvfs info {};
    int result;
    do {
        // Retried while interrupted by a signal; any other failure leaves the unit unknown.
        result = ::statvfs(existing->c_str(), &info);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return std::nullopt;
    // f_frsize is the fundamental block size; when it reads 0, f_bsize stands in.
    const std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    // A unit of 0 or above largestAllocationUnit counts as unknown.
    if (unit == 0 || unit > largestAllocationUnit) return std::nullopt;
    return unit;
}

DriveSpending spending(std::span<const MediaFile> files, const DestinationLayout& layout, const fs::path& root,
                       std::optional<std::uint64_t> unit) {
    DriveSpending spending;
    // Without a unit the spending stays empty: no folders, no unit.
    if (!unit || *unit == 0) return spending;
    spending.unit = *unit;
    spending.folderOf.reserve(files.size());
    const fs::path top = localPaths::standardized(root);
    std::unordered_map<std::string, std::uint32_t> folders; // a file's folder -> its index
    std::unordered_map<std::string, std::uint32_t> numbers; // a folder to be made -> its number
    for (const MediaFile& file : files) {
        // Under the standardized root the layouts' folders are standardized already.
        const fs::path folder = layout.folder(file, top);
        // Indices follow first appearance: files in folders A, B, A get folderOf 0, 1, 0.
        auto [known, added] = folders.try_emplace(folder.native(), static_cast<std::uint32_t>(folders.size()));
        spending.folderOf.push_back(known->second);
        // Only a folder's first file walks its ancestors, so newFolders holds one list per
        // distinct folder, in index order.
        if (!added) continue;
        std::vector<std::uint32_t> made;
        // The folder and its ancestors below the root, as long as they are not there.
        for (fs::path place = folder; place != top && place != place.root_path(); place = place.parent_path()) {
            const fs::path relative = place.lexically_relative(top);
            // Ends the walk at a place that is not strictly under the root.
            if (relative.empty() || *relative.begin() == "..") break;
            struct stat info {};
            // The first ancestor that exists ends the walk, since the folders above it exist too.
            if (localPaths::status(place, info) == 0) break;
            // Numbers are shared across folders: a missing parent of two new folders counts once
            // in folderCount.
            const auto number = numbers.try_emplace(place.native(), static_cast<std::uint32_t>(numbers.size()));
            made.push_back(number.first->second);
        }
        spending.newFolders.push_back(std::move(made));
    }
    spending.folderCount = static_cast<std::uint32_t>(numbers.size());
    return spending;
}

std::uint64_t spent(std::span<const MediaFile> files, const DestinationLayout& layout, const fs::path& root,
                    std::optional<std::uint64_t> unit) {
    const SelectedFigures figures(files, spending(files, layout, root, unit));
    IdentitySet all;
    all.reserve(files.size());
    for (const MediaFile& file : files) all.insert(file.identity());
    return figures.of(all).spent;
}

} // namespace quillomar::crossingSpace

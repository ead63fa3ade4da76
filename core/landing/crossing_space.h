#pragma once

#include "core/landing/folder_layout.h"
#include "core/media/media_file.h"
#include "core/selection/selected_figures.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

// How much of its destination drive a crossing spends: a drive hands out whole allocation units
// (4 KiB blocks on ext4, 32–128 KiB clusters on FAT and exFAT sticks), so every file takes its size
// rounded up to whole units, and every folder the layout makes takes a unit more. Many small
// files take far more than their sizes add up to.
namespace quillomar::crossingSpace {

// The largest allocation unit taken as one: a network file system reports its transfer size in
// statvfs's figures instead (a mebibyte and more), which says nothing of how the server stores
// files. Above it, sizes are counted as they are.
inline constexpr std::uint64_t largestAllocationUnit = 256 * 1024;

// The allocation unit of the drive that holds `folder` (or, while it does not exist yet, its
// nearest existing folder): statvfs's fragment size, else its block size. Absent when it cannot be
// read, is 0, or is above largestAllocationUnit. Never throws.
std::optional<std::uint64_t> allocationUnit(const std::filesystem::path& folder);

// How `files` spend the drive of `root` (whose allocation unit is `unit`) when they cross into it
// under `layout`: the folder each lands in, and the folders not there yet that landing makes (it
// and its missing ancestors up to `root`, which is never counted). Looks at each distinct folder
// once; without a unit, nothing is looked at and no folder counts.
DriveSpending spending(std::span<const MediaFile> files, const DestinationLayout& layout,
                       const std::filesystem::path& root, std::optional<std::uint64_t> unit);

// What crossing every file of `files` spends, all told (SelectedFigures over all of them).
std::uint64_t spent(std::span<const MediaFile> files, const DestinationLayout& layout,
                    const std::filesystem::path& root, std::optional<std::uint64_t> unit);

} // namespace quillomar::crossingSpace

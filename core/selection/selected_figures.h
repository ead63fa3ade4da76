#pragma once

#include "core/media/media_file.h"
#include "core/selection/file_order.h"
#include "core/selection/identity_set.h"
#include "core/selection/selection.h"

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace quillomar {

// How the files of a list spend a drive when they cross: each takes whole allocation units, and
// each folder their landing makes (one not there yet) takes one more.
struct DriveSpending {
    // The drive's allocation unit in bytes; 0 when it is not known: the sizes themselves are spent
    // and no folder counts.
    std::uint64_t unit = 0;
    // For each file of the list, by its position: the folder it lands in, as an index into
    // `newFolders`. Empty: no folder is made.
    std::vector<std::uint32_t> folderOf;
    // For each such folder, the folders its files' landing makes (the folder and those of its
    // ancestors that are not there yet), numbered below folderCount: a folder made for several
    // (a year for its months) has one number.
    std::vector<std::vector<std::uint32_t>> newFolders;
    std::uint32_t folderCount = 0;

    // `size` rounded up to whole units (saturating at the 64-bit limit); `size` when unit is 0.
    std::uint64_t spentBy(std::uint64_t size) const;
};

// How many entries of a list of files a selection includes, and their total size: the same
// figures as Selection::count and Selection::bytes over the list (an entry named twice counts
// twice; the size saturates at the 64-bit limit), worked out over the included set when it is much
// smaller than the list, else over the list. A click that leaves one file selected among 100,000
// costs one lookup. A selection held as rows of the order these figures were given is counted
// from figures kept by row, with no lookup at all.
//
// Keeps pointers into the list, which must stay as it is (neither changed nor moved) while these
// figures are asked for. GUI thread only.
class SelectedFigures {
public:
    struct Figures {
        std::int64_t count = 0;
        std::uint64_t bytes = 0;
        // What they take on the drive when they cross (`spending`): every entry rounded up to whole
        // allocation units, plus a unit for each folder made (saturating); `bytes` without a unit.
        std::uint64_t spent = 0;
        // The file entries (inodes) they take on the drive: one each, and one for each folder made
        // (folders count where `spending` has a unit).
        std::uint64_t entries = 0;
        bool operator==(const Figures&) const = default;
    };

    // Over no files.
    SelectedFigures() = default;
    // `spending` describes the entries of `files` by position (DriveSpending::folderOf).
    // `order`, when given, is the order whose rows selections are held as (the shown files).
    explicit SelectedFigures(std::span<const MediaFile> files, DriveSpending spending = {},
                             std::shared_ptr<const FileOrder> order = nullptr);

    Figures of(const Selection& selection) const;
    Figures of(const IdentitySet& included) const;
    // Whether some entry of the list has the identity. One lookup.
    bool lists(const MediaFileIdentity& identity) const { return entries_.contains(identity); }

private:
    struct Entry {
        Figures figures;
        std::uint32_t folder = 0; // the entry's folder (DriveSpending::folderOf), when folders count
    };
    template <class Visit>
    Figures total(Visit&& forEachEntry) const;

    std::span<const MediaFile> files_;
    DriveSpending spending_;
    // Each identity's first entry, with the figures of every entry that has it.
    std::unordered_map<const MediaFile*, Entry, PointedIdentityHash, PointedIdentityEqual> entries_;
    // The order's rows, each with the entry of its identity (none: no entry of the list has it).
    std::shared_ptr<const FileOrder> order_;
    std::vector<Entry> byRow_;
};

} // namespace quillomar

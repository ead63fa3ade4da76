#pragma once

#include "core/media/media_file.h"
#include "core/selection/identity_set.h"
#include "core/selection/selection.h"

#include <cstdint>
#include <span>
#include <unordered_map>

namespace quillomar {

// How many entries of a list of files a selection includes, and their total size: the same
// figures as Selection::count and Selection::bytes over the list (an entry named twice counts
// twice; the size saturates at the 64-bit limit), worked out over the included set when it is much
// smaller than the list, else over the list. A click that leaves one file selected among 100,000
// costs one lookup.
//
// Keeps pointers into the list, which must stay as it is (neither changed nor moved) while these
// figures are asked for. GUI thread only.
class SelectedFigures {
public:
    struct Figures {
        std::int64_t count = 0;
        std::uint64_t bytes = 0;
        bool operator==(const Figures&) const = default;
    };

    // Over no files.
    SelectedFigures() = default;
    explicit SelectedFigures(std::span<const MediaFile> files);

    Figures of(const Selection& selection) const;

private:
    std::span<const MediaFile> files_;
    // Each identity's first entry, with the figures of every entry that has it.
    std::unordered_map<const MediaFile*, Figures, PointedIdentityHash, PointedIdentityEqual> entries_;
};

} // namespace quillomar

#pragma once

#include "core/media/media_file.h"

#include <QPixmap>

#include <functional>
#include <optional>
#include <vector>

namespace quillomar::app {

// Where the grid gets its tiles' pictures and running times. GUI thread only.
class TilePictures {
public:
    virtual ~TilePictures() = default;

    // The files the view shows now (its tiles in view and a screen of overscan), in display order,
    // and whether a crossing is shown. Requests for files no longer wanted are cancelled.
    virtual void want(const std::vector<const MediaFile*>& files, bool crossing) = 0;
    // The file's picture prepared for a tile of `side` at `devicePixelRatio`; null while there is none.
    virtual const QPixmap* picture(const MediaFile& file, int side, qreal devicePixelRatio) = 0;
    // The running time the thumbnail carried, if any.
    virtual std::optional<double> duration(const MediaFile& file) const = 0;

    // Called on the GUI thread when a file's answer arrives; the view repaints that tile.
    std::function<void(const MediaFileIdentity&)> arrived;
};

// What a view does when it is handed `next` in place of `held`: it asks `held` for nothing more and
// no longer hears of its arrivals, for the view may be gone before the last answers come. Nothing
// when both are the same.
inline void letGoOfPictures(TilePictures* held, const TilePictures* next, bool crossing) {
    if (held == nullptr || held == next) return;
    held->arrived = nullptr;
    held->want({}, crossing);
}

} // namespace quillomar::app

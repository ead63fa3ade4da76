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

    // The files the view shows now, the ones to ask for first first: its tiles in view, then a
    // screen of overscan below and one above, each in display order (a file may come twice); and
    // whether a crossing is shown. Requests for files no longer wanted are cancelled.
    virtual void want(const std::vector<const MediaFile*>& files, bool crossing) = 0;
    // The file's picture prepared for a tile of `side` at `devicePixelRatio`; null while there is none.
    virtual const QPixmap* picture(const MediaFile& file, int side, qreal devicePixelRatio) = 0;
    // The running time the thumbnail carried, if any.
    virtual std::optional<double> duration(const MediaFile& file) const = 0;

    // Called on the GUI thread when a file's answer arrives; the view repaints that tile.
    std::function<void(const MediaFileIdentity&)> arrived;

    // Makes `view` the one view that shows these pictures: it alone hears of arrivals, through
    // `onArrival`, in place of any view before it.
    void listen(const void* view, std::function<void(const MediaFileIdentity&)> onArrival) {
        listener_ = view;
        arrived = std::move(onArrival);
    }
    // `view` no longer shows these pictures (it may be gone before the last answers come). While it
    // is the one that listens, nothing hears of arrivals any more and nothing is wanted; once another
    // view listens (the next screen took the loader first), that one keeps both.
    void letGo(const void* view, bool crossing) {
        if (listener_ != view) return;
        listener_ = nullptr;
        arrived = nullptr;
        want({}, crossing);
    }

private:
    const void* listener_ = nullptr;
};

} // namespace quillomar::app

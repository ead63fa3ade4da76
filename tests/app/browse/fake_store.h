#pragma once

// A thumbnail store stand-in for the loader: records every request and answers on demand from a
// thread of its own, as the store does; and a small picture to answer with.

#include "app/browse/thumbnail_loader.h"

#include <QApplication>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillomar::app {

// Records every request as the store would get it; answers on demand from another thread.
struct FakeStore {
    struct Asked {
        MediaFile file;
        ThumbnailStore::Purpose purpose;
        std::stop_token stop;
        ThumbnailStore::Callback callback;
    };
    std::vector<Asked> asked;

    ThumbnailLoader::Request request() {
        return [this](const MediaFile& file, ThumbnailStore::Purpose purpose, std::stop_token stop,
                      ThumbnailStore::Callback callback) {
            asked.push_back({file, purpose, std::move(stop), std::move(callback)});
        };
    }

    const Asked& last(const MediaFile& file) const {
        for (auto it = asked.rbegin(); it != asked.rend(); ++it)
            if (it->file == file) return *it;
        throw std::runtime_error("never asked for " + file.name());
    }
    std::vector<std::string> live() const {
        std::vector<std::string> result;
        for (const auto& a : asked)
            if (!a.stop.stop_requested()) result.push_back(a.file.name());
        std::sort(result.begin(), result.end());
        return result;
    }

    // Answers from a thread of its own, as the store does, then lets the GUI thread take it.
    static void answer(const Asked& asked, std::optional<MediaThumbnail> thumbnail) {
        std::thread([&asked, thumbnail] { asked.callback(thumbnail); }).join();
        QApplication::processEvents();
    }
};

inline MediaThumbnail picture(double duration = -1) {
    MediaThumbnail thumbnail;
    thumbnail.image = Image::make(4, 2, std::vector<std::uint8_t>(4 * 2 * 4, 200));
    if (duration >= 0) thumbnail.duration = duration;
    return thumbnail;
}

} // namespace quillomar::app

#pragma once

#include "app/browse/tile_pictures.h"
#include "core/selection/identity_set.h"
#include "core/thumbnails/thumbnail_store.h"

#include <QCache>
#include <QObject>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <unordered_map>
#include <vector>

namespace quillomar::app {

// The one loader of the grid's (and later the list's) pictures over the phone's thumbnail store.
// It asks only for the files its view wants (the tiles in view and a screen of overscan), with the
// crossing purpose while a crossing is shown; cancels the requests of files that leave the view, so
// the store stops reading their files from the phone; takes each answer on the GUI thread and
// drops it when its file is no longer wanted.
//
// Memory stays bounded whatever the number of files: at most `answerLimit` answers (the store's
// own pictures, up to 320 pixels a side) and `preparedLimitBytes` of prepared tile pixmaps, the
// least recently used going first; an answer's prepared pixmaps go with it. When nothing is wanted any more (the view let go, or shows no
// file) they all go, and the memory they held goes back to the system. GUI thread only.
class ThumbnailLoader : public QObject, public TilePictures {
    Q_OBJECT

public:
    using Request =
        std::function<void(const MediaFile&, ThumbnailStore::Purpose, std::stop_token, ThumbnailStore::Callback)>;

    static constexpr std::size_t answerLimit = 400;
    static constexpr qsizetype preparedLimitBytes = 128 * 1024 * 1024;

    // Over a store that must outlive the loader.
    explicit ThumbnailLoader(ThumbnailStore& store, QObject* parent = nullptr);
    // Over any function with the store's contract (tests).
    explicit ThumbnailLoader(Request request, QObject* parent = nullptr);
    // Cancels every request still open; no answer arrives after. Gives the memory its pictures
    // held back to the system.
    ~ThumbnailLoader() override;

    void want(const std::vector<const MediaFile*>& files, bool crossing) override;
    // Valid until the next call of picture().
    const QPixmap* picture(const MediaFile& file, int side, qreal devicePixelRatio) override;
    std::optional<double> duration(const MediaFile& file) const override;

    std::size_t pendingCount() const { return pending_.size(); }
    std::size_t answerCount() const { return answers_.size(); }
    std::size_t preparedCount() const { return static_cast<std::size_t>(prepared_.count()); }

private Q_SLOTS:
    // Takes the answers the store's threads left in the inbox.
    void takeInbox();

private:
    struct Delivery {
        MediaFileIdentity identity;
        std::stop_token stop;
        std::optional<MediaThumbnail> thumbnail;
    };
    struct Pending {
        std::stop_source stop;
        ThumbnailStore::Purpose purpose;
    };
    struct Answer {
        MediaThumbnail thumbnail;
        std::list<MediaFileIdentity>::iterator age;
        // The keys of the pixmaps prepared from it, which go with it.
        std::vector<QString> prepared;
    };

    void answered(const MediaFileIdentity& identity, std::optional<MediaThumbnail> thumbnail);
    void touch(Answer& answer);
    // Drops every answer and prepared picture and gives the memory back to the system.
    void forgetPictures();

    Request request_;

    // Answers handed over by the store's threads. The mutex, not the posted call, carries them
    // across, so the GUI thread reads nothing the store's threads wrote without it.
    std::mutex inboxMutex_;
    std::vector<Delivery> inbox_; // guarded by inboxMutex_

    std::unordered_map<MediaFileIdentity, Pending, IdentityHash, IdentityEqual> pending_;
    std::unordered_map<MediaFileIdentity, Answer, IdentityHash, IdentityEqual> answers_;
    std::list<MediaFileIdentity> ages_; // most recently used first
    QCache<QString, QPixmap> prepared_;
};

} // namespace quillomar::app

#include "app/browse/thumbnail_loader.h"

#include "app/browse/thumbnail_tile.h"
#include "platform/memory.h"

#include <QImage>

#include <algorithm>

namespace quillomar::app {

namespace {

// The prepared pixmap's key: the file, the side and the device-pixel ratio.
QString preparedKey(const MediaFileIdentity& identity, int side, qreal ratio) {
    return QString::fromStdString(identity.keyPreimage()) + QLatin1Char('\n') + QString::number(side) +
           QLatin1Char('@') + QString::number(ratio);
}

} // namespace

ThumbnailLoader::ThumbnailLoader(ThumbnailStore& store, QObject* parent)
    : ThumbnailLoader(
          [&store](const MediaFile& file, ThumbnailStore::Purpose purpose, std::stop_token stop,
                   ThumbnailStore::Callback callback) {
              store.thumbnail(file, purpose, std::move(stop), std::move(callback));
          },
          parent) {}

ThumbnailLoader::ThumbnailLoader(Request request, QObject* parent)
    : QObject(parent), request_(std::move(request)), prepared_(static_cast<qsizetype>(preparedLimitBytes / 1024)) {}

ThumbnailLoader::~ThumbnailLoader() {
    // The store calls no callback once its stop is requested, and waits for one that runs.
    for (auto& [identity, pending] : pending_) pending.stop.request_stop();
    {
        std::lock_guard lock(inboxMutex_);
        inbox_.clear();
    }
    forgetPictures();
}

void ThumbnailLoader::forgetPictures() {
    prepared_.clear();
    answers_.clear();
    ages_.clear();
    giveFreedMemoryBack();
}

void ThumbnailLoader::want(const std::vector<const MediaFile*>& files, bool crossing) {
    const auto purpose = crossing ? ThumbnailStore::Purpose::crossing : ThumbnailStore::Purpose::browsing;
    std::unordered_map<MediaFileIdentity, Pending, IdentityHash, IdentityEqual> kept;
    std::vector<const MediaFile*> asks;
    for (const MediaFile* file : files) {
        if (answers_.contains(*file) || kept.contains(*file)) continue;
        const auto found = pending_.find(*file);
        if (found != pending_.end() && found->second.purpose == purpose) {
            kept.insert(pending_.extract(found));
            continue;
        }
        kept.emplace(file->identity(), Pending{std::stop_source(), purpose});
        asks.push_back(file);
    }
    // Whatever is left was not wanted again (or was asked with the other purpose): cancel it.
    for (auto& [identity, pending] : pending_) pending.stop.request_stop();
    pending_ = std::move(kept);
    // Nothing is shown any more (the screen let go, or it shows no file): the pictures go too.
    if (files.empty() && !answers_.empty()) forgetPictures();

    for (const MediaFile* file : asks) {
        const auto& pending = pending_.find(*file)->second;
        const std::stop_token token = pending.stop.get_token();
        // Runs on a store thread. The loader outlives it: the store calls nothing once a request's
        // stop is requested, and waits for a running call, and the destructor stops them all.
        request_(*file, purpose, token,
                 [this, identity = file->identity(), token](std::optional<MediaThumbnail> thumbnail) {
                     bool first = false;
                     {
                         std::lock_guard lock(inboxMutex_);
                         first = inbox_.empty();
                         inbox_.push_back({identity, token, std::move(thumbnail)});
                     }
                     if (first) QMetaObject::invokeMethod(this, &ThumbnailLoader::takeInbox, Qt::QueuedConnection);
                 });
    }
}

void ThumbnailLoader::takeInbox() {
    std::vector<Delivery> deliveries;
    {
        std::lock_guard lock(inboxMutex_);
        deliveries.swap(inbox_);
    }
    for (auto& delivery : deliveries)
        if (!delivery.stop.stop_requested()) answered(delivery.identity, std::move(delivery.thumbnail));
}

void ThumbnailLoader::answered(const MediaFileIdentity& identity, std::optional<MediaThumbnail> thumbnail) {
    const auto found = pending_.find(identity);
    if (found == pending_.end()) return; // no longer wanted
    pending_.erase(found);
    ages_.push_front(identity);
    answers_.insert_or_assign(identity, Answer{thumbnail.value_or(MediaThumbnail{}), ages_.begin(), {}});
    while (answers_.size() > answerLimit) {
        const auto oldest = answers_.find(ages_.back());
        for (const QString& key : oldest->second.prepared) prepared_.remove(key);
        answers_.erase(oldest);
        ages_.pop_back();
    }
    if (arrived) arrived(identity);
}

void ThumbnailLoader::touch(Answer& answer) { ages_.splice(ages_.begin(), ages_, answer.age); }

const QPixmap* ThumbnailLoader::picture(const MediaFile& file, int side, qreal devicePixelRatio) {
    const auto found = answers_.find(file);
    if (found == answers_.end() || !found->second.thumbnail.image) return nullptr;
    touch(found->second);
    const MediaFileIdentity identity = file.identity();
    const QString key = preparedKey(identity, side, devicePixelRatio);
    if (QPixmap* pixmap = prepared_.object(key)) return pixmap;
    const Image& image = *found->second.thumbnail.image;
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
        return nullptr;
    // Wraps the store's pixels without copying them; prepared once for this side and ratio.
    const QImage wrapped(image.rgba.data(), image.width, image.height, image.width * 4, QImage::Format_RGBA8888);
    auto* pixmap = new QPixmap(preparedTilePicture(wrapped, side, devicePixelRatio));
    const auto cost = static_cast<qsizetype>(pixmap->width()) * pixmap->height() * 4 / 1024 + 1;
    if (!prepared_.insert(key, pixmap, cost)) return nullptr;
    // The cache may have let an earlier one of this key go on its own.
    auto& keys = found->second.prepared;
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    return prepared_.object(key);
}

std::optional<double> ThumbnailLoader::duration(const MediaFile& file) const {
    const auto found = answers_.find(file);
    if (found == answers_.end()) return std::nullopt;
    return found->second.thumbnail.duration;
}

} // namespace quillomar::app

#include "core/thumbnails/thumbnail_store.h"

#include "core/concurrency/cancellation.h"
#include "core/thumbnails/file_thumbnail_maker.h"
#include "platform/log.h"
#include "platform/memory.h"
#include "platform/text.h"

#include <algorithm>
#include <utility>

namespace quillomar {

namespace {

constexpr int lookUpThreads = 2;
constexpr int fetchThreads = 4;

} // namespace

// One caller's request: the file, what it may cost, and the callback that hears the answer once.
class ThumbnailStore::Request {
public:
    Request(MediaFile file, Purpose purpose, std::stop_token stop, Callback callback)
        : file(std::move(file)), identity(this->file.id()), purpose(purpose), stop(std::move(stop)),
          callback_(std::move(callback)), onStop_(this->stop, [this] { forget(); }) {}

    const MediaFile file;
    const MediaFileIdentity identity;
    const Purpose purpose;
    const std::stop_token stop;

    bool cancelled() const { return stop.stop_requested(); }

    // Calls the callback unless it was called before or the request is cancelled. Holding mutex_
    // through the call makes a racing request_stop() wait until the callback has returned.
    void answer(std::optional<MediaThumbnail> thumbnail) {
        std::lock_guard lock(mutex_);
        if (!callback_ || stop.stop_requested()) return;
        Callback callback = std::exchange(callback_, nullptr);
        callback(std::move(thumbnail));
    }

private:
    void forget() {
        std::lock_guard lock(mutex_);
        callback_ = nullptr;
    }

    // Recursive: a callback may cancel its own request.
    std::recursive_mutex mutex_;
    Callback callback_; // guarded by mutex_
    // Last, so that it is registered once everything it touches stands, and unregistered first.
    std::stop_callback<std::function<void()>> onStop_;
};

struct ThumbnailStore::Fetch {
    std::vector<std::shared_ptr<Request>> waiters;
};

ThumbnailStore::ThumbnailStore(std::shared_ptr<DeviceSource> source, std::shared_ptr<ThumbnailDiskCache> disk)
    : source_(std::move(source)), disk_(std::move(disk)), answers_("thumb-answer", 1),
      lookUps_("thumb-disk", lookUpThreads), fetchers_("thumb-fetch", fetchThreads),
      readers_("thumb-read", fileReadSlots) {}

ThumbnailStore::~ThumbnailStore() {
    closing_.request_stop();
    answers_.close();
    lookUps_.close();
    fetchers_.close();
    readers_.close();
    // The thumbnails go now, while nothing runs any more, and the memory they held goes back.
    {
        std::lock_guard lock(mutex_);
        inFlight_.clear();
        cache_.clear();
        order_.clear();
    }
    giveFreedMemoryBack();
}

void ThumbnailStore::keepOnly(const std::function<bool(const MediaFileIdentity&)>& keep) {
    std::vector<MediaThumbnail> forgotten;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(order_, [&](const MediaFileIdentity& identity) {
            if (keep(identity)) return false;
            auto node = cache_.extract(identity);
            forgotten.push_back(std::move(node.mapped()));
            return true;
        });
    }
    if (forgotten.empty()) return;
    // The pictures go outside the lock; a view may still hold some of them for a while.
    forgotten.clear();
    giveFreedMemoryBack();
}

void ThumbnailStore::thumbnail(const MediaFile& file, Purpose purpose, std::stop_token stop, Callback callback) {
    if (!callback || stop.stop_requested()) return;
    auto request = std::make_shared<Request>(file, purpose, std::move(stop), std::move(callback));

    std::lock_guard lock(mutex_);
    if (auto entry = cache_.find(request->identity); entry != cache_.end()) {
        MediaThumbnail remembered = entry->second;
        if (!remembered.image && mayReadWholeFile(*request)) {
            queueRead(request, std::move(remembered));
        } else {
            answers_.post([request, remembered = std::move(remembered)] { request->answer(remembered); });
        }
        return;
    }
    auto& shared = inFlight_[request->identity];
    if (!shared) {
        shared = std::make_shared<Fetch>();
        // The disk is asked on threads of its own, so a hit never waits behind the phone.
        if (disk_) {
            lookUps_.post([this, file = request->file, identity = request->identity] { lookUp(file, identity); });
        } else {
            postFetch(request->file, request->identity);
        }
    }
    shared->waiters.push_back(std::move(request));
}

ThumbnailStore::Figures ThumbnailStore::figures() const {
    Figures figures;
    {
        std::lock_guard lock(mutex_);
        figures.remembered = cache_.size();
        figures.fetching = inFlight_.size();
    }
    figures.readsRunning = readers_.running();
    figures.readsWaiting = readers_.waiting();
    return figures;
}

bool ThumbnailStore::dropIfUnwanted(const MediaFileIdentity& identity) {
    std::lock_guard lock(mutex_);
    const auto found = inFlight_.find(identity);
    if (found == inFlight_.end()) return true;
    const auto& waiters = found->second->waiters;
    if (!std::all_of(waiters.begin(), waiters.end(), [](const auto& request) { return request->cancelled(); }))
        return false;
    // A later request for this file starts a fetch of its own.
    inFlight_.erase(found);
    return true;
}

void ThumbnailStore::lookUp(const MediaFile& file, const MediaFileIdentity& identity) {
    if (dropIfUnwanted(identity)) return;
    if (auto value = disk_->thumbnail(identity)) {
        settle(identity, std::move(value));
    } else {
        postFetch(file, identity);
    }
}

void ThumbnailStore::postFetch(const MediaFile& file, const MediaFileIdentity& identity) {
    fetchers_.post([this, file, identity] {
        fetch(file, identity);
        giveBackMemoryWhenIdle();
    });
}

void ThumbnailStore::giveBackMemoryWhenIdle() {
    // Called from a fetch or read job, which counts as running.
    if (fetchers_.waiting() == 0 && readers_.waiting() == 0 && fetchers_.running() + readers_.running() == 1)
        giveFreedMemoryBack();
}

void ThumbnailStore::fetch(const MediaFile& file, const MediaFileIdentity& identity) {
    if (dropIfUnwanted(identity)) return;
    std::optional<MediaThumbnail> value;
    try {
        value = source_->thumbnail(file, maxPixelSize, closing_.get_token());
    } catch (const CancellationError&) {
        // The store is closing.
    } catch (const std::exception& error) {
        log::category("Thumbnails")->debug("No thumbnail for one file: {}", text::loggable(error.what()));
    } catch (...) {
        log::category("Thumbnails")->debug("No thumbnail for one file: unknown error");
    }
    if (value && value->isEmpty()) value.reset();
    if (value && disk_) disk_->store(*value, identity);
    settle(identity, std::move(value));
}

void ThumbnailStore::settle(const MediaFileIdentity& identity, std::optional<MediaThumbnail> value) {
    std::vector<std::shared_ptr<Request>> answered;
    {
        std::lock_guard lock(mutex_);
        auto node = inFlight_.extract(identity);
        if (value) remember(identity, *value);
        if (node.empty()) return;
        for (auto& request : node.mapped()->waiters) {
            if (request->cancelled()) continue;
            if ((!value || !value->image) && mayReadWholeFile(*request)) {
                queueRead(request, value);
            } else {
                answered.push_back(std::move(request));
            }
        }
    }
    if (closing_.stop_requested()) return;
    for (const auto& request : answered) request->answer(value);
}

bool ThumbnailStore::mayReadWholeFile(const Request& request) const {
    return request.purpose == Purpose::browsing && !noPictureAvailable_.contains(request.identity);
}

void ThumbnailStore::queueRead(const std::shared_ptr<Request>& request, std::optional<MediaThumbnail> earlier) {
    const std::optional<double> knownDuration = earlier ? earlier->duration : std::nullopt;
    readers_.post([this, request, knownDuration, earlier = std::move(earlier)] {
        readWholeFile(request, knownDuration, earlier);
        giveBackMemoryWhenIdle();
    });
}

void ThumbnailStore::readWholeFile(const std::shared_ptr<Request>& request, std::optional<double> knownDuration,
                                   std::optional<MediaThumbnail> earlier) {
    // Holding a slot from here on: a request cancelled while it waited gives it back at once.
    if (request->cancelled() || closing_.stop_requested()) return;
    std::optional<std::optional<MediaThumbnail>> settled;
    {
        std::lock_guard lock(mutex_);
        // Another request for this file may have read it while this one waited for its slot.
        if (auto entry = cache_.find(request->identity); entry != cache_.end() && entry->second.image) {
            settled = entry->second;
        } else if (noPictureAvailable_.contains(request->identity)) {
            settled = std::move(earlier);
        }
    }
    if (settled) {
        request->answer(std::move(*settled));
        return;
    }

    std::stop_source stop;
    std::stop_callback stopWithRequest(request->stop, [&stop] { stop.request_stop(); });
    std::stop_callback stopWithStore(closing_.get_token(), [&stop] { stop.request_stop(); });
    std::optional<MediaThumbnail> made;
    try {
        made = FileThumbnailMaker::make(request->file, *source_, maxPixelSize, knownDuration, stop.get_token());
    } catch (...) {
        // Cancellation, a failed read, a phone gone: no picture from this file.
    }
    // A cancelled read is dropped: not remembered, not stored, the file not marked.
    if (stop.stop_requested()) return;

    if (made && made->image) {
        {
            std::lock_guard lock(mutex_);
            remember(request->identity, *made);
        }
        if (disk_) disk_->store(*made, request->identity);
        request->answer(std::move(made));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        noPictureAvailable_.insert(request->identity);
    }
    request->answer(made ? std::move(made) : std::move(earlier));
}

void ThumbnailStore::remember(const MediaFileIdentity& identity, const MediaThumbnail& thumbnail) {
    const auto [entry, inserted] = cache_.insert_or_assign(identity, thumbnail);
    if (inserted) order_.push_back(identity);
    while (order_.size() > memoryLimit) {
        cache_.erase(order_.front());
        order_.pop_front();
    }
}

} // namespace quillomar

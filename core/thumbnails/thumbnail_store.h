#pragma once

#include "core/media/device_source.h"
#include "core/media/media_file.h"
#include "core/thumbnails/thumbnail_disk_cache.h"
#include "core/thumbnails/work_queue.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillomar {

// The thumbnail front end of one scanned phone. A request is answered
//   1. from memory (the last 600 thumbnails remembered, oldest first out);
//   2. else from the disk cache or, failing that, the phone's own thumbnail: one fetch per file
//      at a time, shared by every request for that file, remembered and written to disk. The
//      disk is read on threads of its own, so a disk hit never waits for a slow phone;
//   3. else, only for Purpose::browsing, by reading and decoding the whole file: at most two
//      such reads at a time, started in the order the requests reached them.
// A file whose whole-file read gave no picture is not read again by this store. A fetch or read
// still queued when every request for it has been cancelled is dropped unstarted, so that after a
// long scroll the files now in view do not wait behind the ones passed on the way.
//
// Every member may be called from any thread.
class ThumbnailStore {
public:
    enum class Purpose {
        // The user looks through the phone: whole files may be read.
        browsing,
        // A crossing is reading the phone: memory, disk and the phone's thumbnails only.
        crossing,
    };

    static constexpr std::size_t memoryLimit = 600;
    static constexpr int fileReadSlots = 2;
    static constexpr int maxPixelSize = 320;

    // Called once with the answer: a thumbnail with an image and/or a duration, or nothing.
    using Callback = std::function<void(std::optional<MediaThumbnail>)>;

    // `disk` may be null: thumbnails are then kept in memory only.
    ThumbnailStore(std::shared_ptr<DeviceSource> source, std::shared_ptr<ThumbnailDiskCache> disk);

    // Blocks until the store's threads have stopped: requests not yet answered are dropped
    // without their callbacks, whole-file reads stop at their next chunk, and a phone or disk
    // fetch or a decode in progress is waited for. The memory the thumbnails held is given back
    // to the system (what the callers still hold of it goes when they let go). Must not run
    // inside a callback.
    ~ThumbnailStore();

    ThumbnailStore(const ThumbnailStore&) = delete;
    ThumbnailStore& operator=(const ThumbnailStore&) = delete;

    // Returns at once. `callback` is called exactly once, on one of the store's threads, unless
    // `stop` is requested first: once stop_requested() is true it is never called, and a
    // request_stop() that races with a running callback returns only after that callback has
    // returned. So the callback must be quick and must not wait for the thread that cancels (for
    // example, post the answer to the GUI thread rather than block on it).
    //
    // Cancelling a request also stops its whole-file read; nothing that read gives is
    // remembered. A phone or disk fetch that has started is not stopped: its result serves later
    // requests. One that has not started is dropped once all its requests are cancelled.
    void thumbnail(const MediaFile& file, Purpose purpose, std::stop_token stop, Callback callback);

    // Forgets the remembered thumbnails of the files `keep` turns down (files landed or gone from
    // the phone, which no screen shows again) and hands the memory back to the system. Fetches
    // and reads under way are not touched. `keep` is called under the store's lock: keep it quick.
    void keepOnly(const std::function<bool(const MediaFileIdentity&)>& keep);

    struct Figures {
        std::size_t remembered = 0;   // thumbnails in memory
        std::size_t fetching = 0;     // files with a disk or phone fetch under way
        std::size_t readsRunning = 0; // whole-file reads holding a slot
        std::size_t readsWaiting = 0; // whole-file reads waiting for a slot
    };
    Figures figures() const;

private:
    class Request;
    struct Fetch;

    // The shared fetch of one file: the disk cache first (lookUp), then the phone (fetch); settle
    // remembers the value and answers the requests that waited for it.
    void lookUp(const MediaFile& file, const MediaFileIdentity& identity);
    void fetch(const MediaFile& file, const MediaFileIdentity& identity);
    void postFetch(const MediaFile& file, const MediaFileIdentity& identity);
    // Decoding leaves freed buffers behind: once the last phone fetch or whole-file read of a
    // burst has ended, the memory goes back to the system.
    void giveBackMemoryWhenIdle();
    void settle(const MediaFileIdentity& identity, std::optional<MediaThumbnail> value);
    // When every request waiting for the file's fetch has been cancelled, forgets the fetch before
    // it starts and answers true: nothing is read for requests that no longer want the answer.
    bool dropIfUnwanted(const MediaFileIdentity& identity);
    void readWholeFile(const std::shared_ptr<Request>& request, std::optional<double> knownDuration,
                       std::optional<MediaThumbnail> earlier);
    // Needs mutex_.
    bool mayReadWholeFile(const Request& request) const;
    void queueRead(const std::shared_ptr<Request>& request, std::optional<MediaThumbnail> earlier);
    void remember(const MediaFileIdentity& identity, const MediaThumbnail& thumbnail);

    const std::shared_ptr<DeviceSource> source_;
    const std::shared_ptr<ThumbnailDiskCache> disk_;
    // Requested when the store is destroyed; stops phone calls and whole-file reads.
    std::stop_source closing_;

    mutable std::mutex mutex_;
    std::unordered_map<MediaFileIdentity, MediaThumbnail> cache_;            // guarded by mutex_
    std::deque<MediaFileIdentity> order_;                                    // guarded by mutex_
    std::unordered_map<MediaFileIdentity, std::shared_ptr<Fetch>> inFlight_; // guarded by mutex_
    std::unordered_set<MediaFileIdentity> noPictureAvailable_;               // guarded by mutex_

    // Declared last so that they stop first, while everything above still stands.
    WorkQueue answers_;  // memory hits, one thread
    WorkQueue lookUps_;  // disk cache look-ups: never behind the phone
    WorkQueue fetchers_; // phone fetches
    WorkQueue readers_;  // whole-file reads; its threads are the read slots
};

} // namespace quillomar

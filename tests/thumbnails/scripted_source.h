/*
 * Fakes a phone for thumbnail tests: each file name maps to a Script that decides what thumbnail()
 * returns and which chunks readFile() streams, and every call is counted. All counters live in one
 * shared State under one mutex, and each change notifies its condition variable. Streams that
 * outlive the call that made them keep updating those counters, and waiting calls wake on a
 * release or on their stop token. Tests script files first, start the work, then read the counters
 * or poll them with waitFor.
 */
#pragma once

// A DeviceSource that plays what each test scripts for each file, and counts what was asked of it.

#include "core/concurrency/cancellation.h"
#include "core/media/device_source.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillomar::testing {

class ScriptedSource final : public DeviceSource {
public:
    // Every option defaults to off, so an unscripted file gives no thumbnail and a read that ends
    // at once.
    struct Script {
        // What thumbnail() gives.
        std::optional<MediaThumbnail> thumbnail = std::nullopt;
        bool thumbnailThrows = false;
        // thumbnail() waits for releaseThumbnails() before answering.
        bool thumbnailWaits = false;
        // The file's bytes, chunk by chunk.
        std::vector<Chunk> chunks = {};
        // The read waits for releaseRead() before its first chunk.
        bool readWaits = false;
        // The read fails after its chunks, as when the phone is unplugged.
        bool readFails = false;
    };

    // Scripting a name again replaces its Script for later calls only; reads already open keep
    // their own pointer to the old one.
    void script(const MediaFile& file, Script script) {
        std::lock_guard lock(state_->mutex);
        state_->scripts[file.name()] = std::make_shared<const Script>(std::move(script));
    }

    DeviceIdentifier identifier() const override { return DeviceIdentifier("scripted"); }
    std::string displayName() const override { return "Scripted phone"; }
    Stream<MediaFile> listMediaFiles(const MediaRoots&) override { return {}; }
    std::optional<DeviceStorage> storage(std::stop_token) override { return std::nullopt; }

    // The call is counted and its size recorded before any wait, so a test can see it arrive while
    // it is held. A stop during the wait ends it, and throwIfCancelled then throws.
    std::optional<MediaThumbnail> thumbnail(const MediaFile& file, int maxPixelSize, std::stop_token stop) override {
        std::unique_lock lock(state_->mutex);
        ++state_->thumbnailCalls[file.name()];
        lastMaxPixelSize_ = maxPixelSize;
        state_->changed.notify_all();
        const auto script = scriptOf(file.name());
        if (script->thumbnailWaits) {
            state_->changed.wait(lock, stop, [&] { return state_->thumbnailsReleased; });
            throwIfCancelled(stop);
        }
        if (script->thumbnailThrows) throw std::runtime_error("The phone would not give a thumbnail.");
        return script->thumbnail;
    }

    // readsOpen rises here and falls in Read's destructor, so it counts streams still alive.
    // mostReadsOpen keeps the highest value seen, for checking how many reads ran at once.
    Stream<Chunk> readFile(const MediaFile& file) override {
        std::lock_guard lock(state_->mutex);
        ++state_->readCalls[file.name()];
        state_->readOrder.push_back(file.name());
        ++state_->readsOpen;
        state_->mostReadsOpen = std::max(state_->mostReadsOpen, state_->readsOpen);
        state_->changed.notify_all();
        return Stream<Chunk>(std::make_unique<Read>(state_, file.name(), scriptOf(file.name())));
    }

    // Lets every waiting and later thumbnail() answer.
    void releaseThumbnails() {
        std::lock_guard lock(state_->mutex);
        state_->thumbnailsReleased = true;
        state_->changed.notify_all();
    }

    // Lets the waiting read of `name` deliver its chunks.
    void releaseRead(const std::string& name) {
        std::lock_guard lock(state_->mutex);
        // The flag is never cleared, so later reads of the same name do not wait either.
        state_->released[name] = true;
        state_->changed.notify_all();
    }

    int thumbnailCalls(const std::string& name) const {
        std::lock_guard lock(state_->mutex);
        auto found = state_->thumbnailCalls.find(name);
        return found == state_->thumbnailCalls.end() ? 0 : found->second;
    }
    int readCalls(const std::string& name) const {
        std::lock_guard lock(state_->mutex);
        auto found = state_->readCalls.find(name);
        return found == state_->readCalls.end() ? 0 : found->second;
    }
    int chunksTaken(const std::string& name) const {
        std::lock_guard lock(state_->mutex);
        auto found = state_->chunksTaken.find(name);
        return found == state_->chunksTaken.end() ? 0 : found->second;
    }
    std::vector<std::string> readOrder() const {
        std::lock_guard lock(state_->mutex);
        return state_->readOrder;
    }
    int readsOpen() const {
        std::lock_guard lock(state_->mutex);
        return state_->readsOpen;
    }
    int mostReadsOpen() const {
        std::lock_guard lock(state_->mutex);
        return state_->mostReadsOpen;
    }
    int lastMaxPixelSize() const {
        std::lock_guard lock(state_->mutex);
        return lastMaxPixelSize_;
    }

    // Waits up to five seconds for `condition` to hold, looking every millisecond.
    template <class Condition>
    static bool waitFor(Condition condition) {
        // Polls instead of waiting on changed, so condition must take its own locks, as the
        // counter accessors do. A false return after the deadline lets the caller fail instead of
        // hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    // Shared by the source and by each Read, so a stream already handed out keeps valid counters
    // even if the source is destroyed first.
    struct State {
        std::mutex mutex;
        std::condition_variable_any changed;
        std::map<std::string, std::shared_ptr<const Script>> scripts;
        std::map<std::string, int> thumbnailCalls;
        std::map<std::string, int> readCalls;
        std::map<std::string, int> chunksTaken;
        std::map<std::string, bool> released;
        std::vector<std::string> readOrder;
        bool thumbnailsReleased = false;
        int readsOpen = 0;
        int mostReadsOpen = 0;
    };

    class Read final : public Stream<Chunk>::Source {
    public:
        Read(std::shared_ptr<State> state, std::string name, std::shared_ptr<const Script> script)
            : state_(std::move(state)), name_(std::move(name)), script_(std::move(script)) {}
        ~Read() override {
            std::lock_guard lock(state_->mutex);
            --state_->readsOpen;
            state_->changed.notify_all();
        }
        // With readWaits every call waits, but once the name is released the predicate holds at
        // once. Each chunk is copied out under the lock and counted. After the last chunk,
        // readFails makes every further call throw; otherwise the stream ends with nullopt.
        std::optional<Chunk> next(std::stop_token stop) override {
            std::unique_lock lock(state_->mutex);
            if (script_->readWaits) {
                state_->changed.wait(lock, stop, [&] { return state_->released[name_]; });
                throwIfCancelled(stop);
            }
            if (next_ < script_->chunks.size()) {
                ++state_->chunksTaken[name_];
                return script_->chunks[next_++];
            }
            if (script_->readFails) throw std::runtime_error("The phone was unplugged.");
            return std::nullopt;
        }

    private:
        std::shared_ptr<State> state_;
        std::string name_;
        std::shared_ptr<const Script> script_;
        std::size_t next_ = 0;
    };

    // Needs state_->mutex.
    std::shared_ptr<const Script> scriptOf(const std::string& name) const {
        // An unknown name gets a default Script rather than an error.
        auto found = state_->scripts.find(name);
        return found == state_->scripts.end() ? std::make_shared<const Script>() : found->second;
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
    int lastMaxPixelSize_ = 0; // guarded by state_->mutex
};

// A phone file named `name` of the kind its extension says, `size` bytes long.
inline MediaFile phoneFile(const std::string& name, std::uint64_t size = 1000) {
    // The kind comes from the name's extension, falling back to photo when there is none it knows;
    // the source handle is built from the name too.
    const DevicePath path{"DCIM", "Camera", name};
    return MediaFile(DeviceIdentifier("scripted"), std::string("Internal storage"), path, size, std::nullopt,
                     mediaKind(path).value_or(MediaKind::photo), SourceHandle("65537:" + name));
}

} // namespace quillomar::testing

#pragma once

// A device source for landing tests: each file's bytes come from a script of chunks, optionally
// followed by an error, so a test can make the phone deliver too few or too many bytes or fail
// in the middle of a file. Its connection can be switched off, and deleting a file can be made to
// fail, so that a test can make the phone go away at file k or refuse to delete it.

#include "core/media/device_source.h"

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace quillomar::testing {

struct ChunkScript {
    std::vector<Chunk> chunks;
    std::exception_ptr failure; // thrown after the chunks, when set
    // Called before each chunk is handed over, with its index; may throw.
    std::function<void(std::size_t)> beforeChunk = {};
    // Called when the chunks are all handed over, before the stream ends or fails; may throw.
    std::function<void()> atEnd = {};
};

inline Chunk bytesOf(const std::string& text) { return Chunk(text.begin(), text.end()); }

// The bytes cut into chunks of `chunkSize` (the last one shorter).
inline std::vector<Chunk> chunked(const std::string& bytes, std::size_t chunkSize) {
    std::vector<Chunk> chunks;
    for (std::size_t at = 0; at < bytes.size(); at += chunkSize) chunks.push_back(bytesOf(bytes.substr(at, chunkSize)));
    return chunks;
}

class ScriptedSource final : public DeviceSource {
public:
    explicit ScriptedSource(std::string identifier = "phone-1") : identifier_(std::move(identifier)) {}

    // Scripts the bytes of the file whose handle is `handle`.
    void script(const std::string& handle, ChunkScript script) {
        std::lock_guard lock(mutex_);
        scripts_[handle] = std::move(script);
    }

    int reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }
    // How often the file with this handle was read.
    int reads(const std::string& handle) const {
        std::lock_guard lock(mutex_);
        auto found = readsOf_.find(handle);
        return found == readsOf_.end() ? 0 : found->second;
    }

    // What isConnected() answers from now on; true at first.
    void setConnected(bool connected) {
        std::lock_guard lock(mutex_);
        connected_ = connected;
    }
    // What isStillPluggedIn() answers from now on; false at first.
    void setStillPluggedIn(bool pluggedIn) {
        std::lock_guard lock(mutex_);
        stillPluggedIn_ = pluggedIn;
    }
    bool isStillPluggedIn() override {
        std::lock_guard lock(mutex_);
        return stillPluggedIn_;
    }
    int connectionChecks() const {
        std::lock_guard lock(mutex_);
        return connectionChecks_;
    }
    bool isConnected(std::stop_token) override {
        std::lock_guard lock(mutex_);
        ++connectionChecks_;
        return connected_;
    }

    // Makes deleting the file with this handle throw `failure`; `before`, when set, is called
    // first (to unplug the phone, say).
    void failDeletion(const std::string& handle, std::exception_ptr failure, std::function<void()> before = {}) {
        std::lock_guard lock(mutex_);
        deletionFailures_[handle] = {std::move(failure), std::move(before)};
    }
    // Makes every deletion throw `failure`.
    void failEveryDeletion(std::exception_ptr failure) {
        std::lock_guard lock(mutex_);
        everyDeletionFails_ = std::move(failure);
    }
    // The handles of the files deleted, in order.
    std::vector<std::string> deleted() const {
        std::lock_guard lock(mutex_);
        return deleted_;
    }
    void deleteFile(const MediaFile& file, std::stop_token) override {
        std::exception_ptr failure;
        std::function<void()> before;
        {
            std::lock_guard lock(mutex_);
            failure = everyDeletionFails_;
            if (auto found = deletionFailures_.find(file.handle.rawValue()); found != deletionFailures_.end())
                std::tie(failure, before) = found->second;
        }
        if (before) before();
        if (failure) std::rethrow_exception(failure);
        std::lock_guard lock(mutex_);
        deleted_.push_back(file.handle.rawValue());
    }

    DeviceIdentifier identifier() const override { return DeviceIdentifier(identifier_); }
    std::string displayName() const override { return "Test phone"; }
    Stream<MediaFile> listMediaFiles(const MediaRoots&) override { return {}; }
    std::optional<DeviceStorage> storage(std::stop_token) override { return std::nullopt; }

    Stream<Chunk> readFile(const MediaFile& file) override {
        ChunkScript script;
        {
            std::lock_guard lock(mutex_);
            ++reads_;
            ++readsOf_[file.handle.rawValue()];
            auto found = scripts_.find(file.handle.rawValue());
            if (found == scripts_.end())
                return Stream<Chunk>::failing(
                    std::make_exception_ptr(std::runtime_error("No such file on the phone.")));
            script = found->second;
        }
        return Stream<Chunk>(std::make_unique<ScriptSource>(std::move(script)));
    }

private:
    class ScriptSource final : public Stream<Chunk>::Source {
    public:
        explicit ScriptSource(ChunkScript script) : script_(std::move(script)) {}
        std::optional<Chunk> next(std::stop_token) override {
            if (at_ < script_.chunks.size()) {
                if (script_.beforeChunk) script_.beforeChunk(at_);
                return script_.chunks[at_++];
            }
            if (script_.atEnd) script_.atEnd();
            if (script_.failure) std::rethrow_exception(script_.failure);
            return std::nullopt;
        }

    private:
        ChunkScript script_;
        std::size_t at_ = 0;
    };

    mutable std::mutex mutex_;
    std::string identifier_;
    std::map<std::string, ChunkScript> scripts_;                                                   // guarded by mutex_
    int reads_ = 0;                                                                                // guarded by mutex_
    std::map<std::string, int> readsOf_;                                                           // guarded by mutex_
    bool stillPluggedIn_ = false; // guarded by mutex_
    bool connected_ = true;                                                                        // guarded by mutex_
    int connectionChecks_ = 0;                                                                     // guarded by mutex_
    std::map<std::string, std::pair<std::exception_ptr, std::function<void()>>> deletionFailures_; // mutex_
    std::exception_ptr everyDeletionFails_;                                                        // guarded by mutex_
    std::vector<std::string> deleted_;                                                             // guarded by mutex_
};

} // namespace quillomar::testing

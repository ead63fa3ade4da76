#pragma once

// A device source for landing tests: each file's bytes come from a script of chunks, optionally
// followed by an error, so a test can make the phone deliver too few or too many bytes or fail
// in the middle of a file.

#include "core/media/device_source.h"

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quillomar::testing {

struct ChunkScript {
    std::vector<Chunk> chunks;
    std::exception_ptr failure; // thrown after the chunks, when set
    // Called before each chunk is handed over, with its index; may throw.
    std::function<void(std::size_t)> beforeChunk;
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

    DeviceIdentifier identifier() const override { return DeviceIdentifier(identifier_); }
    std::string displayName() const override { return "Test phone"; }
    Stream<MediaFile> listMediaFiles(const MediaRoots&) override { return {}; }
    std::optional<DeviceStorage> storage(std::stop_token) override { return std::nullopt; }

    Stream<Chunk> readFile(const MediaFile& file) override {
        ChunkScript script;
        {
            std::lock_guard lock(mutex_);
            ++reads_;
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
            if (script_.failure) std::rethrow_exception(script_.failure);
            return std::nullopt;
        }

    private:
        ChunkScript script_;
        std::size_t at_ = 0;
    };

    mutable std::mutex mutex_;
    std::string identifier_;
    std::map<std::string, ChunkScript> scripts_; // guarded by mutex_
    int reads_ = 0;                              // guarded by mutex_
};

} // namespace quillomar::testing

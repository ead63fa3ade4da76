// A crossing of scripted files into a flat destination, shared by the crossing runner's tests.
#pragma once

#include "core/landing/crossing_runner.h"
#include "core/landing/folder_layout.h"
#include "core/landing/import_log.h"
#include "tests/landing/landing_test_support.h"
#include "tests/landing/scripted_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace quillomar::testing {

namespace fs = std::filesystem;

// How the phone and the destination treat one file of a run.
enum class Script {
    lands,             // its bytes arrive whole
    streamFails,       // the phone's stream fails half-way
    endsEarly,         // the stream ends before the reported size
    sameAtDestination, // a file of that name with the same bytes already stands there
    otherSizeThere,    // a file of that name but another size stands there
    otherBytesThere,   // a file of that name, same size, other bytes stands there
};

inline constexpr std::size_t fileSize = 3000;
inline constexpr std::size_t chunkSize = 1024;

inline std::string bytesOfFile(int number) { return patternBytes(fileSize, static_cast<unsigned>(number) + 10); }

// A crossing of scripted files into a flat destination, with an import log in memory. Records
// every event.
class Crossing {
public:
    Crossing() : root_(temp_ / "Photos") {}

    const std::filesystem::path& root() const { return root_; }
    ScriptedSource& source() { return source_; }
    ImportLog& log() { return log_; }
    std::vector<MediaFile>& files() { return files_; }
    const std::vector<CrossingEvent>& events() const { return events_; }

    // Adds file number files().size() + 1, IMG_<n>.jpg, scripted as asked.
    MediaFile& add(Script script) {
        const int number = static_cast<int>(files_.size()) + 1;
        const std::string name = "IMG_" + std::to_string(number) + ".jpg";
        const std::string handle = "h" + std::to_string(number);
        const std::string bytes = bytesOfFile(number);
        files_.emplace_back(DeviceIdentifier("phone-1"), "Internal storage", DevicePath{"DCIM", "Camera", name},
                            fileSize, instantFromSecondsSince1970(1700000000 + number), MediaKind::photo,
                            SourceHandle(handle));
        switch (script) {
        case Script::lands: source_.script(handle, {chunked(bytes, chunkSize), nullptr}); break;
        case Script::streamFails:
            source_.script(handle, {chunked(bytes.substr(0, 1500), chunkSize),
                                    std::make_exception_ptr(std::runtime_error("The phone stopped answering."))});
            break;
        case Script::endsEarly: source_.script(handle, {chunked(bytes.substr(0, 2000), chunkSize), nullptr}); break;
        case Script::sameAtDestination:
            source_.script(handle, {chunked(bytes, chunkSize), nullptr});
            placeAtDestination(name, bytes);
            break;
        case Script::otherSizeThere:
            source_.script(handle, {chunked(bytes, chunkSize), nullptr});
            placeAtDestination(name, bytes.substr(0, 1000));
            break;
        case Script::otherBytesThere:
            source_.script(handle, {chunked(bytes, chunkSize), nullptr});
            placeAtDestination(name, patternBytes(fileSize, 999));
            break;
        }
        return files_.back();
    }

    void placeAtDestination(const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories(root_);
        writeFile(root_ / name, bytes);
    }

    CrossingSummary run(
        const CrossingRunner& runner, CrossingRunner::DestinationCheck check = [] { return true; },
        std::stop_token stop = {}) {
        return runner.run(
            files_, source_, root_, log_, check,
            [this](const CrossingEvent& event) {
                events_.push_back(event);
                if (onEvent) onEvent(event);
            },
            stop);
    }

    // Called after each event is recorded.
    std::function<void(const CrossingEvent&)> onEvent;

    // One letter per file, from the events: L landed, V verified existing, F failed, C conflict,
    // S started without an outcome, - not started.
    std::string outcomes() const {
        std::string letters(files_.size(), '-');
        for (const auto& event : events_) {
            std::visit(
                [&](const auto& value) {
                    using T = std::decay_t<decltype(value)>;
                    if constexpr (std::is_same_v<T, CrossingEvent::Started>) {
                        letters[static_cast<std::size_t>(value.index - 1)] = 'S';
                    } else if constexpr (std::is_same_v<T, CrossingEvent::Landed>) {
                        letters[indexOf(value.record.identity)] = 'L';
                    } else if constexpr (std::is_same_v<T, CrossingEvent::VerifiedExisting>) {
                        letters[indexOf(value.record.identity)] = 'V';
                    } else if constexpr (std::is_same_v<T, CrossingEvent::Failed>) {
                        letters[indexOf(value.failure.file.identity())] = value.failure.kind.isConflict() ? 'C' : 'F';
                    }
                },
                event.value());
        }
        return letters;
    }

    std::vector<CrossingFailure> failedEvents() const {
        std::vector<CrossingFailure> failures;
        for (const auto& event : events_)
            if (const auto* failed = std::get_if<CrossingEvent::Failed>(&event.value()))
                failures.push_back(failed->failure);
        return failures;
    }

private:
    std::size_t indexOf(const MediaFileIdentity& identity) const {
        for (std::size_t i = 0; i < files_.size(); ++i)
            if (files_[i].identity() == identity) return i;
        ADD_FAILURE() << "an event for a file that is not a candidate";
        return 0;
    }

    TemporaryFolder temp_;
    std::filesystem::path root_;
    ScriptedSource source_;
    ImportLog log_ = ImportLog::inMemory();
    std::vector<MediaFile> files_;
    std::vector<CrossingEvent> events_;
};

inline CrossingRunner flatRunner(int limit = 3) { return CrossingRunner(std::make_shared<FlatLayout>(), {}, limit); }

} // namespace quillomar::testing

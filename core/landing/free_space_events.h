#pragma once

#include "core/media/failure_cause.h"
#include "core/media/media_file.h"
#include "core/media/sentence.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace quillomar {

// Why a file was kept on the phone: its landed copy was not proven.
struct FreeSpaceRefusal {
    // Every path is the landed copy itself as the import log records it, not its folder.
    class Reason {
    public:
        enum class Code {
            landedCopyMissing,     // nothing (or no regular file) there; its folder is reachable
            landedCopyChanged,     // a regular file there of another size than recorded
            landedCopyUnreachable, // nothing (or no regular file) there; its folder is not reachable
            noVerifiedRecord,      // the import log has no record of the file's identity
            landedCopyOnThePhone,  // the recorded place is the phone's file itself or lies on the phone
            landedCopyModified,    // a regular file of the recorded size there, modified after it landed
        };

        static Reason landedCopyMissing(std::filesystem::path destination) {
            return Reason(Code::landedCopyMissing, std::move(destination), 0, 0);
        }
        // `found` is the size on disk, 0 when it cannot be read.
        static Reason landedCopyChanged(std::filesystem::path destination, std::uint64_t recorded,
                                        std::uint64_t found) {
            return Reason(Code::landedCopyChanged, std::move(destination), recorded, found);
        }
        static Reason landedCopyUnreachable(std::filesystem::path destination) {
            return Reason(Code::landedCopyUnreachable, std::move(destination), 0, 0);
        }
        static Reason noVerifiedRecord() { return Reason(Code::noVerifiedRecord, {}, 0, 0); }
        static Reason landedCopyOnThePhone(std::filesystem::path destination) {
            return Reason(Code::landedCopyOnThePhone, std::move(destination), 0, 0);
        }
        static Reason landedCopyModified(std::filesystem::path destination) {
            return Reason(Code::landedCopyModified, std::move(destination), 0, 0);
        }

        Code code() const { return code_; }
        // Empty for noVerifiedRecord.
        const std::filesystem::path& destination() const { return destination_; }
        // landedCopyChanged only; 0 otherwise.
        std::uint64_t recorded() const { return recorded_; }
        std::uint64_t found() const { return found_; }

        // The reason for the log: the case's name, followed for the cases with values by the
        // values in parentheses, a path as its file URL: "landedCopyChanged(file:///p/a.jpg,
        // recorded: 10, found: 9)".
        std::string plainText() const;

        bool operator==(const Reason&) const = default;

    private:
        Reason(Code code, std::filesystem::path destination, std::uint64_t recorded, std::uint64_t found)
            : code_(code), destination_(std::move(destination)), recorded_(recorded), found_(found) {}
        Code code_;
        std::filesystem::path destination_;
        std::uint64_t recorded_;
        std::uint64_t found_;
    };

    MediaFile file;
    Reason reason;

    // For users; names neither the file nor the place:
    // "The copy on this computer is no longer where it landed." and the like.
    Sentence sentence() const;

    bool operator==(const FreeSpaceRefusal&) const = default;
};

// The phone would not delete a file.
struct FreeSpaceFailure {
    MediaFile file;
    // The user-facing sentence: the source's error without the library's wording, or what the
    // phone said when asked (see explainPhoneFailure).
    Sentence reason;
    // What the phone said when asked: accessRefused for a phone that would not let it be deleted
    // (locked), fileGone for a file no longer on it.
    FailureCause::Kind cause = FailureCause::Kind::unknown;

    bool operator==(const FreeSpaceFailure&) const = default;
};

// A free-space run ended early.
class FreeSpaceStop : public SentenceError {
public:
    enum class Code {
        deviceDisconnected,
        // The drive a landed copy stands on is not available (unplugged, unmounted): no copy on it
        // can be proven, so nothing after it is deleted.
        destinationUnavailable,
        // The phone stopped answering while still plugged in (its MTP service hung).
        deviceNotAnswering,
    };

    // "The phone was disconnected. Everything not yet deleted is still on it."
    static FreeSpaceStop deviceDisconnected() { return FreeSpaceStop(Code::deviceDisconnected); }
    // "The destination drive is not available. Everything not yet deleted is still on the phone."
    static FreeSpaceStop destinationUnavailable() { return FreeSpaceStop(Code::destinationUnavailable); }
    // "The phone stopped answering. Everything not yet deleted is still on it."
    static FreeSpaceStop deviceNotAnswering() { return FreeSpaceStop(Code::deviceNotAnswering); }

    Code code() const { return code_; }

    bool operator==(const FreeSpaceStop& other) const { return code_ == other.code_; }

private:
    explicit FreeSpaceStop(Code code);
    Code code_;
};

// One report of a free-space run; at most one per file.
class FreeSpaceEvent {
public:
    struct Deleted {
        MediaFile file;
    };
    struct Refused {
        FreeSpaceRefusal refusal;
    };
    struct Failed {
        FreeSpaceFailure failure;
    };
    using Value = std::variant<Deleted, Refused, Failed>;

    static FreeSpaceEvent deleted(MediaFile file) { return FreeSpaceEvent(Deleted{std::move(file)}); }
    static FreeSpaceEvent refused(FreeSpaceRefusal refusal) { return FreeSpaceEvent(Refused{std::move(refusal)}); }
    static FreeSpaceEvent failed(FreeSpaceFailure failure) { return FreeSpaceEvent(Failed{std::move(failure)}); }

    const Value& value() const { return value_; }

private:
    explicit FreeSpaceEvent(Value value) : value_(std::move(value)) {}
    Value value_;
};

// The totals of a free-space run.
struct FreeSpaceSummary {
    std::vector<MediaFileIdentity> deleted; // in the order deleted
    std::vector<FreeSpaceRefusal> refused;  // in the order met
    std::vector<FreeSpaceFailure> failed;   // in the order met
    std::optional<FreeSpaceStop> stoppedEarly;
    // Deletions asked of a phone that went away before it answered: each may have been done.
    std::vector<MediaFile> unconfirmed;
    // Files a stop left unvisited; they are still on the phone.
    int untried = 0;

    // The sizes of the deleted files.
    std::uint64_t deletedBytes() const;
    // Refused plus failed files; files a stop left unvisited do not count.
    int keptCount() const { return static_cast<int>(refused.size() + failed.size()); }

    bool operator==(const FreeSpaceSummary&) const = default;
};

} // namespace quillomar

template <>
struct std::hash<quillomar::FreeSpaceRefusal::Reason> {
    std::size_t operator()(const quillomar::FreeSpaceRefusal::Reason& reason) const noexcept;
};

template <>
struct std::hash<quillomar::FreeSpaceRefusal> {
    std::size_t operator()(const quillomar::FreeSpaceRefusal& refusal) const noexcept;
};

template <>
struct std::hash<quillomar::FreeSpaceFailure> {
    std::size_t operator()(const quillomar::FreeSpaceFailure& failure) const noexcept;
};

template <>
struct std::hash<quillomar::FreeSpaceStop> {
    std::size_t operator()(const quillomar::FreeSpaceStop& stop) const noexcept {
        return static_cast<std::size_t>(stop.code());
    }
};

#pragma once

#include "core/landing/file_stamp.h"
#include "core/landing/landed_file.h"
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

// How one file of a crossing failed.
struct CrossingFailure {
    // A conflict (a different file of that name already stands at `existing`; nothing was
    // written) or any other failure of the copy.
    class Kind {
    public:
        static Kind conflict(std::filesystem::path existing) { return Kind(std::move(existing)); }
        static Kind copy() { return Kind(std::nullopt); }

        bool isConflict() const { return existing_.has_value(); }
        // The item at the destination for a conflict; absent for a copy failure.
        const std::optional<std::filesystem::path>& existing() const { return existing_; }

        bool operator==(const Kind&) const = default;

    private:
        explicit Kind(std::optional<std::filesystem::path> existing) : existing_(std::move(existing)) {}
        std::optional<std::filesystem::path> existing_;
    };

    MediaFile file;
    Kind kind = Kind::copy();
    Sentence reason; // the user-facing sentence
    // The copy failed reading the phone: its stream failed, or delivered another number of bytes
    // than the phone reported. Writing, flushing, moving into place, making folders and recording
    // are no reads, and neither is a conflict.
    bool fromReadingThePhone = false;
    // What the phone said when asked about a failed read (unknown for every other failure): a
    // file no longer on the phone (fileGone) is neither a read error nor still on the phone.
    FailureCause::Kind phoneCause = FailureCause::Kind::unknown;
    // The copy stands at its final name, but no record of it could be written: it is on the drive,
    // and the next crossing of the file finds it there and records it (verified existing).
    bool landedUnrecorded = false;
    // The file arrived whole with another size than it was listed with: it changed on the phone
    // since. Its description now (crossingCopy::changedSinceListed), with which the next crossing
    // of it lands it, unless the phone then describes it otherwise again.
    std::optional<MediaFile> describedNow = std::nullopt;

    bool operator==(const CrossingFailure&) const = default;
};

// One report of a running crossing. Events of one file come in this order: started, progress per
// chunk while it is copied, then exactly one of landed, verifiedExisting or failed (unless the run
// ends first).
class CrossingEvent {
public:
    struct Started {
        MediaFile file;
        int index; // 1-based position among the run's candidates
        int of;    // number of candidates
    };
    struct Progress {
        MediaFile file;
        std::uint64_t bytesWritten; // running total for this file
    };
    struct Landed {
        LandedFile record;
        // What the file system said of the copy once it stood at its name, before it was recorded;
        // absent when it could not be read.
        std::optional<FileStamp> stamp;
    };
    struct VerifiedExisting {
        LandedFile record; // its destination is the file that already stood there
        // What the file system said of that file as its bytes were read to be compared; absent when
        // this run compared nothing (a record made meanwhile by another run is taken as it is).
        std::optional<FileStamp> stamp;
    };
    struct Failed {
        CrossingFailure failure;
    };
    using Value = std::variant<Started, Progress, Landed, VerifiedExisting, Failed>;

    static CrossingEvent started(MediaFile file, int index, int of) {
        return CrossingEvent(Started{std::move(file), index, of});
    }
    static CrossingEvent progress(MediaFile file, std::uint64_t bytesWritten) {
        return CrossingEvent(Progress{std::move(file), bytesWritten});
    }
    static CrossingEvent landed(LandedFile record, std::optional<FileStamp> stamp = std::nullopt) {
        return CrossingEvent(Landed{std::move(record), stamp});
    }
    static CrossingEvent verifiedExisting(LandedFile record, std::optional<FileStamp> stamp = std::nullopt) {
        return CrossingEvent(VerifiedExisting{std::move(record), stamp});
    }
    static CrossingEvent failed(CrossingFailure failure) { return CrossingEvent(Failed{std::move(failure)}); }

    const Value& value() const { return value_; }

private:
    explicit CrossingEvent(Value value) : value_(std::move(value)) {}
    Value value_;
};

// A crossing ended because one of its ends went away.
class CrossingInterruption : public SentenceError {
public:
    // deviceNotAnswering: the phone is still plugged in but stopped answering (a hung MTP
    // service): it is not disconnected, and only unplugging it and plugging it back in helps.
    enum class Code { deviceDisconnected, destinationUnavailable, deviceNotAnswering };

    static CrossingInterruption deviceDisconnected() { return CrossingInterruption(Code::deviceDisconnected); }
    static CrossingInterruption deviceNotAnswering() { return CrossingInterruption(Code::deviceNotAnswering); }
    static CrossingInterruption destinationUnavailable() { return CrossingInterruption(Code::destinationUnavailable); }

    Code code() const { return code_; }
    // "The phone was disconnected. ..." / "The destination is no longer available. ..."
    static Sentence sentenceFor(Code code);

    bool operator==(const CrossingInterruption& other) const { return code_ == other.code_; }

private:
    explicit CrossingInterruption(Code code) : SentenceError(sentenceFor(code)), code_(code) {}
    Code code_;
};

// A crossing stopped early: too many files in a row failed, or something failed that every
// file after it would fail on as well (the destination drive full, a folder that cannot be written,
// the import log that cannot be saved). The files after it are not tried.
class CrossingStop : public SentenceError {
public:
    enum class Code {
        // "Stopped after <count> files in a row failed. Check the cable and the destination drive.
        // Last problem: <lastReason>"
        tooManyConsecutiveFailures,
        // "Stopped because the destination drive is full: <free> left. Free some space on it, or
        // choose another destination, then try again."
        destinationFull,
        // "Stopped because Quillomar cannot write to <folder>: the drive is read-only. ..." or
        // "...: its permissions do not allow it. ..."
        destinationNotWritable,
        // "<the import log's sentence> The crossing stopped. <name> is on the drive but not
        // recorded; it will be recognised the next time it crosses."
        importLogNotSaved,
        // The phone still answered but refused to send the last of the failures in a row (locked,
        // or busy): "The phone stopped allowing access to its files. Unlock it and keep it
        // unlocked, then Try again."
        phoneRefusedAccess,
        // The phone still answered and listed them, but would not hand over any of the failures
        // in a row: "Stopped after <count> files in a row that the phone would not hand over,
        // though it still lists them."
        phoneWouldNotHandOver,
    };

    // "Stopped after <count> files in a row failed. Check the cable and the destination drive. Last
    // problem: <lastReason>"
    static CrossingStop tooManyConsecutiveFailures(int count, Sentence lastReason);
    // `freeBytes`: what is left on the drive, when it can be measured. `leftPartial`: an
    // unfinished copy that could not be removed, named so that the user can remove it.
    // `outOfFileEntries`: the drive has bytes left but no room for another file (every inode is
    // used), which the sentence then says instead of calling the bytes left full.
    static CrossingStop destinationFull(std::optional<std::uint64_t> freeBytes,
                                        std::optional<std::filesystem::path> leftPartial = std::nullopt,
                                        bool outOfFileEntries = false);
    // `errorNumber`: EROFS for a read-only drive; anything else reads as permissions.
    static CrossingStop destinationNotWritable(std::filesystem::path folder, int errorNumber,
                                               std::optional<std::filesystem::path> leftPartial = std::nullopt);
    // `logSentence`: the import log's own sentence; `unrecorded`: the names of the files copied but
    // not recorded.
    static CrossingStop importLogNotSaved(Sentence logSentence, std::vector<std::string> unrecorded);
    // The phone still answered but refused to send the last of them (locked, or busy): "The phone
    // stopped allowing access to its files. Unlock it and keep it unlocked, then Try again."
    static CrossingStop phoneRefusedAccess(int count, Sentence lastReason);
    // Every one of the failures in a row was a file the phone still lists but would not hand over:
    // "Stopped after <count> files in a row that the phone would not hand over, though it still
    // lists them."
    static CrossingStop phoneWouldNotHandOver(int count, Sentence lastReason);

    Code code() const { return code_; }
    // tooManyConsecutiveFailures, phoneRefusedAccess and phoneWouldNotHandOver: the failures in a
    // row; 1 for the other codes, which stop at the first.
    int count() const { return count_; }
    // tooManyConsecutiveFailures, phoneRefusedAccess and phoneWouldNotHandOver: the last failure's
    // reason; importLogNotSaved: the log's sentence.
    const Sentence& lastReason() const { return lastReason_; }
    // destinationNotWritable: the folder; empty otherwise.
    const std::filesystem::path& folder() const { return folder_; }
    // destinationFull: the bytes left, when measured.
    const std::optional<std::uint64_t>& freeBytes() const { return freeBytes_; }
    const std::optional<std::filesystem::path>& leftPartial() const { return leftPartial_; }
    // importLogNotSaved: the files on the drive without a record.
    const std::vector<std::string>& unrecorded() const { return unrecorded_; }

    bool operator==(const CrossingStop& other) const {
        return code_ == other.code_ && count_ == other.count_ && lastReason_ == other.lastReason_ &&
               folder_ == other.folder_ && freeBytes_ == other.freeBytes_ && leftPartial_ == other.leftPartial_ &&
               unrecorded_ == other.unrecorded_;
    }

    // The reasons given to the file whose failure stopped the run (and to files that fail the same
    // way): "The destination drive is full: 120 MB left, and IMG_1.mp4 needs 4.8 GB." (with
    // `outOfFileEntries`: "The destination drive can hold no more files, though 120 MB is left on
    // it.") and "Quillomar cannot write to <folder>: the drive is read-only." (or "...: its
    // permissions do not allow it.").
    static Sentence fullDriveReason(const std::string& name, std::uint64_t size,
                                    std::optional<std::uint64_t> freeBytes, bool outOfFileEntries = false);
    static Sentence notWritableReason(const std::filesystem::path& folder, int errorNumber);
    // `sentence` followed by " An unfinished copy could not be removed: delete <path> yourself."
    static Sentence withLeftPartialNote(Sentence sentence, const std::filesystem::path& partial);

private:
    CrossingStop(Code code, Sentence sentence, int count, Sentence lastReason);
    Code code_;
    int count_;
    Sentence lastReason_;
    std::filesystem::path folder_;
    std::optional<std::uint64_t> freeBytes_;
    std::optional<std::filesystem::path> leftPartial_;
    std::vector<std::string> unrecorded_;
};

// The totals of a finished crossing.
struct CrossingSummary {
    std::vector<LandedFile> landed;           // copied and recorded, in the order they landed
    std::vector<LandedFile> verifiedExisting; // found at the destination with the same bytes and recorded
    std::vector<CrossingFailure> failed;      // in order, conflicts included
    std::optional<CrossingStop> stoppedEarly;

    // Landed plus verified existing files.
    int landedCount() const { return static_cast<int>(landed.size() + verifiedExisting.size()); }
    // The sizes of the landed files only: nothing was copied for verified existing ones.
    std::uint64_t landedBytes() const;
};

// The time-left rule of a crossing.
class CrossingEstimate {
public:
    CrossingEstimate() = delete;

    // The seconds left if the rest goes at the average rate so far. Absent unless elapsed > 0,
    // minimumSample <= elapsed, landedBytes > 0 and totalBytes > landedBytes, and absent when the
    // rate is not positive. A NaN elapsed or minimumSample gives nothing.
    static std::optional<double> secondsRemaining(std::uint64_t landedBytes, std::uint64_t totalBytes, double elapsed,
                                                  double minimumSample);
};

} // namespace quillomar

template <>
struct std::hash<quillomar::CrossingFailure::Kind> {
    std::size_t operator()(const quillomar::CrossingFailure::Kind& kind) const noexcept;
};

template <>
struct std::hash<quillomar::CrossingFailure> {
    std::size_t operator()(const quillomar::CrossingFailure& failure) const noexcept;
};

template <>
struct std::hash<quillomar::CrossingInterruption> {
    std::size_t operator()(const quillomar::CrossingInterruption& interruption) const noexcept {
        return static_cast<std::size_t>(interruption.code());
    }
};

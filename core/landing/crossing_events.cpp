/*
 * Builds the user-facing sentences for a crossing that was interrupted or stopped early, adds up
 * the bytes a finished crossing copied, estimates the time left, and hashes failures. Each
 * CrossingStop factory picks a translatable sentence from its arguments and, when a leftover
 * partial copy is given, wraps it with withLeftPartialNote. The factory then hands code, sentence,
 * count and lastReason to the private constructor, and sets the remaining fields on the local stop
 * before returning it. fullDriveReason and notWritableReason give the per-file reasons that match
 * destinationFull and destinationNotWritable.
 */
#include "core/landing/crossing_events.h"

#include "core/media/hash.h"

#include <cerrno>

#include <cmath>

namespace quillomar {

// Each code returns its own sentence, except destinationUnavailable, which breaks out of the
// switch to the shared return below.
Sentence CrossingInterruption::sentenceFor(Code code) {
    switch (code) {
    case Code::deviceDisconnected:
        return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                          "The phone was disconnected. Everything that had already landed is safe."));
    case Code::deviceNotAnswering:
        return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                          "The phone stopped answering. Everything that had already landed is safe. "
                                          "Unplug the phone and plug it back in."));
    case Code::destinationUnavailable: break;
    }
    // Reached by destinationUnavailable and by any value the switch does not name, so a sentence
    // is returned for every input.
    return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                      "The destination is no longer available. Everything that had already landed is safe."));
}

// The count fills the plural %n and lastReason is nested as %1. lastReason is also kept whole on
// the stop, so callers can read it through lastReason().
CrossingStop CrossingStop::tooManyConsecutiveFailures(int count, Sentence lastReason) {
    Sentence sentence = Sentence::counted(QT_TRANSLATE_N_NOOP("quillomar::Sentence",
                                                              "Stopped after %n file(s) in a row failed. Check the cable "
                                                              "and the destination drive. Last problem: %1"),
                                          count, {Sentence::nested(lastReason)});
    // The sentence above was built from lastReason as an lvalue before this move, so it read the
    // reason before the move.
    return CrossingStop(Code::tooManyConsecutiveFailures, std::move(sentence), count, std::move(lastReason));
}

// Unlike the other counted stops, this sentence shows neither the count nor the reason. Both are
// still stored for count() and lastReason().
CrossingStop CrossingStop::phoneRefusedAccess(int count, Sentence lastReason) {
    return CrossingStop(Code::phoneRefusedAccess,
                        Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                                   "The phone stopped allowing access to its files. Unlock it and keep "
                                                   "it unlocked, then Try again.")),
                        count, std::move(lastReason));
}

// Only the count reaches the sentence; lastReason is stored on the stop but not shown.
CrossingStop CrossingStop::phoneWouldNotHandOver(int count, Sentence lastReason) {
    Sentence sentence = Sentence::counted(QT_TRANSLATE_N_NOOP("quillomar::Sentence",
                                                              "Stopped after %n file(s) in a row that the phone would not "
                                                              "hand over, though it still lists them."),
                                          count);
    return CrossingStop(Code::phoneWouldNotHandOver, std::move(sentence), count, std::move(lastReason));
}

// Picks one of three sentences. A measured freeBytes with outOfFileEntries says no more files fit
// although bytes remain. A measured freeBytes alone shows the bytes left. With no freeBytes the
// sentence only says the drive is full, and outOfFileEntries is then ignored.
CrossingStop CrossingStop::destinationFull(std::optional<std::uint64_t> freeBytes,
                                           std::optional<std::filesystem::path> leftPartial, bool outOfFileEntries) {
    Sentence sentence;
    if (outOfFileEntries && freeBytes) {
        sentence = Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                              "Stopped because the destination drive can hold no more files, though %1 "
                                              "is left on it. Delete some files on it, or choose another destination, "
                                              "then try again."),
                            {Sentence::bytes(*freeBytes)});
    } else if (freeBytes) {
        sentence = Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                              "Stopped because the destination drive is full: %1 left. Free some space "
                                              "on it, or choose another destination, then try again."),
                            {Sentence::bytes(*freeBytes)});
    } else {
        sentence = Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                              "Stopped because the destination drive is full. Free some space on it, or "
                                              "choose another destination, then try again."));
    }
    // The note wraps whichever sentence was chosen, so it always comes last.
    if (leftPartial) sentence = withLeftPartialNote(std::move(sentence), *leftPartial);
    // The count is 1 and lastReason is a default Sentence, since this stop halts at its first
    // failure. freeBytes_ and leftPartial_ are not constructor parameters, so they are set on the
    // local stop before it is returned.
    CrossingStop stop(Code::destinationFull, std::move(sentence), 1, {});
    stop.freeBytes_ = freeBytes;
    stop.leftPartial_ = std::move(leftPartial);
    return stop;
}

// Only EROFS gives the read-only sentence. Every other error number, including EACCES, EPERM or 0,
// gets the permissions sentence.
CrossingStop CrossingStop::destinationNotWritable(std::filesystem::path folder, int errorNumber,
                                                  std::optional<std::filesystem::path> leftPartial) {
    // Both sentences show the folder as its plain string.
    const auto shown = Sentence::text(folder.string());
    Sentence sentence = errorNumber == EROFS
                            ? Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                                         "Stopped because Quillomar cannot write to %1: the drive is "
                                                         "read-only. Choose another destination, then try again."),
                                       {shown})
                            : Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                                         "Stopped because Quillomar cannot write to %1: its permissions "
                                                         "do not allow it. Choose another destination, or change the "
                                                         "folder's permissions, then try again."),
                                       {shown});
    if (leftPartial) sentence = withLeftPartialNote(std::move(sentence), *leftPartial);
    CrossingStop stop(Code::destinationNotWritable, std::move(sentence), 1, {});
    stop.folder_ = std::move(folder);
    stop.leftPartial_ = std::move(leftPartial);
    return stop;
}

// Chooses by how many names are unrecorded. One name is shown as it is. Several are counted
// through %n: for example {"a.jpg", "b.jpg"} gives the plural sentence with %n = 2. None gives
// only the log's sentence followed by "The crossing stopped."
CrossingStop CrossingStop::importLogNotSaved(Sentence logSentence, std::vector<std::string> unrecorded) {
    Sentence sentence;
    if (unrecorded.size() == 1) {
        sentence = Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                              "%1 The crossing stopped. %2 is on the drive but not recorded; it will be "
                                              "recognised the next time it crosses."),
                            {Sentence::nested(logSentence), Sentence::text(unrecorded.front())});
    } else if (unrecorded.size() > 1) {
        sentence = Sentence::counted(QT_TRANSLATE_N_NOOP("quillomar::Sentence",
                                                         "%1 The crossing stopped. %n file(s) are on the drive but not "
                                                         "recorded; they will be recognised the next time they cross."),
                                     static_cast<std::int64_t>(unrecorded.size()), {Sentence::nested(logSentence)});
    } else {
        sentence = Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "%1 The crossing stopped."),
                            {Sentence::nested(logSentence)});
    }
    // lastReason holds the log's own sentence, which every branch above nested as an lvalue before
    // this move.
    CrossingStop stop(Code::importLogNotSaved, std::move(sentence), 1, std::move(logSentence));
    // Stored so callers can list the names even in the counted case, where the sentence shows only
    // their number.
    stop.unrecorded_ = std::move(unrecorded);
    return stop;
}

// Without a measured freeBytes this returns the bare "full" sentence whatever outOfFileEntries
// says. The name and size appear only in the plain full case, for example "2 GB left, and
// VID_7.mp4 needs 3 GB".
Sentence CrossingStop::fullDriveReason(const std::string& name, std::uint64_t size,
                                       std::optional<std::uint64_t> freeBytes, bool outOfFileEntries) {
    if (!freeBytes) return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The destination drive is full."));
    if (outOfFileEntries)
        return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                          "The destination drive can hold no more files, though %1 is left on it."),
                        {Sentence::bytes(*freeBytes)});
    return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "The destination drive is full: %1 left, and %2 needs %3."),
                    {Sentence::bytes(*freeBytes), Sentence::text(name), Sentence::bytes(size)});
}

// Uses the same EROFS test as destinationNotWritable, but without the advice on what to do next.
Sentence CrossingStop::notWritableReason(const std::filesystem::path& folder, int errorNumber) {
    if (errorNumber == EROFS)
        return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "Quillomar cannot write to %1: the drive is read-only."),
                        {Sentence::text(folder.string())});
    return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "Quillomar cannot write to %1: its permissions do not allow it."),
                    {Sentence::text(folder.string())});
}

// The incoming sentence becomes %1, so any note or nested reason it already holds is kept ahead of
// the path the user must delete.
Sentence CrossingStop::withLeftPartialNote(Sentence sentence, const std::filesystem::path& partial) {
    return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence",
                                      "%1 An unfinished copy could not be removed: delete %2 yourself."),
                    {Sentence::nested(std::move(sentence)), Sentence::text(partial.string())});
}

// The sentence becomes the SentenceError's text. folder_, freeBytes_, leftPartial_ and unrecorded_
// start empty until a factory sets them, and operator== compares them as well.
CrossingStop::CrossingStop(Code code, Sentence sentence, int count, Sentence lastReason)
    : SentenceError(std::move(sentence)), code_(code), count_(count), lastReason_(std::move(lastReason)) {}

// Adds up identity.size over landed only; verifiedExisting is left out because nothing was copied
// for those files. Being unsigned, the sum wraps modulo 2^64 on overflow.
std::uint64_t CrossingSummary::landedBytes() const {
    std::uint64_t total = 0;
    for (const auto& file : landed) total += file.identity.size;
    return total;
}

std::optional<double> CrossingEstimate::secondsRemaining(std::uint64_t landedBytes, std::uint64_t totalBytes,
                                                         double elapsed, double minimumSample) {
    // The comparisons are negated so that a NaN elapsed or minimumSample fails the test, because
    // every comparison with NaN is false. For example, 100 MB landed of 400 MB after 20 s, with
    // minimumSample 5, gives a rate of 5 MB/s and 300 MB / 5 = 60 s.
    if (!(elapsed > 0) || !(minimumSample <= elapsed) || landedBytes == 0 || !(totalBytes > landedBytes)) {
        return std::nullopt;
    }
    const double rate = static_cast<double>(landedBytes) / elapsed;
    // Catches a rate that is not positive: an infinite elapsed, for instance, gives landedBytes /
    // inf = 0.
    if (!(rate > 0)) return std::nullopt;
    // totalBytes > landedBytes was checked above, so this subtraction cannot wrap.
    return static_cast<double>(totalBytes - landedBytes) / rate;
}

} // namespace quillomar

// Seeds a conflict with tag 0 followed by the existing path's hash, and a copy failure with tag 1
// alone, so the two kinds start from different seeds.
std::size_t
std::hash<quillomar::CrossingFailure::Kind>::operator()(const quillomar::CrossingFailure::Kind& kind) const noexcept {
    std::size_t seed = 0;
    if (kind.existing()) {
        quillomar::hashCombine(seed, 0);
        quillomar::hashCombine(seed, std::filesystem::hash_value(*kind.existing()));
    } else {
        quillomar::hashCombine(seed, 1);
    }
    return seed;
}

std::size_t
std::hash<quillomar::CrossingFailure>::operator()(const quillomar::CrossingFailure& failure) const noexcept {
    // Starts from the file's hash and mixes in kind and reason only. The defaulted operator==
    // compares these fields among others, so equal failures still hash equally.
    std::size_t seed = std::hash<quillomar::MediaFile>{}(failure.file);
    quillomar::hashCombine(seed, failure.kind);
    quillomar::hashCombine(seed, failure.reason);
    return seed;
}

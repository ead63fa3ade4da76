/*
 * Turns a failed copy's stored exception into what a crossing needs: the reason the user reads,
 * whether the failure means the whole destination is full or cannot be written, and whether the
 * log already holds the file. It also measures the destination drive for a stop's sentence. The
 * classifiers rethrow the exception_ptr and catch by type. Any other type gets a neutral answer:
 * nullopt, false, or the generic sentence.
 */
#include "core/landing/crossing_failures.h"

#include "core/landing/crossing_events.h"
#include "core/landing/import_log.h"
#include "core/landing/local_paths.h"
#include "core/landing/single_file_copy.h"
#include "platform/file_system_error.h"
#include "platform/log.h"
#include "platform/mount_table.h"
#include "platform/text.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <system_error>

namespace quillomar::crossingFailures {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<spdlog::logger> logger() { return log::category("Crossing"); }

} // namespace

Sentence descriptionOf(const std::exception_ptr& error) { return sentenceOf(error); }

std::optional<fs::path> leftPartial(const fs::path& folder, const MediaFile& file) {
    // An empty folder returns nothing without asking SingleFileCopy.
    if (folder.empty()) return std::nullopt;
    auto left = SingleFileCopy::leftPartialFile(folder, file.name());
    // Logged here so the path of the leftover copy is on record even if the sentence is never
    // shown.
    if (left) logger()->error("An unfinished copy stays at {}", text::loggable(left->string()));
    return left;
}

Sentence withNote(Sentence reason, const std::optional<fs::path>& left) {
    if (left) return CrossingStop::withLeftPartialNote(std::move(reason), *left);
    return reason;
}

std::optional<std::uint64_t> freeBytesAt(const fs::path& folder) {
    // Asks the nearest existing folder rather than folder itself.
    const auto existing = localPaths::nearestExistingFolder(folder);
    // A total of zero, or one that cannot be read, is treated as unmeasurable, so no free figure
    // is reported.
    if (!existing || MountTable::totalBytes(*existing).value_or(0) == 0) return std::nullopt;
    return MountTable::availableBytes(*existing);
}

bool outOfFileEntriesAt(const fs::path& folder) {
    const auto existing = localPaths::nearestExistingFolder(folder);
    struct statvfs figures {};
    // If there is no existing folder or statvfs fails, the drive is not called out of entries.
    if (!existing || ::statvfs(existing->c_str(), &figures) != 0) return false;
    // A drive reporting zero file entries in total does not count them, so it never reads as out.
    // Only a counting drive with no entries available to unprivileged users does.
    return figures.f_files > 0 && figures.f_favail == 0;
}

std::optional<DestinationProblem> destinationProblemOf(const std::exception_ptr& failure, const fs::path& folder) {
    try {
        std::rethrow_exception(failure);
    } catch (const FileSystemError& error) {
        using Operation = FileSystemError::Operation;
        const int number = error.errorNumber();
        // ENOSPC and EDQUOT both read as a full drive whatever the operation, with no folder.
        if (number == ENOSPC || number == EDQUOT) return DestinationProblem{true, {}, number};
        // Permissions are checked when a name is made, moved or removed, or a folder opened: a
        // write to a file already open never fails for them.
        const Operation operation = error.operation();
        const bool namesAnItem = operation == Operation::create || operation == Operation::move ||
                                 operation == Operation::remove || operation == Operation::open;
        if (number == EROFS || (namesAnItem && (number == EACCES || number == EPERM))) {
            // Opening the destination folder itself blames that folder. Otherwise the blame goes
            // to the parent of the named item: creating /d/x/f blames /d/x.
            const bool theFolderItself = operation == Operation::open && error.path() == folder;
            fs::path refusing = theFolderItself || error.path().empty() ? error.path() : error.path().parent_path();
            // A failure with no path falls back to the destination folder.
            if (refusing.empty()) refusing = folder;
            return DestinationProblem{false, std::move(refusing), number};
        }
        // Other errors, such as EIO or a permission error on a plain write, say nothing about the
        // destination as a whole.
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

Sentence reasonFor(const std::exception_ptr& failure, const MediaFile& file) {
    try {
        std::rethrow_exception(failure);
    } catch (const FileSystemError& error) {
        const std::string partial = error.path().filename().string();
        // rfind at position 0 tests whether the file name starts with the partial prefix. Failures
        // on any other path keep their own sentence.
        if (partial.rfind(SingleFileCopy::partialPrefix, 0) != 0) return sentenceOf(error);
        using Operation = FileSystemError::Operation;
        // %1 is the media file's name, %2 the partial file's folder, and %3 the system's text for
        // the error number.
        const std::vector<Sentence::Value> values{Sentence::text(file.name()),
                                                  Sentence::text(error.path().parent_path().string()),
                                                  Sentence::systemError(error.errorNumber())};
        switch (error.operation()) {
        case Operation::create: return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "Could not create %1 in %2: %3."), values);
        case Operation::move: return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "Could not put in place %1 in %2: %3."), values);
        case Operation::remove:
            return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "Could not remove an unfinished copy of %1 in %2: %3."), values);
        default: return Sentence(QT_TRANSLATE_NOOP("quillomar::Sentence", "Could not write %1 in %2: %3."), values);
        }
    } catch (...) {
        // Anything that is not a FileSystemError gets its generic sentence.
        return descriptionOf(failure);
    }
}

bool isAlreadyRecorded(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ImportLogError& error) {
        // Only alreadyLanded counts; every other log error, and any other exception type, gives
        // false.
        return error.code() == ImportLogError::Code::alreadyLanded;
    } catch (...) {
        return false;
    }
}

} // namespace quillomar::crossingFailures

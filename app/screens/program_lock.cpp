/*
 * Each Slot owns one descriptor and moves between none, free, ours and held; take() opens both
 * files and then locks them through takeInOrder(), which tryAgain() reruns. Failures are never
 * thrown: note() joins them into problems_. Moving a slot hands its descriptor over and leaves -1
 * behind, so only one Slot closes it. A lock file's note is written with ftruncate and pwrite and
 * read with pread from offset 0.
 */
#include "app/screens/program_lock.h"

#include "platform/sha256.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace quillomar::app {

namespace {

std::string errnoText(int error) { return std::generic_category().message(error); }

// flock without waiting, again when interrupted: 0, or the error.
int lockNow(int descriptor) {
    // LOCK_NB makes flock fail with EWOULDBLOCK at once instead of waiting when another open file
    // holds the lock; EINTR retries.
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

} // namespace

ProgramLock::Slot::Slot(Slot&& other) noexcept
    : path(std::move(other.path)), descriptor(std::exchange(other.descriptor, -1)), writable(other.writable),
      lock(std::exchange(other.lock, Lock::none)) {}

ProgramLock::Slot& ProgramLock::Slot::operator=(Slot&& other) noexcept {
    if (this != &other) {
        // Closes this slot's own descriptor first, which also lets go of any lock on it, before
        // taking over the other's.
        if (descriptor >= 0) ::close(descriptor);
        path = std::move(other.path);
        descriptor = std::exchange(other.descriptor, -1);
        writable = other.writable;
        lock = std::exchange(other.lock, Lock::none);
    }
    return *this;
}

ProgramLock::Slot::~Slot() {
    if (descriptor >= 0) ::close(descriptor);
}

std::string ProgramLock::Slot::open(const fs::path& file) {
    path = file;
    // O_CREAT with mode 0600 makes a missing file readable and writable by its owner only;
    // O_CLOEXEC keeps the descriptor out of programs started from this one.
    descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    writable = descriptor >= 0;
    if (descriptor < 0 && (errno == EROFS || errno == EACCES || errno == EPERM)) {
        // A lock file already there in a folder that cannot be written still locks.
        descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    }
    // The lock stays none here, so takeInOrder() skips this slot; the text names the file and the
    // system's error.
    if (descriptor < 0) return file.string() + ": " + errnoText(errno);
    lock = Lock::free;
    return {};
}

std::string ProgramLock::Slot::take() {
    const int error = lockNow(descriptor);
    // Only EWOULDBLOCK means another holder; any other error ends the slot below.
    if (error == EWOULDBLOCK) {
        lock = Lock::held; // the descriptor stays open, to try again and to read the holder's note
        return {};
    }
    if (error != 0) {
        ::close(descriptor);
        descriptor = -1;
        lock = Lock::none;
        return path.string() + ": cannot be locked: " + errnoText(error);
    }
    lock = Lock::ours;
    // What an earlier holder noted no longer holds; where it cannot be emptied it stays, until
    // writeNote() replaces it.
    if (writable && ::ftruncate(descriptor, 0) != 0) writable = false;
    return {};
}

void ProgramLock::Slot::giveBack() {
    // Held and free slots are left as they are, so a held slot keeps its descriptor for a later
    // take().
    if (lock != Lock::ours) return;
    ::flock(descriptor, LOCK_UN);
    lock = Lock::free;
}

ProgramLock::ProgramLock(ProgramLock&&) noexcept = default;
ProgramLock& ProgramLock::operator=(ProgramLock&&) noexcept = default;
ProgramLock::~ProgramLock() = default;

ProgramLock ProgramLock::take(const fs::path& dataFolder, const std::optional<fs::path>& runtimeFolder) {
    ProgramLock taken;

    std::error_code made;
    // The error-code form does not throw, and reports no error when the folder already exists.
    fs::create_directories(dataFolder, made);
    if (made) {
        taken.note(dataFolder.string() + ": cannot be made: " + made.message());
    } else if (auto problem = taken.data_.open(dataFolder / fileName); !problem.empty()) {
        taken.note(problem);
    }
    // Checked whether or not the lock file opened: a folder that cannot be written may still have
    // a lock file that opens read-only.
    taken.dataFolderWritable_ = ::access(dataFolder.c_str(), W_OK) == 0;

    std::error_code isFolder;
    // With an error code, is_directory reports false rather than throwing when the folder cannot
    // be examined.
    if (!runtimeFolder || !fs::is_directory(*runtimeFolder, isFolder)) {
        taken.note("no runtime folder (XDG_RUNTIME_DIR) for the second lock");
    } else if (auto problem = taken.runtime_.open(*runtimeFolder / ("quillomar-" + folderKey(dataFolder) + ".lock"));
               !problem.empty()) {
        taken.note(problem);
    }

    taken.takeInOrder();
    return taken;
}

void ProgramLock::note(const std::string& problem) {
    if (!problems_.empty()) problems_ += "; ";
    problems_ += problem;
}

void ProgramLock::takeInOrder() {
    for (Slot* slot : slots()) {
        // Unopened slots are skipped and ones already ours are kept, so a rerun only tries free
        // and held slots.
        if (slot->lock == Slot::Lock::none || slot->lock == Slot::Lock::ours) continue;
        if (auto problem = slot->take(); !problem.empty()) note(problem);
        if (slot->lock != Slot::Lock::held) continue;
        // Another program holds this one: waiting while holding an earlier one could leave that
        // program waiting for this one.
        for (Slot* taken : slots()) taken->giveBack();
        return;
    }
}

std::optional<fs::path> ProgramLock::runtimeFolderFromEnvironment() {
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    if (value == nullptr || !fs::path(value).is_absolute()) return std::nullopt;
    return fs::path(value);
}

std::string ProgramLock::folderKey(const fs::path& folder) {
    std::error_code ignored;
    // Errors are ignored: a failed step yields an empty path, and then the lexically normalised
    // path as given is hashed instead.
    auto resolved = fs::weakly_canonical(fs::absolute(folder, ignored), ignored);
    if (resolved.empty()) resolved = folder.lexically_normal();
    // The first 32 hexadecimal digits are 128 of the digest's 256 bits.
    return Sha256::hexDigest(resolved.string()).substr(0, 32);
}

ProgramLock::State ProgramLock::state() const {
    bool anyOurs = false;
    for (const Slot* slot : slots()) {
        // A held slot decides at once: takeInOrder() gave back every other slot then, so none is
        // ours.
        if (slot->lock == Slot::Lock::held) return State::heldElsewhere;
        anyOurs = anyOurs || slot->lock == Slot::Lock::ours;
    }
    return anyOurs ? State::ours : State::unavailable;
}

ProgramLock::State ProgramLock::tryAgain() {
    takeInOrder();
    return state();
}

ProgramLock::DataLock ProgramLock::takeDataLock(const fs::path& dataFolder) {
    // A lock already ours returns without touching the folder or problems_.
    if (data_.lock == Slot::Lock::ours) return DataLock::ours;
    std::error_code made;
    fs::create_directories(dataFolder, made);
    if (made || ::access(dataFolder.c_str(), W_OK) != 0) return DataLock::folderNotWritable;
    dataFolderWritable_ = true;
    // A free slot, given back after a held one, is locked again without reopening; it may keep a
    // read-only descriptor from the first open, leaving writable false.
    if (data_.lock == Slot::Lock::none) {
        if (auto problem = data_.open(dataFolder / fileName); !problem.empty()) {
            note(problem);
            return DataLock::unavailable;
        }
    }
    if (auto problem = data_.take(); !problem.empty()) {
        note(problem);
        return DataLock::unavailable;
    }
    // Only this slot is locked here; the runtime lock is left as it is, unlike in takeInOrder().
    return data_.lock == Slot::Lock::ours ? DataLock::ours : DataLock::heldElsewhere;
}

void ProgramLock::writeNote(std::string_view note) {
    for (Slot* slot : slots()) {
        if (slot->lock != Slot::Lock::ours || !slot->writable) continue;
        // Emptied first so a shorter note leaves no tail of the older one; on failure that slot
        // keeps its old note.
        if (::ftruncate(slot->descriptor, 0) != 0) continue;
        std::size_t at = 0;
        while (at < note.size()) {
            // Explicit offsets need no seek; a short write loops on, EINTR retries, and a failed
            // or zero-byte write stops with the note cut short.
            const ssize_t written = ::pwrite(slot->descriptor, note.data() + at, note.size() - at, static_cast<off_t>(at));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) break;
            at += static_cast<std::size_t>(written);
        }
    }
}

std::string ProgramLock::holderNote() const {
    // slots() lists the import log's lock first, so when both are held its note is read.
    const auto heldSlots = slots();
    const auto held = std::find_if(heldSlots.begin(), heldSlots.end(),
                                   [](const Slot* slot) { return slot->lock == Slot::Lock::held; });
    if (held == heldSlots.end()) return {};
    const Slot& slot = **held;
    std::string note;
    char buffer[512];
    // The size is checked before each 512-byte read, so up to 4095 + 512 = 4607 bytes can come
    // back.
    for (off_t at = 0; note.size() < 4096;) {
        const ssize_t count = ::pread(slot.descriptor, buffer, sizeof buffer, at);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        note.append(buffer, static_cast<std::size_t>(count));
        at += count;
    }
    return note;
}

} // namespace quillomar::app

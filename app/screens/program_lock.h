#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillomar::app {

// One program per import log: exclusive locks (flock) that the program takes at start and holds
// for its life, so that a second program on the same import log finds them held.
//
// - "program.lock" in the import log's folder, which is made when missing. It keeps apart every
//   program on that log, whichever login or machine runs it.
// - "quillomar-<key>.lock" in the user's runtime folder ($XDG_RUNTIME_DIR), <key> naming the
//   import log's folder (folderKey()). It keeps the programs of this machine apart where the first
//   cannot be made (a folder that cannot be written, a file system without locks), and also keeps
//   out a program that can make the first while another runs without it.
//
// The locks are taken in that order, and a program holds a later one only while it holds every
// earlier one it could open: one that finds the first held takes nothing more, and one that finds
// a later lock held gives back those it took before it waits. So two programs starting at the same
// instant never each hold one lock while waiting for the other.
//
// A lock file that exists but cannot be written (a read-only folder) is still locked through a
// read-only descriptor. The descriptors are closed on exec, so programs started from this one
// hold nothing, and closed when the ProgramLock goes, which lets the locks go; a process that
// ends in any way lets them go too. Lock files are never removed. Not thread-safe: meant for the
// entry point.
class ProgramLock {
public:
    enum class State {
        ours,          // every lock that could be opened is taken (at least one)
        heldElsewhere, // another program holds one of them; this one holds none
        unavailable,   // neither lock could be made
    };

    // The name of the lock file in the import log's folder.
    static constexpr std::string_view fileName = "program.lock";

    // Takes both locks without waiting, in order, emptying the note of each one taken; gives back
    // those taken when a later one is held. `runtimeFolder` nullopt (or not an existing folder):
    // only the first. Never throws for the file system's sake: what could not be made is in
    // problems().
    static ProgramLock take(const std::filesystem::path& dataFolder,
                            const std::optional<std::filesystem::path>& runtimeFolder);
    // The runtime folder from XDG_RUNTIME_DIR when it names an absolute path, else nullopt.
    static std::optional<std::filesystem::path> runtimeFolderFromEnvironment();
    // 32 lower-case hexadecimal digits of the SHA-256 of `folder`'s absolute path with symbolic
    // links resolved as far as it exists: one folder reached by two spellings has one key.
    static std::string folderKey(const std::filesystem::path& folder);

    ProgramLock(ProgramLock&&) noexcept;
    ProgramLock& operator=(ProgramLock&&) noexcept;
    ProgramLock(const ProgramLock&) = delete;
    ProgramLock& operator=(const ProgramLock&) = delete;
    ~ProgramLock();

    State state() const;
    // Takes the locks again, without waiting, as take() does, while another program held one of
    // them. Returns the new state.
    State tryAgain();

    // The lock in the import log's folder, as takeDataLock() leaves it.
    enum class DataLock {
        ours,              // held by this program
        heldElsewhere,     // another program holds it
        folderNotWritable, // the folder cannot be made or written: no program can write the log there
        unavailable,       // the folder can be written, but the lock file cannot be made or locked
    };
    // For a running program that started while the import log's folder could not be written: takes
    // the lock in that folder (made when missing), without waiting, once the folder can be written.
    // Keeps the runtime lock whatever happens: the program goes on running. What could not be made
    // is added to problems(). The descriptors stay closed on exec, as take() makes them.
    DataLock takeDataLock(const std::filesystem::path& dataFolder);
    // Whether this program holds the lock in the import log's folder.
    bool holdsDataLock() const { return data_.lock == Slot::Lock::ours; }

    // For each lock that could not be made, which file and why, separated by "; "; empty when both
    // were.
    const std::string& problems() const { return problems_; }
    // Whether the import log's folder could be written when the locks were taken. Where it cannot,
    // no program can record anything in its log.
    bool dataFolderWritable() const { return dataFolderWritable_; }
    // The lock file in the import log's folder.
    const std::filesystem::path& file() const { return data_.path; }

    // Replaces what the lock files this program holds say (those it could open for writing) with
    // `note`, for a second program to read. Best effort: a failure only leaves the old note.
    void writeNote(std::string_view note);
    // What the program holding a lock wrote into it (the one in the import log's folder when both
    // are held); empty when it wrote nothing yet or the file cannot be read. It may be cut short
    // while the holder is writing it.
    std::string holderNote() const;

private:
    struct Slot {
        std::filesystem::path path;
        int descriptor = -1;
        bool writable = false;
        // none: the file could not be opened; free: open, not locked by this program.
        enum class Lock { none, free, ours, held } lock = Lock::none;

        Slot() = default;
        Slot(Slot&&) noexcept;
        Slot& operator=(Slot&&) noexcept;
        ~Slot();
        // Opens the file, making it when missing, and checks that it can be locked; an error is
        // returned as text, and leaves the slot unused.
        std::string open(const std::filesystem::path& file);
        // Locks it without waiting, emptying its note when newly taken: ours, or held. A lock that
        // fails otherwise leaves the slot unused, and its error is returned as text.
        std::string take();
        // Unlocks it when ours.
        void giveBack();
    };

    ProgramLock() = default;
    // The slots in the order the locks are taken.
    std::array<Slot*, 2> slots() { return {&data_, &runtime_}; }
    std::array<const Slot*, 2> slots() const { return {&data_, &runtime_}; }
    // Takes the open locks not yet ours in order, giving back every one taken at the first that
    // another program holds.
    void takeInOrder();
    void note(const std::string& problem);

    Slot data_;
    Slot runtime_;
    std::string problems_;
    bool dataFolderWritable_ = false;
};

} // namespace quillomar::app

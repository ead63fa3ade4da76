#pragma once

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
// A lock file that exists but cannot be written (a read-only folder) is still locked through a
// read-only descriptor. The descriptors are closed on exec, so programs started from this one
// hold nothing, and closed when the ProgramLock goes, which lets the locks go; a process that
// ends in any way lets them go too. Lock files are never removed. Not thread-safe: meant for the
// entry point.
class ProgramLock {
public:
    enum class State {
        ours,          // at least one lock was taken, and no other program holds either
        heldElsewhere, // another program holds one of them
        unavailable,   // neither lock could be made
    };

    // The name of the lock file in the import log's folder.
    static constexpr std::string_view fileName = "program.lock";

    // Takes both locks without waiting, emptying the note of each one taken. `runtimeFolder` nullopt (or not an existing folder): only
    // the first. Never throws for the file system's sake: what could not be made is in problems().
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
    // Tries again, without waiting, the locks that another program held: those let go since are
    // taken. Returns the new state.
    State tryAgain();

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
        enum class Lock { none, ours, held } lock = Lock::none;

        Slot() = default;
        Slot(Slot&&) noexcept;
        Slot& operator=(Slot&&) noexcept;
        ~Slot();
        // Opens (making it when missing) and locks the file; an error is returned as text.
        std::string open(const std::filesystem::path& file);
        void tryLock();
    };

    ProgramLock() = default;

    Slot data_;
    Slot runtime_;
    std::string problems_;
    bool dataFolderWritable_ = false;
};

} // namespace quillomar::app

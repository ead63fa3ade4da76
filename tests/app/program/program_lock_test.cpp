// The program lock of an import log's folder: held by one holder at a time, per folder, let go
// when its holder goes (and not kept by the holder's children), and still made, or declined
// plainly, where the folder cannot be written or the lock file cannot be used.

#include "app/screens/program_lock.h"
#include "app/screens/single_program.h"
#include "tests/support/child_process.h"
#include "tests/support/spawned_process.h"
#include "tests/support/temporary_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace quillomar::app {
namespace {

namespace fs = std::filesystem;
using State = ProgramLock::State;
using quillomar::testing::ChildChecks;

class ProgramLockTest : public ::testing::Test {
protected:
    TemporaryFolder scratch;
    fs::path data = scratch / "data" / "Quillomar";
    fs::path runtime = scratch / "runtime";

    void SetUp() override { fs::create_directories(runtime); }
};

TEST_F(ProgramLockTest, ASecondTakeFindsItHeldUntilTheFirstGoes) {
    auto first = std::make_unique<ProgramLock>(ProgramLock::take(data, runtime));
    ASSERT_EQ(first->state(), State::ours) << first->problems();
    EXPECT_EQ(first->problems(), "");
    EXPECT_TRUE(fs::is_regular_file(data / "program.lock"));
    EXPECT_TRUE(fs::is_regular_file(runtime / ("quillomar-" + ProgramLock::folderKey(data) + ".lock")));

    auto second = ProgramLock::take(data, runtime);
    EXPECT_EQ(second.state(), State::heldElsewhere);
    EXPECT_EQ(second.tryAgain(), State::heldElsewhere);

    first.reset();
    EXPECT_EQ(second.tryAgain(), State::ours);
    EXPECT_EQ(ProgramLock::take(data, runtime).state(), State::heldElsewhere);
}

// Another program's hold on one lock file, through a descriptor of its own.
class OtherHold {
public:
    explicit OtherHold(const fs::path& file) : descriptor_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
    ~OtherHold() { ::close(descriptor_); }
    OtherHold(const OtherHold&) = delete;
    OtherHold& operator=(const OtherHold&) = delete;
    // Whether it got the lock (without waiting).
    bool lock() { return ::flock(descriptor_, LOCK_EX | LOCK_NB) == 0; }
    void unlock() { ::flock(descriptor_, LOCK_UN); }

private:
    int descriptor_;
};

// Two programs must never each hold one lock while waiting for the other: one that finds a lock
// held holds none, whichever it is, and takes both once they are free.
TEST_F(ProgramLockTest, FindingEitherLockHeldHoldsNeither) {
    fs::create_directories(data);
    const auto dataLock = data / "program.lock";
    const auto runtimeLock = runtime / ("quillomar-" + ProgramLock::folderKey(data) + ".lock");
    for (const bool dataHeld : {true, false}) {
        SCOPED_TRACE(dataHeld ? "the data folder's lock held" : "the runtime lock held");
        OtherHold other(dataHeld ? dataLock : runtimeLock);
        ASSERT_TRUE(other.lock());

        auto taken = ProgramLock::take(data, runtime);
        EXPECT_EQ(taken.state(), State::heldElsewhere);
        OtherHold dataProbe(dataLock), runtimeProbe(runtimeLock);
        if (!dataHeld) {
            EXPECT_TRUE(dataProbe.lock()) << "the data folder's lock was kept while waiting";
            dataProbe.unlock();
        }
        EXPECT_EQ(taken.tryAgain(), State::heldElsewhere);
        if (dataHeld) {
            EXPECT_TRUE(runtimeProbe.lock()) << "the runtime lock was taken while the first was held";
            runtimeProbe.unlock();
        } else {
            EXPECT_TRUE(dataProbe.lock()) << "the data folder's lock was kept while waiting";
            dataProbe.unlock();
        }

        other.unlock();
        EXPECT_EQ(taken.tryAgain(), State::ours);
        EXPECT_FALSE(dataProbe.lock());
        EXPECT_FALSE(runtimeProbe.lock());
    }
}

// The holder's note is read from the lock that is held, whichever it is.
TEST_F(ProgramLockTest, TheNoteIsReadFromTheLockHeld) {
    // A program that could only take the runtime lock (a folder in the way of the lock file).
    fs::create_directories(data / "program.lock");
    auto holder = std::make_unique<ProgramLock>(ProgramLock::take(data, runtime));
    ASSERT_EQ(holder->state(), State::ours);
    holder->writeNote("pid 7\nbus none\n");
    fs::remove(data / "program.lock");

    auto second = ProgramLock::take(data, runtime);
    EXPECT_EQ(second.state(), State::heldElsewhere);
    EXPECT_EQ(second.holderNote(), "pid 7\nbus none\n");

    holder.reset();
    EXPECT_EQ(second.tryAgain(), State::ours);
}

TEST_F(ProgramLockTest, OtherDataFoldersNeverMeet) {
    const auto first = ProgramLock::take(scratch / "one" / "Quillomar", runtime);
    const auto second = ProgramLock::take(scratch / "two" / "Quillomar", runtime);
    EXPECT_EQ(first.state(), State::ours);
    EXPECT_EQ(second.state(), State::ours);
}

TEST_F(ProgramLockTest, OneFolderByTwoSpellingsIsOneFolder) {
    fs::create_directories(data);
    fs::create_directory_symlink(scratch / "data", scratch / "link");
    const auto viaLink = scratch / "link" / "." / "Quillomar";
    EXPECT_EQ(ProgramLock::folderKey(viaLink), ProgramLock::folderKey(data));
    EXPECT_NE(ProgramLock::folderKey(scratch / "other"), ProgramLock::folderKey(data));

    // Even where only the runtime lock can tell them apart.
    const auto first = ProgramLock::take(data, runtime);
    fs::remove(data / "program.lock");
    EXPECT_EQ(ProgramLock::take(viaLink, runtime).state(), State::heldElsewhere);
}

TEST_F(ProgramLockTest, ProgramsStartedByTheHolderDoNotKeepIt) {
    auto holder = std::make_unique<ProgramLock>(ProgramLock::take(data, runtime));
    ASSERT_EQ(holder->state(), State::ours);
    quillomar::testing::SpawnedProcess child({"sleep", "30"}, quillomar::testing::currentEnvironment());

    holder.reset();

    // The kernel lets the parent of a spawned child go on before the child's exec has closed its
    // close-on-exec descriptors, so the child may share the lock for a moment; a child that kept it
    // would keep it for its whole 30 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto state = ProgramLock::take(data, runtime).state();
    while (state != State::ours && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state = ProgramLock::take(data, runtime).state();
    }
    EXPECT_EQ(state, State::ours);
}

TEST_F(ProgramLockTest, TheHolderLeavesANoteThatTheNextHolderClears) {
    auto holder = std::make_unique<ProgramLock>(ProgramLock::take(data, runtime));
    holder->writeNote("pid 7\nbus 1234\n");
    holder->writeNote("pid 7\n");
    EXPECT_EQ(ProgramLock::take(data, runtime).holderNote(), "pid 7\n");
    holder->writeNote("pid 7\nbus 1234\n");
    EXPECT_EQ(ProgramLock::take(data, runtime).holderNote(), "pid 7\nbus 1234\n");

    holder.reset();
    const auto next = ProgramLock::take(data, runtime);
    ASSERT_EQ(next.state(), State::ours);
    EXPECT_EQ(ProgramLock::take(data, runtime).holderNote(), "");
}

TEST_F(ProgramLockTest, AMissingDataFolderIsMade) {
    const auto deep = scratch / "a" / "b" / "Quillomar";
    EXPECT_EQ(ProgramLock::take(deep, std::nullopt).state(), State::ours);
    EXPECT_TRUE(fs::is_regular_file(deep / "program.lock"));
}

TEST_F(ProgramLockTest, AnUnusableLockFileLeavesTheRuntimeLockAlone) {
    // A folder in the way of the lock file, in a folder that can be written.
    fs::create_directories(data / "program.lock");

    const auto withRuntime = ProgramLock::take(data, runtime);
    EXPECT_EQ(withRuntime.state(), State::ours);
    EXPECT_NE(withRuntime.problems().find("program.lock"), std::string::npos) << withRuntime.problems();
    EXPECT_EQ(ProgramLock::take(data, runtime).state(), State::heldElsewhere);
}

TEST_F(ProgramLockTest, NoLockAtAllIsUnavailableAndSaysWhetherTheFolderCanBeWritten) {
    fs::create_directories(data / "program.lock");
    const auto taken = ProgramLock::take(data, std::nullopt);
    EXPECT_EQ(taken.state(), State::unavailable);
    EXPECT_TRUE(taken.dataFolderWritable());
    EXPECT_NE(taken.problems().find("program.lock"), std::string::npos);
    EXPECT_NE(taken.problems().find("XDG_RUNTIME_DIR"), std::string::npos);

    // A file in the way of the folder itself.
    std::ofstream(scratch / "file") << "x";
    const auto noFolder = ProgramLock::take(scratch / "file" / "Quillomar", std::nullopt);
    EXPECT_EQ(noFolder.state(), State::unavailable);
    EXPECT_FALSE(noFolder.dataFolderWritable());
}

TEST_F(ProgramLockTest, AReadOnlyDataFolder) {
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = quillomar::testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        ChildChecks checks;

        // Without a lock file: the runtime lock alone keeps a second program out.
        if (auto skip = quillomar::testing::mountTmpfs(data, 64, MS_RDONLY); !skip.empty()) return skip;
        {
            const auto first = ProgramLock::take(data, runtime);
            checks.expect(first.state() == State::ours, "read-only, runtime: ours");
            checks.expect(!first.dataFolderWritable(), "read-only, runtime: not writable");
            checks.expect(first.problems().find("program.lock") != std::string::npos, "names the lock file");
            checks.expect(ProgramLock::take(data, runtime).state() == State::heldElsewhere, "read-only: second held");
            const auto alone = ProgramLock::take(data, std::nullopt);
            checks.expect(alone.state() == State::unavailable, "read-only, no runtime: unavailable");
            checks.expect(!alone.dataFolderWritable(), "read-only, no runtime: not writable");
        }

        // With a lock file made while it could be written: locked through a read-only descriptor.
        ::umount(data.c_str());
        if (auto skip = quillomar::testing::mountTmpfs(data, 64); !skip.empty()) return skip;
        std::ofstream(data / "program.lock").close();
        if (::mount(nullptr, data.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            return "SKIP: the tmpfs cannot be made read-only";
        }
        {
            const auto first = ProgramLock::take(data, std::nullopt);
            checks.expect(first.state() == State::ours, "existing lock file: ours");
            checks.expect(ProgramLock::take(data, std::nullopt).state() == State::heldElsewhere,
                          "existing lock file: second held");
        }
        return checks.result();
    });
}

// A program started while the import log's folder could not be written runs with the runtime lock
// alone; it takes the folder's lock once the folder can be written, before its runs write the log,
// and never while another program (of another login) holds it.
TEST_F(ProgramLockTest, ARunningProgramTakesTheDataFolderLockOnceTheFolderCanBeWritten) {
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = quillomar::testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        ChildChecks checks;
        const fs::path otherRuntime = scratch / "other-login";
        fs::create_directories(otherRuntime);
        for (const bool anotherFirst : {false, true}) {
            const std::string when = anotherFirst ? "another program first: " : "alone: ";
            if (auto skip = quillomar::testing::mountTmpfs(data, 64, MS_RDONLY); !skip.empty()) return skip;
            SingleProgram single({data, runtime, QDBusConnection(QStringLiteral("no bus")), {}});
            checks.expect(!single.claim().has_value(), when + "runs");
            const auto claim = single.dataFolderClaim();
            checks.expect(claim() == DataFolderClaim::taken, when + "nothing to take while it cannot be written");
            checks.expect(!fs::exists(data / "program.lock"), when + "no lock file made yet");

            if (::mount(nullptr, data.c_str(), nullptr, MS_REMOUNT, nullptr) != 0)
                return "SKIP: the tmpfs cannot be made writable";
            std::optional<ProgramLock> other;
            if (anotherFirst) {
                other.emplace(ProgramLock::take(data, otherRuntime));
                checks.expect(other->state() == State::ours, when + "the other program runs");
                checks.expect(claim() == DataFolderClaim::heldElsewhere, when + "held elsewhere");
                checks.expect(!OtherHold(runtime / ("quillomar-" + ProgramLock::folderKey(data) + ".lock")).lock(),
                              when + "this login's lock is still this program's");
                other.reset();
            }
            checks.expect(claim() == DataFolderClaim::taken, when + "taken once the folder can be written");
            checks.expect(claim() == DataFolderClaim::taken, when + "still taken");
            const auto another = ProgramLock::take(data, otherRuntime);
            checks.expect(another.state() == State::heldElsewhere, when + "a program of another login is kept out");
            checks.expect(another.holderNote().find("pid " + std::to_string(::getpid()) + "\n") != std::string::npos,
                          when + "the note names this program: " + another.holderNote());
            ::umount2(data.c_str(), MNT_DETACH);
        }
        return checks.result();
    });
}

} // namespace
} // namespace quillomar::app

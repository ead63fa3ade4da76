/*
 * Checks that MountTable::system().mountHolding gives consistent answers when several threads call
 * it while a tmpfs is mounted and unmounted over a folder again and again. The test runs inside a
 * child process that first enters a private mount namespace. Worker threads poll until a shared
 * atomic flag stops them, and they keep any unexpected answer under a mutex. After they are
 * joined, a fresh set of threads checks that the folder's holder has gone back to what it was
 * before any mount.
 */
#include "platform/mount_table.h"

#include "tests/support/child_process.h"
#include "tests/support/temporary_folder.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillomar {
namespace {

namespace fs = std::filesystem;

// Returns "<type> at <mount point>" for the mount that holds the folder, or "nothing" when the
// table finds none; both threads and expectations compare these strings.
std::string holderOf(const fs::path& folder) {
    const auto mount = MountTable::system().mountHolding(folder);
    return mount ? mount->fileSystemType + " at " + mount->mountPoint.string() : "nothing";
}

// Threads ask the system's table at once while a drive is mounted and unmounted again and again:
// each answer is the drive or what holds its folder without it, and once the drive is gone for
// good every thread says so.
TEST(MountTableThreads, ThreadsAskingWhileADriveComesAndGoesSeeOneOrTheOther) {
    TemporaryFolder folder;
    const fs::path drive = folder / "drive";
    fs::create_directories(drive);
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        // A non-empty string from the namespace step is a skip reason and ends the child at once,
        // so no mount can reach the host's table.
        if (auto skip = testing::enterPrivateMountNamespace(); !skip.empty()) return skip;
        // Taken before the first mount, so it is the answer every thread must give once the tmpfs
        // is gone.
        const std::string without = holderOf(drive);
        const std::string with = "tmpfs at " + drive.string();
        std::atomic<bool> done = false;
        std::mutex mutex;
        std::string strange; // guarded by mutex
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                // Threads poll without pause until the main loop sets done, so they overlap the
                // mounts and unmounts.
                while (!done) {
                    const std::string holder = holderOf(drive);
                    if (holder != without && holder != with) {
                        std::lock_guard lock(mutex);
                        // Only the last unexpected answer is kept; any single one fails the test.
                        strange = holder;
                    }
                }
            });
        }
        std::string outcome;
        // The loop stops at the first skip reason; otherwise it runs 20 mount-and-unmount rounds.
        for (int round = 0; round < 20 && outcome.empty(); ++round) {
            if (auto skip = testing::mountTmpfs(drive, 64); !skip.empty())
                outcome = skip;
            else if (::umount(drive.c_str()) != 0)
                outcome = "SKIP: the tmpfs cannot be unmounted";
        }
        // Must be set before the joins, or the polling threads never leave their loops.
        done = true;
        for (auto& thread : threads) thread.join();
        if (!outcome.empty()) return outcome;
        if (!strange.empty()) return "a thread was told " + strange;
        std::vector<std::string> last(4);
        threads.clear();
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] { last[static_cast<std::size_t>(t)] = holderOf(drive); });
        for (auto& thread : threads) thread.join();
        for (const auto& holder : last)
            if (holder != without) return "after the last unmount a thread was told " + holder;
        // An empty answer is the passing outcome; every failure above returns text.
        return "";
    });
}

} // namespace
} // namespace quillomar

/*
 * Tests landingFiles::moveWithoutReplacing under each of its three MoveStrategy values. A move to
 * a free name leaves only the new name, holding the moved bytes. A move onto an existing file or
 * symbolic link returns EEXIST and leaves both entries as they were.
 */
#include "core/landing/landing_files.h"

#include "tests/landing/landing_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>

namespace quillomar {
namespace {

using landingFiles::MoveStrategy;
using testing::namesIn;
using testing::readFile;
using testing::writeFile;

class MoveWithoutReplacing : public ::testing::TestWithParam<MoveStrategy> {
protected:
    int move(const TemporaryFolder& temp, const char* from, const char* to) {
        // Opens the test folder as a directory descriptor, since moveWithoutReplacing takes both
        // names relative to it. The UniqueFd is closed when move returns.
        landingFiles::UniqueFd folder(::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        EXPECT_TRUE(folder);
        // Returns 0 on success, or the error number, which the tests compare with EEXIST.
        return landingFiles::moveWithoutReplacing(folder.get(), from, to, GetParam());
    }
};

TEST_P(MoveWithoutReplacing, MovesToAFreeName) {
    TemporaryFolder temp;
    writeFile(temp / ".part", "landed bytes");
    EXPECT_EQ(move(temp, ".part", "IMG_1.jpg"), 0);
    EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{"IMG_1.jpg"});
    EXPECT_EQ(readFile(temp / "IMG_1.jpg"), "landed bytes");
}

TEST_P(MoveWithoutReplacing, NeverReplacesAnItemAtTheName) {
    TemporaryFolder temp;
    writeFile(temp / ".part", "new bytes");
    writeFile(temp / "IMG_1.jpg", "the user's file");
    EXPECT_EQ(move(temp, ".part", "IMG_1.jpg"), EEXIST);
    EXPECT_EQ(readFile(temp / "IMG_1.jpg"), "the user's file");
    EXPECT_EQ(readFile(temp / ".part"), "new bytes");
}

TEST_P(MoveWithoutReplacing, NeverReplacesALinkAtTheName) {
    TemporaryFolder temp;
    writeFile(temp / ".part", "new bytes");
    // The link's target does not exist, so a move that followed the link would create "nowhere".
    std::filesystem::create_symlink(temp / "nowhere", temp / "IMG_1.jpg");
    EXPECT_EQ(move(temp, ".part", "IMG_1.jpg"), EEXIST);
    EXPECT_TRUE(std::filesystem::is_symlink(temp / "IMG_1.jpg"));
    // "nowhere" still not existing shows that the move neither replaced the link nor wrote through
    // it.
    EXPECT_FALSE(std::filesystem::exists(temp / "nowhere"));
}

INSTANTIATE_TEST_SUITE_P(Strategies, MoveWithoutReplacing,
                         ::testing::Values(MoveStrategy::renameNoReplace, MoveStrategy::linkThenUnlink,
                                           MoveStrategy::reserveThenRename),
                         [](const auto& info) {
                             // Gives each strategy a readable test name.
                             switch (info.param) {
                             case MoveStrategy::renameNoReplace: return "RenameNoReplace";
                             case MoveStrategy::linkThenUnlink: return "LinkThenUnlink";
                             case MoveStrategy::reserveThenRename: return "ReserveThenRename";
                             }
                             // Reached only for a value outside the three listed strategies.
                             return "Unknown";
                         });

} // namespace
} // namespace quillomar

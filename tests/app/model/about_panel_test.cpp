#include "app/model/about_panel.h"

#include "tests/app/model/model_test_files.h"
#include "tests/support/temporary_folder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <fstream>

namespace quillomar::app {
namespace {

TEST(AboutPanel, CreditsNameTheComputerTheDevelopersAndTheReadmeBesideTheProgram) {
    const AboutCredits credits = AboutPanel::credits();
    EXPECT_EQ(credits.description, testing::q("Gets photos and videos off your phone and onto your computer. Verified "
                                              "copies, no account, works offline."));
    EXPECT_EQ(credits.credit, testing::q("The Quillomar developers"));
    EXPECT_TRUE(credits.link.isLocalFile()) << "the project has no web site: " << credits.link.toString().toStdString();
    EXPECT_EQ(credits.link.toLocalFile(), AboutPanel::readmePath(QCoreApplication::applicationDirPath()));
    // A file URL has no host: the link reads as the README's name, not as a path into the build.
    EXPECT_EQ(credits.linkText, testing::q("README.md"));
}

// Installed under any prefix, the program finds the README installed with it.
TEST(AboutPanel, TheLinkLeadsToTheReadmeInstalledWithTheProgram) {
    TemporaryFolder prefix;
    std::filesystem::create_directories(prefix / "bin");
    std::filesystem::create_directories(prefix / "share" / "doc" / "quillomar");
    std::ofstream(prefix / "share" / "doc" / "quillomar" / "README.md") << "# Quillomar\n";
    const auto credits = AboutPanel::credits(QString::fromStdString((prefix / "bin").string()));
    EXPECT_EQ(credits.link.toLocalFile().toStdString(),
              (prefix / "share" / "doc" / "quillomar" / "README.md").string());
    EXPECT_TRUE(QFileInfo::exists(credits.link.toLocalFile()));
}

// The program in the build tree (what `make run` starts) has the README beside it too.
TEST(AboutPanel, TheProgramInTheBuildTreeFindsAReadme) {
    const QString readme = AboutPanel::readmePath(QStringLiteral(QUILLOMAR_PROGRAM_FOLDER));
    ASSERT_TRUE(QFileInfo::exists(readme)) << readme.toStdString();
    std::ifstream file(readme.toStdString());
    std::string firstLine;
    std::getline(file, firstLine);
    EXPECT_EQ(firstLine, "# Quillomar");
}

} // namespace
} // namespace quillomar::app

#include "app/model/about_panel.h"

#include "tests/app/model/model_test_files.h"

#include <gtest/gtest.h>

namespace quillomar::app {
namespace {

TEST(AboutPanel, CreditsNameTheComputerTheDevelopersAndTheInstalledReadme) {
    const AboutCredits credits = AboutPanel::credits();
    EXPECT_EQ(credits.description, testing::q("Gets photos and videos off your phone and onto your computer. Verified "
                                              "copies, no account, works offline."));
    EXPECT_EQ(credits.credit, testing::q("The Quillomar developers"));
    EXPECT_TRUE(credits.link.isLocalFile()) << "the project has no web site: " << credits.link.toString().toStdString();
    EXPECT_TRUE(credits.link.toLocalFile().endsWith(testing::q("/share/doc/quillomar/README.md")));
    EXPECT_EQ(credits.linkText, credits.link.toString()) << "a file URL has no host: its whole text";
    EXPECT_TRUE(credits.linkText.startsWith(testing::q("file:///")));
}

} // namespace
} // namespace quillomar::app

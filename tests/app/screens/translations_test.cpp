// The program's translations: found under the install prefix beside the program for the system's
// language and its shorter forms, and used by the screens; nothing when there is none.

#include "app/browse/browse_texts.h"
#include "app/model/byte_count.h"
#include "app/screens/landed_view.h"
#include "app/screens/translations.h"
#include "tests/app/model/model_test_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

namespace quillomar::app::testing {
namespace {

// An install prefix of the test's own: bin/ for the program, and the German translation in its
// place when asked for.
class InstalledProgram : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("bin"))); }
    void TearDown() override {
        for (auto* translator : installed) delete translator; // which also takes it out of the application
    }

    QString programFolder() const { return prefix.filePath(QStringLiteral("bin")); }
    void installGerman(const QString& fileName) {
        const QString folder = prefix.filePath(QStringLiteral("share/quillomar/translations"));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLOMAR_GERMAN_QM), folder + QLatin1Char('/') + fileName));
    }

    QTemporaryDir prefix;
    std::vector<QTranslator*> installed;
};

TEST(TranslationsFolder, IsShareQuillomarTranslationsBesideTheProgramsFolder) {
    EXPECT_EQ(translationsFolder(QStringLiteral("/opt/quillomar/bin")),
              QStringLiteral("/opt/quillomar/share/quillomar/translations"));
    EXPECT_EQ(translationsFolder(QStringLiteral("/usr/bin/")), QStringLiteral("/usr/share/quillomar/translations"));
}

TEST_F(InstalledProgram, AGermanSystemFindsTheGermanTranslationAndTheScreensUseIt) {
    ASSERT_NO_FATAL_FAILURE(installGerman(QStringLiteral("quillomar_de.qm")));
    installed = installTranslations(QLocale(QLocale::German, QLocale::Germany), programFolder());
    ASSERT_FALSE(installed.empty());

    LandedState state;
    state.deviceName = QStringLiteral("Pixel 7");
    state.landed = std::make_shared<const std::vector<MediaFile>>(std::vector<MediaFile>{phoneFile("A.jpg")});
    LandedView view(state, std::nullopt, {});
    EXPECT_EQ(view.doneButton()->text(), QStringLiteral("Fertig"));
    EXPECT_EQ(view.revealButton()->text(), QStringLiteral("Show in File Manager")); // not translated here

    // The translation puts the figures in its own order; a volume's name is shown as it is.
    const BrowseActionFigures figures{2, 5'000'000, 2, 1'000'000, QStringLiteral("Disk %2")};
    EXPECT_EQ(browseFootnote(figures, english()),
              QStringLiteral("Nicht genug Platz: ") + ByteCount::string(1'000'000, english()) +
                  QStringLiteral(" frei auf Disk %2, ") + ByteCount::string(5'000'000, english()) +
                  QStringLiteral(" benötigt."));
}

TEST_F(InstalledProgram, NothingIsLoadedForALanguageWithoutATranslation) {
    const QString folder = translationsFolder(programFolder());
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(installTranslation(german, QStringLiteral("quillomar"), folder), nullptr);
    ASSERT_NO_FATAL_FAILURE(installGerman(QStringLiteral("quillomar_de.qm")));
    for (const auto& other :
         {QLocale(QLocale::French, QLocale::France), QLocale(QLocale::English, QLocale::UnitedStates)})
        EXPECT_EQ(installTranslation(other, QStringLiteral("quillomar"), folder), nullptr)
            << other.name().toStdString();
    EXPECT_EQ(QCoreApplication::translate("quillomar::app::LandedView", "Done"), QStringLiteral("Done"));
}

} // namespace
} // namespace quillomar::app::testing

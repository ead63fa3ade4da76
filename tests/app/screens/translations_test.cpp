// The program's translations: found under the install prefix beside the program for the system's
// language and its shorter forms, and used by the screens; nothing when there is none.

#include "app/browse/browse_texts.h"
#include "app/browse/month_texts.h"
#include "app/model/byte_count.h"
#include "app/model/landed_state.h"
#include "app/screens/landed_view.h"
#include "app/screens/status_texts.h"
#include "app/screens/translations.h"
#include "tests/app/model/model_test_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <set>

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

// The counted texts (numerus) of a .ts file: context and source, with their forms when translated.
std::map<std::pair<QString, QString>, QStringList> countedTexts(const QString& path) {
    std::map<std::pair<QString, QString>, QStringList> texts;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    bool counted = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            counted = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
            if (counted) texts[{context, source}];
        } else if (xml.name() == QLatin1String("numerusform") && counted) {
            texts[{context, source}].append(xml.readElementText());
        }
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString();
    return texts;
}

// "%n", "%Ln", "%1" … of a text.
std::set<QString> placeMarkers(const QString& text) {
    static const QRegularExpression marker(QStringLiteral("%(L?n|[1-9])"));
    std::set<QString> markers;
    for (auto match = marker.globalMatch(text); match.hasNext();) markers.insert(match.next().captured());
    return markers;
}

// Every counted text that lupdate finds has English forms, the program's own: its singular and
// its plural, each with the place markers of its source (the count among them), so that English
// reads right at one.
TEST(EnglishForms, EveryCountedTextHasItsSingularAndPlural) {
    const auto found = countedTexts(QStringLiteral(QUILLOMAR_SOURCE_TEXTS));
    const auto english = countedTexts(QStringLiteral(QUILLOMAR_ENGLISH_TS));
    ASSERT_GE(found.size(), 20u);
    for (const auto& [text, forms] : found) {
        const auto& [context, source] = text;
        SCOPED_TRACE(context.toStdString() + " / " + source.toStdString());
        const auto translated = english.find(text);
        ASSERT_NE(translated, english.end()) << "no English forms in app/model/data/quillomar_en.ts";
        ASSERT_EQ(translated->second.size(), 2);
        for (const QString& form : translated->second)
            EXPECT_EQ(placeMarkers(form), placeMarkers(source)) << form.toStdString();
    }
    // None is left there of a text that is gone.
    for (const auto& [text, forms] : english)
        EXPECT_TRUE(found.contains(text)) << "no longer in the code: " << text.second.toStdString();
}

// The counted texts read right at one and at more, in English as the program installs it.
TEST(EnglishForms, CountedTextsReadRightAtOneAndAtMore) {
    BrowseActionFigures one;
    one.selectedCount = one.totalCount = 1;
    one.selectedBytes = one.totalBytes = 2'000'000;
    BrowseActionFigures all = one;
    all.selectedCount = all.totalCount = 1234;
    LandedState landed;
    landed.landed = std::make_shared<const std::vector<MediaFile>>();
    landed.failures = std::make_shared<const std::vector<CrossingFailure>>(
        std::vector<CrossingFailure>{{phoneFile("A.jpg"), CrossingFailure::Kind::copy(), Sentence::verbatim("x")}});
    const std::vector<std::pair<QString, QString>> cases{
        {browseFootnote(one, english()), QStringLiteral("1 item will cross \u00B7 2.0 MB")},
        {browseFootnote(all, english()), QStringLiteral("All 1,234 items will cross \u00B7 2.0 MB")},
        {monthSummary(1, QStringLiteral("2.0 MB"), english()), QStringLiteral("1 item \u00B7 2.0 MB")},
        {monthSummary(2, QStringLiteral("2.0 MB"), english()), QStringLiteral("2 items \u00B7 2.0 MB")},
        {scanningItemLine(1, 0, english()), QStringLiteral("1 item so far")},
        {scanningItemLine(2, 90, english()), QStringLiteral("2 items so far \u00B7 started about 2 minutes ago")},
        {scanningItemLine(1, 60, english()), QStringLiteral("1 item so far \u00B7 started about 1 minute ago")},
        {landed.failuresTitle(english()), QStringLiteral("Show 1 item")},
        // Bytes are counted without a singular, in English as ever.
        {ByteCount::string(1, english()), QStringLiteral("1 bytes")},
        {ByteCount::string(999, english()), QStringLiteral("999 bytes")},
    };
    for (const auto& [shown, expected] : cases) EXPECT_EQ(shown, expected);
}

} // namespace
} // namespace quillomar::app::testing

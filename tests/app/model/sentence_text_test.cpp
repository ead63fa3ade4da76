// The core's sentences reach the screens through Qt's translation, worded from their wordings and
// values (never by reading the English): in English exactly as the core's own what() says them,
// plural forms and byte amounts included; in another language as its translation orders them.

#include "app/model/sentence_text.h"
#include "core/device/fixture_device_source.h"
#include "core/device/mtp_error.h"
#include "core/landing/crossing_events.h"
#include "core/landing/destination_file_system.h"
#include "core/landing/free_space_events.h"
#include "core/landing/import_log.h"
#include "core/landing/phone_failures.h"
#include "core/landing/single_file_copy.h"
#include "platform/file_system_error.h"
#include "tests/app/model/model_test_files.h"
#include "tests/support/temporary_folder.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

namespace quillomar::app {
namespace {

using testing::phoneFile;

DestinationFileSystem fat() {
    DestinationFileSystem fileSystem;
    fileSystem.family = DestinationFileSystem::Family::fat;
    return fileSystem;
}

// The core's sentences of every kind of value and shape: counted ones at one and at more, nested,
// with byte amounts, figures, the system's reasons, libmtp's texts and names from outside.
std::vector<Sentence> coreSentences() {
    const auto read = CopyError::sizeMismatch("IMG_1.jpg", 2048, 1024).sentence();
    const auto logFull = ImportLogError::storage(ImportLogError::Access::write, ImportLogError::Cause::diskFull, "full",
                                                 "/home/ann/.local/share/Quillomar/import-log.sqlite");
    return {
        read,
        CopyError::fileTooLarge("VID_1.mp4", 4'800'000'000, DestinationFileSystem::fatMaxFileSize).sentence(),
        CopyError::fileTooLarge("VID_1.mp4", 4'800'000'000, 2'000'000'000).sentence(),
        CopyError::nameNotAllowed("a:b.jpg", fat().ruleRefusing("a:b.jpg"))
            .sentence(),
        CopyError::destinationExists("/media/card/Photos/with\nnewline.jpg").sentence(),
        CrossingStop::tooManyConsecutiveFailures(1, read).sentence(),
        CrossingStop::tooManyConsecutiveFailures(3, read).sentence(),
        CrossingStop::phoneWouldNotHandOver(3, read).sentence(),
        CrossingStop::destinationFull(120'000'000, std::filesystem::path("/media/card/.quillomar-partial-a.jpg")).sentence(),
        CrossingStop::destinationNotWritable("/media/card", EROFS).sentence(),
        CrossingStop::importLogNotSaved(logFull.sentence(), {"IMG_1.jpg"}).sentence(),
        CrossingStop::importLogNotSaved(logFull.sentence(), {"IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg"}).sentence(),
        CrossingStop::fullDriveReason("VID_1.mp4", 4'800'000'000, 120'000'000),
        CrossingInterruption::deviceDisconnected().sentence(),
        logFull.afterSettingAside("/home/ann/.local/share/Quillomar/import-log.damaged-1.sqlite").sentence(),
        ImportLogError::storage("disk I/O error").sentence(),
        FreeSpaceRefusal{phoneFile("A.jpg"), FreeSpaceRefusal::Reason::landedCopyChanged("/p/A.jpg", 10, 9)}.sentence(),
        FreeSpaceStop::destinationUnavailable().sentence(),
        MTPError::readFailed("IMG_1.jpg", {"PTP Layer error 02ff: get_object()", "Error 02ff: PTP I/O Error"}).sentence(),
        MTPError::couldNotOpen("Pixel 8").sentence(),
        storageStoppedAnswering(std::string("SD card")),
        FixtureDeviceError::notAFile("/phones/demo/DCIM").sentence(),
        sentenceOf(FileSystemError(FileSystemError::Operation::move, "/a/x", "/a/y", EXDEV)),
        Sentence::verbatim("A library's own words"),
    };
}

TEST(SentenceText, InEnglishIsWhatTheCoreSaysForEverySentence) {
    for (const auto& sentence : coreSentences())
        EXPECT_EQ(sentenceText(sentence).toStdString(), sentence.english()) << sentence.wording();
}

TEST(SentenceText, TheFixturePhonesNameIsWordedToo) {
    TemporaryFolder folder;
    std::filesystem::create_directory(folder.path() / "demo-phone");
    const FixtureDeviceSource source(folder.path() / "demo-phone");
    EXPECT_EQ(sentenceText(source.displayNameSentence()), QStringLiteral("Fixture demo-phone"));
    EXPECT_EQ(source.displayName(), "Fixture demo-phone");
}

// Answers the wordings it is given, as a translation would.
class WordingTranslator final : public QTranslator {
public:
    explicit WordingTranslator(std::map<std::string, std::vector<QString>> wordings) : wordings_(std::move(wordings)) {
        QCoreApplication::installTranslator(this);
    }
    ~WordingTranslator() override { QCoreApplication::removeTranslator(this); }

    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int n) const override {
        if (std::string_view(context) != "quillomar::Sentence") return {};
        const auto found = wordings_.find(source);
        if (found == wordings_.end()) return {};
        // Two forms: one, and more.
        return found->second.size() > 1 && n != 1 ? found->second[1] : found->second[0];
    }

private:
    std::map<std::string, std::vector<QString>> wordings_;
};

TEST(SentenceText, FollowsTheTranslationsWordingOrderAndPluralForm) {
    const WordingTranslator german({
        {"%1 arrived with %2 bytes but the phone reported %3. The copy was discarded.",
         {QStringLiteral("Das Telefon meldete %3 Bytes für %1, es kamen %2 an. Die Kopie wurde verworfen.")}},
        {"Stopped after %n file(s) in a row failed. Check the cable and the destination drive. Last problem: %1",
         {QStringLiteral("Nach %n Fehler angehalten. Zuletzt: %1"),
          QStringLiteral("Nach %n Fehlern in Folge angehalten. Zuletzt: %1")}},
    });
    // A name that looks like a placeholder is shown as it is.
    const Sentence read = CopyError::sizeMismatch("IMG_%3.jpg", 2048, 1024).sentence();
    const QString readText = QStringLiteral("Das Telefon meldete 2048 Bytes für IMG_%3.jpg, es kamen 1024 an. Die Kopie wurde verworfen.");
    EXPECT_EQ(sentenceText(read), readText);
    EXPECT_EQ(sentenceText(CrossingStop::tooManyConsecutiveFailures(1, read).sentence()),
              QStringLiteral("Nach 1 Fehler angehalten. Zuletzt: ") + readText);
    EXPECT_EQ(sentenceText(CrossingStop::tooManyConsecutiveFailures(3, read).sentence()),
              QStringLiteral("Nach 3 Fehlern in Folge angehalten. Zuletzt: ") + readText);
    // An untranslated sentence stays English, its values written in all the same.
    EXPECT_EQ(sentenceText(CopyError::unsafeName("..").sentence()),
              QStringLiteral(".. is not a usable file name. Nothing was written."));
    // The error itself, as the model catches it.
    EXPECT_EQ(sentenceText(CopyError::sizeMismatch("IMG_%3.jpg", 2048, 1024)), readText);
}

} // namespace
} // namespace quillomar::app

/*
 * Tests how Preference reads the app's INI settings: switches that default on or off, the folder
 * layout, and values another process wrote back as text. Each case writes its own file through
 * SettingsFile, with a [General] header and then the case's lines, and reads it with a fresh
 * QSettings. An absent key, an unexpected spelling and an empty value each fall back to the
 * default for that key.
 */
#include "app/model/settings_reader.h"

#include "tests/app/model/model_test_files.h"
#include "tests/support/child_process.h"
#include "tests/support/temporary_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quillomar::app {
namespace {

namespace fs = std::filesystem;

// A settings file written by hand, as a person or another program may leave it.
class SettingsFile {
public:
    // The unnamed ofstream is closed at the end of this statement, so the file is complete before
    // any read(). Keys under [General] are read by QSettings as top-level keys, which is where
    // Preference looks them up.
    explicit SettingsFile(const std::string& lines) { std::ofstream(path_) << "[General]\n" << lines; }
    QString name() const { return QString::fromStdString(path_.string()); }
    // Read afresh, as at the start of a scan.
    std::unique_ptr<QSettings> read() const { return std::make_unique<QSettings>(name(), QSettings::IniFormat); }

private:
    // Declared before path_ so that it is built first, because path_ is formed from it.
    TemporaryFolder temp_;
    fs::path path_ = temp_ / "Quillomar.conf";
};

TEST(Preference, ASwitchOnByDefaultIsOffOnlyForFalse) {
    struct Case {
        const char* line; // nullptr: not written
        bool on;
    };
    // Only "false", in any case, turns this switch off. "0", "no", "off" and an empty value all
    // leave it on, as an absent key does.
    for (const Case& c : {Case{nullptr, true}, Case{"false", false}, Case{"FALSE", false}, Case{"False", false},
                          Case{"true", true}, Case{"0", true}, Case{"no", true}, Case{"", true}, Case{"off", true}}) {
        const SettingsFile file(c.line ? std::string("alsoLookInScreenshots=") + c.line + "\n" : "");
        EXPECT_EQ(Preference::onUnlessTurnedOff(Preference::screenshotsKey, *file.read()), c.on)
            << (c.line ? c.line : "(absent)");
    }
}

TEST(Preference, SwitchesOffByDefaultAreOnOnlyWhenTurnedOn) {
    struct Case {
        const char* line;
        bool on;
    };
    // Only "true" in any case, or "1", turns these switches on. An empty value, "0" and "false"
    // leave them off.
    for (const Case& c : {Case{nullptr, false}, Case{"true", true}, Case{"TRUE", true}, Case{"1", true},
                          Case{"false", false}, Case{"0", false}, Case{"", false}}) {
        const SettingsFile file(c.line ? std::string("alsoLookInDownloads=") + c.line + "\n" : "");
        EXPECT_EQ(Preference::offUnlessTurnedOn(Preference::downloadsKey, *file.read()), c.on)
            << (c.line ? c.line : "(absent)");
    }
    // An empty file gives the same roots as MediaRoots::defaults().
    EXPECT_EQ(Preference::mediaRoots(*SettingsFile("").read()), MediaRoots::defaults())
        << "screenshots on, downloads and WhatsApp media off";
}

TEST(Preference, FolderLayouts) {
    struct Case {
        const char* line;
        FolderLayout layout;
    };
    // Layout names are matched case-sensitively, unlike the booleans: "Year" falls back to
    // yearMonth, just like "weekly", "true" or an empty value.
    for (const Case& c : {Case{nullptr, FolderLayout::yearMonth}, Case{"yearMonth", FolderLayout::yearMonth},
                          Case{"year", FolderLayout::year}, Case{"flat", FolderLayout::flat},
                          Case{"Year", FolderLayout::yearMonth}, Case{"weekly", FolderLayout::yearMonth},
                          Case{"", FolderLayout::yearMonth}, Case{"true", FolderLayout::yearMonth}}) {
        const SettingsFile file(c.line ? std::string("folderLayout=") + c.line + "\n" : "");
        EXPECT_EQ(Preference::folderLayout(*file.read()), c.layout) << (c.line ? c.line : "(absent)");
    }
}

// The settings window runs in this process, but the file it writes is read by the next run: its
// booleans come back as text.
TEST(Preference, SettingsWrittenByAnotherProcessReadBack) {
    struct Case {
        bool screenshots, downloads, whatsApp;
        const char* layout;
        FolderLayout expectedLayout;
    };
    for (const Case& c :
         {Case{false, true, true, "year", FolderLayout::year}, Case{true, false, false, "flat", FolderLayout::flat},
          Case{false, false, true, "yearMonth", FolderLayout::yearMonth}}) {
        const SettingsFile file("");
        // The values are written in a child process, so this process's QSettings cache cannot hand
        // the booleans back as bools. An empty string means the write succeeded.
        const std::string outcome = quillomar::testing::runInChild([&]() -> std::string {
            QSettings settings(file.name(), QSettings::IniFormat);
            settings.setValue(Preference::screenshotsKey, c.screenshots);
            settings.setValue(Preference::downloadsKey, c.downloads);
            settings.setValue(Preference::whatsAppMediaKey, c.whatsApp);
            settings.setValue(Preference::folderLayoutKey, QString::fromUtf8(c.layout));
            // Forces the write to disk before the child returns, so the parent reads the file
            // rather than nothing.
            settings.sync();
            return settings.status() == QSettings::NoError ? "" : "the settings were not written";
        });
        ASSERT_EQ(outcome, "");
        const auto settings = file.read();
        // Proves the boolean came back as a string. mediaRoots must still read "false" and "true"
        // correctly from that text.
        EXPECT_EQ(settings->value(Preference::screenshotsKey).typeId(), QMetaType::QString) << "read back as text";
        EXPECT_EQ(Preference::mediaRoots(*settings), (MediaRoots{c.screenshots, c.downloads, c.whatsApp}));
        EXPECT_EQ(Preference::folderLayout(*settings), c.expectedLayout);
    }
}

TEST(Preference, BooleansWrittenInThisProcessReadAsWritten) {
    const SettingsFile file("");
    // This object is never synced, so the values come back from it as the bools that were set.
    QSettings settings(file.name(), QSettings::IniFormat);
    settings.setValue(Preference::screenshotsKey, false);
    settings.setValue(Preference::whatsAppMediaKey, true);
    // Screenshots was set to false and whatsApp to true. Downloads was never written, so it keeps
    // its default of off.
    EXPECT_EQ(Preference::mediaRoots(settings), (MediaRoots{false, false, true}));
}

} // namespace
} // namespace quillomar::app

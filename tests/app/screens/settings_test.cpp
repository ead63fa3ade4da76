/*
 * Tests reading the general settings and the settings tab from an INI file, the folder layout
 * example text, the gear icon drawn from a path, and the settings window. SettingsFile gives each
 * test a fresh file in a temporary folder: writeFile plays another process writing it, and reread
 * plays the next start of the application reading it. Missing or unknown stored values read as the
 * defaults, and are not written back. The window tests set controls the way a user would, then
 * check both the controls and what reached the file.
 */
#include "app/screens/path_icon.h"
#include "app/screens/settings_window.h"
#include "tests/support/temporary_folder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSettings>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quillomar::app {
namespace {

// Settings in a file of their own, as the application keeps them, and a way to read the file
// afresh as another process would.
class SettingsFile {
public:
    // path_ is filled here, and settings_ is built from it by its in-class initializer; this works
    // only because settings_ is declared after folder_ and path_, so moving it up would open an
    // empty path.
    SettingsFile() : path_(QString::fromStdString((folder_ / "Quillomar.conf").string())) {}

    QSettings& settings() { return settings_; }
    const QString& path() const { return path_; }

    // The settings as the next start of the application reads them from the file.
    std::unique_ptr<QSettings> reread() {
        // Flushes the object's pending writes first, so the new QSettings reads what the window or
        // test stored through settings_.
        settings_.sync();
        return std::make_unique<QSettings>(path_, QSettings::IniFormat);
    }

    void writeFile(const QByteArray& content) {
        QFile file(path_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // Syncing after the file was replaced behind its back makes settings_ read the new content
        // before the test reads values through it.
        settings_.sync();
    }

private:
    TemporaryFolder folder_;
    QString path_;
    QSettings settings_{path_, QSettings::IniFormat};
};

TEST(SettingsValues, nothingStoredReadsAsTheDefaults) {
    SettingsFile file;
    // The defaults are the year and month layout with screenshots looked in and downloads and
    // WhatsApp media not, and the General tab.
    EXPECT_EQ(readGeneralSettings(file.settings()), (GeneralSettings{FolderLayout::yearMonth, true, false, false}));
    EXPECT_EQ(storedSettingsTab(file.settings()), SettingsTab::general);
}

struct StoredCase {
    const char* name;
    QByteArray file;
    GeneralSettings expected;
};

class SettingsFromFile : public ::testing::TestWithParam<StoredCase> {};

TEST_P(SettingsFromFile, readsWhatAnotherProcessWrote) {
    SettingsFile file;
    // Keys under [General] are the top-level keys of an IniFormat QSettings, so
    // "folderLayout=year" reads as the key folderLayout.
    file.writeFile("[General]\n" + GetParam().file);
    EXPECT_EQ(readGeneralSettings(file.settings()), GetParam().expected);
}

// Layout text must match exactly ("Year" falls back to year and month), and a screenshots value
// that is no boolean leaves screenshots on.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFromFile,
    ::testing::Values(
        StoredCase{"switchesAsText",
                   "alsoLookInScreenshots=false\nalsoLookInDownloads=true\nalsoLookInWhatsAppMedia=true\n",
                   {FolderLayout::yearMonth, false, true, true}},
        StoredCase{"yearLayout", "folderLayout=year\n", {FolderLayout::year, true, false, false}},
        StoredCase{"flatLayout", "folderLayout=flat\n", {FolderLayout::flat, true, false, false}},
        StoredCase{"unknownLayout", "folderLayout=Year\n", {FolderLayout::yearMonth, true, false, false}},
        StoredCase{"screenshotsOnUnlessABooleanSaysOff", "alsoLookInScreenshots=maybe\n",
                   {FolderLayout::yearMonth, true, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsValues, theTabIsGeneralWhateverTextIsStored) {
    // Only the exact text "general" maps to a tab; other text, capitalised "General" included,
    // gives nullopt, which storedSettingsTab then reads as general.
    EXPECT_EQ(settingsTabFromRawValue("general"), SettingsTab::general);
    EXPECT_EQ(settingsTabFromRawValue("advanced"), std::nullopt);
    EXPECT_EQ(settingsTabFromRawValue("General"), std::nullopt);
    SettingsFile file;
    file.writeFile("[General]\nsettingsTab=advanced\n");
    EXPECT_EQ(storedSettingsTab(file.settings()), SettingsTab::general);
}

TEST(SettingsValues, theExampleFollowsTheLayout) {
    EXPECT_EQ(layoutExample(FolderLayout::yearMonth), "Photos/2026/08/IMG_20260831_184512.jpg");
    EXPECT_EQ(layoutExample(FolderLayout::year), "Photos/2026/IMG_20260831_184512.jpg");
    EXPECT_EQ(layoutExample(FolderLayout::flat), "Photos/IMG_20260831_184512.jpg");
}

// More than a quarter of the 32 by 32 pixels, that is over 256, must be mostly opaque, while the
// middle pixel (the gear's hole) and the corner stay fully transparent.
TEST(SettingsWindow, theGearDrawnWithoutAnIconThemeIsNotBlankAndHasItsHole) {
    const QImage image = pathIcon(gearPath()).pixmap(QSize(32, 32)).toImage();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) inked += image.pixelColor(x, y).alpha() > 128 ? 1 : 0;
    EXPECT_GT(inked, 32 * 32 / 4);
    EXPECT_EQ(image.pixelColor(16, 16).alpha(), 0);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST(SettingsWindow, theGearOnAHighDensityScreenKeepsItsSizeInPoints) {
    // At a device pixel ratio of 2.0 a 16 by 16 point icon is 32 by 32 pixels, so pixel (16, 16)
    // is still its middle.
    const QPixmap pixmap = pathIcon(gearPath()).pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
    EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(16, 16));
    // The whole gear fits: its hole sits at the middle, as at 1x.
    EXPECT_EQ(pixmap.toImage().pixelColor(16, 16).alpha(), 0);
}

TEST(SettingsWindow, withNothingStoredShowsTheDefaultsAndWritesNothing) {
    SettingsFile file;
    SettingsWindow window(file.settings());
    window.show();
    EXPECT_FALSE(window.isModal());
    EXPECT_EQ(window.tabs()->count(), 1);
    EXPECT_EQ(window.tabs()->tabText(0), "General");
    EXPECT_FALSE(window.tabs()->tabIcon(0).isNull());
    EXPECT_EQ(window.layoutPicker()->currentText(), "YYYY/MM");
    EXPECT_EQ(window.layoutPicker()->count(), 3);
    EXPECT_EQ(window.layoutPicker()->itemText(1), "YYYY");
    EXPECT_EQ(window.layoutPicker()->itemText(2), "Flat");
    EXPECT_EQ(window.layoutExampleLabel()->text(), "Photos/2026/08/IMG_20260831_184512.jpg");
    EXPECT_TRUE(window.screenshotsBox()->isChecked());
    EXPECT_FALSE(window.whatsAppBox()->isChecked());
    EXPECT_FALSE(window.downloadsBox()->isChecked());
    // The skip trashed row is checked but disabled: it shows a fixed behaviour rather than a
    // choice, and it stores no key.
    EXPECT_TRUE(window.skipTrashedBox()->isChecked());
    EXPECT_FALSE(window.skipTrashedBox()->isEnabled());
    // Showing the window with nothing stored must leave the file empty, so defaults are never
    // written just by opening it.
    EXPECT_TRUE(file.reread()->allKeys().isEmpty());
}

// The keyboard starts on the first control and Tab goes down the pane; the lone tab takes no focus
// it could not show.
TEST(SettingsWindow, theKeyboardStartsOnTheLayoutPickerAndTabGoesDownThePane) {
    SettingsFile file;
    SettingsWindow window(file.settings());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Tab goes from the picker down the three switches and wraps back to the picker, skipping the
    // disabled skip trashed box and the tab bar.
    EXPECT_EQ(QApplication::focusWidget(), window.layoutPicker());
    for (QWidget* next : std::initializer_list<QWidget*>{window.screenshotsBox(), window.whatsAppBox(),
                                                         window.downloadsBox(), window.layoutPicker()}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
}

TEST(SettingsWindow, choosingFlatStoresItAtOnceAndChangesTheExample) {
    SettingsFile file;
    SettingsWindow window(file.settings());
    window.show();
    window.layoutPicker()->setCurrentIndex(window.layoutPicker()->findText("Flat"));
    EXPECT_EQ(window.layoutExampleLabel()->text(), "Photos/IMG_20260831_184512.jpg");
    // Written to the file already, not only to the object.
    QSettings onDisk(file.path(), QSettings::IniFormat);
    EXPECT_EQ(onDisk.value("folderLayout").toString(), "flat");
    EXPECT_EQ(readGeneralSettings(onDisk).layout, FolderLayout::flat);
}

TEST(SettingsWindow, eachSwitchWritesItsOwnKey) {
    SettingsFile file;
    SettingsWindow window(file.settings());
    window.show();
    // A real mouse click at the box's centre turns screenshots off, as a user's click would.
    QTest::mouseClick(window.screenshotsBox(), Qt::LeftButton, {}, window.screenshotsBox()->rect().center());
    window.whatsAppBox()->click();
    // Fields run layout, screenshots, downloads, WhatsApp: after turning screenshots off and
    // WhatsApp on this is false, false, true; after downloads on and WhatsApp off again it is
    // false, true, false.
    EXPECT_EQ(readGeneralSettings(*file.reread()), (GeneralSettings{FolderLayout::yearMonth, false, false, true}));
    window.downloadsBox()->click();
    window.whatsAppBox()->click();
    EXPECT_EQ(readGeneralSettings(*file.reread()), (GeneralSettings{FolderLayout::yearMonth, false, true, false}));
    // The information row stores nothing.
    EXPECT_FALSE(file.reread()->contains("skipTrashedItems"));
    // Three keys, one for each switch clicked; the layout was never changed, so it has no key.
    EXPECT_EQ(file.reread()->allKeys().size(), 3);
}

TEST(SettingsWindow, anUnknownLayoutShowsYearAndMonthWithoutRewritingIt) {
    SettingsFile file;
    // Both values are unknown: "weekly" is no layout and "advanced" is no tab.
    file.writeFile("[General]\nfolderLayout=weekly\nsettingsTab=advanced\n");
    SettingsWindow window(file.settings());
    window.show();
    EXPECT_EQ(window.layoutPicker()->currentText(), "YYYY/MM");
    EXPECT_EQ(window.tabs()->currentIndex(), 0);
    // Only showing the fallback leaves the stored text as it was, so an unknown value survives
    // until the user picks a layout.
    EXPECT_EQ(file.reread()->value("folderLayout").toString(), "weekly");
}

TEST(SettingsWindow, reopeningShowsWhatIsStoredNow) {
    SettingsFile file;
    SettingsWindow window(file.settings());
    window.show();
    window.hide();
    // The values change through the same QSettings while the window is hidden; showing it again
    // must reload them rather than keep what it showed before.
    file.settings().setValue("alsoLookInDownloads", true);
    file.settings().setValue("folderLayout", "year");
    window.show();
    EXPECT_TRUE(window.downloadsBox()->isChecked());
    EXPECT_EQ(window.layoutPicker()->currentText(), "YYYY");
    EXPECT_EQ(window.layoutExampleLabel()->text(), "Photos/2026/IMG_20260831_184512.jpg");
}

// The window and its tabs keep paneWidth after the layout becomes Flat, a switch changes and
// adjustSize runs, so neither a longer example nor a new state can widen the pane.
TEST(SettingsWindow, isFiveHundredTwentyWideInEveryState) {
    SettingsFile file;
    SettingsWindow window(file.settings());
    window.show();
    const int width = window.width();
    EXPECT_EQ(width, SettingsWindow::paneWidth);
    EXPECT_EQ(window.tabs()->width(), SettingsWindow::paneWidth);
    window.layoutPicker()->setCurrentIndex(2);
    window.downloadsBox()->click();
    window.adjustSize();
    EXPECT_EQ(window.width(), width);
    EXPECT_EQ(window.tabs()->width(), SettingsWindow::paneWidth);
}

} // namespace
} // namespace quillomar::app

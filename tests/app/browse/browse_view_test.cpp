/*
 * Checks the browse screen's texts and its widget. The headline, the footnote and the Start rule
 * are table-driven over free functions. The screen tests share a BrowseViewTest fixture that
 * builds a BrowseView around an INI QSettings file in a temporary folder, a RecordingControl and
 * counters for the four actions. Each test fills a BrowseScreen from the two shared months and
 * passes it to setScreen with the recorder's control and a destination. It then drives the view by
 * clicks, keys or Tab and reads back widgets, stored settings and recorded calls. A screen is
 * always set before the action area is read.
 */
#include "app/browse/bottom_bar.h"
#include "app/browse/browse_grid.h"
#include "app/browse/browse_list.h"
#include "app/browse/browse_view.h"
#include "app/browse/month_checkbox.h"
#include "app/browse/month_section_header.h"
#include "app/browse/select_menu_button.h"
#include "tests/app/browse/recording_control.h"
#include "tests/support/temporary_folder.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>

namespace quillomar::app {
namespace {

// ---- The texts and the Start rule ----

struct HeadlineCase {
    // The count and bytes go straight to browseHeadline. The cases show that a negative count
    // reads as "0 new", the same as zero, and that its bytes are then left out of the title.
    std::int64_t count;
    std::uint64_t bytes;
    const char* title;
    const char* line;
    // Each entry is a storage that was left out. A name is quoted in the line, and nullopt gives
    // the sentence about storages the phone would not describe. The default empty vector lets the
    // count alone choose the line.
    std::vector<std::optional<QString>> leftOut = {};
};

// Runs TheHeadlineReadsTheShownFiles once per HeadlineCase in each instantiation below.
class Headlines : public ::testing::TestWithParam<HeadlineCase> {};

// Only the title and the line of the returned texts are compared, each against UTF-8 literals
// holding the middle dot and curly quotes.
TEST_P(Headlines, TheHeadlineReadsTheShownFiles) {
    const auto texts = browseHeadline(GetParam().count, GetParam().bytes, GetParam().leftOut);
    EXPECT_EQ(texts.title, QString::fromUtf8(GetParam().title));
    EXPECT_EQ(texts.line, QString::fromUtf8(GetParam().line));
}

// Counts are grouped by the English (United States) default locale that the test main sets, so
// 12345 reads "12,345". Bytes use decimal units with one decimal: 2,300,000 gives "2.3 MB" and
// 5,000,000,000 gives "5.0 GB".
INSTANTIATE_TEST_SUITE_P(
    Counts, Headlines,
    ::testing::Values(HeadlineCase{0, 0, "0 new", "Everything on this phone is already on your computer."},
                      HeadlineCase{-1, 5, "0 new", "Everything on this phone is already on your computer."},
                      HeadlineCase{1, 2'300'000, "1 new \u00B7 2.3 MB", "Photos and videos not yet on this computer."},
                      HeadlineCase{12345, 5'000'000'000, "12,345 new \u00B7 5.0 GB",
                                   "Photos and videos not yet on this computer."}));

// A storage left out: never "Everything on this phone", and its files are said to be missing.
INSTANTIATE_TEST_SUITE_P(
    StoragesLeftOut, Headlines,
    ::testing::Values(
        HeadlineCase{0, 0, "0 new", "The storage \u201CSD card\u201D did not answer, so its files are not shown.",
                     {QStringLiteral("SD card")}},
        HeadlineCase{0, 0, "0 new", "The phone would not describe all of its storages; the files of a storage that does not answer are not shown.",
                     {std::nullopt}},
        HeadlineCase{2, 4'000'000, "2 new \u00B7 4.0 MB",
                     "Photos and videos not yet on this computer. The storage \u201CCard %1\u201D did not answer, so "
                     "its files are not shown. The phone would not describe all of its storages; the files of a storage that does "
                     "not answer are not shown.",
                     {QStringLiteral("Card %1"), std::nullopt}}));

// One row of the footnote table. The name becomes the test's name through the lambda at the end of
// the instantiation, so each rule shows up by name in the results.
struct FootnoteCase {
    const char* name;
    // Built positionally; rows that stop early leave the later members of BrowseActionFigures at
    // their defaults.
    BrowseActionFigures figures;
    // Compared with browseFootnote exactly, including the em dash, ellipsis and triangle
    // characters.
    const char* footnote;
    // In every row below, true goes with a "will cross" footnote and false with every other
    // footnote, so the text and the Start button never disagree.
    bool canStart;
};

// Runs the footnote test once per FootnoteCase in the Rules instantiation.
class Footnotes : public ::testing::TestWithParam<FootnoteCase> {};

// Both functions get the same figures, so each row pins the footnote and the Start rule together.
TEST_P(Footnotes, TheFirstRuleThatAppliesWritesTheFootnoteAndStartFollows) {
    EXPECT_EQ(browseFootnote(GetParam().figures), QString::fromUtf8(GetParam().footnote));
    EXPECT_EQ(canStartCrossing(GetParam().figures), GetParam().canStart);
}

// The rows fix the rules' order. Nothing selected wins even when the second figure of free space
// is 0. Exactly enough space passes (3,000,000 against 3,000,000), while one byte short blocks
// even though both sides round to "3.0 MB". Unknown free space never blocks. Volume names with %1
// or %2 are printed as they stand. No file entries left gives "can hold no more files". Counting
// and waiting both block Start.
INSTANTIATE_TEST_SUITE_P(Rules, Footnotes,
                         ::testing::Values(FootnoteCase{"nothingSelected",
                                                        {0, 0, 10, 1000, std::nullopt},
                                                        "Select photos, or Select\u2026 \u25B8 Everything.",
                                                        false},
                                           FootnoteCase{"nothingSelectedOnAFullDisk",
                                                        {0, 0, 10, 0, QStringLiteral("Card")},
                                                        "Select photos, or Select\u2026 \u25B8 Everything.",
                                                        false},
                                           FootnoteCase{"oneByteShortOnANamedVolume",
                                                        {3, 3'000'000, 10, 2'999'999, QStringLiteral("Card")},
                                                        "Not enough space on Card \u2014 3.0 MB needed, 3.0 MB free.",
                                                        false},
                                           FootnoteCase{"aVolumeNamedWithPlaceholders",
                                                        {3, 3'000'000, 10, 1'000, QStringLiteral("Card %2 %1")},
                                                        "Not enough space on Card %2 %1 \u2014 3.0 MB needed, "
                                                        "1.0 KB free.",
                                                        false},
                                           FootnoteCase{"shortWithoutAVolumeName",
                                                        {3, 3'000'000, 10, 1'000, std::nullopt},
                                                        "Not enough space \u2014 3.0 MB needed, 1.0 KB free.",
                                                        false},
                                           FootnoteCase{"shortButAllSelectedStillSaysShort",
                                                        {10, 3'000'000, 10, 1'000, std::nullopt},
                                                        "Not enough space \u2014 3.0 MB needed, 1.0 KB free.",
                                                        false},
                                           FootnoteCase{"exactlyEnoughSpace",
                                                        {3, 3'000'000, 10, 3'000'000, std::nullopt},
                                                        "3 of 10 will cross \u00B7 3.0 MB",
                                                        true},
                                           FootnoteCase{"unknownFreeSpaceNeverBlocks",
                                                        {3, 3'000'000'000'000, 10, std::nullopt, std::nullopt},
                                                        "3 of 10 will cross \u00B7 3.0 TB",
                                                        true},
                                           FootnoteCase{"oneFileAllSelectedReadsOneItem",
                                                        {1, 500, 1, std::nullopt, std::nullopt},
                                                        "1 item will cross \u00B7 500 bytes",
                                                        true},
                                           FootnoteCase{"allOfManyGrouped",
                                                        {1234, 2'000'000, 1234, 10'000'000, std::nullopt},
                                                        "All 1,234 items will cross \u00B7 2.0 MB",
                                                        true},
                                           FootnoteCase{"hiddenSelectedFilesCount",
                                                        {7, 7'000, 20, 6'999, std::nullopt},
                                                        "Not enough space \u2014 7.0 KB needed, 7.0 KB free.",
                                                        false},
                                           // Many small files: their sizes fit, the whole units the
                                           // drive spends on them do not; what is needed says so.
                                           FootnoteCase{"smallFilesTakeWholeUnits",
                                                        {45'000, 353'000'000, 45'000, 400'000'000, QStringLiteral("Card"),
                                                         353'000'000, 472'000'000, 472'000'000},
                                                        "Not enough space on Card \u2014 472 MB needed, 400 MB free.",
                                                        false},
                                           // What crosses is still counted in the files' own bytes.
                                           FootnoteCase{"whatIsSpentFits",
                                                        {45'000, 353'000'000, 45'000, 472'000'000, std::nullopt,
                                                         353'000'000, 472'000'000, 472'000'000},
                                                        "All 45,000 items will cross \u00B7 353 MB",
                                                        true},
                                           // The bytes fit, the file entries do not: a file each and
                                           // a folder for each month.
                                           FootnoteCase{"tooFewFileEntries",
                                                        {186, 6'000'000, 186, 14'300'000, QStringLiteral("Card"),
                                                         6'000'000, 7'000'000, 7'000'000, 150, 190},
                                                        "Too many files for Card \u2014 190 needed, room for 150.",
                                                        false},
                                           FootnoteCase{"oneFileEntryLeftOnANamelessDrive",
                                                        {2, 6'000, 2, 14'300'000, std::nullopt, 6'000, std::nullopt,
                                                         std::nullopt, 1, 2},
                                                        "Too many files for the destination \u2014 2 needed, room "
                                                        "for 1.",
                                                        false},
                                           // The counts grouped as the locale writes them, in one
                                           // pass with a name that holds a place marker.
                                           FootnoteCase{"tooFewFileEntriesGrouped",
                                                        {12'000, 6'000'000, 12'000, 14'300'000,
                                                         QStringLiteral("Card %3"), 6'000'000, std::nullopt,
                                                         std::nullopt, 1'500, 12'001},
                                                        "Too many files for Card %3 \u2014 12,001 needed, room for "
                                                        "1,500.",
                                                        false},
                                           FootnoteCase{"noFileEntryLeft",
                                                        {186, 6'000'000, 186, 14'300'000, QStringLiteral("Card"),
                                                         6'000'000, std::nullopt, std::nullopt, 0, 186},
                                                        "Card can hold no more files.",
                                                        false},
                                           FootnoteCase{"enoughFileEntries",
                                                        {186, 6'000'000, 186, 14'300'000, QStringLiteral("Card"),
                                                         6'000'000, std::nullopt, std::nullopt, 190, 190},
                                                        "All 186 items will cross \u00B7 6.0 MB",
                                                        true},
                                           // Another drive or layout chosen: nothing is said of the
                                           // room until it is counted, nor while the drive does not
                                           // answer.
                                           FootnoteCase{"countingTheRoom",
                                                        {6'000, 6'000'000, 6'000, 14'300'000, QStringLiteral("Card"),
                                                         6'000'000, std::nullopt, std::nullopt, std::nullopt, 6'000,
                                                         true},
                                                        "Counting the room on Card\u2026",
                                                        false},
                                           FootnoteCase{"countingTheRoomOfANamelessDrive",
                                                        {6'000, 6'000'000, 6'000, std::nullopt, std::nullopt,
                                                         6'000'000, std::nullopt, std::nullopt, std::nullopt, 6'000,
                                                         true},
                                                        "Counting the room on the destination\u2026",
                                                        false},
                                           FootnoteCase{"aDriveNotAnswering",
                                                        {6, 6'000, 6, 14'300'000, QStringLiteral("Card"), 6'000,
                                                         std::nullopt, std::nullopt, std::nullopt, 6, false, false},
                                                        "Waiting for Card to answer\u2026",
                                                        false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the exact, case-sensitive text "list" picks the list. Empty, capitalised, padded or unknown
// text falls back to the grid, and browseModeText(list) writes back "list".
TEST(BrowseModes, OnlyTheTextListShowsTheList) {
    EXPECT_EQ(browseModeFromText(QStringLiteral("list")), BrowseMode::list);
    // Each failing text is streamed into the message so the case that broke is named.
    for (const char* text : {"", "grid", "List", "table", " list"})
        EXPECT_EQ(browseModeFromText(QString::fromUtf8(text)), BrowseMode::grid) << text;
    EXPECT_EQ(browseModeText(BrowseMode::list), QStringLiteral("list"));
}

// ---- The screen ----

std::shared_ptr<const std::vector<MonthSection>> twoMonths() {
    // Builds two month sections, newest first: m = 0 gives June 2026 and m = 1 gives May. Each
    // holds three photos named like "m0f2.jpg", dated the 3rd.
    auto sections = std::make_shared<std::vector<MonthSection>>();
    for (int m = 0; m < 2; ++m) {
        std::vector<MediaFile> files;
        // The 1000 passed to each photo matches the 1000 bytes per file that screen() counts, so
        // six files make the 6000 in newBytes.
        for (int i = 0; i < 3; ++i)
            files.push_back(photo("m" + std::to_string(m) + "f" + std::to_string(i) + ".jpg",
                                  utc(2026, static_cast<unsigned>(6 - m), 3), 1000));
        // Each section is keyed to the first day of its month, while its files are dated the 3rd.
        sections->emplace_back(utc(2026, static_cast<unsigned>(6 - m), 1), std::move(files));
    }
    return sections;
}

// Each test gets its own settings file, recorder, months and action counters, so nothing stored or
// counted leaks between tests.
class BrowseViewTest : public ::testing::Test {
protected:
    // The settings file lies inside folder, which is declared before settings and so exists, and
    // is built, first.
    BrowseViewTest() : settings(QString::fromStdString((folder / "s.ini").string()), QSettings::IniFormat) {}

    // screen() copies recorder.selection at the moment it is called. A test that changes the
    // selection must call screen() and setScreen again for the view to see it.
    BrowseScreen screen(std::vector<MediaSource> sources = {MediaSource::camera}) {
        BrowseScreen browse;
        browse.deviceName = QStringLiteral("Pixel 8");
        browse.sections = sections;
        browse.newCount = 6;
        browse.newBytes = 6000;
        browse.totalCount = 6;
        // The selected figures follow the recorder: one selected file gives 1 and 1000 bytes,
        // which the footnote then reads as "of 6 will cross".
        browse.selectedCount = static_cast<std::int64_t>(recorder.selection.count());
        browse.selectedBytes = 1000 * static_cast<std::uint64_t>(browse.selectedCount);
        // A snapshot shared with the view; later writes to recorder.selection do not reach it.
        browse.selection = std::make_shared<const Selection>(recorder.selection);
        browse.availableSources = std::move(sources);
        return browse;
    }

    // Each call builds a fresh view that reads the stored mode from settings when constructed.
    // That is why tests set browseModeKey before make().
    std::unique_ptr<BrowseView> make() {
        auto view = std::make_unique<BrowseView>(Calendar::utc(), settings);
        // The four actions, in the order the tests check them: a source filter is recorded, Select
        // all counts selectAlls, choose or change destination counts changes, and Start counts
        // starts.
        view->setActions({[this](std::optional<MediaSource> source) { filters.push_back(source); },
                          [this] { ++selectAlls; }, [this] { ++changes; }, [this] { ++starts; }});
        // A fixed size, so the footnote's eliding and the buttons' x positions are checked against
        // the same width in every test.
        view->resize(900, 700);
        return view;
    }

    // Returns a reference into the same shared sections the screen shows, so identities built from
    // it match the files in the view.
    const MediaFile& file(std::size_t month, std::size_t index) { return (*sections)[month].files()[index]; }

    // Declared before settings so the folder is created before the settings file inside it.
    TemporaryFolder folder;
    QSettings settings;
    RecordingControl recorder;
    // Shared between screen() and file(); never changed after construction.
    std::shared_ptr<const std::vector<MonthSection>> sections = twoMonths();
    std::vector<std::optional<MediaSource>> filters;
    int selectAlls = 0;
    int changes = 0;
    int starts = 0;
    // The default destination named Card for tests that need one; tests without a destination pass
    // std::nullopt instead.
    const Destination destination{"/media/card/Photos", 1'000'000, QStringLiteral("Card")};
};

// The stored mode is read only at construction. An unknown value such as "bogus" falls back to the
// grid, and a stored "list" also checks the List button.
TEST_F(BrowseViewTest, TheStoredModeChoosesTheContentAndTheGridIsTheDefault) {
    EXPECT_EQ(make()->mode(), BrowseMode::grid);
    settings.setValue(browseModeKey, QStringLiteral("bogus"));
    EXPECT_EQ(make()->mode(), BrowseMode::grid);
    settings.setValue(browseModeKey, QStringLiteral("list"));
    auto view = make();
    EXPECT_EQ(view->mode(), BrowseMode::list);
    EXPECT_TRUE(view->listButton()->isChecked());
}

// A click on the picker switches which content is visible and writes "list" or "grid" to
// browseModeKey at once.
TEST_F(BrowseViewTest, ThePickerSwitchesTheModeAndStoresIt) {
    auto view = make();
    view->setScreen(screen(), recorder.control(), destination);
    view->show();
    view->listButton()->click();
    EXPECT_EQ(view->mode(), BrowseMode::list);
    EXPECT_TRUE(view->list()->isVisible());
    EXPECT_FALSE(view->grid()->isVisible());
    EXPECT_EQ(settings.value(browseModeKey).toString(), QStringLiteral("list"));
    view->gridButton()->click();
    EXPECT_EQ(settings.value(browseModeKey).toString(), QStringLiteral("grid"));
    EXPECT_TRUE(view->grid()->isVisible());
}

// "All 6 items will cross", Space on the List button, then Down: the focus stays on the switch and
// the selection stays whole. A switch by the mouse takes the focus from the files to the new view.
TEST_F(BrowseViewTest, SwitchingTheModeByKeyboardKeepsTheFocusOnTheSwitchAndTheSelection) {
    // All six files are selected, so a Down, Up or End that reached the list would replace the
    // selection through the control and show up in setSelectedCalls.
    recorder.selection = Selection(identities({file(0, 0), file(0, 1), file(0, 2), file(1, 0), file(1, 1), file(1, 2)}));
    auto view = make();
    view->setScreen(screen(), recorder.control(), destination);
    view->show();
    view->activateWindow();
    // Focus is only given in the active window, so the test waits for activation even on the
    // offscreen platform.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // A tab focus reason makes the switch behave as it does when reached from the keyboard.
    view->listButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view->listButton(), Qt::Key_Space);
    EXPECT_EQ(view->mode(), BrowseMode::list);
    EXPECT_EQ(QApplication::focusWidget(), view->listButton());
    // Each key goes to whatever holds focus after the previous key, so a key that moved focus into
    // the list would send the next keys there.
    for (const auto key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_End}) QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_TRUE(recorder.setSelectedCalls.empty());
    EXPECT_EQ(view->mode(), BrowseMode::list);

    // From the files, a click on the switch hands the focus to the view it shows.
    view->list()->setFocus(Qt::MouseFocusReason);
    // A click from the list moves focus to the grid it reveals, and back again; neither switch
    // touches the selection.
    view->gridButton()->click();
    EXPECT_EQ(QApplication::focusWidget(), view->grid());
    view->listButton()->click();
    EXPECT_EQ(QApplication::focusWidget(), view->list());
    EXPECT_TRUE(recorder.setSelectedCalls.empty());
}

// With one source the Source button is hidden. With two, its title is the chosen filter and each
// menu entry reports its filter to the first action.
TEST_F(BrowseViewTest, TheSourceMenuShowsOnlyWithTwoSourcesAndAsksForTheChosenFilter) {
    auto view = make();
    view->setScreen(screen({MediaSource::camera}), recorder.control(), destination);
    view->show();
    // Lets the tool bar lay out its widgets before visibility is read.
    QApplication::processEvents();
    EXPECT_FALSE(view->sourceButton()->isVisible());

    auto browse = screen({MediaSource::camera, MediaSource::whatsapp});
    // The filter chooses both the button's title and which menu entry is checked.
    browse.sourceFilter = MediaSource::whatsapp;
    view->setScreen(browse, recorder.control(), destination);
    QApplication::processEvents(); // the tool bar lays its widgets out later
    EXPECT_TRUE(view->sourceButton()->isVisible());
    EXPECT_EQ(view->sourceButton()->text(), QStringLiteral("WhatsApp"));
    QStringList titles;
    for (QAction* action : view->sourceButton()->menu()->actions())
        titles << action->text() + (action->isChecked() ? "*" : "");
    EXPECT_EQ(titles, (QStringList{"All sources", "Camera", "WhatsApp*"}));
    // Triggering without opening the menu still records the filter: nullopt for "All sources",
    // then camera.
    view->sourceButton()->menu()->actions()[0]->trigger();
    view->sourceButton()->menu()->actions()[1]->trigger();
    EXPECT_EQ(filters, (std::vector<std::optional<MediaSource>>{std::nullopt, MediaSource::camera}));
}

// The Source menu's button says it opens a menu with a chevron right beside its title, level with
// it, not with an arrow detached under the title's end.
TEST_F(BrowseViewTest, TheSourceMenuShowsAChevronBesideItsTitle) {
    // Paints the button and looks for the chevron right of the title, with two sources so the
    // button is shown.
    auto view = make();
    view->setScreen(screen({MediaSource::camera, MediaSource::whatsapp}), recorder.control(), destination);
    view->show();
    QApplication::processEvents();
    QToolButton* button = view->sourceButton();
    const QImage image = button->grab().toImage();
    // The top-right pixel stands for the background; any other colour counts as painted.
    const QColor background = image.pixelColor(image.width() - 1, 0);
    // The title's end is estimated as the icon width, a 4-pixel gap and the text's advance.
    const int titleEnd = button->iconSize().width() + 4 + button->fontMetrics().horizontalAdvance(button->text());
    // What is painted right of the title: its rows and its columns.
    int top = image.height(), bottom = -1, right = -1;
    // Scans every row from two pixels past the title's end to the right edge and keeps the
    // bounding box of the painted pixels.
    for (int y = 0; y < image.height(); ++y)
        for (int x = titleEnd + 2; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                right = std::max(right, x);
            }
    // No painted pixel leaves bottom at -1, so the rest of the checks would be meaningless.
    ASSERT_GE(bottom, 0) << "no chevron";
    const int middle = image.height() / 2;
    // The chevron's vertical centre must lie within 2 pixels of the button's middle, so it sits
    // level with the title.
    EXPECT_LE(std::abs((top + bottom) / 2 - middle), 2) << top << " to " << bottom;
    // Its right edge must lie within two line heights of the title's end, so it sits beside the
    // title and not far off.
    EXPECT_LE(right, titleEnd + 2 * button->fontMetrics().height());
}

TEST_F(BrowseViewTest, TheToolbarsSeparatorComesAndGoesWithTheSourceMenu) {
    auto view = make();
    // Lists the visible tool bar entries in order, with "|" for a separator and a tool button's
    // text for anything else.
    const auto shown = [&view] {
        QStringList items;
        for (QAction* action : view->toolBar()->actions())
            if (action->isVisible())
                items << (action->isSeparator()
                              ? QStringLiteral("|")
                              : qobject_cast<QToolButton*>(view->toolBar()->widgetForAction(action))->text());
        return items;
    };
    view->setScreen(screen({MediaSource::camera}), recorder.control(), destination);
    // With one source both the separator and the Source button are hidden, not just the button.
    EXPECT_EQ(shown(), (QStringList{"Grid", "List"}));
    view->setScreen(screen({MediaSource::camera, MediaSource::whatsapp}), recorder.control(), destination);
    // With two sources the separator comes back between the picker and the Source button, whose
    // title is "All sources" with no filter set.
    EXPECT_EQ(shown(), (QStringList{"Grid", "List", "|", "All sources"}));
}

// With no destination, only the choose button is shown in the action area, even though one file is
// selected; a click on it counts as a change.
TEST_F(BrowseViewTest, WithoutADestinationOnlyChooseDestinationShowsAndAsksForOne) {
    auto view = make();
    recorder.selection = Selection(identities({file(0, 0)}));
    view->setScreen(screen(), recorder.control(), std::nullopt);
    view->show();
    EXPECT_TRUE(view->chooseButton()->isVisible());
    EXPECT_EQ(view->chooseButton()->text(), QStringLiteral("Choose destination\u2026"));
    EXPECT_FALSE(view->startButton()->isVisible());
    EXPECT_FALSE(view->footnoteLabel()->isVisible());
    EXPECT_FALSE(view->selectMenuButton()->isVisible());
    EXPECT_FALSE(view->bottomBar()->changeButton()->isVisible());
    view->chooseButton()->click();
    EXPECT_EQ(changes, 1);
}

// The action area follows the footnote rules: with nothing selected, Start is disabled.
TEST_F(BrowseViewTest, WithADestinationTheActionAreaFollowsTheRules) {
    auto view = make();
    view->setScreen(screen(), recorder.control(), destination);
    view->show();
    EXPECT_FALSE(view->chooseButton()->isVisible());
    EXPECT_TRUE(view->selectMenuButton()->isVisible());
    EXPECT_EQ(view->footnoteLabel()->text(), QStringLiteral("Select photos, or Select\u2026 \u25B8 Everything."));
    EXPECT_FALSE(view->startButton()->isEnabled());

    // Two files of 1000 bytes give "2 of 6 will cross · 2.0 KB", and setScreen must be called
    // again because screen() takes a snapshot.
    recorder.selection = Selection(identities({file(0, 0), file(1, 2)}));
    view->setScreen(screen(), recorder.control(), destination);
    EXPECT_EQ(view->footnoteLabel()->text(), QStringLiteral("2 of 6 will cross \u00B7 2.0 KB"));
    EXPECT_TRUE(view->startButton()->isEnabled());
    view->startButton()->click();
    EXPECT_EQ(starts, 1);
    // The bottom bar's change button shares the change action with the choose button.
    view->bottomBar()->changeButton()->click();
    EXPECT_EQ(changes, 1);
    // The grid headline shows the 6 new files and 6000 bytes from screen().
    EXPECT_EQ(view->gridHeadline()->titleLabel()->text(), QStringLiteral("6 new \u00B7 6.0 KB"));
}

// The footnote beside "Select…" changes with every click, Shift-click, Ctrl+A or band; the
// button stays where it is, and so does "Start crossing", on a roomy drive and on one the
// selection can outgrow ("Not enough space on …").
struct SteadyFootnoteCase {
    // Used as the test's name by the instantiation's lambda.
    std::string label;
    Destination destination;
};

// Adds a parameter to the screen fixture, so each drive gets its own settings, recorder and view.
class SteadyFootnote : public BrowseViewTest, public ::testing::WithParamInterface<SteadyFootnoteCase> {};

TEST_P(SteadyFootnote, SelectStaysInPlaceAsTheSelectionChangesTheFootnote) {
    auto view = make();
    struct Figures {
        std::int64_t count;
        std::uint64_t bytes;
    };
    std::vector<int> selectAt;
    std::vector<int> startAt;
    // Six selections from none to all six files, over bytes from 0 to 6,000,000,000, so the
    // footnote changes text and length on every pass.
    for (const Figures figures : {Figures{0, 0}, Figures{1, 999}, Figures{3, 48'200'000}, Figures{6, 6'000'000'000},
                                  Figures{5, 123'000}, Figures{6, 1'000'000}}) {
        BrowseScreen browse = screen();
        // Raised so that the largest figures, all 6 files at 6,000,000,000 bytes, stay within the
        // screen's new bytes.
        browse.newBytes = 6'000'000'000;
        browse.selectedCount = figures.count;
        browse.selectedBytes = figures.bytes;
        view->setScreen(browse, recorder.control(), GetParam().destination);
        // Shown once, after the first setScreen; later passes only republish.
        if (!view->isVisible()) view->show();
        QApplication::processEvents();
        // x positions are taken in the view's coordinates, so a change of footnote width that
        // pushes a button would show as a second value.
        selectAt.push_back(view->selectMenuButton()->mapTo(view.get(), QPoint(0, 0)).x());
        startAt.push_back(view->startButton()->mapTo(view.get(), QPoint(0, 0)).x());
        // The footnote must never be cut short at this width.
        EXPECT_EQ(view->footnoteLabel()->shownText(), view->footnoteLabel()->text()) << "elided";
    }
    // One distinct x position means Select… never moved across the six screens.
    EXPECT_EQ(std::set<int>(selectAt.begin(), selectAt.end()).size(), 1u) << ::testing::PrintToString(selectAt);
    EXPECT_EQ(std::set<int>(startAt.begin(), startAt.end()).size(), 1u) << ::testing::PrintToString(startAt);
}

INSTANTIATE_TEST_SUITE_P(
    Drives, SteadyFootnote,
    ::testing::Values(
        SteadyFootnoteCase{"Roomy", Destination{"/home/someone/Pictures", 512'000'000'000, std::nullopt}},
        SteadyFootnoteCase{"TooSmallForEverything",
                           Destination{"/media/someone/CARD", 2'500'000'000, QStringLiteral("CARD")}}),
    [](const auto& info) { return info.param.label; });

// Tab visits what the eye reads: the files first (the grid and its months' checkboxes, or the
// list), then the bottom bar from left to right, then the toolbar, and back to the files.
TEST_F(BrowseViewTest, TabGoesThroughTheFilesThenTheBottomBarFromLeftToRight) {
    // Runs the whole Tab order once per mode; the stored mode is set before make() so the view
    // opens in it.
    for (const auto mode : {BrowseMode::grid, BrowseMode::list}) {
        SCOPED_TRACE(browseModeText(mode).toStdString());
        settings.setValue(browseModeKey, browseModeText(mode));
        recorder.selection = Selection(identities({file(0, 0)})); // "Start crossing" takes focus once enabled
        auto view = make();
        view->setScreen(screen(), recorder.control(), destination);
        ASSERT_TRUE(view->startButton()->isEnabled());
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        QWidget* content = mode == BrowseMode::grid ? static_cast<QWidget*>(view->grid()) : view->list();
        // The files hold focus when the window opens.
        ASSERT_EQ(QApplication::focusWidget(), content);

        std::vector<QWidget*> expected;
        // In the grid, each month's checkbox follows the grid in the Tab order, in month order.
        if (mode == BrowseMode::grid)
            for (std::size_t month = 0; month < sections->size(); ++month)
                expected.push_back(view->grid()->header(month)->checkbox());
        // Then the bottom bar left to right, the toolbar's Grid and List, and finally back to the
        // files, closing the cycle.
        for (QWidget* widget : std::initializer_list<QWidget*>{view->bottomBar()->changeButton(), view->selectMenuButton(),
                                                               view->startButton(), view->gridButton(),
                                                               view->listButton(), content})
            expected.push_back(widget);
        // A readable name for failure messages: the class name plus the text property, or else the
        // accessible name, or "nothing" when no widget has focus.
        const auto name = [](const QWidget* widget) {
            if (widget == nullptr) return std::string("nothing");
            QString text = widget->property("text").toString();
            if (text.isEmpty()) text = widget->accessibleName();
            return (widget->metaObject()->className() + (text.isEmpty() ? QString() : QStringLiteral(" ") + text))
                .toStdString();
        };
        std::vector<std::string> visited;
        // Presses Tab once per expected stop and records where focus lands each time.
        for (std::size_t i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.push_back(name(QApplication::focusWidget()));
        }
        std::vector<std::string> wanted;
        for (const QWidget* widget : expected) wanted.push_back(name(widget));
        EXPECT_EQ(visited, wanted);
    }
}

TEST_F(BrowseViewTest, NothingNewHidesTheSelectMenuAndTheFootnote) {
    auto view = make();
    // No sources and an empty list of months describe a phone with nothing new.
    BrowseScreen browse = screen({});
    browse.sections = std::make_shared<const std::vector<MonthSection>>();
    browse.newCount = browse.totalCount = 0;
    browse.newBytes = 0;
    view->setScreen(browse, recorder.control(), destination);
    view->show();
    // The list's headline is filled even though the grid is the mode shown.
    EXPECT_EQ(view->listHeadline()->titleLabel()->text(), QStringLiteral("0 new"));
    EXPECT_FALSE(view->selectMenuButton()->isVisible());
    EXPECT_FALSE(view->footnoteLabel()->isVisible());
    // Start stays in place but cannot be pressed.
    EXPECT_TRUE(view->startButton()->isVisible());
    EXPECT_FALSE(view->startButton()->isEnabled());
}

// Ctrl+A in the grid goes to the select-all action only, and callCount of 0 shows the control was
// not touched.
TEST_F(BrowseViewTest, CtrlAInTheGridSelectsEveryShownFileThroughTheModel) {
    auto view = make();
    view->setScreen(screen(), recorder.control(), destination);
    view->show();
    QApplication::processEvents();
    QTest::keyClick(view->grid(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectAlls, 1);
    EXPECT_EQ(recorder.callCount(), 0);
}

// In the list, Ctrl+A is handled by the table itself. It sets all six shown files through the
// control, and neither the select-all action nor a window shortcut fires.
TEST_F(BrowseViewTest, CtrlAInTheListIsTheTablesOwnAndWinsOverAWindowShortcut) {
    settings.setValue(browseModeKey, QStringLiteral("list"));
    auto view = make();
    view->setScreen(screen(), recorder.control(), destination);
    int windowShortcut = 0;
    // Parented to the view, so it is deleted with it.
    auto* action = new QAction(view.get());
    action->setShortcut(QKeySequence::SelectAll);
    QObject::connect(action, &QAction::triggered, [&windowShortcut] { ++windowShortcut; });
    view->addAction(action);
    view->show();
    view->list()->setFocus();
    QTest::keyClick(view->list(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectAlls, 0);
    EXPECT_EQ(windowShortcut, 0);
    ASSERT_EQ(recorder.setSelectedCalls.size(), 1u);
    EXPECT_EQ(recorder.setSelectedCalls[0].size(), 6u);
}

// The Edit menu's actions depend on the mode at the time they are fetched, so they are fetched
// again after setMode.
TEST_F(BrowseViewTest, TheEditMenusSelectAllFollowsTheMode) {
    auto view = make();
    recorder.selection = Selection(identities({file(0, 0)}));
    view->setScreen(screen(), recorder.control(), destination);
    auto actions = view->selectionActions();
    // One selected file is enough for the menu to offer deselecting.
    EXPECT_TRUE(actions.hasSelection);
    actions.selectAll();
    EXPECT_EQ(selectAlls, 1);
    view->setMode(BrowseMode::list);
    // In the list, Select all goes through the control's setSelected instead of the select-all
    // action, which stays at 1.
    view->selectionActions().selectAll();
    EXPECT_EQ(selectAlls, 1);
    EXPECT_EQ(recorder.setSelectedCalls.size(), 1u);
    // Deselect all reaches the control's clear call.
    view->selectionActions().deselectAll();
    EXPECT_EQ(recorder.clearCalls, 1);
}

// Collapsed months are kept by month id and shared by both views: collapsing May in the grid shows
// in the list, and expanding it in the list clears the grid's set.
TEST_F(BrowseViewTest, AMonthCollapsedInOneModeStaysCollapsedInTheOther) {
    auto view = make();
    view->setScreen(screen(), recorder.control(), destination);
    view->grid()->setExpanded(1, false);
    EXPECT_EQ(view->list()->collapsed(), (std::set<std::string>{(*sections)[1].id()}));
    view->list()->setMonthExpanded(1, true);
    EXPECT_TRUE(view->grid()->collapsed().empty());
    view->list()->setMonthExpanded(0, false);
    // resetCollapsed clears the months collapsed in either view.
    view->resetCollapsed();
    EXPECT_TRUE(view->grid()->collapsed().empty());
    EXPECT_TRUE(view->list()->collapsed().empty());
}

// A second setScreen after the selection changes must not rebuild the list in a way that reopens a
// collapsed month.
TEST_F(BrowseViewTest, ASelectionRepublishKeepsTheListsRowsAndCollapsedMonths) {
    auto view = make();
    view->setScreen(screen(), recorder.control(), destination);
    view->list()->setMonthExpanded(0, false);
    recorder.selection = Selection(identities({file(1, 0)}));
    view->setScreen(screen(), recorder.control(), destination);
    EXPECT_EQ(view->list()->collapsed().size(), 1u);
    // Checked both through the shared set and through the table's own expanded state of the first
    // month's row.
    EXPECT_FALSE(view->list()->isExpanded(view->list()->listModel()->monthIndex(0)));
}

} // namespace
} // namespace quillomar::app

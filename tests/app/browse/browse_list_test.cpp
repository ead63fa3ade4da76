/*
 * Tests for the browse list: the model of month rows with file rows beneath them, how names and
 * dates read, the column arrangement kept in the settings, and how clicks, drags, keys and menus
 * turn into calls on the selection control. The fixture gives the list three months of five files
 * each and the recording control's snapshot, then shows it. Each test acts through QTest and reads
 * back what the recorder received. The list sees a change to the recorder's selection only after
 * `publish` hands it a fresh control, as it would after the model republishes.
 */
#include "app/browse/browse_list.h"
#include "app/browse/browse_texts.h"
#include "app/browse/row_thumbnail.h"
#include "tests/app/browse/month_sections.h"
#include "tests/app/browse/paint_recorder.h"
#include "tests/app/browse/recording_control.h"
#include "tests/support/temporary_folder.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace quillomar::app {
namespace {

// `months` months of `perMonth` files each, newest first; file "m<m>f<i>.jpg".
BrowseList::Sections makeSections(int months, int perMonth) {
    // Day 20 minus the file's index, taken modulo 19 so the day stays between 2 and 20. File 0
    // falls on the 20th at 14:05, which the date cell shows as "2:05 PM", and file 4 falls on the
    // 16th.
    return monthSections(
        months, perMonth,
        [](int year, unsigned month, int i) { return utc(year, month, 20 - static_cast<unsigned>(i % 19), 14, 5); },
        1000);
}

// Members are built in the order they are declared. The folder comes before the settings, whose
// path is inside it, and the list comes last because its constructor reads those settings.
class BrowseListTest : public ::testing::Test {
protected:
    BrowseListTest()
        : settings(QString::fromStdString((folder / "settings.ini").string()), QSettings::IniFormat),
          list(Calendar::utc(), settings) {
        // The size is set before the list is shown, and the events are processed afterwards, so
        // row geometry is laid out before any test asks for a visualRect.
        list.resize(700, 600);
        sections = makeSections(3, 5);
        list.setSections(sections);
        // A snapshot of the recorder's current selection. Assigning to `recorder.selection` later
        // changes nothing in the list until `publish`.
        list.setControl(recorder.control());
        list.show();
        QApplication::processEvents();
    }

    const MediaFile& file(std::size_t section, std::size_t index) const { return (*sections)[section].files()[index]; }
    // The centre of the name cell (column 1). A click there lands on the file row itself and not
    // on the thumbnail column at the front.
    QPoint centre(std::size_t section, std::size_t index) const {
        return list.visualRect(list.listModel()->fileIndex(section, index, 1)).center();
    }
    void publish() { list.setControl(recorder.control()); }

    TemporaryFolder folder;
    QSettings settings;
    RecordingControl recorder;
    BrowseList::Sections sections;
    BrowseList list;
};

// In Warning mode the tester reports a broken model rule as a Qt warning instead of aborting. It
// watches the reset to four months of three and then the reset to no months at all, which must
// leave zero top-level rows.
TEST_F(BrowseListTest, TheModelPassesQtsModelChecksThroughAResetAndEmptySections) {
    QAbstractItemModelTester tester(list.listModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
    list.setSections(makeSections(4, 3));
    list.setSections(std::make_shared<std::vector<MonthSection>>());
    EXPECT_EQ(list.listModel()->rowCount(), 0);
}

// Months are the top-level rows, newest first, and each has its files as children. Columns 1 to 4
// of a file row hold the name, the date text, the size and the source.
TEST_F(BrowseListTest, MonthRowsHoldTheirFilesWithNamesDatesSizesAndSources) {
    const auto* model = list.listModel();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->rowCount(model->monthIndex(1)), 5);
    EXPECT_EQ(model->monthIndex(0).data().toString(), QStringLiteral("December 2026"));
    EXPECT_EQ(model->monthIndex(0).data(BrowseListModel::summaryRole).toString(),
              QStringLiteral("5 items \u00B7 5.0 KB"));
    EXPECT_EQ(model->fileIndex(0, 0, 1).data().toString(), QStringLiteral("m0f0.jpg"));
    EXPECT_EQ(model->fileIndex(0, 0, 2).data().toString(), QStringLiteral("12/20/26 2:05 PM"));
    EXPECT_EQ(model->fileIndex(0, 0, 3).data().toString(), QStringLiteral("1.0 KB"));
    EXPECT_EQ(model->fileIndex(0, 0, 4).data().toString(), QStringLiteral("Camera"));
}

// One parameter case: a stored file name and the text the list must show for it.
struct NameCase {
    const char* name;
    const char* shown;
};

class ShownNames : public ::testing::TestWithParam<NameCase> {};

// A name is shown on one line whatever it holds, its control characters as marks.
TEST_P(ShownNames, ControlCharactersShowAsMarksOnOneLine) {
    // Each case is passed through `shownFileName` alone, without a list or a model.
    EXPECT_EQ(shownFileName(GetParam().name), QString::fromUtf8(GetParam().shown));
}

// CR and LF each become their own line mark, so "\r\n" gives two marks, and VT, FF, NEL, U+2028
// and U+2029 count as line breaks too. A tab shows as an arrow, other C0 controls, DEL and C1
// controls show as U+FFFD, and accented, CJK and emoji characters pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Names, ShownNames,
    ::testing::Values(NameCase{"IMG_1.jpg", "IMG_1.jpg"}, NameCase{"line one\nline two.jpg", "line one\u21B5line two.jpg"},
                      NameCase{"a\r\nb\vc\fd.jpg", "a\u21B5\u21B5b\u21B5c\u21B5d.jpg"},
                      NameCase{"tab\there.jpg", "tab\u2192here.jpg"},
                      NameCase{"bell\a esc\x1b del\x7f.jpg", "bell\uFFFD esc\uFFFD del\uFFFD.jpg"},
                      NameCase{"next\u0085line csi\u009b.jpg", "next\u21B5line csi\uFFFD.jpg"},
                      NameCase{"sep\u2028par\u2029.jpg", "sep\u21B5par\u21B5.jpg"},
                      NameCase{"Ur\u00F6ste \u65E5\u672C \U0001F600.jpg", "Ur\u00F6ste \u65E5\u672C \U0001F600.jpg"}));

// The same substitution reaches the model's name cell once the sections are set, with the
// extension kept at the end.
TEST_F(BrowseListTest, ANameWithALineBreakShowsOnOneLineWithItsExtension) {
    auto months = std::make_shared<std::vector<MonthSection>>();
    months->emplace_back(utc(2026, 5, 1), std::vector<MediaFile>{photo("line one\nline two.jpg", utc(2026, 5, 2))});
    list.setSections(months);
    QApplication::processEvents();
    const QModelIndex name = list.listModel()->fileIndex(0, 0, static_cast<int>(ListColumn::name));
    EXPECT_EQ(name.data().toString(), QString::fromUtf8("line one\u21B5line two.jpg"));
}

// No date gives an empty string. With a date, 23:59 UTC on 29 February 2024 is 08:59 on 1 March in
// Tokyo (UTC+9), which the German locale formats day first with a 24-hour clock.
TEST(ListDateText, AFileWithoutADateHasAnEmptyDateCell) {
    EXPECT_EQ(listDateText(std::nullopt, Calendar::utc()), QString());
    EXPECT_EQ(listDateText(utc(2024, 2, 29, 23, 59), Calendar::named("Asia/Tokyo"), QLocale(QLocale::German)),
              QStringLiteral("01.03.24 08:59"));
}

// Column 0 is the thumbnail, pinned first and 18 pixels wide, the size column is 90, and the
// source column starts hidden.
TEST_F(BrowseListTest, TheColumnsAreTheThumbnailNameDateSizeAndAHiddenSource) {
    const QHeaderView* head = list.header();
    EXPECT_EQ(list.listModel()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
    EXPECT_EQ(list.listModel()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Source"));
    EXPECT_EQ(head->visualIndex(0), 0);
    EXPECT_EQ(head->sectionSize(0), 18);
    // At least 170 pixels, and as wide as the locale's widest date needs beside the cell's margins.
    EXPECT_GE(head->sectionSize(2), 170);
    // Day 28 at 23:58 is tried in each month, so any month name or digit width the locale uses is
    // measured. The 8 pixels cover the cell's margins.
    const QFontMetrics metrics(list.font());
    for (int month = 1; month <= 12; ++month) {
        const QString text = listDateText(QDate(2026, month, 28), QTime(23, 58));
        EXPECT_GE(head->sectionSize(2), metrics.horizontalAdvance(text) + 8) << text.toStdString();
    }
    EXPECT_EQ(head->sectionSize(3), 90);
    EXPECT_FALSE(head->isSectionHidden(1));
    EXPECT_TRUE(head->isSectionHidden(4));
    EXPECT_EQ(list.columnArrangement(), defaultColumnArrangement());
}

// The menu lists only the columns that can be hidden, each marked "+" when checked (shown) and "-"
// otherwise. The thumbnail and name columns never appear in it.
TEST_F(BrowseListTest, TheHeaderMenuOffersOnlyTheColumnsThatCanBeHidden) {
    std::unique_ptr<QMenu> menu(list.makeHeaderMenu(nullptr));
    QStringList titles;
    for (QAction* action : menu->actions()) titles << action->text() + (action->isChecked() ? "+" : "-");
    EXPECT_EQ(titles, (QStringList{"Date+", "Size+", "Source-"}));
}

// Each change is written to the settings as it happens, so a second list built on the same
// settings restores it without the first one being destroyed.
TEST_F(BrowseListTest, TheColumnArrangementSurvivesARestartThroughTheSettings) {
    {
        std::unique_ptr<QMenu> menu(list.makeHeaderMenu(nullptr));
        // The actions come in the menu's order: Date, Size, Source.
        menu->actions()[0]->trigger(); // hide Date
        menu->actions()[2]->trigger(); // show Source
    }
    // Visual index 1 is the first place after the pinned thumbnail.
    list.header()->moveSection(list.header()->visualIndex(3), 1); // Size first
    // The stored text leaves out the thumbnail column, lists the others in visual order, and
    // prefixes a hidden column with "!".
    EXPECT_EQ(settings.value(browseColumnsKey).toString(), QStringLiteral("size,name,!date,source"));

    BrowseList again(Calendar::utc(), settings);
    EXPECT_EQ(again.columnArrangement(), list.columnArrangement());
    EXPECT_EQ(again.header()->visualIndex(0), 0);
    EXPECT_TRUE(again.header()->isSectionHidden(2));
    EXPECT_FALSE(again.header()->isSectionHidden(4));
}

// The list undoes the move, so the thumbnail stays at visual index 0.
TEST_F(BrowseListTest, TheThumbnailColumnCannotBeMovedFromTheFront) {
    list.header()->moveSection(0, 2);
    EXPECT_EQ(list.header()->visualIndex(0), 0);
}

struct ArrangementCase {
    const char* stored;
    const char* read;
};

class StoredArrangements : public ::testing::TestWithParam<ArrangementCase> {};

// Parsing and then writing back gives the canonical text. Comparing that text covers order, hidden
// flags and widths in one check.
TEST_P(StoredArrangements, AnyStoredTextGivesEveryColumnOnceWithTheNameShown) {
    EXPECT_EQ(columnArrangementText(parseColumnArrangement(QString::fromUtf8(GetParam().stored))),
              QString::fromUtf8(GetParam().read));
}

// Per these cases: empty, unreadable or unknown text gives the default; a non-numeric width is
// dropped; widths are clamped to 80..4000; a "!" on the name is ignored; columns left out are
// appended in default order; and a repeated or unnamed entry makes the whole text fall back to the
// default.
INSTANTIATE_TEST_SUITE_P(Texts, StoredArrangements,
                         ::testing::Values(ArrangementCase{"", "name,date,size,!source"},
                                           ArrangementCase{"name,date,size,!source", "name,date,size,!source"},
                                           ArrangementCase{"date,name:320,!size", "date,name:320,!size,!source"},
                                           ArrangementCase{"name:wide,date", "name,date,size,!source"},
                                           ArrangementCase{"!name:5,size:300", "name:80,size,date,!source"},
                                           ArrangementCase{"name:99999", "name:4000,date,size,!source"},
                                           ArrangementCase{"source,!size", "source,!size,name,date"},
                                           ArrangementCase{"!name,date,date,bogus,,!", "name,date,size,!source"},
                                           ArrangementCase{"\xff\xfe garbage", "name,date,size,!source"}));

// Before any drag, the header's length equals the viewport's width because the name column fills
// the spare room, so no horizontal bar shows.
TEST_F(BrowseListTest, TheNameFillsTheViewUntilTheUserWidensItAndThenScrollsSideways) {
    QHeaderView* head = list.header();
    const int name = static_cast<int>(ListColumn::name);
    EXPECT_EQ(head->length(), list.viewport()->width());
    EXPECT_FALSE(list.horizontalScrollBar()->isVisible());

    // The user drags the name's right edge 600 to the right.
    const int edge = head->sectionViewportPosition(name) + head->sectionSize(name) - 1;
    // The section's last pixel is its right edge, so pressing there and moving 600 pixels right
    // should widen it by exactly 600.
    const int widened = head->sectionSize(name) + 600;
    const QPoint from(edge, head->height() / 2), to(edge + 600, head->height() / 2);
    QTest::mousePress(head->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    // The move is built by hand so that it carries the left button as held, which a header needs
    // to go on resizing.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), head->viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(head->viewport(), &move);
    QTest::mouseRelease(head->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    QApplication::processEvents();

    EXPECT_EQ(head->sectionSize(name), widened);
    // The scroll area lays its bars out on a later turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.horizontalScrollBar()->isVisible(); }, 5000));
    // The bar's range is exactly the part of the header that sticks out past the viewport.
    EXPECT_EQ(list.horizontalScrollBar()->maximum(), head->length() - list.viewport()->width());
    // Only the name carries a width in the stored text, because it is the only column whose width
    // the user changed.
    EXPECT_EQ(settings.value(browseColumnsKey).toString(), QStringLiteral("name:%1,date,size,!source").arg(widened));
    // A window of another width keeps the user's width.
    list.resize(900, 600);
    QApplication::processEvents();
    EXPECT_EQ(head->sectionSize(name), widened);
    BrowseList again(Calendar::utc(), settings);
    EXPECT_EQ(again.header()->sectionSize(name), widened);
}

// Once the user narrows the name, the columns end before the view does: the header, a month's
// band, the stripes and the selection go on to the right edge, on the browse and crossing lists.
TEST_F(BrowseListTest, ANarrowedNameLeavesNoBlankStripRightOfTheColumns) {
    // One file is selected, so the painting checks below include a selected row as well as plain
    // ones.
    recorder.selection = Selection(identities({file(0, 1)}));
    publish();
    // At 120 pixels the name no longer fills the view, which leaves more than 100 pixels to the
    // right of the last column for the checks to sample.
    list.header()->resizeSection(static_cast<int>(ListColumn::name), 120);
    QApplication::processEvents();
    ASSERT_LT(list.header()->length(), list.viewport()->width() - 100);

    // The second pass removes the control and starts a crossing, so the same checks run on the
    // crossing list, which shows no selection.
    for (const bool crossing : {false, true}) {
        if (crossing) {
            list.setControl(std::nullopt);
            list.setCrossingProgress(std::make_shared<CrossingProgress>());
            recorder.selection = Selection();
        }
        QImage rows(list.viewport()->size(), QImage::Format_ARGB32);
        list.viewport()->render(&rows);
        const int edge = list.viewport()->width() - 5;
        // A row's colour at the edge is its colour in its thumbnail cell's lower corner.
        const auto expectAcross = [&](const QModelIndex& index, const char* what) {
            const QRect cell = list.visualRect(index);
            EXPECT_EQ(rows.pixelColor(edge, cell.center().y()), rows.pixelColor(cell.left() + 1, cell.bottom() - 1))
                << what << (crossing ? " while crossing" : "");
        };
        const BrowseListModel& model = *list.listModel();
        expectAcross(model.monthIndex(0), "month");
        expectAcross(model.fileIndex(0, 1, 0), "selected");
        expectAcross(model.fileIndex(0, 2, 0), "a row");
        expectAcross(model.fileIndex(0, 3, 0), "the next row");
        // Outside a crossing, the selected row and the row after it must differ at the edge, so
        // the selection is drawn all the way there too.
        if (!crossing) {
            EXPECT_NE(rows.pixelColor(edge, list.visualRect(model.fileIndex(0, 1, 0)).center().y()),
                      rows.pixelColor(edge, list.visualRect(model.fileIndex(0, 2, 0)).center().y()));
        }

        QImage head(list.header()->viewport()->size(), QImage::Format_ARGB32);
        list.header()->viewport()->render(&head);
        const int middle = head.height() / 2;
        // The header past its last section must look like the header at x=8, inside the thumbnail
        // section.
        EXPECT_EQ(head.pixelColor(head.width() - 5, middle), head.pixelColor(8, middle)) << "header";
    }
}

// During a crossing the thumbnail column is twice as wide (36 instead of 18), and passing nullptr
// returns it to 18.
TEST_F(BrowseListTest, TheThumbnailColumnWidensDuringACrossingAndNarrowsAfter) {
    EXPECT_EQ(rowThumbnailColumnWidth(false), 18);
    EXPECT_EQ(rowThumbnailColumnWidth(true), 36);
    list.setCrossingProgress(std::make_shared<CrossingProgress>());
    EXPECT_EQ(list.header()->sectionSize(0), 36);
    list.setCrossingProgress(nullptr);
    EXPECT_EQ(list.header()->sectionSize(0), 18);
}

// A published selection of two other files is replaced and not added to. `callCount` being 1 shows
// that the click made no other control call.
TEST_F(BrowseListTest, APlainClickHandsOverTheClickedRowAlone) {
    recorder.selection = Selection(identities({file(0, 1), file(2, 0)}));
    publish();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre(1, 2));
    ASSERT_EQ(recorder.setSelectedCalls.size(), 1u);
    EXPECT_EQ(names(recorder.setSelectedCalls[0]), names(identities({file(1, 2)})));
    EXPECT_EQ(recorder.callCount(), 1);
}

// The files of month 2 are not shown while it is collapsed, yet the Ctrl-click hands back file
// (2,3) along with the clicked file and the earlier one.
TEST_F(BrowseListTest, ACtrlClickKeepsIncludedFilesOfCollapsedMonths) {
    recorder.selection = Selection(identities({file(0, 1), file(2, 3)}));
    publish();
    list.setMonthExpanded(2, false);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, centre(1, 0));
    ASSERT_EQ(recorder.setSelectedCalls.size(), 1u);
    EXPECT_EQ(names(recorder.setSelectedCalls[0]), names(identities({file(0, 1), file(1, 0), file(2, 3)})));
}

// The plain click sets the anchor at (0,3). The range then runs through the shown file rows in
// order across the month boundary, and the month row between them adds nothing.
TEST_F(BrowseListTest, AShiftClickSelectsFromTheTablesAnchorAcrossMonths) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre(0, 3));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(1, 1));
    ASSERT_EQ(recorder.setSelectedCalls.size(), 2u);
    EXPECT_EQ(names(recorder.setSelectedCalls[1]), names(identities({file(0, 3), file(0, 4), file(1, 0), file(1, 1)})));
}

// A mouse move with the left button held, as the desktop delivers it during a drag.
void dragMove(QWidget* viewport, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent move(QEvent::MouseMove, QPointF(to), viewport->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     modifiers);
    QApplication::sendEvent(viewport, &move);
}

// The press hands (0,1); each move hands the range from (0,1) to the row under the pointer. Over
// month 1's own row the range stops at (0,4); going back up to (0,2) shrinks it. The move after
// the release hands nothing, so there are five calls in all.
TEST_F(BrowseListTest, DraggingDownTheRowsSelectsThemAcrossAMonthAndBackUpGivesThemBack) {
    QTest::mousePress(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre(0, 1));
    dragMove(list.viewport(), centre(0, 3));
    dragMove(list.viewport(), list.visualRect(list.listModel()->monthIndex(1)).center());
    dragMove(list.viewport(), centre(1, 1));
    dragMove(list.viewport(), centre(0, 2));
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre(0, 2));
    dragMove(list.viewport(), centre(1, 4)); // released: nothing more

    const auto& calls = recorder.setSelectedCalls;
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(names(calls[0]), names(identities({file(0, 1)})));
    EXPECT_EQ(names(calls[1]), names(identities({file(0, 1), file(0, 2), file(0, 3)})));
    // Over the next month's row the drag reaches the end of this month, not into the next.
    EXPECT_EQ(names(calls[2]), names(identities({file(0, 1), file(0, 2), file(0, 3), file(0, 4)})));
    EXPECT_EQ(names(calls[3]),
              names(identities({file(0, 1), file(0, 2), file(0, 3), file(0, 4), file(1, 0), file(1, 1)})));
    EXPECT_EQ(names(calls[4]), names(identities({file(0, 1), file(0, 2)})));
}

// A Ctrl-press on an unselected row makes the drag add its range to the published selection: (0,3)
// through (1,0) join (0,0), (0,2) and (2,4). Each gesture makes two calls, one for the press and
// one for the move.
TEST_F(BrowseListTest, ACtrlDragAddsToTheSelectionOrTakesAwayWhatThePressTookAway) {
    recorder.selection = Selection(identities({file(0, 0), file(0, 2), file(2, 4)}));
    publish();
    QTest::mousePress(list.viewport(), Qt::LeftButton, Qt::ControlModifier, centre(0, 3));
    dragMove(list.viewport(), centre(1, 0), Qt::ControlModifier);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::ControlModifier, centre(1, 0));
    ASSERT_EQ(recorder.setSelectedCalls.size(), 2u);
    EXPECT_EQ(names(recorder.setSelectedCalls[1]),
              names(identities({file(0, 0), file(0, 2), file(0, 3), file(0, 4), file(1, 0), file(2, 4)})));

    recorder.setSelectedCalls.clear();
    // A Ctrl-press on a selected row turns the drag into a removal. Every row swept from (0,2) up
    // to (0,0) leaves, so only (2,4) is left.
    QTest::mousePress(list.viewport(), Qt::LeftButton, Qt::ControlModifier, centre(0, 2));
    dragMove(list.viewport(), centre(0, 0), Qt::ControlModifier);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::ControlModifier, centre(0, 0));
    ASSERT_EQ(recorder.setSelectedCalls.size(), 2u);
    EXPECT_EQ(names(recorder.setSelectedCalls[1]), names(identities({file(2, 4)})));
}

TEST_F(BrowseListTest, ADragHeldBelowTheViewScrollsOnAndSelectsTheRowsThatComeIn) {
    // At 160 pixels tall the rows no longer fit, so the view can scroll.
    list.resize(700, 160);
    QApplication::processEvents();
    QScrollBar* bar = list.verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    ASSERT_GT(bar->maximum(), 0);
    QTest::mousePress(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre(0, 0));
    // 30 pixels below the viewport. The pointer is not moved again; reaching the end depends on
    // the list scrolling by itself while the button stays held.
    dragMove(list.viewport(), QPoint(100, list.viewport()->height() + 30));
    // Held there, the view scrolls to its end and the drag reaches the last row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }, 10000));
    // All 15 files, from (0,0) at the top through (2,4) at the bottom.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.setSelectedCalls.back().size() == 15u; }, 5000));
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, list.viewport()->height() + 30));

    // Above the top it scrolls back; once released it stops.
    QTest::mousePress(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre(2, 4));
    dragMove(list.viewport(), QPoint(100, -30));
    // Scrolling up by more than 20 from the end shows that the list scrolls back toward the top
    // while the pointer stays above it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() < bar->maximum() - 20; }, 10000));
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, -30));
    const int stopped = bar->value();
    QTest::qWait(100);
    // After the release the bar must stay where it was for 100 ms, so the scrolling has stopped.
    EXPECT_EQ(bar->value(), stopped);
    EXPECT_TRUE(recorder.setSelectedCalls.back().contains(file(2, 4).identity()));
    EXPECT_GT(recorder.setSelectedCalls.back().size(), 2u);
}

// With month 1 collapsed, Ctrl+A hands the 10 shown files and replaces the published selection,
// dropping (1,1) because its row is hidden.
TEST_F(BrowseListTest, CtrlASelectsEveryShownRowAndNoFileOfACollapsedMonth) {
    recorder.selection = Selection(identities({file(1, 1)}));
    publish();
    list.setMonthExpanded(1, false);
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(recorder.setSelectedCalls.size(), 1u);
    EXPECT_EQ(recorder.setSelectedCalls[0].size(), 10u);
    EXPECT_FALSE(recorder.setSelectedCalls[0].contains(file(1, 1).identity()));
}

// Given the months' order, Ctrl+A and a Shift range hand rows of that very order (the model counts
// them from its figures by row, copying no identity); the files of a collapsed month drop out.
TEST_F(BrowseListTest, GesturesHandRowsOfTheMonthsOwnOrder) {
    // The order is built from the same sections and given to the list. Each handed Selection is
    // then compared by pointer to this one object.
    const auto order = std::make_shared<const FileOrder>(*sections);
    std::vector<Selection> handed;
    SelectionControl control = recorder.control();
    // This captures the local vector by reference and does not record what it receives in the
    // recorder.
    control.setSelected = [&](const Selection& included) { handed.push_back(included); };
    list.setSections(sections, order);
    list.setControl(control);
    list.setFocus();

    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    list.setMonthExpanded(1, false);
    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre(0, 1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(2, 2));

    // Four calls: Ctrl+A, Ctrl+A again after collapsing month 1, the plain click, and the
    // Shift-click. The third call is not checked here.
    ASSERT_EQ(handed.size(), 4u);
    EXPECT_EQ(handed[0].rowOrder(), order.get());
    EXPECT_EQ(handed[0].count(), 15);
    EXPECT_EQ(handed[1].rowOrder(), order.get());
    EXPECT_EQ(handed[1].count(), 10);
    EXPECT_FALSE(handed[1].includes(file(1, 0)));
    EXPECT_EQ(handed[3].rowOrder(), order.get());
    // The range from (0,1) to (2,2) skips all of collapsed month 1.
    EXPECT_EQ(names(handed[3].included()), names(identities({file(0, 1), file(0, 2), file(0, 3), file(0, 4),
                                                             file(2, 0), file(2, 1), file(2, 2)})));
}

// After collapsing month 1, the next shown file after (0,4) is (2,0). The first call is the click
// and the second is the key.
TEST_F(BrowseListTest, TheDownKeyMovesTheSelectionToTheNextShownFile) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre(0, 4));
    list.setMonthExpanded(1, false);
    QTest::keyClick(&list, Qt::Key_Down);
    ASSERT_EQ(recorder.setSelectedCalls.size(), 2u);
    EXPECT_EQ(names(recorder.setSelectedCalls[1]), names(identities({file(2, 0)})));
}

// A collapse is recorded by the month's id, emits collapsedChanged once and calls nothing on the
// control. The table's own selection is expected to hold 10, the number of files in the two months
// still open.
TEST_F(BrowseListTest, CollapsingAMonthChangesNoSelectionAndIsReported) {
    int reports = 0;
    QObject::connect(&list, &BrowseList::collapsedChanged, [&reports] { ++reports; });
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.monthRowLayout(1).chevron.center());
    EXPECT_EQ(list.collapsed(), (std::set<std::string>{(*sections)[1].id()}));
    EXPECT_FALSE(list.isExpanded(list.listModel()->monthIndex(1)));
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(recorder.callCount(), 0);
    EXPECT_EQ(list.tableSelection().size(), 10u);
}

// A click meant only to bring the window forward must not hide a month: as in a desktop table,
// only the disclosure arrow, or a double click on the row, opens and closes it.
TEST_F(BrowseListTest, OnlyTheArrowOrADoubleClickOpensOrClosesAMonth) {
    // A single click on the arrow, or on the row's start to its left, toggles the month. A single
    // click on the title or the far end does nothing. A double click anywhere on the row toggles
    // it.
    struct Case {
        const char* name;
        std::function<QPoint(const MonthRowLayout&, const QRect&)> where;
        bool doubleClick;
        bool collapses;
    };
    const Case cases[] = {
        {"the arrow", [](const MonthRowLayout& l, const QRect&) { return l.chevron.center(); }, false, true},
        {"the row's start, left of the arrow",
         [](const MonthRowLayout& l, const QRect& row) { return QPoint(row.left() + 1, l.chevron.center().y()); },
         false, true},
        {"the title", [](const MonthRowLayout& l, const QRect& row) { return QPoint(l.text + 10, row.center().y()); },
         false, false},
        {"the row's far end", [](const MonthRowLayout&, const QRect& row) { return QPoint(row.right() - 20, row.center().y()); },
         false, false},
        {"a double click on the title",
         [](const MonthRowLayout& l, const QRect& row) { return QPoint(l.text + 10, row.center().y()); }, true, true},
        {"a double click at the far end",
         [](const MonthRowLayout&, const QRect& row) { return QPoint(row.right() - 20, row.center().y()); }, true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with every month open, so the earlier cases don't carry over.
        list.setCollapsed({});
        const QRect row = list.visualRect(list.listModel()->monthIndex(1));
        const QPoint at = c.where(list.monthRowLayout(1), row);
        if (c.doubleClick)
            QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        else
            QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(list.collapsed().contains((*sections)[1].id()), c.collapses);
        EXPECT_EQ(list.isExpanded(list.listModel()->monthIndex(1)), !c.collapses);
        EXPECT_EQ(recorder.callCount(), 0) << "a month row's click selects nothing";
    }
    // The arrow of a collapsed month opens it again.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.monthRowLayout(1).chevron.center());
    EXPECT_TRUE(list.collapsed().empty());
}

// A plain click hands the month's five files to setIncluded with true. An Alt-click instead asks
// the model to include only that month, by its start, and leaves the month expanded.
TEST_F(BrowseListTest, TheMonthCheckboxTogglesTheMonthAndWithAltNarrowsToIt) {
    const QPoint box = list.monthRowLayout(1).checkbox.center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, box);
    ASSERT_EQ(recorder.setIncludedCalls.size(), 1u);
    EXPECT_EQ(recorder.setIncludedCalls[0].first.size(), 5u);
    EXPECT_TRUE(recorder.setIncludedCalls[0].second);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::AltModifier, box);
    ASSERT_EQ(recorder.narrowCalls.size(), 1u);
    EXPECT_EQ(recorder.narrowCalls[0], SelectionNarrowing::includeOnly((*sections)[1].start()));
    EXPECT_TRUE(list.isExpanded(list.listModel()->monthIndex(1)));
}

// With no control, none of a Ctrl-click, Ctrl+A or Down reaches the recorder, and the month row's
// checkbox rectangle is empty.
TEST_F(BrowseListTest, WithoutAControlClicksAndKeysSelectNothingAndMonthsHaveNoCheckbox) {
    list.setControl(std::nullopt);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, centre(0, 0));
    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(recorder.callCount(), 0);
    EXPECT_TRUE(list.monthRowLayout(0).checkbox.isEmpty());
}

// One month of two files leaves empty space at the bottom of the viewport. A click 5 pixels above
// its bottom hands an empty selection.
TEST_F(BrowseListTest, AClickBelowTheLastRowClearsThroughTheTable) {
    list.setSections(makeSections(1, 2));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, list.viewport()->height() - 5));
    ASSERT_EQ(recorder.setSelectedCalls.size(), 1u);
    EXPECT_TRUE(recorder.setSelectedCalls[0].empty());
}

TEST_F(BrowseListTest, RowsOfIncludedFilesAreDrawnSelectedAndOnlyWithAControl) {
    recorder.selection = Selection(identities({file(0, 1)}));
    publish();
    QApplication::processEvents();
    // A pixel near the right end of the name cell, on the row's middle line, gives the row's
    // background without sampling the name text.
    const auto pixel = [this](std::size_t section, std::size_t index) {
        QImage image(list.viewport()->size(), QImage::Format_ARGB32);
        list.viewport()->render(&image);
        const QRect cell = list.visualRect(list.listModel()->fileIndex(section, index, 1));
        return image.pixelColor(cell.right() - 4, cell.center().y());
    };
    const QColor highlight = list.palette().color(QPalette::Active, QPalette::Highlight);
    const QColor inactive = list.palette().color(QPalette::Inactive, QPalette::Highlight);
    const QColor selected = pixel(0, 1);
    // The window isn't activated here, so either the active or the inactive highlight colour
    // counts as selected.
    EXPECT_TRUE(selected == highlight || selected == inactive) << selected.name().toStdString();
    EXPECT_NE(pixel(0, 2), selected);
    list.setControl(std::nullopt);
    // Without a control, the same row is no longer drawn in the highlight.
    EXPECT_NE(pixel(0, 1), selected);
}

// A publish draws again only the rows whose look changed: after Ctrl+A and a click, every row that
// left the selection (and the month rows whose checkbox changed), and nothing that kept its state.
TEST_F(BrowseListTest, APublishRepaintsTheRowsWhoseSelectionChangedAndNoOthers) {
    // The filter collects every region the viewport paints. `paintedAfter` processes pending
    // paints first, so only those caused by the change are counted.
    PaintRecorder paints;
    list.viewport()->installEventFilter(&paints);
    const auto rowRect = [this](const QModelIndex& index) {
        const QRect cell = list.visualRect(index);
        // Full viewport width, so the check covers the whole row band and not just one cell.
        return QRect(0, cell.top(), list.viewport()->width(), cell.height());
    };
    const auto paintedAfter = [&](const std::function<void()>& change) {
        QApplication::processEvents();
        paints.painted = {};
        change();
        QApplication::processEvents();
        return paints.painted;
    };
    const BrowseListModel& model = *list.listModel();

    // Every file selected, then a click on one: all but that row change, and every month row.
    recorder.selection = Selection(identities({file(0, 0), file(0, 1), file(0, 2), file(0, 3), file(0, 4), file(1, 0),
                                               file(1, 1), file(1, 2), file(1, 3), file(1, 4), file(2, 0), file(2, 1),
                                               file(2, 2), file(2, 3), file(2, 4)}));
    publish();
    const QRegion toOne = paintedAfter([&] {
        recorder.selection = Selection(identities({file(1, 2)}));
        publish();
    });
    for (std::size_t s = 0; s < 3; ++s) {
        // Going from every file to one changes every month's checkbox, so every month row
        // repaints.
        EXPECT_TRUE(toOne.contains(rowRect(model.monthIndex(s)))) << "month " << s;
        for (std::size_t i = 0; i < 5; ++i) {
            const QRect row = rowRect(model.fileIndex(s, i, 0));
            if (s == 1 && i == 2)
                EXPECT_FALSE(toOne.intersects(row.adjusted(0, 1, 0, -1))) << "the row that stayed selected";
            else
                EXPECT_TRUE(toOne.contains(row)) << s << " " << i;
        }
    }

    // Another row of the same month: the two rows change, and neither month's checkbox does.
    const QRegion moved = paintedAfter([&] {
        // Both files are in month 1, which stays at one selected file, so month 1's row keeps its
        // look and isn't repainted.
        recorder.selection = Selection(identities({file(1, 3)}));
        publish();
    });
    EXPECT_TRUE(moved.contains(rowRect(model.fileIndex(1, 2, 0))));
    EXPECT_TRUE(moved.contains(rowRect(model.fileIndex(1, 3, 0))));
    EXPECT_FALSE(moved.intersects(rowRect(model.fileIndex(0, 0, 0)).adjusted(0, 1, 0, -1)));
    EXPECT_FALSE(moved.intersects(rowRect(model.monthIndex(1)).adjusted(0, 1, 0, -1)));
    EXPECT_FALSE(moved.intersects(rowRect(model.fileIndex(2, 4, 0)).adjusted(0, 1, 0, -1)));

    // The same snapshot handed again draws nothing; taking the control away draws everything.
    EXPECT_TRUE(paintedAfter([&] { list.setControl(list.control()); }).isEmpty());
    EXPECT_TRUE(paintedAfter([&] { list.setControl(std::nullopt); }).contains(list.viewport()->rect()));
}

// The context menu the list opens at a row, by its entries' titles; empty when it opens none.
QStringList menuAt(BrowseList& list, const QRect& row) {
    // The event is sent at the row's centre. The list is expected to make each menu it opens a
    // direct child of itself.
    QContextMenuEvent event(QContextMenuEvent::Mouse, row.center(), list.viewport()->mapToGlobal(row.center()));
    QApplication::sendEvent(list.viewport(), &event);
    QStringList titles;
    for (QMenu* menu : list.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) titles << action->text();
        // Each menu is deleted after it is read, so the next call finds only the menu that its own
        // event made.
        delete menu;
    }
    return titles;
}

// A month row offers the three narrowings named after its month, a file row offers include and
// exclude, and with no control neither kind of row opens a menu.
TEST_F(BrowseListTest, MonthRowsOfferTheMonthNarrowingAndFileRowsTheItemMenu) {
    const QStringList month = menuAt(list, list.visualRect(list.listModel()->monthIndex(0)));
    EXPECT_EQ(month, (QStringList{"Include only December 2026", "Include December 2026 and newer",
                                  "Exclude December 2026 and older"}));
    const QStringList item = menuAt(list, list.visualRect(list.listModel()->fileIndex(0, 0, 1)));
    EXPECT_EQ(item, (QStringList{"Include in crossing", "Exclude from crossing"}));
    list.setControl(std::nullopt);
    EXPECT_TRUE(menuAt(list, list.visualRect(list.listModel()->monthIndex(0))).isEmpty());
    EXPECT_TRUE(menuAt(list, list.visualRect(list.listModel()->fileIndex(0, 0, 1))).isEmpty());
}

} // namespace
} // namespace quillomar::app

/*
 * Drives a month header's checkbox, disclosure and context menu against a RecordingControl, which
 * records each request instead of applying it. The header shows only what the last published
 * control's snapshot holds: a test changes the recorder's selection, then republishes to see the
 * new state. Clicks, Alt-clicks, the space key and menu actions each become exactly one recorded
 * call and never change the box by themselves. Without a control the header keeps only its
 * disclosure. A last test checks that the month's box scales with the font, both in the header and
 * in the list's month row.
 */
#include "app/browse/browse_list.h"
#include "app/browse/check_indicator.h"
#include "app/browse/month_checkbox.h"
#include "app/browse/month_section_header.h"
#include "tests/app/browse/recording_control.h"
#include "tests/support/temporary_folder.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quillomar::app {
namespace {

// Both files fall in August 2026, so together they make up the whole month; the test uses this to
// reach each of the unticked, mixed and ticked states.
const MediaFile a1 = photo("a1.jpg", utc(2026, 8, 3));
const MediaFile a2 = photo("a2.jpg", utc(2026, 8, 2));

class MonthSectionHeaderTest : public ::testing::Test {
protected:
    // The section is declared before the header, so it is already built when the header's
    // initializer reads it.
    MonthSectionHeaderTest()
        : section(std::make_shared<const MonthSection>(utc(2026, 8, 1), std::vector<MediaFile>{a1, a2})),
          header(section, Calendar::utc()) {
        // The header is shown so that the visibility checks and the synthetic mouse and key events
        // reach a real, laid-out widget.
        header.resize(500, header.sizeHint().height());
        header.show();
    }

    // control() copies the selection as it is now, so the header sees the recorder's later changes
    // only after the next publish.
    void publish() { header.setControl(recorder.control()); }
    QPoint checkboxCentre() const { return header.checkbox()->rect().center(); }

    // Declared first, so it is destroyed last: the control's callbacks capture the recorder, and
    // it must outlive the header that holds them.
    RecordingControl recorder;
    std::shared_ptr<const MonthSection> section;
    MonthSectionHeader header;
};

TEST_F(MonthSectionHeaderTest, CheckboxShowsTheMonthsStateInTheSnapshot) {
    publish();
    EXPECT_EQ(header.checkbox()->checkState(), Qt::Unchecked);
    recorder.selection.setIncluded(a1, true);
    publish();
    EXPECT_EQ(header.checkbox()->checkState(), Qt::PartiallyChecked);
    recorder.selection.setIncluded(a2, true);
    publish();
    EXPECT_EQ(header.checkbox()->checkState(), Qt::Checked);
}

TEST_F(MonthSectionHeaderTest, ClickAsksTheModelAndTheBoxWaitsForThePublish) {
    recorder.selection.setIncluded(a1, true);
    publish();
    QTest::mouseClick(header.checkbox(), Qt::LeftButton, Qt::NoModifier, checkboxCentre());

    // With one of the two files included, the month reads as mixed, and a click asks to include
    // both files in a single call.
    ASSERT_EQ(recorder.setIncludedCalls.size(), 1u);
    EXPECT_EQ(recorder.setIncludedCalls[0].first, identities({a1, a2}));
    EXPECT_TRUE(recorder.setIncludedCalls[0].second);
    EXPECT_EQ(recorder.callCount(), 1);
    // The box did not tick itself: the model has not answered yet.
    EXPECT_EQ(header.checkbox()->checkState(), Qt::PartiallyChecked);

    recorder.selection.setIncluded(a2, true);
    publish();
    EXPECT_EQ(header.checkbox()->checkState(), Qt::Checked);
}

TEST_F(MonthSectionHeaderTest, ClickOnATickedBoxExcludesTheMonth) {
    recorder.selection.setIncluded(a1, true);
    recorder.selection.setIncluded(a2, true);
    publish();
    QTest::mouseClick(header.checkbox(), Qt::LeftButton, Qt::NoModifier, checkboxCentre());
    ASSERT_EQ(recorder.setIncludedCalls.size(), 1u);
    // On a month that is fully ticked, a click asks to exclude it, and the box stays ticked until
    // a new snapshot is published.
    EXPECT_FALSE(recorder.setIncludedCalls[0].second);
    EXPECT_EQ(header.checkbox()->checkState(), Qt::Checked);
}

TEST_F(MonthSectionHeaderTest, AltClickNarrowsToTheMonth) {
    publish();
    QTest::mouseClick(header.checkbox(), Qt::LeftButton, Qt::AltModifier, checkboxCentre());
    ASSERT_EQ(recorder.narrowCalls.size(), 1u);
    // Alt changes the request from a toggle to a narrowing keyed by the month's first instant, and
    // no setIncluded call is made.
    EXPECT_EQ(recorder.narrowCalls[0], SelectionNarrowing::includeOnly(utc(2026, 8, 1)));
    EXPECT_EQ(recorder.callCount(), 1);
    EXPECT_EQ(header.checkbox()->checkState(), Qt::Unchecked);
}

TEST_F(MonthSectionHeaderTest, SpaceOnTheFocusedBoxTogglesToo) {
    publish();
    header.checkbox()->setFocus();
    // The focused box must take the space key as a click: it records the same single include
    // request.
    QTest::keyClick(header.checkbox(), Qt::Key_Space);
    ASSERT_EQ(recorder.setIncludedCalls.size(), 1u);
    EXPECT_TRUE(recorder.setIncludedCalls[0].second);
}

TEST_F(MonthSectionHeaderTest, CheckboxIsLabelledWithTheMonthTitle) {
    publish();
    EXPECT_EQ(header.checkbox()->accessibleName(), "August 2026");
    // The box carries no text of its own; screen readers get the month's title through the
    // accessible name instead.
    EXPECT_TRUE(header.checkbox()->text().isEmpty());
}

TEST_F(MonthSectionHeaderTest, DisclosureAsksToCollapseAndTheChevronFollowsTheFlag) {
    publish();
    QSignalSpy clicked(&header, &MonthSectionHeader::disclosureClicked);
    QTest::mouseClick(header.disclosure(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header.disclosure()->width() - 5, header.disclosure()->height() / 2));
    EXPECT_EQ(clicked.count(), 1);
    // The click only emits a request and does not collapse the header itself; the chevron changes
    // only when setExpanded is called.
    EXPECT_TRUE(header.disclosure()->isExpanded());
    header.setExpanded(false);
    EXPECT_FALSE(header.disclosure()->isExpanded());
    EXPECT_TRUE(header.checkbox()->isVisible());
    EXPECT_EQ(recorder.callCount(), 0);
}

QMenu* openContextMenu(MonthSectionHeader& header) {
    // The event is sent synchronously at a point inside the header; any menu it opens is looked up
    // as a child of the header, and a null result means no menu was opened.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(100, 10), header.mapToGlobal(QPoint(100, 10)));
    QApplication::sendEvent(&header, &event);
    return header.findChild<QMenu*>();
}

TEST_F(MonthSectionHeaderTest, ContextMenuOffersTheMonthNarrowings) {
    publish();
    QMenu* menu = openContextMenu(header);
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction* action : menu->actions()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{"Include only August 2026", "Include August 2026 and newer",
                                   "Exclude August 2026 and older"}));
    // The third action, the older-months exclusion, turns into a narrowing request for the month
    // start.
    menu->actions()[2]->trigger();
    ASSERT_EQ(recorder.narrowCalls.size(), 1u);
    EXPECT_EQ(recorder.narrowCalls[0], SelectionNarrowing::excludeMonthAndOlder(utc(2026, 8, 1)));
    menu->close();
}

TEST_F(MonthSectionHeaderTest, OnTheCrossingScreenOnlyTheDisclosureWorks) {
    // With no control, the box is hidden, no menu opens, and only the disclosure signal is still
    // emitted.
    header.setControl(std::nullopt);
    EXPECT_FALSE(header.checkbox()->isVisible());
    EXPECT_EQ(openContextMenu(header), nullptr);
    QSignalSpy clicked(&header, &MonthSectionHeader::disclosureClicked);
    QTest::mouseClick(header.disclosure(), Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(MonthCheckboxState, AllNoneMixed) {
    EXPECT_EQ(checkState(SelectionState::all), Qt::Checked);
    EXPECT_EQ(checkState(SelectionState::none), Qt::Unchecked);
    EXPECT_EQ(checkState(SelectionState::mixed), Qt::PartiallyChecked);
}

} // namespace
} // namespace quillomar::app

namespace quillomar::app {
namespace {

// A month's box stands by its title: with a large font it grows with it (the style's own box stays
// some 13 pixels whatever the font), in the grid's header and in the list's month row alike, and
// it keeps its room for the focus ring.
TEST(MonthCheckboxSize, TheBoxGrowsWithTheFont) {
    // A size of 0 points stands for the application's default font; the other sizes enlarge it.
    const auto section = std::make_shared<const MonthSection>(utc(2026, 8, 1), std::vector<MediaFile>{a1, a2});
    RecordingControl recorder;
    for (const qreal points : {0.0, 16.0, 24.0}) {
        SCOPED_TRACE(points);
        QFont font = QApplication::font();
        if (points > 0) font.setPointSizeF(points);
        MonthSectionHeader header(section, Calendar::utc());
        header.setFont(font);
        header.setControl(recorder.control());
        header.resize(600, header.sizeHint().height());
        header.show();
        QApplication::processEvents();
        const int line = QFontMetrics(font).height();
        const QRect box = header.checkbox()->indicatorRect();
        EXPECT_GE(box.height(), qRound(line * 0.75)) << "a line of " << line;
        EXPECT_EQ(box.width(), box.height());
        // Inside the checkbox with the ring's room around it, and inside the header.
        EXPECT_TRUE(header.checkbox()->rect().adjusted(2, 2, -2, -2).contains(box));
        EXPECT_TRUE(header.rect().contains(header.checkbox()->geometry()));
        // The shared helper must give the same side as the header drew, so that other views can
        // match the box.
        EXPECT_EQ(checkIndicatorSide(header.style(), font, &header), box.height());

        // The list's month row draws its box as large, inside the row.
        TemporaryFolder folder;
        // Settings go to a fresh ini file in a temporary folder, so the list neither reads nor
        // leaves state shared with other runs.
        QSettings settings(QString::fromStdString((folder / "s.ini").string()), QSettings::IniFormat);
        BrowseList list(Calendar::utc(), settings);
        list.setFont(font);
        list.resize(600, 300);
        list.setSections(std::make_shared<const std::vector<MonthSection>>(std::vector<MonthSection>{*section}));
        list.setControl(recorder.control());
        list.show();
        QApplication::processEvents();
        const QRect row = list.visualRect(list.listModel()->monthIndex(0));
        const QRect listBox = list.monthRowLayout(0).checkbox;
        // The list's month row must draw its box at the header's size, inside the row's own
        // rectangle.
        EXPECT_EQ(listBox.height(), box.height());
        EXPECT_TRUE(row.contains(listBox));
    }
}

} // namespace
} // namespace quillomar::app

/*
 * Tests the selection menus, each built as a vector of MenuEntry (a title, an action, or a
 * separator). itemSelectionMenu acts on one file or on the whole selection. monthNarrowingMenu and
 * selectMenu emit SelectionNarrowing values through a callback. fillMenu copies entries into a
 * QMenu. SelectMenuButton fills its menu only when it is about to show, and its "Newer than…" item
 * opens a NewerThanPopover date picker. Select in that popover narrows from the start of the
 * picked day in the button's calendar.
 */
#include "app/browse/select_menu_button.h"
#include "app/browse/selection_menus.h"
#include "tests/app/browse/recording_control.h"

#include <QCalendarWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace quillomar::app {
namespace {

// The five files are dated 1 to 5 August 2026, in that order.
std::vector<MediaFile> fiveFiles() {
    std::vector<MediaFile> files;
    for (int i = 1; i <= 5; ++i) files.push_back(photo("s" + std::to_string(i) + ".jpg", utc(2026, 8, i)));
    return files;
}

// Flattens a menu to its titles, with "---" for separators, so whole menus compare as one list.
QStringList titles(const std::vector<MenuEntry>& entries) {
    QStringList result;
    for (const auto& entry : entries) result << (entry.isSeparator() ? QStringLiteral("---") : entry.title);
    return result;
}

// The right-clicked file s3 is one of five included files, so Exclude sends a single setIncluded
// call covering all five with false.
TEST(ItemSelectionMenuTest, OnASelectedFileActsOnTheWholeSelection) {
    RecordingControl recorder;
    const auto files = fiveFiles();
    for (const auto& file : files) recorder.selection.setIncluded(file, true);
    const auto menu = itemSelectionMenu(recorder.control(), files[2].identity());
    EXPECT_EQ(titles(menu), (QStringList{"Include in crossing", "Exclude from crossing"}));

    menu[1].action();
    ASSERT_EQ(recorder.setIncludedCalls.size(), 1u);
    EXPECT_EQ(recorder.setIncludedCalls[0].first.size(), 5u);
    EXPECT_FALSE(recorder.setIncludedCalls[0].second);
}

// s4 is not selected, so Include touches s4 alone and ignores the included s1.
TEST(ItemSelectionMenuTest, OnAnUnselectedFileActsOnThatFileAlone) {
    RecordingControl recorder;
    const auto files = fiveFiles();
    recorder.selection.setIncluded(files[0], true);
    const auto menu = itemSelectionMenu(recorder.control(), files[3].identity());
    menu[0].action();
    ASSERT_EQ(recorder.setIncludedCalls.size(), 1u);
    EXPECT_EQ(recorder.setIncludedCalls[0].first, identities({files[3]}));
    EXPECT_TRUE(recorder.setIncludedCalls[0].second);
}

// The targets are copied when the menu is built: clearing the model afterwards still leaves
// Exclude acting on s1 and s2.
TEST(ItemSelectionMenuTest, TargetsAreTakenWhenTheMenuIsBuilt) {
    RecordingControl recorder;
    const auto files = fiveFiles();
    recorder.selection.setIncluded(files[0], true);
    recorder.selection.setIncluded(files[1], true);
    const auto menu = itemSelectionMenu(recorder.control(), files[0].identity());
    // The model changes before the item is chosen: the menu keeps what it was opened on.
    recorder.selection.clear();
    menu[1].action();
    EXPECT_EQ(recorder.setIncludedCalls.at(0).first, identities({files[0], files[1]}));
}

struct MonthMenuCase {
    const char* title;
    std::optional<Instant> start;
};

class MonthNarrowingMenuTest : public ::testing::TestWithParam<MonthMenuCase> {};

// Every title embeds the month's name, and each of the three items passes the same start to its
// own narrowing kind. Both dated and undated months are covered.
TEST_P(MonthNarrowingMenuTest, TitlesCarryTheMonthAndEachItemNarrowsByIt) {
    std::vector<SelectionNarrowing> calls;
    const QString title = QString::fromUtf8(GetParam().title);
    const auto menu =
        monthNarrowingMenu(title, GetParam().start, [&](const SelectionNarrowing& n) { calls.push_back(n); });
    EXPECT_EQ(titles(menu), (QStringList{"Include only " + title, "Include " + title + " and newer",
                                         "Exclude " + title + " and older"}));
    for (const auto& entry : menu) entry.action();
    EXPECT_EQ(calls, (std::vector<SelectionNarrowing>{SelectionNarrowing::includeOnly(GetParam().start),
                                                      SelectionNarrowing::includeMonthAndNewer(GetParam().start),
                                                      SelectionNarrowing::excludeMonthAndOlder(GetParam().start)}));
}

INSTANTIATE_TEST_SUITE_P(Months, MonthNarrowingMenuTest,
                         ::testing::Values(MonthMenuCase{"August 2026", utc(2026, 8, 1)},
                                           MonthMenuCase{"Undated", std::nullopt}));

// The separator has no action, so it is skipped. "Newer than…" calls the date callback instead of
// narrowing, which leaves three narrowings and one chooseDate call.
TEST(SelectMenuTest, ItemsInOrderAndNewerThanOpensTheDatePicker) {
    std::vector<SelectionNarrowing> calls;
    int chooseDate = 0;
    const auto menu = selectMenu([&](const SelectionNarrowing& n) { calls.push_back(n); }, [&] { ++chooseDate; });
    EXPECT_EQ(titles(menu), (QStringList{"Everything", "Nothing", "---", "Only newest month",
                                         QString::fromUtf8("Newer than\u2026")}));
    for (const auto& entry : menu)
        if (!entry.isSeparator()) entry.action();
    EXPECT_EQ(calls, (std::vector<SelectionNarrowing>{SelectionNarrowing::includeEverything(),
                                                      SelectionNarrowing::includeNothing(),
                                                      SelectionNarrowing::includeOnlyNewestMonth()}));
    EXPECT_EQ(chooseDate, 1);
}

// newerThanStartDate keeps the newest month's start when one is given, for example 1 August.
// Without one it falls back to the supplied now.
TEST(NewerThanStartDateTest, NewestMonthElseNow) {
    const Instant now = utc(2026, 12, 12, 19, 30);
    EXPECT_EQ(newerThanStartDate(utc(2026, 8, 1), now), utc(2026, 8, 1));
    EXPECT_EQ(newerThanStartDate(std::nullopt, now), now);
}

// fillMenu doubles "&" in the action text so Qt shows it literally rather than as a mnemonic
// marker. iconText keeps the plain title.
TEST(FillMenuTest, TitlesAreShownAsTheyAreWithoutMnemonics) {
    QMenu menu;
    fillMenu(menu, monthNarrowingMenu("Tom & Jerry", std::nullopt, {}));
    EXPECT_EQ(menu.actions()[0]->text(), "Include only Tom && Jerry");
    EXPECT_EQ(menu.actions()[0]->iconText(), "Include only Tom & Jerry");
}

class SelectMenuButtonTest : public ::testing::Test {
protected:
    // The button and the test share the Berlin calendar, so the expected day starts match what the
    // popover computes.
    SelectMenuButtonTest() : button(Calendar::named("Europe/Berlin")) {
        button.setTargets(berlin.startOfMonth(2026, 8), [this](const SelectionNarrowing& n) { calls.push_back(n); });
        button.show();
    }

    const Calendar berlin = Calendar::named("Europe/Berlin");
    std::vector<SelectionNarrowing> calls;
    SelectMenuButton button;
};

// The menu is empty until aboutToShow fires. Emitting that signal by hand fills it without opening
// a popup.
TEST_F(SelectMenuButtonTest, MenuIsBuiltWhenItOpens) {
    EXPECT_EQ(button.text(), QString::fromUtf8("Select\u2026"));
    Q_EMIT button.menu()->aboutToShow();
    QStringList shown;
    for (QAction* action : button.menu()->actions()) shown << (action->isSeparator() ? "---" : action->text());
    EXPECT_EQ(shown, (QStringList{"Everything", "Nothing", "---", "Only newest month",
                                  QString::fromUtf8("Newer than\u2026")}));
    button.menu()->actions()[0]->trigger();
    EXPECT_EQ(calls, std::vector<SelectionNarrowing>{SelectionNarrowing::includeEverything()});
}

// The popover opens on the first day of the newest month, with Select as its default button.
// Picking 15 August narrows to files newer than the start of that day in Berlin, and then the
// popover closes.
TEST_F(SelectMenuButtonTest, PopoverOpensOnTheNewestMonthAndSelectNarrowsFromThePickedDay) {
    button.chooseDate();
    NewerThanPopover* popover = button.popover();
    ASSERT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->calendarWidget()->selectedDate(), QDate(2026, 8, 1));
    EXPECT_TRUE(popover->selectButton()->isDefault());

    popover->calendarWidget()->setSelectedDate(QDate(2026, 8, 15));
    QTest::mouseClick(popover->selectButton(), Qt::LeftButton);
    EXPECT_EQ(calls, std::vector<SelectionNarrowing>{
                         SelectionNarrowing::includeNewerThan(berlin.startOfDay(Calendar::Day{2026, 8, 15}))});
    EXPECT_FALSE(popover->isVisible());
}

// Return reaches the popover's default button, so it selects just as a click does.
TEST_F(SelectMenuButtonTest, ReturnInThePopoverIsSelect) {
    button.chooseDate();
    button.popover()->calendarWidget()->setSelectedDate(QDate(2026, 8, 20));
    QTest::keyClick(button.popover(), Qt::Key_Return);
    EXPECT_EQ(calls, std::vector<SelectionNarrowing>{
                         SelectionNarrowing::includeNewerThan(berlin.startOfDay(Calendar::Day{2026, 8, 20}))});
    EXPECT_FALSE(button.popover()->isVisible());
}

// Escape on the calendar closes the popover without sending any narrowing.
TEST_F(SelectMenuButtonTest, EscapeClosesThePopoverAndNarrowsNothing) {
    button.chooseDate();
    ASSERT_TRUE(button.popover()->isVisible());
    QTest::keyClick(button.popover()->calendarWidget(), Qt::Key_Escape);
    EXPECT_FALSE(button.popover()->isVisible());
    EXPECT_TRUE(calls.empty());
}

// With no newest month, the picker opens on today's date in Berlin. The popover is then closed so
// it does not outlive the test.
TEST_F(SelectMenuButtonTest, WithOnlyUndatedFilesThePopoverOpensOnToday) {
    button.setTargets(std::nullopt, [](const SelectionNarrowing&) {});
    button.chooseDate();
    EXPECT_EQ(button.popover()->calendarWidget()->selectedDate(), calendarDate(now(), berlin));
    button.popover()->close();
}

} // namespace
} // namespace quillomar::app

// The list and the keyboard: an arrow key replaces only a selection the list itself made, and the
// list measures a Shift gesture from the screen's one anchor, which it hands on with its own.

#include "app/browse/browse_list.h"
#include "tests/app/browse/month_sections.h"
#include "tests/app/browse/recording_control.h"
#include "tests/support/temporary_folder.h"

#include <QApplication>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace quillomar::app {
namespace {

// Public: the cases' steps act on it.
class ListKeys : public ::testing::Test {
public:
    ListKeys()
        : settings(QString::fromStdString((folder / "settings.ini").string()), QSettings::IniFormat),
          list(Calendar::utc(), settings) {
        list.resize(700, 600);
        sections = monthSections(
            3, 5, [](int year, unsigned month, int i) { return utc(year, month, 20 - static_cast<unsigned>(i), 9); },
            1000);
        list.setSections(sections);
        list.setControl(live());
        list.show();
        list.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&list));
    }

    const MediaFile& file(std::size_t section, std::size_t index) const { return (*sections)[section].files()[index]; }
    QPoint rowCentre(std::size_t section, std::size_t index) const {
        return list.visualRect(list.listModel()->fileIndex(section, index, 1)).center();
    }
    // A control that records, and republishes what the list hands it at once, as the model does.
    SelectionControl live() {
        SelectionControl control = recorder.control();
        control.setSelected = [this, record = control.setSelected](const Selection& selected) {
            record(selected);
            recorder.selection = selected;
            list.setControl(live());
        };
        return control;
    }
    // The model's answer to a change made elsewhere (the grid, a menu): a new snapshot.
    void publish(Selection selection) {
        recorder.selection = std::move(selection);
        list.setControl(live());
    }
    std::optional<MediaFileIdentity> currentFile() const { return list.tableSelection().current(); }
    // The keyboard brings the focus to the list (Tab from elsewhere).
    void tabInto() {
        list.clearFocus();
        list.setFocus(Qt::TabFocusReason);
    }

    TemporaryFolder folder;
    QSettings settings;
    RecordingControl recorder;
    BrowseList::Sections sections;
    BrowseList list;
};

// "All 25 items will cross", then a look down the list: the keys move the current row and leave
// the selection alone, whichever key it is.
TEST_F(ListKeys, AKeyMovesOnlyTheCurrentRowOverASelectionMadeElsewhere) {
    const struct {
        const char* name;
        Qt::Key key;
    } cases[] = {{"Down", Qt::Key_Down}, {"Up", Qt::Key_Up},     {"Page Down", Qt::Key_PageDown},
                 {"End", Qt::Key_End},   {"Home", Qt::Key_Home}, {"Page Up", Qt::Key_PageUp}};
    publish(Selection(identities({file(0, 0), file(0, 1), file(1, 3)})));
    tabInto();
    ASSERT_EQ(currentFile(), file(0, 0).identity());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(&list, c.key);
        EXPECT_TRUE(recorder.setSelectedCalls.empty());
        if (c.key == Qt::Key_Down) {
            EXPECT_EQ(currentFile(), file(0, 1).identity());
        } else if (c.key == Qt::Key_End) {
            EXPECT_EQ(currentFile(), file(2, 4).identity());
        } else if (c.key == Qt::Key_Home) {
            EXPECT_EQ(currentFile(), file(0, 0).identity());
        }
        EXPECT_TRUE(currentFile().has_value());
    }
}

// What the list may replace: a selection its own gestures made (a click, Ctrl+Space), or nothing.
TEST_F(ListKeys, AKeyReplacesASelectionTheListMadeOrAnEmptyOne) {
    const struct {
        const char* name;
        std::function<void(ListKeys&)> before;
    } cases[] = {
        {"nothing selected", [](ListKeys&) {}},
        {"after a click on a row",
         [](ListKeys& t) { QTest::mouseClick(t.list.viewport(), Qt::LeftButton, Qt::NoModifier, t.rowCentre(0, 0)); }},
        {"after Ctrl+Space over a selection made elsewhere",
         [](ListKeys& t) {
             t.publish(Selection(identities({t.file(1, 0)})));
             QTest::keyClick(&t.list, Qt::Key_Space, Qt::ControlModifier);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publish(Selection());
        tabInto();
        c.before(*this);
        recorder.setSelectedCalls.clear();
        QTest::keyClick(&list, Qt::Key_Down);
        ASSERT_EQ(recorder.setSelectedCalls.size(), 1u);
        ASSERT_TRUE(currentFile().has_value());
        EXPECT_EQ(recorder.setSelectedCalls[0], IdentitySet{*currentFile()});
    }
}

// The list's own selection stops being its own once something else changes it, or once the list
// was hidden (the user looked at the grid) and shown again.
TEST_F(ListKeys, ASelectionChangedElsewhereOrALookAtTheGridIsNoLongerTheListsToReplace) {
    const struct {
        const char* name;
        std::function<void(ListKeys&)> meanwhile;
    } cases[] = {
        {"the grid selected more", [](ListKeys& t) { t.publish(Selection(identities({t.file(0, 0), t.file(2, 2)}))); }},
        {"hidden and shown again",
         [](ListKeys& t) {
             t.list.hide();
             t.list.show();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publish(Selection());
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(0, 0));
        c.meanwhile(*this);
        recorder.setSelectedCalls.clear();
        tabInto();
        QTest::keyClick(&list, Qt::Key_Down);
        EXPECT_TRUE(recorder.setSelectedCalls.empty());
    }
    // The model's republish of what the list handed keeps it the list's.
    publish(Selection());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(1, 1));
    recorder.setSelectedCalls.clear();
    QTest::keyClick(&list, Qt::Key_Down);
    ASSERT_EQ(recorder.setSelectedCalls.size(), 1u);
    EXPECT_EQ(recorder.setSelectedCalls[0], identities({file(1, 2)}));
}

// One anchor for the screen: the list hands its own with every selection, and a Shift-click in
// the list starts from the anchor the grid's click left in the model.
TEST_F(ListKeys, TheListSharesTheScreensShiftAnchor) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(0, 3));
    ASSERT_EQ(recorder.setSelectedAnchors.size(), 1u);
    EXPECT_EQ(recorder.setSelectedAnchors[0], file(0, 3).identity());

    // The grid's click on the second month's second file moved the anchor there.
    publish(Selection(identities({file(1, 1)}), file(1, 1).identity()));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCentre(1, 3));
    ASSERT_EQ(recorder.setSelectedCalls.size(), 2u);
    EXPECT_EQ(recorder.setSelectedCalls[1], identities({file(1, 1), file(1, 2), file(1, 3)}));
    EXPECT_EQ(recorder.setSelectedAnchors[1], file(1, 1).identity());

    // An anchor in a collapsed month counts as none: the Shift-click selects its row alone.
    publish(Selection(identities({file(0, 1)}), file(0, 1).identity()));
    list.setMonthExpanded(0, false);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCentre(2, 0));
    ASSERT_EQ(recorder.setSelectedCalls.size(), 3u);
    EXPECT_EQ(recorder.setSelectedCalls[2], identities({file(2, 0)}));
    EXPECT_EQ(recorder.setSelectedAnchors[2], file(2, 0).identity());
}

} // namespace
} // namespace quillomar::app

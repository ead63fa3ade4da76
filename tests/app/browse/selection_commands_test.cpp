/*
 * Tests that the Select All and Deselect All commands follow the targets the browse screen
 * publishes. selectionCommandStates turns an optional BrowseSelectionActions into the two enabled
 * states. browseSelectionActions builds those actions from a SelectionControl. SelectionCommands
 * owns the two QActions and their shortcuts; each setActions call replaces the targets and
 * re-enables or disables both actions. The keyboard tests work only because the fixture puts the
 * actions on a shown, active window.
 */
#include "app/browse/selection_commands.h"
#include "tests/app/browse/recording_control.h"

#include <QAction>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace quillomar::app {
namespace {

// The expected pair reads as select-all enabled, then deselect-all enabled: the first follows the
// select-all target, and the second needs both a clear target and a selection.
struct StatesCase {
    const char* name;
    std::optional<BrowseSelectionActions> actions;
    SelectionCommandStates expected;
};

// Any callable counts as a present target, so these cases only need something non-empty.
const auto noop = [] {};

class CommandStates : public ::testing::TestWithParam<StatesCase> {};

TEST_P(CommandStates, FollowWhatTheBrowseScreenPublished) {
    EXPECT_EQ(selectionCommandStates(GetParam().actions), GetParam().expected);
}

// In "withoutClear", hasSelection is true yet deselect stays off because the clear target is
// empty. In "withoutSelectAllTarget", only select all is off. The last lambda names each instance
// after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandStates,
    ::testing::Values(StatesCase{"anotherScreen", std::nullopt, {false, false}},
                      StatesCase{"browseNothingSelected", BrowseSelectionActions{noop, noop, false}, {true, false}},
                      StatesCase{"browseSomethingSelected", BrowseSelectionActions{noop, noop, true}, {true, true}},
                      StatesCase{"withoutSelectAllTarget", BrowseSelectionActions{{}, noop, true}, {false, true}},
                      StatesCase{"withoutClear", BrowseSelectionActions{noop, {}, true}, {true, false}}),
    [](const auto& info) { return std::string(info.param.name); });

// hasSelection comes from the snapshot taken when the actions are built, so a second
// browseSelectionActions call is needed after a.jpg is included. deselectAll must reach the clear
// operation and nothing else: one clear call and a total call count of one.
TEST(BrowseSelectionActionsTest, HasSelectionExactlyWhenTheSnapshotIncludesAFileAndDeselectAllClears) {
    RecordingControl recorder;
    EXPECT_FALSE(browseSelectionActions(recorder.control(), noop).hasSelection);
    recorder.selection.setIncluded(photo("a.jpg"), true);
    const auto actions = browseSelectionActions(recorder.control(), noop);
    EXPECT_TRUE(actions.hasSelection);
    actions.deselectAll();
    EXPECT_EQ(recorder.clearCalls, 1);
    EXPECT_EQ(recorder.callCount(), 1);
}

class SelectionCommandsTest : public ::testing::Test {
protected:
    // QTest::keyClick on the window reaches the actions' window shortcuts only once both actions
    // are added and the window is shown and active. The assert stops the test if activation never
    // happens.
    void SetUp() override {
        window.addAction(commands.selectAllAction());
        window.addAction(commands.deselectAllAction());
        window.resize(200, 100);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Each target bumps its own fixture counter, so a test can tell which target a key reached.
    BrowseSelectionActions actions(bool hasSelection) {
        return {[this] { ++selectAllCalls; }, [this] { ++deselectAllCalls; }, hasSelection};
    }

    QWidget window;
    SelectionCommands commands;
    int selectAllCalls = 0;
    int deselectAllCalls = 0;
};

TEST_F(SelectionCommandsTest, KeysAreCtrlAAndCtrlShiftA) {
    EXPECT_TRUE(commands.selectAllAction()->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_A)));
    EXPECT_TRUE(commands.deselectAllAction()->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)));
    EXPECT_EQ(commands.selectAllAction()->text(), "Select All");
    EXPECT_EQ(commands.deselectAllAction()->text(), "Deselect All");
}

TEST_F(SelectionCommandsTest, CtrlShiftAClearsTheSelectionOfThePublishingScreen) {
    commands.setActions(actions(true));
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(deselectAllCalls, 1);
    EXPECT_EQ(selectAllCalls, 0);
}

TEST_F(SelectionCommandsTest, CtrlASelectsEveryShownFile) {
    commands.setActions(actions(false));
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectAllCalls, 1);
    EXPECT_EQ(deselectAllCalls, 0);
}

// A disabled Deselect All ignores both the Ctrl+Shift+A key and a direct trigger. Publishing
// std::nullopt, as another screen does, disables both commands, so Ctrl+A then reaches nothing.
TEST_F(SelectionCommandsTest, DeselectAllIsDisabledWithNothingSelectedAndOnOtherScreens) {
    commands.setActions(actions(false));
    EXPECT_FALSE(commands.deselectAllAction()->isEnabled());
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    commands.deselectAllAction()->trigger();
    EXPECT_EQ(deselectAllCalls, 0);

    commands.setActions(actions(true));
    EXPECT_TRUE(commands.deselectAllAction()->isEnabled());
    commands.setActions(std::nullopt);
    EXPECT_FALSE(commands.deselectAllAction()->isEnabled());
    EXPECT_FALSE(commands.selectAllAction()->isEnabled());
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectAllCalls, 0);
}

// The second setActions drops the first targets entirely: only the newer deselect counter moves.
TEST_F(SelectionCommandsTest, EachPublishReplacesTheTargets) {
    int older = 0;
    commands.setActions(BrowseSelectionActions{noop, [&] { ++older; }, true});
    commands.setActions(actions(true));
    commands.deselectAllAction()->trigger();
    EXPECT_EQ(older, 0);
    EXPECT_EQ(deselectAllCalls, 1);
}

} // namespace
} // namespace quillomar::app

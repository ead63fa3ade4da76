/*
 * Tests SelectionControl, the value through which the browse screen changes the selection.
 * RecordingControl supplies a selection model that tests fill directly. It records every operation
 * the control calls, and callCount confirms no other operation ran. toggleMonth with the alternate
 * flag off sets inclusion for the whole month in one call; with it on, it sends one narrowing
 * instead.
 */
#include "app/browse/selection_control.h"
#include "tests/app/browse/recording_control.h"

#include <gtest/gtest.h>

namespace quillomar::app {
namespace {

// a1 and a2 are dated 3 and 2 August and form the august section; b1, in July, lies outside it.
const MediaFile a1 = photo("a1.jpg", utc(2026, 8, 3));
const MediaFile a2 = photo("a2.jpg", utc(2026, 8, 2));
const MediaFile b1 = photo("b1.jpg", utc(2026, 7, 9));
const MonthSection august(utc(2026, 8, 1), {a1, a2});

struct ToggleCase {
    const char* name;
    std::vector<MediaFile> included;
    bool expectInclude;
};

class MonthToggle : public ::testing::TestWithParam<ToggleCase> {};

// The month is excluded only when every August file is already included, as in "all" and
// "allAndOthers". Any missing August file flips the call to include, as in "none", "mixed" and
// "otherMonthOnly". Files of other months never count.
TEST_P(MonthToggle, OneSetIncludedOfTheWholeMonthExcludingOnlyAFullMonth) {
    RecordingControl recorder;
    for (const auto& file : GetParam().included) recorder.selection.setIncluded(file, true);
    recorder.control().toggleMonth(august, false);

    ASSERT_EQ(recorder.setIncludedCalls.size(), 1u);
    EXPECT_EQ(recorder.setIncludedCalls[0].first, identities({a1, a2}));
    EXPECT_EQ(recorder.setIncludedCalls[0].second, GetParam().expectInclude);
    EXPECT_EQ(recorder.callCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(States, MonthToggle,
                         ::testing::Values(ToggleCase{"all", {a1, a2}, false}, ToggleCase{"none", {}, true},
                                           ToggleCase{"mixed", {a2}, true}, ToggleCase{"otherMonthOnly", {b1}, true},
                                           ToggleCase{"allAndOthers", {a1, a2, b1}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// With the alternate flag set, the current inclusion of a1 is ignored: the month's start goes into
// one includeOnly narrowing.
TEST(MonthToggleAlternate, NarrowsToTheMonthInsteadOfToggling) {
    RecordingControl recorder;
    recorder.selection.setIncluded(a1, true);
    recorder.control().toggleMonth(august, true);
    ASSERT_EQ(recorder.narrowCalls.size(), 1u);
    EXPECT_EQ(recorder.narrowCalls[0], SelectionNarrowing::includeOnly(utc(2026, 8, 1)));
    EXPECT_EQ(recorder.callCount(), 1);
}

// A section without a start date narrows with std::nullopt, which stands for the undated files.
TEST(MonthToggleAlternate, UndatedSectionNarrowsToTheFilesWithoutADate) {
    RecordingControl recorder;
    recorder.control().toggleMonth(MonthSection(std::nullopt, {photo("x.jpg")}), true);
    ASSERT_EQ(recorder.narrowCalls.size(), 1u);
    EXPECT_EQ(recorder.narrowCalls[0], SelectionNarrowing::includeOnly(std::nullopt));
}

// Copying a control shares the snapshot pointer, so a copy costs the same however large the
// selection is. current() from both copies returns the very same object.
TEST(SelectionControlValue, CopiesShareOneSnapshotInsteadOfCopyingTheSelection) {
    RecordingControl recorder;
    for (int i = 0; i < 1000; ++i) recorder.selection.setIncluded(photo("p" + std::to_string(i) + ".jpg"), true);
    const SelectionControl control = recorder.control();
    const SelectionControl copy = control; // NOLINT: the copy is the point
    EXPECT_EQ(copy.selection.get(), control.selection.get());
    EXPECT_EQ(&copy.current(), &control.current());
}

// A default-constructed control has an empty current selection, and either kind of toggleMonth on
// it must simply return.
TEST(SelectionControlValue, AControlWithoutOperationsOrSnapshotDoesNothing) {
    const SelectionControl empty;
    EXPECT_TRUE(empty.current().isEmpty());
    empty.toggleMonth(august, false);
    empty.toggleMonth(august, true);
}

} // namespace
} // namespace quillomar::app

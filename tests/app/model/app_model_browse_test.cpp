// The browse screen's operations: selection gestures and menus, the source filter, the choice of
// another destination, and how the browse state is republished.

#include "tests/app/model/model_harness.h"

#include <atomic>

namespace quillomar::app::testing {
namespace {

using Kind = Screen::Kind;

MediaFile screenshot(const std::string& device, int i) {
    return MediaFile(DeviceIdentifier(device), std::nullopt,
                     DevicePath{"Pictures", "Screenshots", "Shot_" + std::to_string(i) + ".png"}, 700 + i,
                     utc(2024, 4, 1 + static_cast<unsigned>(i)), MediaKind::photo,
                     SourceHandle("s" + std::to_string(i)));
}

class AppModelBrowse : public ModelHarness {
protected:
    // 3 camera files and 2 screenshots.
    void browse(std::optional<AppModelServices> withServices = std::nullopt) {
        auto files = cameraFiles("A", 3);
        files.push_back(screenshot("A", 1));
        files.push_back(screenshot("A", 2));
        phone = std::make_shared<FakePhone>("A", files);
        candidates = files;
        makeModel(withServices ? std::move(*withServices) : services());
        model->lookForDevice();
        discovery->report(DeviceConnection::connected(phone));
        ASSERT_TRUE(waitForKind(Kind::browse));
        QObject::connect(model.get(), &AppModel::screenChanged, [this] { ++published; });
    }
    const AppModel::Browse& shown() const { return *model->screen().browse(); }
    IdentitySet ids(std::initializer_list<int> indexes) const {
        IdentitySet set;
        for (int i : indexes) set.insert(candidates[static_cast<std::size_t>(i)].identity());
        return set;
    }

    std::shared_ptr<FakePhone> phone;
    std::vector<MediaFile> candidates;
    int published = 0;
};

TEST_F(AppModelBrowse, SetIncludedChangesOnlyCandidates) {
    browse();
    auto set = ids({0, 3});
    set.insert(cameraFiles("B", 1)[0].identity());
    model->setIncluded(set, true);
    EXPECT_EQ(shown().selectedCount, 2);
    EXPECT_EQ(shown().selection->count(), 2);
    EXPECT_EQ(published, 1);

    model->setIncluded({}, false);
    EXPECT_EQ(published, 1);
    model->setIncluded(ids({0}), false);
    EXPECT_EQ(shown().selectedCount, 1);

    // A candidate the source filter hides is a candidate still.
    model->filter(MediaSource::screenshots);
    model->setIncluded(ids({1, 4}), true);
    EXPECT_EQ(shown().selectedCount, 3);
    EXPECT_TRUE(shown().selection->includes(candidates[1]));
}

TEST_F(AppModelBrowse, SelectAllUnderAFilterSelectsExactlyTheShownFiles) {
    browse();
    model->setIncluded(ids({0, 1, 2}), true);
    model->filter(MediaSource::screenshots);
    EXPECT_EQ(shown().newCount, 2);
    EXPECT_EQ(shown().totalCount, 5);
    EXPECT_EQ(shown().selectedCount, 3); // hidden camera files still count
    model->selectAll();
    EXPECT_EQ(shown().selectedCount, 2);
    EXPECT_EQ(shown().selection->included(), ids({3, 4}));
}

TEST_F(AppModelBrowse, NarrowingJudgesOnlyTheShownFiles) {
    browse();
    model->setIncluded(ids({0, 1, 2, 3}), true);
    model->filter(MediaSource::screenshots);
    model->narrow(SelectionNarrowing::includeNothing());
    EXPECT_EQ(shown().selectedCount, 3);
    EXPECT_EQ(shown().selection->included(), ids({0, 1, 2}));
}

TEST_F(AppModelBrowse, AFilterAlreadyInForceChangesNothingAndAnotherKeepsTheSelection) {
    browse();
    model->setIncluded(ids({0, 3}), true);
    model->filter(std::nullopt);
    EXPECT_EQ(published, 1);
    model->filter(MediaSource::camera);
    EXPECT_EQ(published, 2);
    EXPECT_EQ(shown().newCount, 3);
    EXPECT_EQ(shown().newBytes, 1000u + 1001u + 1002u);
    EXPECT_EQ(shown().selectedCount, 2);
    EXPECT_EQ(shown().sourceFilter, MediaSource::camera);
    EXPECT_EQ(shown().availableSources, (std::vector<MediaSource>{MediaSource::camera, MediaSource::screenshots}));
}

TEST_F(AppModelBrowse, SelectingTheSameSetOrClearingNothingDoesNotRepublish) {
    browse();
    model->clearSelection();
    EXPECT_EQ(published, 0);
    model->setSelected(ids({1, 2}));
    EXPECT_EQ(published, 1);
    model->setSelected(ids({1, 2}));
    EXPECT_EQ(published, 1);
    model->clearSelection();
    EXPECT_EQ(published, 2);
    EXPECT_EQ(shown().selectedCount, 0);
}

// The list hands its anchor with its selection: the grid's next Shift-click starts from the row
// the list last clicked, not from the tile the grid clicked before.
TEST_F(AppModelBrowse, TheListsAnchorIsWhereTheGridsShiftClickStarts) {
    browse();
    std::vector<MediaFileIdentity> order;
    for (const auto& section : *shown().sections)
        for (const auto& file : section.files()) order.push_back(file.identity());
    model->click(order[0], {}, order); // the grid
    model->setSelected(Selection(IdentitySet{order[3]}, order[3]));
    EXPECT_EQ(shown().selection->anchor(), order[3]);
    model->click(order[1], SelectionModifiers::shift, order);
    EXPECT_EQ(shown().selection->included(), (IdentitySet{order[1], order[2], order[3]}));

    // A selection handed without an anchor keeps the one there was.
    model->setSelected(Selection(IdentitySet{order[4]}));
    EXPECT_EQ(shown().selection->anchor(), order[3]);

    // The same files with another anchor move the anchor without a publish.
    const int before = published;
    model->setSelected(Selection(IdentitySet{order[4]}, order[4]));
    EXPECT_EQ(published, before);
    model->click(order[2], SelectionModifiers::shift, order);
    EXPECT_EQ(shown().selection->included(), (IdentitySet{order[2], order[3], order[4]}));

    // Nothing included (a click below the list's rows) leaves no anchor, as the grid's clear does.
    model->setSelected(Selection(IdentitySet{}, order[4]));
    EXPECT_EQ(shown().selection->anchor(), std::nullopt);
    model->click(order[1], SelectionModifiers::shift, order);
    EXPECT_EQ(shown().selection->included(), (IdentitySet{order[1]}));
}

TEST_F(AppModelBrowse, ClicksAndTheRubberBandWorkOnTheShownOrder) {
    browse();
    std::vector<MediaFileIdentity> order;
    for (const auto& section : *shown().sections) {
        for (const auto& file : section.files()) order.push_back(file.identity());
    }
    model->click(order[0], {}, order);
    model->click(order[3], SelectionModifiers::shift, order);
    EXPECT_EQ(shown().selectedCount, 4);
    model->click(order[1], SelectionModifiers::command, order);
    EXPECT_EQ(shown().selectedCount, 3);
    model->rubberBand(IdentitySet{order[4]}, IdentitySet{order[0]});
    EXPECT_EQ(shown().selection->included(), (IdentitySet{order[0], order[4]}));
}

// The published figures are worked out from what a gesture changed; after every gesture they must
// be what a count over every candidate gives, also for identities that are no candidates, a select-
// all that shares the shown set, and a filter changed under it.
TEST_F(AppModelBrowse, TheFiguresAfterEveryGestureAreACountOverTheCandidates) {
    browse();
    std::vector<MediaFileIdentity> order;
    for (const auto& section : *shown().sections)
        for (const auto& file : section.files()) order.push_back(file.identity());
    auto withStranger = ids({1, 3});
    withStranger.insert(cameraFiles("B", 1)[0].identity());
    auto asManyAsShown = ids({0, 1, 2, 3}); // five identities, one of them no candidate
    asManyAsShown.insert(cameraFiles("B", 1)[0].identity());

    const std::vector<std::pair<const char*, std::function<void()>>> gestures{
        {"click", [&] { model->click(order[1], {}, order); }},
        {"shift-click", [&] { model->click(order[4], SelectionModifiers::shift, order); }},
        {"command-click", [&] { model->click(order[2], SelectionModifiers::command, order); }},
        {"shift-click over the shown rows",
         [&] { model->click(order[4], SelectionModifiers::shift, ShownRows::all(shown().order)); }},
        {"command-click over the shown rows",
         [&] { model->click(order[3], SelectionModifiers::command, ShownRows::all(shown().order)); }},
        {"list rows", [&] {
             Selection rows;
             rows.includeOnlyRows(ShownRows::all(shown().order), 3, 1);
             model->setSelected(rows);
         }},
        {"list selection with a stranger", [&] { model->setSelected(withStranger); }},
        {"as many as shown, with a stranger", [&] { model->setSelected(asManyAsShown); }},
        {"band", [&] { model->rubberBand(IdentitySet{order[0]}, ids({4})); }},
        {"month checkbox", [&] { model->setIncluded(ids({0, 2}), true); }},
        {"narrowing", [&] { model->narrow(SelectionNarrowing::includeEverything()); }},
        {"select-all", [&] { model->selectAll(); }},
        {"exclude after select-all", [&] { model->setIncluded(ids({3}), false); }},
        {"select-all under a filter", [&] {
             model->filter(MediaSource::screenshots);
             model->selectAll();
         }},
        {"filter changed under it", [&] { model->filter(std::nullopt); }},
        {"command-click over rows of the order before", [&] {
             model->click(order[0], SelectionModifiers::command, ShownRows::all(shown().order));
         }},
        {"band over it", [&] { model->rubberBand(IdentitySet{order[0]}, shown().selection->included()); }},
        {"clear", [&] { model->clearSelection(); }},
    };
    const auto check = [&](const std::vector<MediaFile>& now, const char* name) {
        const Selection& selection = *shown().selection;
        EXPECT_EQ(shown().selectedCount, selection.count(now)) << name;
        EXPECT_EQ(shown().selectedBytes, selection.bytes(now)) << name;
    };
    for (const auto& [name, gesture] : gestures) {
        gesture();
        check(candidates, name);
    }

    // Once the camera files, listed first, have crossed, the candidates are the screenshots alone.
    model->filter(MediaSource::camera);
    model->selectAll();
    startCrossing(*model);
    ASSERT_TRUE(waitForKind(Kind::landed));
    model->leaveLanded();
    ASSERT_EQ(kind(), Kind::browse);
    const std::vector<MediaFile> left(candidates.begin() + 3, candidates.end());
    model->setSelected(ids({3}));
    check(left, "a selection after the crossing");
    model->setIncluded(ids({0, 4}), true);
    check(left, "a landed file is no candidate to include");
    EXPECT_FALSE(shown().selection->includes(candidates[0]));
    model->setSelected(ids({0, 3, 4}));
    check(left, "a larger selection after the crossing");
}

TEST_F(AppModelBrowse, OperationsMarkedForBrowseDoNothingElsewhere) {
    browse();
    model->setIncluded(ids({3}), true);
    discovery->report(DeviceConnection::nothingAttached());
    ASSERT_TRUE(waitForKind(Kind::empty));
    published = 0;
    model->setIncluded(ids({0}), true);
    model->selectAll();
    model->filter(MediaSource::camera);
    model->narrow(SelectionNarrowing::includeEverything());
    startCrossing(*model);
    EXPECT_EQ(published, 0);
    EXPECT_EQ(kind(), Kind::empty);
}

TEST_F(AppModelBrowse, AFilterWhoseFilesAllCrossedIsReset) {
    browse();
    model->filter(MediaSource::screenshots);
    model->selectAll();
    startCrossing(*model);
    ASSERT_TRUE(waitForKind(Kind::landed));
    model->leaveLanded();
    ASSERT_EQ(kind(), Kind::browse);
    EXPECT_FALSE(shown().sourceFilter);
    EXPECT_EQ(shown().totalCount, 3);
    EXPECT_EQ(shown().selectedCount, 0);
}

TEST_F(AppModelBrowse, EachScanStartsWithNothingSelected) {
    browse();
    model->selectAll();
    discovery->report(DeviceConnection::nothingAttached());
    ASSERT_TRUE(waitForKind(Kind::empty));
    discovery->report(DeviceConnection::connected(phone));
    ASSERT_TRUE(waitForKind(Kind::browse));
    EXPECT_EQ(shown().selectedCount, 0);
    EXPECT_FALSE(shown().sourceFilter);
}

TEST_F(AppModelBrowse, ACancelledFolderChoiceKeepsTheDestination) {
    browse();
    chooser->answers.push_back(std::nullopt);
    int changes = 0;
    QObject::connect(model.get(), &AppModel::destinationChanged, [&] { ++changes; });
    EXPECT_FALSE(changeDestination(*model));
    EXPECT_EQ(model->destination()->url, destinationFolder);
    EXPECT_EQ(changes, 0);
    ASSERT_EQ(chooser->requests.size(), 2u);
    EXPECT_EQ(chooser->requests.back().startingAt, destinationFolder);
}

// The bottom bar's free space follows the drive: measured again (off the main thread) whenever the
// browse screen is shown and before a crossing starts, and always on the volume the folder was
// chosen on.
TEST_F(AppModelBrowse, TheDestinationIsMeasuredAgainOnTheVolumeItWasChosenOn) {
    auto withServices = services();
    // What the drive says is free; read on the thread that measures.
    auto reported = std::make_shared<std::atomic<std::uint64_t>>(21'000'000);
    withServices.measureVolume = [mounts = withServices.mounts, reported](const std::filesystem::path& folder) {
        auto measured = DestinationVolume::measure(folder, mounts);
        if (measured) measured->freeBytes = reported->load();
        return measured;
    };
    browse(std::move(withServices));
    const auto figures = [&] { return std::pair(model->destination()->freeBytes, model->destination()->volumeName); };
    const auto drive = std::optional(QStringLiteral("Drive"));
    // Shows the browse screen again, and waits for the figures it has them measured for.
    const auto showBrowseAgainFor = [&](const std::pair<std::optional<std::uint64_t>, std::optional<QString>>& wanted) {
        model->filter(MediaSource::screenshots);
        model->filter(std::nullopt);
        return waitUntil([&] { return figures() == wanted; });
    };

    EXPECT_TRUE(showBrowseAgainFor({21'000'000, drive}));
    *reported = 0; // full
    EXPECT_TRUE(showBrowseAgainFor({0, drive}));
    EXPECT_TRUE(model->destination()->driveAvailable);

    // Unplugged: the path now lies on the system disk, whose figures are not the destination's;
    // the drive is said to be missing, by its own name.
    volume.unplug();
    EXPECT_TRUE(showBrowseAgainFor({std::nullopt, drive}));
    EXPECT_FALSE(model->destination()->driveAvailable);
    model->selectAll();
    startCrossing(*model);
    EXPECT_EQ(kind(), Kind::browse);
    ASSERT_TRUE(model->destinationAlert());
    EXPECT_EQ(model->destinationAlert()->volumeName, drive);

    // Plugged back in: the drive chosen is the destination's volume again.
    volume.plug();
    *reported = 5'000'000'000;
    startCrossing(*model);
    EXPECT_EQ(kind(), Kind::crossing);
    EXPECT_EQ(figures(), std::pair(std::optional<std::uint64_t>(5'000'000'000), drive));
    EXPECT_TRUE(model->destination()->driveAvailable);
    ASSERT_TRUE(waitForKind(Kind::landed));
}

} // namespace
} // namespace quillomar::app::testing

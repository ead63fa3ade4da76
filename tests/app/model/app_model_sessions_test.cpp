// A phone unplugged and plugged back in while a crossing or the landed screen shows: every way of
// leaving those screens lets go of the ended session and looks through the phone there now, and
// nothing of the old session is used on the new one.

#include "tests/app/model/model_harness.h"

#include "core/landing/folder_layout.h"

#include <fstream>

namespace quillomar::app::testing {
namespace {

using Kind = Screen::Kind;

enum class Exit {
    lands,
    cancel,
    failure,
    okAfterLostDestination,
    anotherDestination,
    okAfterLostPhone,
    doneAfterDeleting,
    tryAgain,
};

class AppModelSessions : public ModelHarness {
protected:
    void report(DeviceConnection connection) {
        discovery->report(std::move(connection));
        ++reports_;
    }

    // Runs the main thread until every report sent has been applied.
    void waitForReports() {
        ASSERT_TRUE(discovery->waitUntilPosted(reports_));
        settle();
    }

    void browseTheOldSession() {
        makeModel();
        model->lookForDevice();
        report(DeviceConnection::connected(old));
        ASSERT_TRUE(waitForKind(Kind::browse));
        model->selectAll();
    }

    // The old session ends and the phone comes back (as a new source, or as the same one where the
    // discovery keeps one source per phone); the model sees both reports now.
    void replug(bool throughUnplugged = true) {
        old->connected = false;
        if (throughUnplugged) report(DeviceConnection::nothingAttached());
        next->connected = true;
        listingsAtReplug = next->listings;
        report(DeviceConnection::connected(next));
        waitForReports();
    }

    void waitForInterruption() {
        ASSERT_TRUE(waitUntil([&] {
            const auto* crossing = model->screen().crossing();
            return crossing != nullptr && crossing->interruption.has_value();
        }));
    }

    // The place the old session's first file lands in.
    std::filesystem::path firstTarget() const {
        const MediaFile file = cameraFiles("A", 1).front();
        return makeLayout(FolderLayout::yearMonth)->folder(file, destinationFolder) / file.name();
    }

    std::shared_ptr<FakePhone> old = fakePhone("A", 3);
    // The same phone plugged back in: a new source, with two photos taken meanwhile.
    std::shared_ptr<FakePhone> next = std::make_shared<FakePhone>("A", cameraFiles("A", 5));
    int listingsAtReplug = 0;

private:
    int reports_ = 0;
};

class LeavingAfterAReplug : public AppModelSessions, public ::testing::WithParamInterface<Exit> {
protected:
    // Brings the model to the exit with the phone re-plugged meanwhile, and takes it.
    void leave(Exit exit) {
        const auto gate = std::make_shared<Gate>();
        switch (exit) {
        case Exit::lands:
        case Exit::cancel:
            old->gatedRead = 3;
            old->readGate = gate;
            browseTheOldSession();
            startCrossing(*model);
            ASSERT_TRUE(waitUntil([&] { return gate->hasWaiter(); }));
            replug();
            ASSERT_EQ(kind(), Kind::crossing);
            if (exit == Exit::cancel) model->cancelCrossing();
            gate->open();
            if (exit == Exit::lands) {
                // The landed screen shows, of the old session, until it is left.
                ASSERT_TRUE(waitForKind(Kind::landed));
                settle();
                ASSERT_EQ(kind(), Kind::landed);
                EXPECT_EQ(next->listings, listingsAtReplug);
                model->leaveLanded();
            }
            break;
        case Exit::failure: {
            // A file of the same size already at the first file's place: comparing it with the
            // phone's fails, which ends the run.
            std::filesystem::create_directories(firstTarget().parent_path());
            std::ofstream(firstTarget()) << std::string(1000, 'x');
            old->beforeRead = [gate](int) {
                gate->wait({});
                throw std::runtime_error("Read error.");
            };
            browseTheOldSession();
            startCrossing(*model);
            ASSERT_TRUE(waitUntil([&] { return gate->hasWaiter(); }));
            replug();
            ASSERT_EQ(kind(), Kind::crossing);
            gate->open();
            ASSERT_TRUE(waitUntil([&] { return model->failure().has_value(); }));
            std::filesystem::remove(firstTarget());
            break;
        }
        case Exit::okAfterLostDestination:
        case Exit::anotherDestination:
            old->beforeRead = [this](int read) {
                if (read == 2) volume.unplug();
            };
            browseTheOldSession();
            startCrossing(*model);
            waitForInterruption();
            replug();
            volume.plug();
            if (exit == Exit::okAfterLostDestination) {
                model->setDestinationAlert(std::nullopt);
                model->acknowledgeInterruption();
            } else {
                std::filesystem::create_directories(home / "Other");
                chooser->answers.push_back(home / "Other");
                chooseAnotherDestination(*model);
            }
            break;
        case Exit::okAfterLostPhone:
            old->beforeRead = [this](int read) {
                if (read == 2) old->connected = false;
            };
            browseTheOldSession();
            startCrossing(*model);
            waitForInterruption();
            replug();
            model->acknowledgeInterruption();
            break;
        case Exit::doneAfterDeleting:
            browseTheOldSession();
            startCrossing(*model);
            ASSERT_TRUE(waitForKind(Kind::landed));
            old->connectionGate = gate; // the run waits at its first check until the replug is seen
            model->freeSpace();
            replug();
            gate->open();
            ASSERT_TRUE(waitUntil([&] { return model->screen().landed()->freeSpace.outcome() != nullptr; }));
            model->leaveLanded();
            break;
        case Exit::tryAgain:
            old->beforeRead = [](int read) {
                if (read == 1) throw std::runtime_error("Read error.");
            };
            browseTheOldSession();
            startCrossing(*model);
            ASSERT_TRUE(waitForKind(Kind::landed));
            ASSERT_EQ(model->screen().landed()->failures->size(), 1u);
            // Reported connected again with no unplug in between: the landed screen stays.
            replug(false);
            ASSERT_EQ(kind(), Kind::landed);
            tryAgain(*model);
            break;
        }
    }
};

TEST_P(LeavingAfterAReplug, LooksThroughTheNewSessionAndCrossesFromIt) {
    leave(GetParam());
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return next->listings == 1 && kind() == Kind::browse; }));
    EXPECT_EQ(old->listings, 1);

    const int oldReads = old->reads;
    model->selectAll();
    startCrossing(*model);
    ASSERT_TRUE(waitForKind(Kind::landed));
    EXPECT_TRUE(model->screen().landed()->failures->empty());
    EXPECT_GT(next->reads, 0);
    EXPECT_EQ(old->reads, oldReads);
}

INSTANTIATE_TEST_SUITE_P(EveryExit, LeavingAfterAReplug,
                         ::testing::Values(Exit::lands, Exit::cancel, Exit::failure, Exit::okAfterLostDestination,
                                           Exit::anotherDestination, Exit::okAfterLostPhone, Exit::doneAfterDeleting,
                                           Exit::tryAgain),
                         [](const ::testing::TestParamInfo<Exit>& info) {
                             switch (info.param) {
                             case Exit::lands: return "ACrossingThatLands";
                             case Exit::cancel: return "Cancel";
                             case Exit::failure: return "AFailedCrossing";
                             case Exit::okAfterLostDestination: return "OkAfterALostDestination";
                             case Exit::anotherDestination: return "ChooseDestination";
                             case Exit::okAfterLostPhone: return "OkAfterALostPhone";
                             case Exit::doneAfterDeleting: return "DoneAfterDeleting";
                             case Exit::tryAgain: return "TryAgain";
                             }
                             return "";
                         });

// A discovery that keeps one source per phone (the fixture phone's) reports the same source
// before and after an unplug: the unplug alone ends the session, and the phone is looked through
// again once the screen is free.
class LeavingAfterAnUnplugOfTheSameSource : public LeavingAfterAReplug {
protected:
    LeavingAfterAnUnplugOfTheSameSource() { next = old; }
};

TEST_P(LeavingAfterAnUnplugOfTheSameSource, LooksThroughThePhoneAgain) {
    leave(GetParam());
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return old->listings == 2 && kind() == Kind::browse; }));
    settle();
    EXPECT_EQ(old->listings, 2);
}

INSTANTIATE_TEST_SUITE_P(EveryExitAfterAnUnplug, LeavingAfterAnUnplugOfTheSameSource,
                         ::testing::Values(Exit::lands, Exit::cancel, Exit::failure, Exit::okAfterLostDestination,
                                           Exit::anotherDestination, Exit::okAfterLostPhone, Exit::doneAfterDeleting));

TEST_F(AppModelSessions, DeleteOnTheLandedScreenOfAnEndedSessionDeletesNothing) {
    browseTheOldSession();
    startCrossing(*model);
    ASSERT_TRUE(waitForKind(Kind::landed));
    replug(false);
    ASSERT_EQ(kind(), Kind::landed);

    model->freeSpace();
    const auto* outcome = model->screen().landed()->freeSpace.outcome();
    ASSERT_NE(outcome, nullptr);
    EXPECT_EQ(outcome->deletedCount, 0);
    EXPECT_EQ(outcome->keptCount, 3);
    EXPECT_EQ(outcome->stoppedEarly, QString::fromUtf8(FreeSpaceStop::deviceDisconnected().what()));
    settle();
    EXPECT_TRUE(old->deletedNames().empty());
    EXPECT_TRUE(next->deletedNames().empty());

    model->leaveLanded();
    ASSERT_TRUE(waitUntil([&] { return next->listings == 1 && kind() == Kind::browse; }));
}

// The deletions find the phone gone before the discovery reports it: the report that follows
// leaves the outcome, which says so, on the screen until the user leaves it.
TEST_F(AppModelSessions, APhoneReportedGoneAfterTheDeletionsFoundItGoneLeavesTheOutcomeToBeRead) {
    browseTheOldSession();
    startCrossing(*model);
    ASSERT_TRUE(waitForKind(Kind::landed));
    old->connected = false;
    model->freeSpace();
    ASSERT_TRUE(waitUntil([&] { return model->screen().landed()->freeSpace.outcome() != nullptr; }));
    const std::optional<QString> told = model->screen().landed()->freeSpace.outcome()->stoppedEarly;
    ASSERT_TRUE(told.has_value());

    report(DeviceConnection::nothingAttached());
    waitForReports();
    ASSERT_EQ(kind(), Kind::landed);
    EXPECT_EQ(model->screen().landed()->freeSpace.outcome()->stoppedEarly, told);

    model->leaveLanded();
    settle();
    EXPECT_EQ(kind(), Kind::empty);
    old->connected = true;
    report(DeviceConnection::connected(old));
    waitForReports();
    ASSERT_TRUE(waitUntil([&] { return old->listings == 2 && kind() == Kind::browse; }));
}

} // namespace
} // namespace quillomar::app::testing

// The crossing and freeing space through the model, over a phone in memory: each way a run ends,
// the screens it leaves, and the reports that arrive meanwhile.

#include "tests/app/model/app_model_crossing_harness.h"
#include "tests/app/model/model_harness.h"

#include "core/landing/folder_layout.h"
#include "core/landing/import_log.h"
#include "tests/support/child_process.h"

#include <sys/stat.h>

namespace quillomar::app::testing {
namespace {

using Kind = Screen::Kind;

TEST_F(AppModelCrossing, EveryFileLandsAndTheBrowseScreenNoLongerListsThem) {
    auto phone = fakePhone("A", 3);
    browseWithAllSelected(phone);
    model->startCrossing();
    // startCrossing switches to the crossing screen before any file is read, so the kind and the
    // total of 3 are checked without waiting.
    EXPECT_EQ(kind(), Kind::crossing);
    EXPECT_EQ(model->screen().crossing()->total, 3);
    ASSERT_TRUE(waitForKind(Kind::landed));

    const auto& landed = *model->screen().landed();
    // In the crossing screen's month order: newest month first.
    EXPECT_EQ(names(*landed.landed), (std::vector<std::string>{"IMG_1002.jpg", "IMG_1001.jpg", "IMG_1000.jpg"}));
    EXPECT_TRUE(landed.freeSpace.isOffered());
    EXPECT_TRUE(landed.failures->empty());
    // recorded reopens the import log under home/data and counts what it holds as landed for
    // device "A": all three files were logged, not just copied.
    EXPECT_EQ(recorded("A"), 3);
    EXPECT_TRUE(std::filesystem::exists(destinationFolder / "2024" / "01" / "IMG_1000.jpg"));

    // Leaving the landed screen returns to browse synchronously; its total of 0 shows that every
    // landed file has left the listing.
    model->leaveLanded();
    ASSERT_EQ(kind(), Kind::browse);
    EXPECT_EQ(model->screen().browse()->totalCount, 0);
}

// At 20,000 files a tick that copied the crossing's files would copy them ten times a second: every
// published crossing screen shares the one list of sections, and the landed set is renewed only
// when a file landed. The landed screen's refreshes share its lists the same way.
TEST_F(AppModelCrossing, TicksShareTheSectionsAndTheLandedSetInsteadOfCopyingThem) {
    auto phone = fakePhone("A", 3);
    // Only the second read waits at the gate, so the first file lands and the run then idles while
    // the ticker keeps publishing crossing screens.
    phone->gatedRead = 2;
    phone->readGate = std::make_shared<Gate>();
    browseWithAllSelected(phone);

    // Each published crossing screen, kept alive so that no address is reused.
    std::vector<CrossingState> published;
    // Copies are kept rather than pointers, so the shared lists each copy refers to stay alive and
    // the address comparisons below cannot match a reused address.
    QObject::connect(model.get(), &AppModel::screenChanged, model.get(), [&] {
        if (const auto* crossing = model->screen().crossing()) published.push_back(*crossing);
    });
    model->startCrossing();
    // Waits until the second read is parked and a published screen already shows the first file
    // landed; from here on nothing lands until the gate opens.
    ASSERT_TRUE(waitUntil(
        [&] { return phone->readGate->hasWaiter() && !published.empty() && published.back().landed->size() == 1; }));
    // A few ticks while the second file waits: nothing lands meanwhile.
    const auto waiting = published.size();
    // Three more publications with nothing landing can only come from ticks, which is what the
    // sharing checks below need.
    ASSERT_TRUE(waitUntil([&] { return published.size() >= waiting + 3; }));
    phone->readGate->open();
    ASSERT_TRUE(waitForKind(Kind::landed));

    // At least one screen with a landed file, the three ticks and one published after the gate
    // opens.
    ASSERT_GE(published.size(), 5u);
    for (std::size_t i = 1; i < published.size(); ++i) {
        // EXPECT_EQ on these fields compares addresses, not contents: every screen of the run must
        // point at the first screen's lists.
        EXPECT_EQ(published[i].sections, published[0].sections) << "screen " << i;
        EXPECT_EQ(published[i].failures, published[0].failures) << "screen " << i;
        // The landed set's address may change only between two screens whose sizes differ, that
        // is, only when a file landed between them.
        if (published[i].landed->size() == published[i - 1].landed->size())
            EXPECT_EQ(published[i].landed, published[i - 1].landed) << "screen " << i;
        else
            EXPECT_NE(published[i].landed, published[i - 1].landed) << "screen " << i;
    }
    EXPECT_EQ(published.back().landed->size(), 3u);

    const auto* landed = model->screen().landed();
    const auto files = landed->landed;
    const auto failures = landed->failures;
    model->freeSpace();
    // Waits until freeing space has an outcome on the landed screen; the lists taken before it
    // must come back at the same addresses.
    ASSERT_TRUE(waitUntil([&] { return model->screen().landed()->freeSpace.outcome() != nullptr; }));
    EXPECT_EQ(model->screen().landed()->landed, files);
    EXPECT_EQ(model->screen().landed()->failures, failures);
}

TEST_F(AppModelCrossing, HiddenSelectedFilesCrossToo) {
    // Two camera files plus a screenshot under Pictures/Screenshots, dated in another month, give
    // the phone two sources.
    std::vector<MediaFile> files = cameraFiles("A", 2);
    files.push_back(MediaFile(DeviceIdentifier("A"), std::nullopt, DevicePath{"Pictures", "Screenshots", "S.png"}, 500,
                              utc(2024, 2, 2), MediaKind::photo, SourceHandle("s")));
    auto phone = std::make_shared<FakePhone>("A", files);
    browseWithAllSelected(phone);
    model->filter(MediaSource::screenshots);
    // The screenshots filter lists 1 new file while the selection still counts 3: selected files
    // that the filter hides stay selected and cross as well.
    ASSERT_EQ(model->screen().browse()->newCount, 1);
    EXPECT_EQ(model->screen().browse()->selectedCount, 3);
    model->startCrossing();
    ASSERT_TRUE(waitForKind(Kind::landed));
    EXPECT_EQ(model->screen().landed()->landed->size(), 3u);
}

TEST_F(AppModelCrossing, CancelDuringTheSecondFileKeepsTheRestSelected) {
    auto phone = fakePhone("A", 3);
    phone->gatedRead = 2;
    phone->readGate = std::make_shared<Gate>();
    browseWithAllSelected(phone);
    model->startCrossing();
    ASSERT_TRUE(waitUntil([&] { return phone->readGate->hasWaiter(); }));
    // Cancelling while the second read waits at the gate: the first file has landed, the other two
    // stay listed and selected.
    model->cancelCrossing();
    ASSERT_TRUE(waitForKind(Kind::browse));
    const auto& browse = *model->screen().browse();
    EXPECT_EQ(browse.totalCount, 2);
    EXPECT_EQ(browse.selectedCount, 2);
    EXPECT_EQ(recorded("A"), 1);
    // No partial file stays behind.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(destinationFolder)) {
        // rfind with position 0 is a starts-with test; no file in the destination may start with
        // the partial-copy prefix after the cancel.
        EXPECT_EQ(entry.path().filename().string().rfind(".quillomar-partial-", 0), std::string::npos);
    }
}

// Cancel changes the screen at once, even while the worker is held in a step that ignores the
// stop; the run ends as cancelled once that step returns.
TEST_F(AppModelCrossing, CancelSaysAtOnceThatTheRunIsStopping) {
    auto phone = fakePhone("A", 3);
    auto held = std::make_shared<Gate>();
    // The hook runs before each read with the read's number; the empty argument to wait gives no
    // stop to listen to, so only opening the gate frees read 2.
    phone->beforeRead = [held](int read) {
        if (read == 2) held->wait({}); // ignores every stop
    };
    browseWithAllSelected(phone);
    model->startCrossing();
    ASSERT_TRUE(waitUntil([&] { return held->hasWaiter(); }));
    // Waits until the first file shows as landed, so the headline below has a count of 1 to
    // report.
    ASSERT_TRUE(waitUntil([&] { return model->screen().crossing()->landed->size() == 1; }));

    int changes = 0;
    // Connected only now, so the count sees just what cancelCrossing publishes; 1 means it
    // published synchronously, before the held read returned.
    QObject::connect(model.get(), &AppModel::screenChanged, [&] { ++changes; });
    model->cancelCrossing();
    EXPECT_EQ(changes, 1) << "published at once";
    ASSERT_EQ(kind(), Kind::crossing);
    EXPECT_TRUE(model->screen().crossing()->stopping);
    EXPECT_EQ(model->screen().crossing()->headline(english()), QStringLiteral("Stopping \u00B7 1 of 3 landed"));
    settle();
    EXPECT_EQ(kind(), Kind::crossing) << "the run has not ended yet";

    held->open();
    // Once the held read returns, the run ends as cancelled: browse lists the two files that did
    // not land and the log records one.
    ASSERT_TRUE(waitForKind(Kind::browse));
    EXPECT_EQ(model->screen().browse()->totalCount, 2);
    EXPECT_EQ(recorded("A"), 1);
}

TEST_F(AppModelCrossing, ReportsDuringACrossingLeaveItRunning) {
    auto phone = fakePhone("A", 3);
    phone->gatedRead = 2;
    phone->readGate = std::make_shared<Gate>();
    browseWithAllSelected(phone);
    model->startCrossing();
    ASSERT_TRUE(waitUntil([&] { return phone->readGate->hasWaiter(); }));
    discovery->report(DeviceConnection::busy(InterfaceHolder::cameraService()));
    // waitUntilPosted counts reports posted since the start: the connected report from the browse
    // setup, then this busy one.
    ASSERT_TRUE(discovery->waitUntilPosted(2));
    settle();
    EXPECT_EQ(kind(), Kind::crossing);
    // A connected report after the busy one: the last report is the one that counts when the run
    // ends.
    discovery->report(DeviceConnection::connected(phone));
    ASSERT_TRUE(discovery->waitUntilPosted(3));
    phone->readGate->open();
    // The last report says the phone is there: the landed screen stays.
    ASSERT_TRUE(waitForKind(Kind::landed));
    settle();
    EXPECT_EQ(kind(), Kind::landed);
}

// A crossing that lands while the phone went away, turned busy or changed its USB mode shows its
// landed screen all the same; the report kept meanwhile applies when the user leaves it.
TEST_F(AppModelCrossing, AReportKeptDuringTheCrossingIsAppliedWhenTheLandedScreenIsLeft) {
    // Each case pairs a report sent mid-crossing with the screen that report leads to once the
    // landed screen is left.
    const struct {
        const char* phone;
        DeviceConnection report;
        Kind after;
    } cases[] = {
        {"unplugged", DeviceConnection::nothingAttached(), Kind::empty},
        {"busy", DeviceConnection::busy(InterfaceHolder::cameraService()), Kind::busy},
        {"in the wrong USB mode", DeviceConnection::wrongUSBMode(), Kind::wrongUSBMode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phone);
        // A fresh discovery for each case, and the model is reset at the end of each one, so
        // browseWithAllSelected builds a new model on this discovery.
        discovery = std::make_shared<FakeDiscovery>();
        auto phone = fakePhone(c.phone, 2);
        phone->gatedRead = 2;
        phone->readGate = std::make_shared<Gate>();
        browseWithAllSelected(phone);
        model->startCrossing();
        ASSERT_TRUE(waitUntil([&] { return phone->readGate->hasWaiter(); }));
        discovery->report(c.report);
        ASSERT_TRUE(discovery->waitUntilPosted(2));
        settle();
        // The report is posted and handled while a read waits, yet the crossing screen stays.
        EXPECT_EQ(kind(), Kind::crossing);
        phone->readGate->open();
        // Every file landed: the landed screen says so, though the phone is gone by now.
        ASSERT_TRUE(waitForKind(Kind::landed));
        settle();
        EXPECT_EQ(kind(), Kind::landed);
        EXPECT_EQ(model->screen().landed()->landed->size(), 2u);
        // The thumbnails outlive the kept report while the landed screen shows, and are dropped
        // only when leaving applies that report.
        EXPECT_NE(model->thumbnails(), nullptr);
        // Leaving it, the window shows the phone as it is.
        model->leaveLanded();
        EXPECT_EQ(kind(), c.after);
        EXPECT_EQ(model->thumbnails(), nullptr);
        // Waits, up to ten seconds, for the model's releases before the model is destroyed and the
        // next case starts from scratch.
        model->waitForReleases(std::chrono::seconds(10));
        model.reset();
    }
}

TEST_F(AppModelCrossing, ThePhoneLostMidCrossingInterruptsAndOkScansItWhenBack) {
    auto phone = fakePhone("A", 3);
    // The phone is captured by reference, so the hook marks the same fake disconnected just before
    // the second read.
    phone->beforeRead = [&phone](int read) {
        if (read == 2) phone->connected = false;
    };
    browseWithAllSelected(phone);
    model->startCrossing();
    ASSERT_TRUE(waitUntil([&] {
        const auto* crossing = model->screen().crossing();
        return crossing != nullptr && crossing->interruption.has_value();
    }));
    const auto& crossing = *model->screen().crossing();
    // A lost phone interrupts the run rather than counting a failure: one file landed, none in
    // flight, and no destination alert, since the drive is still there.
    EXPECT_EQ(*crossing.interruption, CrossingInterruption::Code::deviceDisconnected);
    EXPECT_EQ(crossing.landed->size(), 1u);
    EXPECT_FALSE(crossing.inFlight);
    EXPECT_FALSE(model->destinationAlert());

    // Unplugged and plugged back while the notice shows.
    discovery->report(DeviceConnection::nothingAttached());
    // The phone is marked connected and the hook is cleared before the replug, so the new scan
    // lists it and no later read is cut off.
    phone->connected = true;
    phone->beforeRead = nullptr;
    discovery->report(DeviceConnection::connected(phone));
    ASSERT_TRUE(discovery->waitUntilPosted(3));
    settle();
    // The interruption notice holds the crossing screen through both reports, and no scan starts
    // yet.
    EXPECT_EQ(kind(), Kind::crossing);

    // Acknowledging applies the last report, a connected phone, which starts a fresh scan: two
    // listings in all, and the two unlanded files listed.
    model->acknowledgeInterruption();
    ASSERT_TRUE(waitForKind(Kind::browse));
    EXPECT_EQ(model->screen().browse()->totalCount, 2);
    EXPECT_EQ(phone->listings, 2);
}

TEST_F(AppModelCrossing, ThePhoneLostMidCrossingAndStillGoneShowsTheEmptyScreenAfterOk) {
    auto phone = fakePhone("A", 3);
    phone->beforeRead = [&phone](int read) {
        if (read == 2) phone->connected = false;
    };
    browseWithAllSelected(phone);
    model->startCrossing();
    ASSERT_TRUE(waitUntil([&] {
        const auto* crossing = model->screen().crossing();
        return crossing != nullptr && crossing->interruption.has_value();
    }));
    discovery->report(DeviceConnection::nothingAttached());
    ASSERT_TRUE(discovery->waitUntilPosted(2));
    settle();
    // The last report says nothing is attached, so acknowledging goes straight to the empty screen
    // with no wait and drops the thumbnails.
    model->acknowledgeInterruption();
    EXPECT_EQ(kind(), Kind::empty);
    EXPECT_EQ(model->thumbnails(), nullptr);
}

TEST_F(AppModelCrossing, TheDestinationLostMidCrossingRaisesTheAlertAndOkReturnsToBrowse) {
    auto phone = fakePhone("A", 3);
    phone->beforeRead = [this](int read) {
        // The drive is unplugged between the first and second reads, so exactly one file reaches
        // the log before the run stops.
        if (read == 2) volume.unplug();
    };
    browseWithAllSelected(phone);
    model->startCrossing();
    ASSERT_TRUE(waitUntil([&] { return model->destinationAlert().has_value(); }));
    EXPECT_EQ(model->destinationAlert()->volumeName, std::optional(QStringLiteral("Drive")));
    const auto* crossing = model->screen().crossing();
    ASSERT_NE(crossing, nullptr);
    EXPECT_EQ(*crossing->interruption, CrossingInterruption::Code::destinationUnavailable);
    EXPECT_EQ(recorded("A"), 1);

    // Dismissing the alert alone keeps the interrupted crossing on screen; only the
    // acknowledgement leaves it, synchronously, for browse.
    model->setDestinationAlert(std::nullopt); // the alert's "Cancel"
    EXPECT_EQ(kind(), Kind::crossing);
    model->acknowledgeInterruption();
    ASSERT_EQ(kind(), Kind::browse);
    EXPECT_EQ(model->screen().browse()->totalCount, 2);
}

// The drive is still there: the alert names no drive to plug back in, and the folder is not made
// anew behind the user's back.
TEST_F(AppModelCrossing, TheDestinationFolderMovedMidCrossingIsLostWithAnAlertThatNamesNoDrive) {
    auto phone = fakePhone("A", 3);
    const auto away = home / "Drive" / "Away";
    phone->beforeRead = [&](int read) {
        // The folder is renamed on the same drive, so the drive stays present and the alert names
        // no volume.
        if (read == 2) std::filesystem::rename(destinationFolder, away);
    };
    browseWithAllSelected(phone);
    model->startCrossing();
    ASSERT_TRUE(waitUntil([&] { return model->destinationAlert().has_value(); }));
    EXPECT_EQ(model->destinationAlert()->volumeName, std::nullopt);
    ASSERT_NE(model->screen().crossing(), nullptr);
    EXPECT_EQ(*model->screen().crossing()->interruption, CrossingInterruption::Code::destinationUnavailable);
    EXPECT_EQ(recorded("A"), 1);
    // The destination folder stays missing after the run: the crossing does not recreate it.
    EXPECT_FALSE(std::filesystem::exists(destinationFolder));

    model->setDestinationAlert(std::nullopt);
    model->acknowledgeInterruption();
    ASSERT_EQ(kind(), Kind::browse);
    EXPECT_EQ(model->screen().browse()->totalCount, 2);
}

TEST_F(AppModelCrossing, ChoosingAnotherDestinationLeavesAnInterruptedCrossing) {
    auto phone = fakePhone("A", 3);
    phone->beforeRead = [this](int read) {
        if (read == 2) volume.unplug();
    };
    browseWithAllSelected(phone);
    model->startCrossing();
    ASSERT_TRUE(waitUntil([&] { return model->destinationAlert().has_value(); }));
    const auto other = home / "Other";
    std::filesystem::create_directories(other);
    // The fake chooser answers with this folder; choosing it clears the alert and leaves the
    // interrupted crossing for browse at once.
    chooser->answers.push_back(other);
    model->chooseAnotherDestination();
    EXPECT_FALSE(model->destinationAlert());
    ASSERT_EQ(kind(), Kind::browse);
    EXPECT_EQ(model->destination()->url, other);
}

TEST_F(AppModelCrossing, AnUnavailableDestinationAtTheStartRaisesTheAlertAndStartsNothing) {
    auto phone = fakePhone("A", 3);
    browseWithAllSelected(phone);
    // With the drive gone before the start, startCrossing raises the alert and stays on browse;
    // settling shows no read ever started.
    volume.unplug();
    model->startCrossing();
    EXPECT_EQ(kind(), Kind::browse);
    ASSERT_TRUE(model->destinationAlert());
    settle();
    EXPECT_EQ(phone->reads, 0);
}

TEST_F(AppModelCrossing, AnImportLogThatCannotBeOpenedFailsTheCrossingAndLosesNothing) {
    auto phone = fakePhone("A", 3);
    browseWithAllSelected(phone);
    // The log's place is taken by a folder once the scan is done.
    const auto log = home / "data" / "import-log.sqlite";
    // The log file is replaced by a folder of the same name after the scan used it, so only the
    // crossing's opening of the log fails.
    std::filesystem::remove(log);
    std::filesystem::create_directories(log);
    model->startCrossing();
    ASSERT_TRUE(waitForKind(Kind::browse));
    ASSERT_TRUE(model->failure());
    EXPECT_FALSE(model->failure()->isEmpty());
    // The failure returns to browse with the failure text set, all three files still listed and
    // selected, and nothing read from the phone.
    EXPECT_EQ(model->screen().browse()->totalCount, 3);
    EXPECT_EQ(model->screen().browse()->selectedCount, 3);
    EXPECT_EQ(phone->reads, 0);
}

TEST_F(AppModelCrossing, TryAgainCrossesExactlyTheFailedFiles) {
    auto phone = fakePhone("A", 4);
    std::atomic<int> failing{2};
    phone->beforeRead = [&failing](int) {
        // Post-decrement: reads 1 and 2 see 2 and 1 and throw, later reads see 0 or less and go
        // through, so two files fail and two land.
        if (failing-- > 0) throw std::runtime_error("Read error.");
    };
    browseWithAllSelected(phone);
    model->startCrossing();
    ASSERT_TRUE(waitForKind(Kind::landed));
    ASSERT_EQ(model->screen().landed()->failures->size(), 2u);
    EXPECT_EQ(model->screen().landed()->landed->size(), 2u);

    // Try again switches to the crossing screen synchronously with a total of 2, the failed files
    // only; the log then holds all 4.
    model->tryAgain();
    ASSERT_EQ(kind(), Kind::crossing);
    EXPECT_EQ(model->screen().crossing()->total, 2);
    ASSERT_TRUE(waitForKind(Kind::landed));
    EXPECT_TRUE(model->screen().landed()->failures->empty());
    EXPECT_EQ(recorded("A"), 4);
}

TEST_F(AppModelCrossing, ARunStoppedEarlySaysWhyAndHowManySelectedFilesWereNotTried) {
    auto phone = fakePhone("A", 6);
    phone->beforeRead = [](int read) {
        // Every read from the second on throws: read 1 lands, reads 2 to 4 fail, and three
        // consecutive failures stop the run with two of six files untried.
        if (read >= 2) throw std::runtime_error("Read error.");
    };
    browseWithAllSelected(phone);
    model->startCrossing();
    ASSERT_TRUE(waitForKind(Kind::landed));
    const auto& landed = *model->screen().landed();
    EXPECT_EQ(landed.landed->size(), 1u);
    EXPECT_EQ(landed.failures->size(), 3u);
    // The footnote starts with the stop's own text, then counts the files never tried: 6 selected
    // minus 1 landed minus 3 failed gives 2.
    const QString stop = QString::fromUtf8(CrossingStop::tooManyConsecutiveFailures(3, Sentence::verbatim("Read error.")).what());
    EXPECT_EQ(landed.footnote(QLocale(QLocale::English, QLocale::UnitedStates)),
              stop + QStringLiteral(" 2 selected items were not tried. They are still on your phone."));
}

TEST_F(AppModelCrossing, UnpluggedWhileLandedShowsTheEmptyScreen) {
    auto phone = fakePhone("A", 2);
    browseWithAllSelected(phone);
    model->startCrossing();
    ASSERT_TRUE(waitForKind(Kind::landed));
    // A wrong USB mode report while landed replaces the landed screen and drops the thumbnails;
    // freeSpace and leaveLanded then leave that screen as it is.
    discovery->report(DeviceConnection::wrongUSBMode());
    ASSERT_TRUE(waitForKind(Kind::wrongUSBMode));
    EXPECT_EQ(model->thumbnails(), nullptr);
    model->freeSpace();
    model->leaveLanded();
    EXPECT_EQ(kind(), Kind::wrongUSBMode);
}

TEST_F(AppModelCrossing, ADestinationThatCannotBeWrittenSaysSoAndStartsNothing) {
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        // A non-empty string from obeyFilePermissions skips the test; otherwise the body returns
        // the result of its checks.
        if (auto skip = quillomar::testing::obeyFilePermissions(); !skip.empty()) return skip;
        auto phone = fakePhone("A", 3);
        browseWithAllSelected(phone);
        ::chmod(destinationFolder.c_str(), 0555);
        model->startCrossing();
        quillomar::testing::ChildChecks checks;
        checks.expect(kind() == Kind::browse, "the browse screen stays");
        checks.expect(model->destinationAlert().has_value(), "the alert");
        if (model->destinationAlert()) {
            const ConfirmationAlert alert(*model->destinationAlert());
            checks.expectEqual(alert.title.toStdString(), std::string("Quillomar can't write to this folder"), "title");
            checks.expectEqual(alert.message.toStdString(),
                               "You don't have permission to write to " + destinationFolder.string() +
                                   ". Choose another destination, or change the folder's permissions.",
                               "message");
        }
        // The destination's figures are refreshed along with the alert, so the bar also shows that
        // the folder cannot be written.
        checks.expect(model->destination() && !model->destination()->canWrite, "the bar says it cannot write");
        settle();
        checks.expectEqual(phone->reads.load(), 0, "nothing read");
        ::chmod(destinationFolder.c_str(), 0755);
        return checks.result();
    });
}

// Made unwritable while the second file crosses: the run stops at once and the landed screen says
// why, names the unfinished copy left behind, and the alert asks for another destination.
TEST_F(AppModelCrossing, AFolderMadeUnwritableMidCrossingStopsOnTheLandedScreenWithTheAlert) {
    QUILLOMAR_EXPECT_CHILD([&]() -> std::string {
        if (auto skip = quillomar::testing::obeyFilePermissions(); !skip.empty()) return skip;
        auto phone = fakePhone("A", 3);
        std::filesystem::path locked;
        // Before the second read, finds the folder holding the partial copy left there and makes
        // it read-only, so the copy in it can be neither finished nor removed.
        phone->beforeRead = [&](int read) {
            if (read != 2) return;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(destinationFolder)) {
                if (entry.path().filename().string().rfind(".quillomar-partial-", 0) == 0)
                    locked = entry.path().parent_path();
            }
            ::chmod(locked.c_str(), 0555);
        };
        browseWithAllSelected(phone);
        model->startCrossing();
        quillomar::testing::ChildChecks checks;
        checks.expect(waitForKind(Kind::landed), "the landed screen");
        if (const auto* landed = model->screen().landed()) {
            const std::string footnote = landed->footnote().toStdString();
            checks.expect(footnote.rfind("Stopped because Quillomar cannot write to " + locked.string() +
                                             ": its permissions do not allow it.",
                                         0) == 0,
                          "the footnote says why: " + footnote);
            // The partial copy could not be deleted from the read-only folder, so the footnote
            // asks the user to delete it by path.
            checks.expect(footnote.find("An unfinished copy could not be removed: delete " + locked.string() +
                                        "/.quillomar-partial-") != std::string::npos,
                          "and names the unfinished copy: " + footnote);
            // Three files: the first landed, the second hit the locked folder and the third was
            // never tried.
            checks.expect(footnote.find("1 selected item was not tried.") != std::string::npos,
                          "the third file was not tried: " + footnote);
            checks.expect(footnote.find("Check the cable") == std::string::npos, "nothing blames the cable");
        }
        // The alert names the locked subfolder, not the destination folder, and gives not-writable
        // as the problem.
        checks.expect(model->destinationAlert().has_value() &&
                          model->destinationAlert()->problem == DestinationProblem::notWritable &&
                          model->destinationAlert()->folder == QString::fromStdString(locked.string()),
                      "the alert names the folder");
        ::chmod(locked.c_str(), 0755);
        return checks.result();
    });
}

TEST_F(AppModelCrossing, TryAgainWithTheDestinationGoneRaisesTheAlertAndStaysLanded) {
    auto phone = fakePhone("A", 3);
    std::atomic<int> failing{1};
    phone->beforeRead = [&failing](int) {
        // Only the first read throws, so the landed screen shows one failure for try again to
        // retry.
        if (failing-- > 0) throw std::runtime_error("Read error.");
    };
    browseWithAllSelected(phone);
    model->startCrossing();
    ASSERT_TRUE(waitForKind(Kind::landed));
    volume.unplug();
    // Try again checks the destination before starting: with the drive gone it stays on the landed
    // screen and raises the alert instead.
    model->tryAgain();
    EXPECT_EQ(kind(), Kind::landed);
    ASSERT_TRUE(model->destinationAlert());
    // The drive that went away is named, though the destination's figures are unknown by now.
    EXPECT_EQ(model->destinationAlert()->volumeName, std::optional(QStringLiteral("Drive")));
    EXPECT_EQ(model->destination()->freeBytes, std::nullopt);
    EXPECT_FALSE(model->destination()->driveAvailable);
    EXPECT_EQ(model->destination()->volumeName, std::optional(QStringLiteral("Drive")));
}

TEST_F(AppModelCrossing, QuittingMidCrossingDoesNotWaitForAStuckPhone) {
    auto phone = fakePhone("A", 2);
    auto stuck = std::make_shared<Gate>();
    // Every read waits on a gate with no stop, so the worker cannot end by itself while the model
    // is destroyed.
    phone->beforeRead = [stuck](int) { stuck->wait({}); }; // ignores every stop
    browseWithAllSelected(phone);
    model->startCrossing();
    ASSERT_TRUE(waitUntil([&] { return stuck->hasWaiter(); }));
    const auto started = std::chrono::steady_clock::now();
    // Destroying the model must return within five seconds even though its worker is still blocked
    // in a read.
    model.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // Let the abandoned worker end before the test's folders go.
    stuck->open();
    // Opens the gate, then polls until the test holds the only reference to the phone, showing
    // that the abandoned worker has let it go.
    for (int i = 0; i < 20000 && phone.use_count() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(phone.use_count(), 1);
}

} // namespace
} // namespace quillomar::app::testing

// What a phone does through the model and the real libmtp, told as it is: a file that changed on
// the phone since it was listed, and a phone that stops answering.

#include "tests/app/model/app_model_over_mtp.h"

#include <fstream>
#include <iterator>

namespace quillomar::testing {
namespace {

using namespace appOverMTP;

std::vector<std::uint8_t> contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A photo edited on the phone after the scan arrives with another size: the reason says that it
// changed on the phone, it is no read error, and the next Try again asks the phone for its
// description and lands it whole, as it is now.
TEST_F(AppModelOverMTP, AFileChangedOnThePhoneSinceItWasListedLandsWholeOnTryAgain) {
    SoftwarePhone& phone = makePhone();
    const std::vector<std::uint32_t> photos = addPhotos(phone, 3);
    ASSERT_TRUE(browse(phone));
    const Bytes edited = pattern(20000, 77);
    ASSERT_TRUE(phone.changeFile(photos[1], edited));
    ASSERT_TRUE(crossEverything());

    EXPECT_EQ(landed().landed->size(), 2u);
    ASSERT_EQ(landed().failures->size(), 1u);
    EXPECT_EQ(landed().failures->front().reason,
              "IMG_00002.jpg changed on the phone since it was listed. The copy was discarded; Try again lands it "
              "as it is now.");
    EXPECT_EQ(landed().footnote(), QStringLiteral("1 item was skipped. It is still on your phone."));

    model->tryAgain();
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto* screen = model->screen().landed();
            return screen != nullptr && screen->failures->empty();
        },
        60s));
    ASSERT_EQ(landed().landed->size(), 1u);
    EXPECT_EQ(landed().landed->front().size, edited.size());
    EXPECT_EQ(contentsOf(copyOf("IMG_00002.jpg")), edited);

    // Recorded as it is now: the browse screen offers nothing more.
    model->leaveLanded();
    ASSERT_TRUE(waitUntil([&] { return model->screen().kind() == Kind::browse; }, 10s));
    EXPECT_EQ(model->screen().browse()->totalCount, 0);
}

// The same from the browse screen: Start asks the phone again, too.
TEST_F(AppModelOverMTP, AFileChangedOnThePhoneLandsWholeOnTheNextStart) {
    SoftwarePhone& phone = makePhone();
    const std::vector<std::uint32_t> photos = addPhotos(phone, 2);
    ASSERT_TRUE(browse(phone));
    const Bytes edited = pattern(900, 5);
    ASSERT_TRUE(phone.changeFile(photos[0], edited));
    ASSERT_TRUE(crossEverything());
    ASSERT_EQ(landed().failures->size(), 1u);
    model->leaveLanded();
    ASSERT_TRUE(waitUntil([&] { return model->screen().kind() == Kind::browse; }, 10s));
    ASSERT_EQ(model->screen().browse()->totalCount, 1);

    ASSERT_TRUE(crossEverything());
    EXPECT_TRUE(landed().failures->empty());
    EXPECT_EQ(contentsOf(copyOf("IMG_00001.jpg")), edited);
}

// The phone's MTP service hangs on the fifth file: it takes the command and never answers, its
// cable still in. The crossing screen says that the phone is not answering; Cancel ends the run at
// once and tells the phone as not answering, never as disconnected, and nothing of the file in
// flight is landed or recorded. Unplugged and plugged back in, OK continues where the run left off:
// the files it had not landed are new, and selected.
TEST_F(AppModelOverMTP, APhoneThatStopsAnsweringMidCrossingIsToldSoAndCancelEndsTheRunAtOnce) {
    SoftwarePhone& phone = makePhone();
    addPhotos(phone, 8);
    phoneSilence = 1s;
    ASSERT_TRUE(browse(phone));
    phone.stopAnsweringAt(op::getObject, 5);
    model->selectAll();
    model->startCrossing();
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto* crossing = model->screen().crossing();
            return crossing != nullptr && crossing->phoneNotAnswering;
        },
        60s));
    EXPECT_EQ(model->screen().crossing()->headline(), QStringLiteral("Phone not answering \u00B7 4 of 8 landed"));
    EXPECT_TRUE(model->screen().crossing()->footnote().startsWith(QStringLiteral("The phone is not answering.")));

    const auto cancelled = std::chrono::steady_clock::now();
    model->cancelCrossing();
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 2s);
    const auto* interrupted = model->screen().crossing();
    ASSERT_NE(interrupted, nullptr);
    EXPECT_EQ(interrupted->interruption, CrossingInterruption::Code::deviceNotAnswering);
    EXPECT_EQ(interrupted->headline(), QStringLiteral("Phone not answering \u00B7 4 landed"));
    EXPECT_EQ(interrupted->footnote(), QStringLiteral("Unplug the phone and plug it back in, then click OK."));
    EXPECT_EQ(interrupted->landed->size(), 4u);
    {
        std::size_t landedCopies = 0;
        // The fifth's unfinished copy may stand a while under its hidden partial name, never at
        // its own.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(destination))
            if (entry.is_regular_file() && !entry.path().filename().string().starts_with(".quillomar-partial-"))
                ++landedCopies;
        EXPECT_EQ(landedCopies, 4u) << "nothing of the fifth file stands in the destination";
    }

    phone.pullCable();
    phone.plugInto(bus());
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto* crossing = model->screen().crossing();
            return crossing != nullptr && crossing->phoneBack;
        },
        60s));
    EXPECT_EQ(model->screen().crossing()->footnote(), QStringLiteral("Click OK to continue where you left off."));
    model->acknowledgeInterruption();
    ASSERT_TRUE(waitUntil([&] { return model->screen().kind() == Kind::browse; }, 60s));
    const auto* browse = model->screen().browse();
    EXPECT_EQ(browse->totalCount, 4);
    EXPECT_EQ(browse->selectedCount, 4) << "what the interrupted run had not landed is selected";
}

// The same while deleting: the deleting box says that the phone is not answering and offers to
// stop, which ends the run at once with what the phone confirmed.
TEST_F(AppModelOverMTP, APhoneThatStopsAnsweringWhileDeletingCanBeStopped) {
    SoftwarePhone& phone = makePhone();
    addPhotos(phone, 6);
    phoneSilence = 1s;
    ASSERT_TRUE(browse(phone));
    ASSERT_TRUE(crossEverything());
    const std::string third = (*landed().landed)[2].name();
    phone.stopAnsweringAt(op::deleteObject, 3);
    model->freeSpace();
    ASSERT_TRUE(waitUntil([&] { return landed().freeSpace.phoneNotAnswering(); }, 60s));
    EXPECT_EQ(landed().freeSpaceBody(),
              QStringLiteral("Deleting 6 items from Ada's Model 7\u2026 The phone is not answering. Keep it unlocked; if it "
                             "stays silent, stop and unplug it, then plug it back in."));

    model->stopFreeSpace();
    const app::FreeSpaceOutcome* outcome = landed().freeSpace.outcome();
    ASSERT_NE(outcome, nullptr);
    EXPECT_EQ(outcome->deletedCount, 2);
    EXPECT_EQ(outcome->keptFootnote(),
              QString::fromStdString("The phone stopped answering while deleting. Unplug it and plug it back in. " +
                                     third + " may have been deleted. 3 items were not tried and are still on the "
                                     "phone."));
    EXPECT_FALSE(landed().offersDeletion());
    phone.pullCable();
}

} // namespace
} // namespace quillomar::testing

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

} // namespace
} // namespace quillomar::testing

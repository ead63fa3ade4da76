/*
 * Tests the thumbnail loader against a fake store that records each request with its file,
 * purpose, stop token and callback, so a test answers requests by hand and checks which are live
 * or cancelled. Calling want with a list asks the store only for files not already asked for or
 * answered, stops requests for files that left the list, and asks again when the purpose turns to
 * crossing. Answers reach arrived and are kept, with their prepared pixmaps, up to answerLimit.
 * The last test drives the loader through a scrolling browse grid.
 */
#include "app/browse/browse_grid.h"
#include "app/browse/thumbnail_loader.h"
#include "tests/app/browse/fake_store.h"
#include "tests/app/browse/recording_control.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

namespace quillomar::app {
namespace {

using Purpose = ThumbnailStore::Purpose;

// Distinct names let store.live() and store.last() tell the three requests apart.
const MediaFile a = photo("a.jpg", utc(2026, 8, 1));
const MediaFile b = photo("b.jpg", utc(2026, 8, 2));
const MediaFile c = photo("c.jpg", utc(2026, 8, 3));

TEST(ThumbnailLoaderTest, AsksOnlyForWantedFilesAndCancelsThoseThatLeave) {
    FakeStore store;
    ThumbnailLoader loader(store.request());
    loader.want({&a, &b}, false);
    EXPECT_EQ(store.live(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(store.last(a).purpose, Purpose::browsing);

    // b stays wanted, so its open request is kept; a leaves and is stopped through its token; c is
    // new and asked for, which makes three requests in all.
    loader.want({&b, &c}, false);
    EXPECT_TRUE(store.last(a).stop.stop_requested());
    EXPECT_EQ(store.live(), (std::vector<std::string>{"b.jpg", "c.jpg"}));
    EXPECT_EQ(store.asked.size(), 3u); // b was not asked again
}

TEST(ThumbnailLoaderTest, AnAnswerReachesTheGuiThreadAndItsTile) {
    FakeStore store;
    ThumbnailLoader loader(store.request());
    std::vector<MediaFileIdentity> arrived;
    loader.arrived = [&](const MediaFileIdentity& identity) { arrived.push_back(identity); };
    loader.want({&a}, false);
    // Before any answer, picture gives null, so the tile has no image yet.
    EXPECT_EQ(loader.picture(a, 50, 1.0), nullptr);

    // picture(65) gives the answer a 65-second duration, which duration() reads back below.
    FakeStore::answer(store.last(a), picture(65));
    EXPECT_EQ(arrived, std::vector<MediaFileIdentity>{a.identity()});
    const QPixmap* shown = loader.picture(a, 50, 2.0);
    ASSERT_NE(shown, nullptr);
    // A tile side of 50 at device ratio 2.0 gives a 100-by-100 pixmap: the side times the ratio.
    EXPECT_EQ(shown->size(), QSize(100, 100));
    EXPECT_EQ(loader.duration(a), 65.0);
    EXPECT_EQ(loader.pendingCount(), 0u);

    loader.want({&a}, false);
    EXPECT_EQ(store.asked.size(), 1u); // answered files are not asked again
}

TEST(ThumbnailLoaderTest, AnAnswerForAFileNoLongerWantedIsDropped) {
    FakeStore store;
    ThumbnailLoader loader(store.request());
    int arrived = 0;
    loader.arrived = [&](const MediaFileIdentity&) { ++arrived; };
    loader.want({&a}, false);
    // A copy of the request is kept so its callback can still be fired after the cancellation
    // below.
    const auto first = store.last(a);
    loader.want({&b}, false);
    // A store that answered just as the request was cancelled.
    std::thread([&] { first.callback(picture()); }).join();
    // The callback ran on another thread, so its answer is posted; processing events lets it come
    // in, and the loader must find a no longer wanted and drop it.
    QApplication::processEvents();
    EXPECT_EQ(arrived, 0);
    EXPECT_EQ(loader.answerCount(), 0u);
    EXPECT_EQ(loader.picture(a, 50, 1.0), nullptr);
}

TEST(ThumbnailLoaderTest, ACrossingAsksAgainWithTheCrossingPurpose) {
    FakeStore store;
    ThumbnailLoader loader(store.request());
    loader.want({&a}, false);
    const auto browsing = store.last(a);
    // Same file, crossing now true: the browsing request is stopped and a new one opened with the
    // crossing purpose.
    loader.want({&a}, true);
    EXPECT_TRUE(browsing.stop.stop_requested());
    EXPECT_EQ(store.last(a).purpose, Purpose::crossing);
    EXPECT_FALSE(store.last(a).stop.stop_requested());
}

TEST(ThumbnailLoaderTest, AnswersKeptAreBoundedWhateverTheNumberOfFiles) {
    FakeStore store;
    ThumbnailLoader loader(store.request());
    std::vector<MediaFile> files;
    for (int i = 0; i < 500; ++i) files.push_back(photo("f" + std::to_string(i) + ".jpg"));
    for (const auto& file : files) {
        // Wanting each file alone moves the previous one out of the list, yet its answer stays
        // kept; only answerLimit bounds the count after 500 files.
        loader.want({&file}, false);
        store.asked.back().callback(picture());
        QApplication::processEvents();
    }
    EXPECT_EQ(loader.answerCount(), ThumbnailLoader::answerLimit);
}

// A screen that lets go of the loader (the landed screen left for an empty browse) leaves no
// pictures held; the next view that wants them asks again.
TEST(ThumbnailLoaderTest, WantingNothingLetsGoOfEveryPicture) {
    FakeStore store;
    ThumbnailLoader loader(store.request());
    loader.want({&a, &b}, false);
    FakeStore::answer(store.last(a), picture());
    FakeStore::answer(store.last(b), picture());
    ASSERT_NE(loader.picture(a, 50, 1.0), nullptr);
    ASSERT_EQ(loader.answerCount(), 2u);

    // An empty list drops every kept answer, unlike a list that merely changes, which keeps
    // earlier answers up to the limit.
    loader.want({}, false);
    EXPECT_EQ(loader.answerCount(), 0u);
    EXPECT_EQ(loader.picture(a, 50, 1.0), nullptr);

    loader.want({&a}, false);
    // Two earlier requests plus a new one for a make three: a's answer was dropped, so a is asked
    // for again.
    EXPECT_EQ(store.asked.size(), 3u);
    FakeStore::answer(store.last(a), picture());
    EXPECT_NE(loader.picture(a, 50, 1.0), nullptr);
}

// A tile's prepared pixmap is a second copy of its picture: it goes when the answer goes.
TEST(ThumbnailLoaderTest, PreparedPicturesGoWithTheirAnswers) {
    FakeStore store;
    ThumbnailLoader loader(store.request());
    std::vector<MediaFile> files;
    // One hundred files more than the limit, so the oldest answers have to be let go.
    for (std::size_t i = 0; i < ThumbnailLoader::answerLimit + 100; ++i)
        files.push_back(photo("f" + std::to_string(i) + ".jpg"));
    for (const auto& file : files) {
        loader.want({&file}, false);
        FakeStore::answer(store.asked.back(), picture());
        ASSERT_NE(loader.picture(file, 50, 1.0), nullptr);
    }
    EXPECT_EQ(loader.answerCount(), ThumbnailLoader::answerLimit);
    EXPECT_EQ(loader.preparedCount(), ThumbnailLoader::answerLimit);
    // The first file's answer was let go, and its prepared pixmap with it, so picture gives null;
    // the latest is still there.
    EXPECT_EQ(loader.picture(files.front(), 50, 1.0), nullptr);
    EXPECT_NE(loader.picture(files.back(), 50, 1.0), nullptr);
}

TEST(ThumbnailLoaderTest, DestroyingTheLoaderCancelsWhatIsOpen) {
    FakeStore store;
    {
        ThumbnailLoader loader(store.request());
        loader.want({&a, &b}, false);
    }
    // The destructor stops every open request, so the store is left with none live.
    EXPECT_TRUE(store.live().empty());
}

TEST(ThumbnailLoaderGrid, TheStoreSeesOnlyLiveTilesCancellationsOnScrollAndTheCrossingPurpose) {
    auto sections = std::make_shared<std::vector<MonthSection>>();
    // 40 month sections of 30 files, 1200 tiles, dated back month by month: m = 13 gives 2026 - 1
    // and 12 - 1, November 2025, with days 1 to 27.
    for (int m = 0; m < 40; ++m) {
        std::vector<MediaFile> files;
        for (int i = 0; i < 30; ++i)
            files.push_back(
                photo("m" + std::to_string(m) + "-" + std::to_string(i) + ".jpg",
                      utc(2026 - m / 12, static_cast<unsigned>(12 - m % 12), 1 + static_cast<unsigned>(i % 27))));
        sections->emplace_back(utc(2026 - m / 12, static_cast<unsigned>(12 - m % 12), 1), std::move(files));
    }
    FakeStore store;
    ThumbnailLoader loader(store.request());
    BrowseGrid grid(Calendar::utc());
    // An 800-by-600 view shows only a fraction of the 1200 tiles, so the requests can be told
    // apart from the tiles further down.
    grid.resize(800, 600);
    grid.setPictures(&loader);
    grid.setSections(sections);
    grid.show();
    QApplication::processEvents();

    const auto first = store.asked;
    ASSERT_FALSE(first.empty());
    EXPECT_LT(first.size(), 200u);
    // The tiles in view and a screen below; nothing further down.
    IdentitySet live;
    // tilesBetween(-600, 1200) spans the 600-pixel view plus a screen on either side; at the top
    // nothing lies above zero, so this is the view plus one screen below.
    for (const auto& span : grid.geometry().tilesBetween(-600, 1200))
        for (std::size_t i = span.first; i < span.last; ++i)
            live.insert((*sections)[span.section].files()[i].identity());
    EXPECT_EQ(first.size(), live.size());
    for (const auto& asked : first) {
        EXPECT_EQ(asked.purpose, Purpose::browsing);
        EXPECT_TRUE(live.contains(asked.file)) << asked.file.name();
    }

    // Scrolling to the bottom takes every first tile out of range, so each of their requests is
    // stopped, while tiles near the bottom are asked for.
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    for (const auto& asked : first) EXPECT_TRUE(asked.stop.stop_requested()) << asked.file.name();
    EXPECT_FALSE(store.live().empty());

    // Crossing progress makes the grid want its tiles with crossing true, so every request still
    // open must carry the crossing purpose.
    grid.setCrossingProgress(std::make_shared<const CrossingProgress>());
    std::size_t crossing = 0;
    for (const auto& asked : store.asked)
        if (!asked.stop.stop_requested()) {
            EXPECT_EQ(asked.purpose, Purpose::crossing);
            ++crossing;
        }
    EXPECT_GT(crossing, 0u);

    // An answer repaints its tile and the grid draws the picture.
    const auto& latest = store.asked.back();
    FakeStore::answer(latest, picture());
    // The picture is asked for at the grid's own tile side, the size the grid draws.
    EXPECT_NE(loader.picture(latest.file, static_cast<int>(grid.geometry().tileSide()), 1.0), nullptr);
}

} // namespace
} // namespace quillomar::app

/*
 * Drives ThumbnailStore end to end against a ScriptedSource, whose files can be scripted to give a
 * phone thumbnail or whole-file chunks, and to wait, fail or throw. Some tests also use a
 * ThumbnailDiskCache in a temporary folder. Each request goes through ask, whose Asked object
 * keeps the first answer in a shared promise and counts every callback call. That lets a test both
 * wait for an answer and prove that a cancelled request heard nothing. Tests use
 * ScriptedSource::waitFor to wait until the store's threads reach a state before releasing held
 * fetches or reads, and they read figures() for remembered entries, running and waiting reads, and
 * fetches under way.
 */
#include "core/thumbnails/thumbnail_store.h"

#include "tests/support/captured_log.h"
#include "tests/support/printers.h"
#include "tests/thumbnails/scripted_source.h"
#include "tests/thumbnails/test_media.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using testing::blue;
using testing::Bytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::phoneFile;
using testing::red;
using testing::ScriptedSource;
using Purpose = ThumbnailStore::Purpose;

// One request's answer as the callback delivers it, with a count of the calls.
class Asked {
public:
    // The lambda captures copies of the shared pointers, so the callback stays valid after Asked
    // is moved or destroyed. Only the first call sets the promise, since a second set_value would
    // throw; calls still counts every call.
    ThumbnailStore::Callback callback() {
        return [promise = promise_, calls = calls_](std::optional<MediaThumbnail> thumbnail) {
            if (calls->fetch_add(1) == 0) promise->set_value(std::move(thumbnail));
        };
    }
    // Waits up to ten seconds; fails the test when no answer comes.
    std::optional<MediaThumbnail> answer() {
        if (future_.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "no answer";
            return std::nullopt;
        }
        // A shared_future can be read more than once, so answer may be called again.
        return future_.get();
    }
    // Polls without blocking; used to show that a request is still unanswered.
    bool answered() const { return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    int calls() const { return calls_->load(); }

private:
    // Copies of Asked and callbacks already handed to the store all refer to this one promise and
    // this one counter.
    std::shared_ptr<std::promise<std::optional<MediaThumbnail>>> promise_ =
        std::make_shared<std::promise<std::optional<MediaThumbnail>>>();
    std::shared_future<std::optional<MediaThumbnail>> future_ = promise_->get_future().share();
    std::shared_ptr<std::atomic<int>> calls_ = std::make_shared<std::atomic<int>>(0);
};

// Returns as soon as the request is handed over; the answer comes later through the callback,
// possibly on another thread. A default stop token never asks for a stop.
Asked ask(ThumbnailStore& store, const MediaFile& file, Purpose purpose, std::stop_token stop = {}) {
    Asked asked;
    store.thumbnail(file, purpose, std::move(stop), asked.callback());
    return asked;
}

// One chunk holding a complete JPEG file.
std::vector<Chunk> jpegChunks(int width = 64, int height = 48) {
    return {testing::jpegImage(width, height, red, blue)};
}

MediaThumbnail phoneThumbnail(std::optional<double> duration = std::nullopt) {
    return MediaThumbnail{testing::solidImage(40, 30, testing::green), duration};
}

class ThumbnailStoreTest : public ::testing::Test {
protected:
    // Each test gets a fresh scripted source and an empty folder for a disk cache.
    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
    TemporaryFolder folder;
};

TEST_F(ThumbnailStoreTest, RequestsThatArriveTogetherShareOnePhoneFetch) {
    const MediaFile file = phoneFile("IMG_1.jpg");
    // thumbnailWaits holds the phone fetch until releaseThumbnails is called.
    source->script(file, {.thumbnail = phoneThumbnail(), .thumbnailWaits = true});
    ThumbnailStore store(source, nullptr);

    Asked first = ask(store, file, Purpose::browsing);
    // The test waits until the first fetch is at the phone, so the second request must join it
    // rather than start its own.
    ASSERT_TRUE(ScriptedSource::waitFor([&] { return source->thumbnailCalls("IMG_1.jpg") == 1; }));
    Asked second = ask(store, file, Purpose::crossing);
    source->releaseThumbnails();

    const auto a = first.answer();
    const auto b = second.answer();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->image, nullptr);
    // Both requests, each with its own purpose, get the same image pointer from the one fetch.
    EXPECT_EQ(a->image, b->image);
    EXPECT_EQ(source->thumbnailCalls("IMG_1.jpg"), 1);
    // The fetch asked the phone for at most 320 pixels.
    EXPECT_EQ(source->lastMaxPixelSize(), 320);

    // A third request is answered from memory without a phone call, leaving one remembered entry.
    const auto remembered = ask(store, file, Purpose::browsing).answer();
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->image, a->image);
    EXPECT_EQ(source->thumbnailCalls("IMG_1.jpg"), 1);
    EXPECT_EQ(store.figures().remembered, 1u);
    // Each callback ran exactly once, even though the fetch was shared.
    EXPECT_EQ(first.calls(), 1);
    EXPECT_EQ(second.calls(), 1);
}

TEST_F(ThumbnailStoreTest, APhoneThumbnailIsKeptOnDiskForTheNextStore) {
    const MediaFile file = phoneFile("IMG_2.jpg");
    source->script(file, {.thumbnail = phoneThumbnail(2.5)});
    auto disk = std::make_shared<ThumbnailDiskCache>(folder.path(), 100);
    {
        ThumbnailStore store(source, disk);
        ASSERT_TRUE(ask(store, file, Purpose::crossing).answer());
    }
    // The cache file is checked after the first store has been destroyed.
    EXPECT_TRUE(disk->thumbnail(file.id()));

    auto laterPhone = std::make_shared<ScriptedSource>();
    // A new store, with a new source and its own cache object on the same folder, answers from the
    // file alone. The 2.5 duration comes back and no call reaches the phone.
    ThumbnailStore later(laterPhone, std::make_shared<ThumbnailDiskCache>(folder.path(), 100));
    const auto fromDisk = ask(later, file, Purpose::browsing).answer();
    ASSERT_TRUE(fromDisk && fromDisk->image);
    EXPECT_EQ(fromDisk->image->width, 40);
    EXPECT_EQ(fromDisk->duration, 2.5);
    EXPECT_EQ(laterPhone->thumbnailCalls("IMG_2.jpg"), 0);
    EXPECT_EQ(laterPhone->readCalls("IMG_2.jpg"), 0);
    disk->waitForSweep();
}

// During a long transfer the phone answers slowly: a thumbnail already on disk is served at once.
TEST_F(ThumbnailStoreTest, ADiskHitDoesNotWaitBehindPhoneFetches) {
    auto disk = std::make_shared<ThumbnailDiskCache>(folder.path(), 100);
    const MediaFile cached = phoneFile("IMG_CACHED.jpg");
    // Written straight into the cache before the store exists, so the answer can only come from
    // disk.
    disk->store(phoneThumbnail(), cached.id());
    ThumbnailStore store(source, disk);

    std::vector<Asked> slow;
    std::vector<std::string> slowNames;
    for (int i = 0; i < 8; ++i) {
        slowNames.push_back("IMG_SLOW_" + std::to_string(i) + ".jpg");
        const MediaFile file = phoneFile(slowNames.back());
        source->script(file, {.thumbnail = phoneThumbnail(), .thumbnailWaits = true});
        // Eight held fetches; the wait below needs at least four of them at the phone.
        slow.push_back(ask(store, file, Purpose::crossing));
    }
    // Which of them reach the phone first is the threads' choice; what matters is that every
    // phone-fetch thread is held by one.
    ASSERT_TRUE(ScriptedSource::waitFor([&] {
        int atThePhone = 0;
        for (const auto& name : slowNames) atThePhone += source->thumbnailCalls(name);
        return atThePhone >= 4;
    }));

    // The hit is answered while the slow fetches are still held, so a disk read does not queue
    // behind phone fetches.
    const auto hit = ask(store, cached, Purpose::crossing).answer();
    ASSERT_TRUE(hit && hit->image);
    EXPECT_EQ(hit->image->width, 40);
    EXPECT_EQ(source->thumbnailCalls("IMG_CACHED.jpg"), 0);
    // None of the slow requests is answered yet.
    for (auto& asked : slow) EXPECT_FALSE(asked.answered());

    source->releaseThumbnails();
    for (auto& asked : slow) EXPECT_TRUE(asked.answer());
    disk->waitForSweep();
}

TEST_F(ThumbnailStoreTest, ACutShortCacheFileIsAMissAndThePhonesThumbnailReplacesIt) {
    auto disk = std::make_shared<ThumbnailDiskCache>(folder.path(), 100);
    const MediaFile file = phoneFile("IMG_CUT.jpg");
    // Writes a valid 64 x 48 file and then cuts its last 40 bytes, as a crash could.
    disk->store(MediaThumbnail{testing::solidImage(64, 48, red), std::nullopt}, file.id());
    const fs::path path = disk->fileFor(file.id());
    Bytes cut = testing::readFile(path);
    cut.resize(cut.size() - 40);
    testing::writeFile(path, cut);
    source->script(file, {.thumbnail = phoneThumbnail()});
    ThumbnailStore store(source, disk);

    const auto answer = ask(store, file, Purpose::crossing).answer();
    ASSERT_TRUE(answer && answer->image);
    EXPECT_EQ(answer->image->width, 40);
    // The cut file counts as a miss, so the phone is asked once, and its 40-pixel-wide thumbnail
    // overwrites the file on disk.
    EXPECT_EQ(source->thumbnailCalls("IMG_CUT.jpg"), 1);
    const auto replaced = disk->thumbnail(file.id());
    ASSERT_TRUE(replaced && replaced->image);
    EXPECT_EQ(replaced->image->width, 40);
    disk->waitForSweep();
}

TEST_F(ThumbnailStoreTest, WithoutAPhoneThumbnailBrowsingReadsTheWholeFileAndCrossingDoesNot) {
    const MediaFile browsed = phoneFile("IMG_3.jpg");
    const MediaFile crossed = phoneFile("IMG_4.jpg");
    // No phone thumbnail is scripted, only a 1600 x 1200 JPEG as whole-file chunks.
    source->script(browsed, {.chunks = jpegChunks(1600, 1200)});
    source->script(crossed, {.chunks = jpegChunks(1600, 1200)});
    auto disk = std::make_shared<ThumbnailDiskCache>(folder.path(), 100);
    ThumbnailStore store(source, disk);

    const auto made = ask(store, browsed, Purpose::browsing).answer();
    ASSERT_TRUE(made && made->image);
    // The whole file is scaled by one fifth, from 1600 x 1200 to 320 x 240, which keeps the 4:3
    // shape within 320.
    EXPECT_EQ(made->image->width, 320);
    EXPECT_EQ(made->image->height, 240);
    EXPECT_TRUE(disk->thumbnail(browsed.id()));
    const auto again = ask(store, browsed, Purpose::browsing).answer();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->image, made->image);
    // The second request came from memory, so the file was read only once.
    EXPECT_EQ(source->readCalls("IMG_3.jpg"), 1);

    // In this case crossing does not fall back to a whole-file read: it gets no answer, and the
    // file is never read.
    EXPECT_FALSE(ask(store, crossed, Purpose::crossing).answer());
    EXPECT_EQ(source->readCalls("IMG_4.jpg"), 0);
    disk->waitForSweep();
}

TEST_F(ThumbnailStoreTest, AVideosPhoneDurationGoesWithTheFrameFromTheWholeFile) {
    const fs::path clip = folder.path() / "clip.mp4";
    // A real 32 x 48 video is given to the source as a single chunk, while the phone offers only a
    // duration.
    testing::writeVideo(clip, 32, 48, red, blue);
    const MediaFile video = phoneFile("VID_1.mp4");
    source->script(video, {.thumbnail = MediaThumbnail{nullptr, 31.0}, .chunks = {testing::readFile(clip)}});
    ThumbnailStore store(source, nullptr);

    const auto answer = ask(store, video, Purpose::browsing).answer();
    ASSERT_TRUE(answer && answer->image);
    EXPECT_EQ(answer->image->width, 32);
    // The frame from the file is joined with the phone's 31.0 duration.
    EXPECT_EQ(answer->duration, 31.0);
}

TEST_F(ThumbnailStoreTest, AVideoWithoutAFrameKeepsThePhoneDurationAndIsNotReadAgain) {
    const MediaFile video = phoneFile("VID_2.mp4");
    // 3000 bytes of 'x' contain no frame.
    source->script(video, {.thumbnail = MediaThumbnail{nullptr, 31.0}, .chunks = {Chunk(3000, 'x')}});
    ThumbnailStore store(source, nullptr);

    for (int i = 0; i < 2; ++i) {
        const auto answer = ask(store, video, Purpose::browsing).answer();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->image, nullptr);
        EXPECT_EQ(answer->duration, 31.0);
    }
    // Both answers carry only the duration, yet there was one read and one phone call, so the
    // result without a frame was remembered.
    EXPECT_EQ(source->readCalls("VID_2.mp4"), 1);
    EXPECT_EQ(source->thumbnailCalls("VID_2.mp4"), 1);
}

// Four files without phone thumbnails whose reads wait until released.
class ReadSlots : public ThumbnailStoreTest {
protected:
    // Each read waits until releaseRead, so the test decides when a slot frees up.
    void SetUp() override {
        for (const char* name : {"A.jpg", "B.jpg", "C.jpg", "D.jpg"}) {
            files.push_back(phoneFile(name));
            source->script(files.back(), {.chunks = jpegChunks(), .readWaits = true});
        }
    }

    // Asks for the files in order, each once the one before has taken a slot or joined the queue.
    void askAll() {
        for (std::size_t i = 0; i < files.size(); ++i) {
            asked.push_back(ask(store, files[i], Purpose::browsing, stops[i].get_token()));
            const auto expected = i + 1;
            // Waits until i+1 requests are running or waiting and at most two reads have begun.
            // For example, after C, running plus waiting is 3 while readOrder still holds only A
            // and B.
            ASSERT_TRUE(ScriptedSource::waitFor([&] {
                const auto figures = store.figures();
                return figures.readsRunning + figures.readsWaiting == expected &&
                       source->readOrder().size() == std::min<std::size_t>(expected, 2);
            }));
        }
    }

    std::vector<MediaFile> files;
    // One stop source per file, so any single request can be cancelled.
    std::stop_source stops[4];
    std::vector<Asked> asked;
    // A store without a disk cache, sharing the base fixture's source.
    ThumbnailStore store{source, nullptr};
};

TEST_F(ReadSlots, AtMostTwoWholeFileReadsRunAndTheRestStartInArrivalOrder) {
    askAll();
    EXPECT_EQ(store.figures().readsWaiting, 2u);
    // Two slots: A and B are reading while C and D wait.
    EXPECT_THAT(source->readOrder(), ElementsAre("A.jpg", "B.jpg"));

    source->releaseRead("A.jpg");
    ASSERT_TRUE(asked[0].answer());
    // Freeing A's slot starts C, the earliest waiter.
    ASSERT_TRUE(ScriptedSource::waitFor([&] { return source->readOrder().size() == 3; }));
    EXPECT_EQ(source->readOrder()[2], "C.jpg");

    source->releaseRead("B.jpg");
    ASSERT_TRUE(ScriptedSource::waitFor([&] { return source->readOrder().size() == 4; }));
    source->releaseRead("C.jpg");
    source->releaseRead("D.jpg");
    for (auto& request : asked) EXPECT_TRUE(request.answer());
    EXPECT_THAT(source->readOrder(), ElementsAre("A.jpg", "B.jpg", "C.jpg", "D.jpg"));
    // No more than two reads were ever open at once.
    EXPECT_EQ(source->mostReadsOpen(), 2);
}

TEST_F(ReadSlots, ARequestCancelledWhileWaitingGivesItsSlotToTheNext) {
    askAll();
    // C is cancelled while it waits, so the slot A frees goes straight to D.
    stops[2].request_stop();
    source->releaseRead("A.jpg");
    ASSERT_TRUE(ScriptedSource::waitFor([&] { return source->readOrder().size() == 3; }));
    EXPECT_EQ(source->readOrder()[2], "D.jpg");

    source->releaseRead("B.jpg");
    source->releaseRead("D.jpg");
    EXPECT_TRUE(asked[3].answer());
    // C was never read, and its callback never ran.
    EXPECT_EQ(source->readCalls("C.jpg"), 0);
    EXPECT_EQ(asked[2].calls(), 0);
}

TEST_F(ReadSlots, CancellingARequestStopsItsReadAndNothingOfItIsKept) {
    askAll();
    // A is cancelled while its read is held.
    stops[0].request_stop();
    // The read stops, its slot goes to C, and the cancelled request hears nothing.
    ASSERT_TRUE(ScriptedSource::waitFor([&] { return source->readOrder().size() == 3; }));
    EXPECT_EQ(source->readOrder()[2], "C.jpg");
    EXPECT_EQ(asked[0].calls(), 0);
    // Nothing was remembered for A.
    EXPECT_EQ(store.figures().remembered, 0u);

    // Not marked as without picture: a later request reads the file again.
    source->releaseRead("A.jpg");
    source->releaseRead("B.jpg");
    source->releaseRead("C.jpg");
    source->releaseRead("D.jpg");
    const auto again = ask(store, files[0], Purpose::browsing).answer();
    ASSERT_TRUE(again && again->image);
    // A is read a second time: the cancelled read left no mark against the file.
    EXPECT_EQ(source->readCalls("A.jpg"), 2);
    EXPECT_EQ(asked[0].calls(), 0);
}

TEST_F(ThumbnailStoreTest, AReadThatFailsMarksTheFileForTheLifeOfTheStore) {
    const MediaFile file = phoneFile("IMG_5.jpg");
    source->script(file, {.chunks = jpegChunks(), .readFails = true});
    ThumbnailStore store(source, nullptr);

    // A failed read gives no answer. The second request is refused without a new read.
    EXPECT_FALSE(ask(store, file, Purpose::browsing).answer());
    EXPECT_FALSE(ask(store, file, Purpose::browsing).answer());
    EXPECT_EQ(source->readCalls("IMG_5.jpg"), 1);

    // A new store does not know of the failure and reads the file again.
    ThumbnailStore next(source, nullptr);
    EXPECT_FALSE(ask(next, file, Purpose::browsing).answer());
    EXPECT_EQ(source->readCalls("IMG_5.jpg"), 2);
}

TEST_F(ThumbnailStoreTest, MemoryKeeps600ThumbnailsAndLetsTheFirstRememberedGoFirst) {
    ThumbnailStore store(source, nullptr);
    std::vector<MediaFile> files;
    // 601 files, one more than the 600 that memory keeps.
    for (int i = 0; i <= 600; ++i) {
        files.push_back(phoneFile("IMG_" + std::to_string(i) + ".jpg"));
        source->script(files.back(), {.thumbnail = MediaThumbnail{nullptr, 1.0}, .chunks = jpegChunks()});
    }
    // IMG_0 is remembered first with a duration only, then 599 more files.
    for (int i = 0; i < 600; ++i) ASSERT_TRUE(ask(store, files[i], Purpose::crossing).answer());
    EXPECT_EQ(store.figures().remembered, 600u);
    // Its picture, read later, updates the entry without moving it to the back.
    const auto updated = ask(store, files[0], Purpose::browsing).answer();
    ASSERT_TRUE(updated && updated->image);
    EXPECT_EQ(store.figures().remembered, 600u);

    // The 601st file pushes out IMG_0, the first remembered, even though it was updated. IMG_1 is
    // still answered from memory, while IMG_0 goes back to the phone.
    ASSERT_TRUE(ask(store, files[600], Purpose::crossing).answer());
    EXPECT_EQ(store.figures().remembered, 600u);
    ASSERT_TRUE(ask(store, files[1], Purpose::crossing).answer());
    EXPECT_EQ(source->thumbnailCalls("IMG_1.jpg"), 1);
    ASSERT_TRUE(ask(store, files[0], Purpose::crossing).answer());
    EXPECT_EQ(source->thumbnailCalls("IMG_0.jpg"), 2);
}

TEST_F(ThumbnailStoreTest, KeepOnlyForgetsEveryOtherThumbnail) {
    ThumbnailStore store(source, nullptr);
    std::vector<MediaFile> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(phoneFile("IMG_" + std::to_string(i) + ".jpg"));
        source->script(files.back(), {.thumbnail = phoneThumbnail()});
        ASSERT_TRUE(ask(store, files.back(), Purpose::crossing).answer());
    }
    // keepOnly keeps the entries whose identity the predicate accepts, here files 1 and 3.
    store.keepOnly([&](const MediaFileIdentity& identity) {
        return identity == files[1].identity() || identity == files[3].identity();
    });
    EXPECT_EQ(store.figures().remembered, 2u);
    // The kept files answer from memory; a forgotten one is fetched again.
    for (const int i : {1, 3, 0}) ASSERT_TRUE(ask(store, files[i], Purpose::crossing).answer());
    EXPECT_EQ(source->thumbnailCalls("IMG_1.jpg"), 1);
    EXPECT_EQ(source->thumbnailCalls("IMG_3.jpg"), 1);
    EXPECT_EQ(source->thumbnailCalls("IMG_0.jpg"), 2);
    // Fetching file 0 again brings the count back to three.
    EXPECT_EQ(store.figures().remembered, 3u);
}

TEST_F(ThumbnailStoreTest, APhoneThumbnailThatThrowsIsLoggedAndTheWholeFileServes) {
    const MediaFile file = phoneFile("IMG_6.jpg");
    // thumbnailThrows makes the phone fetch throw; the store logs this at debug level.
    source->script(file, {.thumbnailThrows = true, .chunks = jpegChunks()});
    testing::CapturedLog log("Thumbnails");
    ThumbnailStore store(source, nullptr);

    // Crossing gets nothing, while browsing falls back to reading the whole file.
    EXPECT_FALSE(ask(store, file, Purpose::crossing).answer());
    const auto browsed = ask(store, file, Purpose::browsing).answer();
    ASSERT_TRUE(browsed && browsed->image);
    EXPECT_THAT(log.text(), HasSubstr("debug: No thumbnail for one file: The phone would not give a thumbnail."));
}

TEST_F(ThumbnailStoreTest, ARequestCancelledBeforeItsAnswerHearsNothingWhileOthersDo) {
    const MediaFile file = phoneFile("IMG_7.jpg");
    source->script(file, {.thumbnail = phoneThumbnail(), .thumbnailWaits = true});
    ThumbnailStore store(source, nullptr);

    std::stop_source cancelled;
    Asked gone = ask(store, file, Purpose::browsing, cancelled.get_token());
    Asked kept = ask(store, file, Purpose::browsing);
    std::stop_source early;
    early.request_stop();
    // gone is cancelled after it is asked, kept is never cancelled, and never is asked with a
    // token that is already stopped. A single phone call serves them all.
    Asked never = ask(store, file, Purpose::browsing, early.get_token());
    cancelled.request_stop();
    source->releaseThumbnails();

    EXPECT_TRUE(kept.answer());
    // The phone's answer is remembered for later requests all the same.
    EXPECT_TRUE(ask(store, file, Purpose::crossing).answer());
    // Neither cancelled request's callback ran.
    EXPECT_EQ(gone.calls(), 0);
    EXPECT_EQ(never.calls(), 0);
    EXPECT_EQ(source->thumbnailCalls("IMG_7.jpg"), 1);
}

// A long scroll: the phone is busy with the first files, the user has moved on past many more,
// and the files now in view must wait only for the fetches already running.
class PassedFiles : public ThumbnailStoreTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PassedFiles, AreDroppedUnreadAndTheFileInViewWaitsOnlyForTheRunningFetches) {
    const bool withDisk = GetParam();
    // The suite runs once with a disk cache and once without.
    auto disk = withDisk ? std::make_shared<ThumbnailDiskCache>(folder.path(), 1000) : nullptr;
    ThumbnailStore store(source, disk);

    std::vector<std::stop_source> stops(4 + 100);
    std::vector<std::string> held, passed;
    for (int i = 0; i < 4; ++i) {
        held.push_back("IMG_HELD_" + std::to_string(i) + ".jpg");
        source->script(phoneFile(held.back()), {.thumbnail = phoneThumbnail(), .thumbnailWaits = true});
        // These four held fetches take every phone-fetch thread.
        ask(store, phoneFile(held.back()), Purpose::browsing, stops[i].get_token());
    }
    // Every phone-fetch thread is held.
    ASSERT_TRUE(ScriptedSource::waitFor([&] {
        int atThePhone = 0;
        for (const auto& name : held) atThePhone += source->thumbnailCalls(name);
        return atThePhone == 4;
    }));
    for (int i = 0; i < 100; ++i) {
        passed.push_back("IMG_PASSED_" + std::to_string(i) + ".jpg");
        source->script(phoneFile(passed.back()), {.thumbnail = phoneThumbnail(), .chunks = jpegChunks()});
        // A hundred more requests queue behind them, and all 104 are cancelled before any thread
        // frees up.
        ask(store, phoneFile(passed.back()), Purpose::browsing, stops[4 + i].get_token());
    }
    for (auto& stop : stops) stop.request_stop();

    const MediaFile inView = phoneFile("IMG_IN_VIEW.jpg");
    source->script(inView, {.thumbnail = phoneThumbnail()});
    // The file in view is asked for after the cancellations and waits only for the four held
    // fetches.
    Asked shown = ask(store, inView, Purpose::browsing);
    source->releaseThumbnails();
    ASSERT_TRUE(shown.answer());

    // No passed file reached the phone or the reader.
    for (const auto& name : passed) {
        EXPECT_EQ(source->thumbnailCalls(name), 0) << name;
        EXPECT_EQ(source->readCalls(name), 0) << name;
    }
    // The fetches that had started ran on, and are remembered although nobody waits for them.
    // (Another fetch thread may still be dropping the last passed file when the answer comes.)
    ASSERT_TRUE(ScriptedSource::waitFor([&] {
        const auto figures = store.figures();
        // Five are remembered, the four held fetches and the file in view, and fetching falls to
        // zero once the cancelled queue has been dropped.
        return figures.remembered == 5 && figures.fetching == 0;
    }));

    // A dropped file asked for again is fetched afresh.
    const auto again = ask(store, phoneFile(passed.front()), Purpose::browsing).answer();
    ASSERT_TRUE(again && again->image);
    EXPECT_EQ(source->thumbnailCalls(passed.front()), 1);
    if (disk) disk->waitForSweep();
}

INSTANTIATE_TEST_SUITE_P(ThumbnailStore, PassedFiles, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithDiskCache" : "WithoutDiskCache"; });

TEST_F(ThumbnailStoreTest, DroppingTheStoreStopsItsReadsAndAnswersNoMore) {
    const MediaFile reading = phoneFile("IMG_8.jpg");
    const MediaFile waiting = phoneFile("IMG_9.jpg");
    source->script(reading, {.chunks = jpegChunks(), .readWaits = true});
    source->script(waiting, {.thumbnail = phoneThumbnail(), .thumbnailWaits = true});
    // Held in a unique_ptr so the store can be destroyed in the middle of the test.
    auto store = std::make_unique<ThumbnailStore>(source, nullptr);
    Asked read = ask(*store, reading, Purpose::browsing);
    Asked fetched = ask(*store, waiting, Purpose::browsing);
    // Waits for one open read and one held phone fetch, so destruction meets both while they are
    // under way.
    ASSERT_TRUE(ScriptedSource::waitFor([&] { return source->readsOpen() == 1; }));
    ASSERT_TRUE(ScriptedSource::waitFor([&] { return source->thumbnailCalls("IMG_9.jpg") == 1; }));

    store.reset();
    // By the time reset returns, the open read is closed, and neither callback ran, although the
    // phone fetch was still held.
    EXPECT_EQ(source->readsOpen(), 0);
    EXPECT_EQ(read.calls(), 0);
    EXPECT_EQ(fetched.calls(), 0);
}

} // namespace
} // namespace quillomar

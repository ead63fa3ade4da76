// The loader over the real thumbnail store, whose answers come from the store's own threads.

#include "app/browse/thumbnail_loader.h"
#include "tests/selection/files.h"
#include "tests/thumbnails/scripted_source.h"

#include <QApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>

namespace quillomar::app {
namespace {

using testing::ScriptedSource;

// Builds a 40-by-30 image with four equal bytes per pixel; the optional duration lets a video's
// answer carry one, as the third file's 12.0 does below.
MediaThumbnail phoneThumbnail(std::optional<double> duration = std::nullopt) {
    return MediaThumbnail{Image::make(40, 30, std::vector<std::uint8_t>(40 * 30 * 4, 180)), duration};
}

// Lets the GUI thread take posted answers until `condition` holds; false after ten seconds.
template <class Condition>
bool processUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Each pass handles posted events for at most 5 ms, then rechecks the condition and the
        // deadline, so answers that never come fail the test instead of hanging it.
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class LoaderOverStore : public ::testing::Test {
protected:
    // A fresh scripted source per test; answers are scripted on it before the store is built over
    // it.
    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
};

TEST_F(LoaderOverStore, AnswersFromTheStoresThreadsReachTheTilesOnTheGuiThread) {
    std::vector<MediaFile> files{photo("a.jpg"), photo("b.jpg"), photo("c.mp4")};
    // photo() makes a photo; the third file is turned into a video so its duration can be read
    // back through the loader.
    files[2].kind = MediaKind::video;
    source->script(files[0], {.thumbnail = phoneThumbnail()});
    source->script(files[1], {.thumbnail = phoneThumbnail()});
    source->script(files[2], {.thumbnail = phoneThumbnail(12.0)});
    ThumbnailStore store(source, nullptr);
    ThumbnailLoader loader(store);
    std::vector<MediaFileIdentity> arrived;
    const auto guiThread = QThread::currentThread();
    loader.arrived = [&](const MediaFileIdentity& identity) {
        // The store answers on its own threads, so this holds only if the loader hands each answer
        // to the GUI thread before calling arrived.
        EXPECT_EQ(QThread::currentThread(), guiThread);
        arrived.push_back(identity);
    };

    loader.want({&files[0], &files[1], &files[2]}, true);
    ASSERT_TRUE(processUntil([&] { return arrived.size() == 3; }));
    for (const auto& file : files) EXPECT_NE(loader.picture(file, 60, 1.0), nullptr) << file.name();
    EXPECT_EQ(loader.duration(files[2]), 12.0);
}

TEST_F(LoaderOverStore, AFileThatLeavesTheViewIsCancelledAndItsLateAnswerNeverArrives) {
    const MediaFile slow = photo("slow.jpg");
    const MediaFile quick = photo("quick.jpg");
    // thumbnailWaits holds slow.jpg's answer inside the source until releaseThumbnails, so the
    // view can change while its request is still open.
    source->script(slow, {.thumbnail = phoneThumbnail(), .thumbnailWaits = true});
    source->script(quick, {.thumbnail = phoneThumbnail()});
    ThumbnailStore store(source, nullptr);
    ThumbnailLoader loader(store);
    std::vector<std::string> arrived;
    loader.arrived = [&](const MediaFileIdentity& identity) { arrived.push_back(*identity.path.lastComponent()); };

    loader.want({&slow}, true);
    // Waiting until the source has been asked for slow.jpg makes the next want stop a request
    // already being worked on.
    ASSERT_TRUE(ScriptedSource::waitFor([&] { return source->thumbnailCalls("slow.jpg") == 1; }));
    loader.want({&quick}, true);
    ASSERT_TRUE(processUntil([&] { return !arrived.empty(); }));
    source->releaseThumbnails();
    // Once nothing is fetching, the slow answer is dropped or posted; the twenty rounds of events
    // below let any posted answer come in.
    ASSERT_TRUE(ScriptedSource::waitFor([&] { return store.figures().fetching == 0; }));
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    EXPECT_EQ(arrived, std::vector<std::string>{"quick.jpg"});
    EXPECT_EQ(loader.picture(slow, 60, 1.0), nullptr);
}

TEST_F(LoaderOverStore, ALoaderDestroyedWhileAnswersArriveTakesNone) {
    std::vector<MediaFile> files;
    // Two hundred files, so answers are still coming from the store's threads when the loader
    // leaves its scope after one round of events.
    for (int i = 0; i < 200; ++i) files.push_back(photo("f" + std::to_string(i) + ".jpg"));
    for (const auto& file : files) source->script(file, {.thumbnail = phoneThumbnail()});
    ThumbnailStore store(source, nullptr);
    std::vector<const MediaFile*> wanted;
    for (const auto& file : files) wanted.push_back(&file);
    for (int round = 0; round < 5; ++round) {
        int arrived = 0;
        {
            ThumbnailLoader loader(store);
            loader.arrived = [&](const MediaFileIdentity&) { ++arrived; };
            loader.want(wanted, true);
            QApplication::processEvents();
        }
        // Any count after the loader's scope ends would mean a posted answer reached a destroyed
        // loader's callback.
        const int before = arrived;
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        EXPECT_EQ(arrived, before);
    }
}

} // namespace
} // namespace quillomar::app

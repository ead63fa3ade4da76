#pragma once

// A discovery the test reports through, and a phone in memory whose listing can be held back,
// for driving the application model through every transition without USB.

#include "app/model/app_model.h"
#include "core/concurrency/channel.h"
#include "core/concurrency/stream.h"
#include "core/media/device_source.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillomar::app::testing {

// Runs the main thread's events until `done()` holds; false after `limit` without it. The limit
// only guards against a hang: every wait ends on its condition.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Presses "Start crossing" and waits until the destination's drive has answered whether it can take
// the files: the crossing screen shows then, or the destination alert, or nothing changed.
inline bool startCrossing(AppModel& model) {
    model.startCrossing();
    return waitUntil([&] { return !model.isStartingCrossing(); });
}
// Asks for another destination (the test's folder chooser answers) and waits until the folders
// chosen have been checked. True when one of them is the destination now.
inline bool changeDestination(AppModel& model) {
    bool set = false;
    // A new destination is published first unmeasured.
    const auto noted = QObject::connect(&model, &AppModel::destinationChanged, [&] {
        if (model.destination() && !model.destination()->measured) set = true;
    });
    model.changeDestination();
    waitUntil([&] { return !model.isChoosingDestination(); });
    QObject::disconnect(noted);
    return set;
}
// The destination alert's "Choose destination…", waited for likewise.
inline void chooseAnotherDestination(AppModel& model) {
    model.chooseAnotherDestination();
    waitUntil([&] { return !model.isChoosingDestination(); });
}
// The same for the landed screen's "Try again".
inline bool tryAgain(AppModel& model) {
    model.tryAgain();
    return waitUntil([&] { return !model.isStartingCrossing(); });
}

// Runs the events already posted, and those they post in turn, a few rounds.
inline void settle() {
    for (int round = 0; round < 5; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

class FakeDiscovery final : public DeviceDiscovery {
public:
    Stream<DeviceConnection> connections() override {
        ++connectionsCalls;
        return Stream<DeviceConnection>(std::make_unique<Reader>(*this));
    }
    void lookAgain() override { ++lookAgainCalls; }

    void report(DeviceConnection connection) { channel_->send(std::move(connection)); }
    // Ends the stream with `error`, after the reports sent before.
    void fail(std::exception_ptr error) { channel_->fail(std::move(error)); }

    std::atomic<int> connectionsCalls{0};
    std::atomic<int> lookAgainCalls{0};

    // How many times the model's reader has asked for the next report: once it has asked n + 1
    // times, it has posted n reports to the main thread.
    std::atomic<int> asked{0};

    // Blocks (without running the main thread's events) until the reader has posted `count` reports.
    bool waitUntilPosted(int count) {
        for (int i = 0; i < 20000 && asked.load() < count + 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return asked.load() >= count + 1;
    }

private:
    class Reader final : public Stream<DeviceConnection>::Source {
    public:
        explicit Reader(FakeDiscovery& discovery) : discovery_(discovery) {}
        std::optional<DeviceConnection> next(std::stop_token stop) override {
            ++discovery_.asked;
            return discovery_.channel_->receive(stop);
        }

    private:
        FakeDiscovery& discovery_;
    };

    std::shared_ptr<Channel<DeviceConnection>> channel_ = std::make_shared<Channel<DeviceConnection>>();
};

// A gate a worker waits at until the test opens it (or the worker is stopped).
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // True once open; false when stopped first.
    bool wait(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        return changed_.wait(lock, stop, [this] { return open_; });
    }
    bool hasWaiter() {
        std::lock_guard lock(mutex_);
        return waiting_ > 0;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool open_ = false; // guarded by mutex_
    int waiting_ = 0;   // guarded by mutex_
};

// A phone in memory. Each file's bytes are a pattern of its size; deletions are recorded.
class FakePhone final : public DeviceSource {
public:
    FakePhone(std::string identifier, std::vector<MediaFile> files)
        : identifier_(std::move(identifier)), files_(std::move(files)) {}

    DeviceIdentifier identifier() const override { return DeviceIdentifier(identifier_); }
    std::string displayName() const override { return "Phone " + identifier_; }

    Stream<MediaFile> listMediaFiles(const MediaRoots&) override {
        ++listings;
        return spawnStream<MediaFile>("fake-listing", [this](StreamSender<MediaFile>& sender) {
            if (listingGate && !listingGate->wait(sender.stopToken())) return;
            if (listingFails) throw std::runtime_error("The phone stopped answering.");
            for (const auto& file : files_) {
                if (!sender.send(file)) return;
            }
        });
    }

    // With findsAhead, counts every file as found before the listing gate, as a phone does while it
    // describes a folder's objects, and yields them after it.
    Stream<MediaFile> listMediaFiles(const MediaRoots& roots, FoundCount found) override {
        if (!findsAhead) return listMediaFiles(roots);
        ++listings;
        return spawnStream<MediaFile>("fake-listing",
                                      [this, found = std::move(found)](StreamSender<MediaFile>& sender) {
                                          for (std::size_t count = 1; count <= files_.size(); ++count)
                                              found(static_cast<std::int64_t>(count));
                                          if (listingGate && !listingGate->wait(sender.stopToken())) return;
                                          for (const auto& file : files_) {
                                              if (!sender.send(file)) return;
                                          }
                                      });
    }

    Stream<Chunk> readFile(const MediaFile& file) override {
        const int read = ++reads;
        if (beforeRead) beforeRead(read);
        if (!connected) throw std::runtime_error("The phone is gone.");
        Chunk bytes(file.size);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + file.size);
        if (read == gatedRead && readGate) {
            // Held back until the gate opens; the reader's stop ends the wait.
            return spawnStream<Chunk>("fake-read", [gate = readGate, bytes](StreamSender<Chunk>& sender) {
                if (gate->wait(sender.stopToken())) sender.send(bytes);
            });
        }
        return Stream<Chunk>::of({std::move(bytes)});
    }

    std::optional<DeviceStorage> storage(std::stop_token) override {
        if (storageFails) throw std::runtime_error("No storage figures.");
        return DeviceStorage{64'000'000'000, 10'000'000'000 + deletedNames().size()};
    }

    bool isConnected(std::stop_token stop) override {
        if (connectionGate && !connectionGate->wait(stop)) return false;
        return connected;
    }

    void deleteFile(const MediaFile& file, std::stop_token) override {
        if (beforeDelete) beforeDelete(file);
        if (!deleteError.empty()) throw std::runtime_error(deleteError);
        std::lock_guard lock(mutex_);
        deletedFiles.push_back(file.name());
    }

    std::vector<std::string> deletedNames() {
        std::lock_guard lock(mutex_);
        return deletedFiles;
    }

    // Set before the model lists the phone.
    std::shared_ptr<Gate> listingGate;
    bool findsAhead = false;
    std::atomic<bool> listingFails{false};
    std::atomic<bool> storageFails{false};
    std::atomic<bool> connected{true};
    std::atomic<int> listings{0};
    std::atomic<int> reads{0};
    // Called on the reading thread with the 1-based number of each read, before it starts.
    std::function<void(int)> beforeRead;
    // The read of this number waits for readGate before it yields its bytes.
    int gatedRead = 0;
    std::shared_ptr<Gate> readGate;
    // Set, every connection check waits for it to open (or for the checker's stop).
    std::shared_ptr<Gate> connectionGate;
    // Set before freeing space: every deletion fails with this text.
    std::string deleteError;
    // Set before freeing space: called on the deleting thread before each deletion.
    std::function<void(const MediaFile&)> beforeDelete;

private:
    std::string identifier_;
    std::vector<MediaFile> files_;
    std::mutex mutex_;
    std::vector<std::string> deletedFiles; // guarded by mutex_
};

} // namespace quillomar::app::testing

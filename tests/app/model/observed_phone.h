#pragma once

// A real phone source seen through a thin wrapper that lets a test act at a chosen moment of a
// crossing (before the n-th file read), and a discovery that reports the wrapper in its place.

#include "core/concurrency/stream.h"
#include "core/media/device_source.h"

#include <atomic>
#include <functional>
#include <memory>

namespace quillomar::app::testing {

class ObservedSource final : public DeviceSource {
public:
    explicit ObservedSource(std::shared_ptr<DeviceSource> inner) : inner_(std::move(inner)) {}

    DeviceIdentifier identifier() const override { return inner_->identifier(); }
    std::string displayName() const override { return inner_->displayName(); }
    Stream<MediaFile> listMediaFiles(const MediaRoots& roots) override {
        listing();
        return inner_->listMediaFiles(roots);
    }
    Stream<MediaFile> listMediaFiles(const MediaRoots& roots, FoundCount found) override {
        listing();
        return inner_->listMediaFiles(roots, std::move(found));
    }
    Stream<Chunk> readFile(const MediaFile& file) override {
        const int read = ++reads;
        if (beforeRead) beforeRead(read);
        return inner_->readFile(file);
    }
    std::optional<DeviceStorage> storage(std::stop_token stop) override { return inner_->storage(stop); }
    bool isConnected(std::stop_token stop) override { return inner_->isConnected(stop); }
    void deleteFile(const MediaFile& file, std::stop_token stop) override { inner_->deleteFile(file, stop); }
    std::optional<MediaThumbnail> thumbnail(const MediaFile& file, int maxPixelSize, std::stop_token stop) override {
        if (ownThumbnail) return ownThumbnail;
        return inner_->thumbnail(file, maxPixelSize, stop);
    }
    std::optional<std::filesystem::path> localFolder() const override { return inner_->localFolder(); }
    FailureCause causeOf(const std::exception_ptr& failure, const MediaFile* file, std::stop_token stop) override {
        return inner_->causeOf(failure, file, stop);
    }
    std::optional<MediaFile> describeAgain(const MediaFile& file, std::stop_token stop) override {
        return inner_->describeAgain(file, stop);
    }
    bool isStillPluggedIn() override { return inner_->isStillPluggedIn(); }
    bool readsFilesWhole() const override { return inner_->readsFilesWhole(); }
    std::optional<Clock::TimePoint> awaitedSince() const override { return inner_->awaitedSince(); }

    // Called on the scanning thread with the 1-based number of each listing, before it starts; what
    // it throws is the listing's failure.
    std::function<void(int)> beforeList;
    std::atomic<int> listings{0};

    // Called on the reading thread with the 1-based number of each file read, before it starts.
    std::function<void(int)> beforeRead;
    std::atomic<int> reads{0};
    // When set before the phone is scanned, the phone's own thumbnail of every file.
    std::optional<MediaThumbnail> ownThumbnail;

private:
    void listing() {
        const int listed = ++listings;
        if (beforeList) beforeList(listed);
    }
    std::shared_ptr<DeviceSource> inner_;
};

// Reports what `inner` reports, with every connected source replaced by one ObservedSource per
// source object.
class ObservedDiscovery final : public DeviceDiscovery {
public:
    ObservedDiscovery(std::shared_ptr<DeviceDiscovery> inner, std::shared_ptr<ObservedSource> observed)
        : inner_(std::move(inner)), observed_(std::move(observed)) {}

    Stream<DeviceConnection> connections() override {
        return Stream<DeviceConnection>(std::make_unique<Counted>(
            spawnStream<DeviceConnection>(
                "observed-discovery",
                [inner = inner_, observed = observed_](StreamSender<DeviceConnection>& sender) {
                    auto connections = inner->connections();
                    while (auto connection = connections.next(sender.stopToken())) {
                        if (connection->source()) connection = DeviceConnection::connected(observed);
                        if (!sender.send(std::move(*connection))) return;
                    }
                }),
            asked_));
    }
    void lookAgain() override { inner_->lookAgain(); }

    // How many times the reader has asked for the next report: once it has asked n + 1 times, it
    // has handed the model n reports.
    int asked() const { return *asked_; }

private:
    class Counted final : public Stream<DeviceConnection>::Source {
    public:
        Counted(Stream<DeviceConnection> inner, std::shared_ptr<std::atomic<int>> asked)
            : inner_(std::move(inner)), asked_(std::move(asked)) {}
        std::optional<DeviceConnection> next(std::stop_token stop) override {
            ++*asked_;
            return inner_.next(stop);
        }

    private:
        Stream<DeviceConnection> inner_;
        std::shared_ptr<std::atomic<int>> asked_;
    };

    std::shared_ptr<DeviceDiscovery> inner_;
    std::shared_ptr<ObservedSource> observed_;
    std::shared_ptr<std::atomic<int>> asked_ = std::make_shared<std::atomic<int>>(0);
};

} // namespace quillomar::app::testing

#pragma once

// A phone in memory for the picture tools: camera photos and videos over four months and a few
// screenshots, each with a made-up preview (a gradient whose hue follows the file's name) that it
// hands the thumbnail store as a phone hands its own, so the real model, store, loader and views
// draw them. One read can be held back, to picture a crossing under way.

#include "core/concurrency/stream.h"
#include "core/media/device_source.h"
#include "platform/calendar.h"
#include "tests/app/model/fake_phone.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillomar::tools {

inline MediaFile demoFile(const std::string& folder, const std::string& name, int year, unsigned month, unsigned day,
                          std::uint64_t size, MediaKind kind) {
    const std::chrono::sys_days date{std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day)};
    const DevicePath path = folder == "Screenshots" ? DevicePath{"Pictures", "Screenshots", name}
                                                    : DevicePath{"DCIM", "Camera", name};
    return MediaFile(DeviceIdentifier("R58M12345"), std::string("Internal shared storage"), path, size,
                     Instant(date) + std::chrono::hours(12), kind, SourceHandle(name));
}

// 17, 9, 23 and 6 camera files from August 2026 back, one in five a video, and two screenshots.
inline std::vector<MediaFile> demoFiles() {
    std::vector<MediaFile> files;
    const int counts[] = {17, 9, 23, 6};
    for (int m = 0; m < 4; ++m) {
        for (int i = 0; i < counts[m]; ++i) {
            const bool video = i % 5 == 3;
            const std::string name =
                (video ? "VID_" : "IMG_") + std::to_string(m) + std::to_string(1000 + i) + (video ? ".mp4" : ".jpg");
            files.push_back(demoFile("Camera", name, 2026, static_cast<unsigned>(8 - m),
                                     static_cast<unsigned>(28 - i % 27), 1'000'000 + static_cast<std::uint64_t>(i) * 7919,
                                     video ? MediaKind::video : MediaKind::photo));
        }
    }
    files.push_back(demoFile("Screenshots", "Screenshot_20260812.png", 2026, 8, 12, 310'000, MediaKind::photo));
    files.push_back(demoFile("Screenshots", "Screenshot_20260704.png", 2026, 7, 4, 295'000, MediaKind::photo));
    return files;
}

class DemoPhone final : public DeviceSource {
public:
    explicit DemoPhone(std::vector<MediaFile> files) : files_(std::move(files)) {}

    DeviceIdentifier identifier() const override { return DeviceIdentifier("R58M12345"); }
    std::string displayName() const override { return "Pixel 7"; }

    Stream<MediaFile> listMediaFiles(const MediaRoots&) override {
        return spawnStream<MediaFile>("demo-listing", [this](StreamSender<MediaFile>& sender) {
            for (const auto& file : files_)
                if (!sender.send(file)) return;
        });
    }

    Stream<Chunk> readFile(const MediaFile& file) override {
        const int read = ++reads;
        Chunk bytes(file.size);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + file.size);
        if (read < heldRead || !readGate) return Stream<Chunk>::of({std::move(bytes)});
        // Held back until the gate opens, or the crossing stops.
        return spawnStream<Chunk>("demo-read", [gate = readGate, bytes](StreamSender<Chunk>& sender) {
            if (gate->wait(sender.stopToken())) sender.send(bytes);
        });
    }

    std::optional<DeviceStorage> storage(std::stop_token) override { return DeviceStorage{128'000'000'000, 28'000'000'000}; }

    std::optional<MediaThumbnail> thumbnail(const MediaFile& file, int maxPixelSize, std::stop_token) override {
        const int hue = static_cast<int>(std::hash<std::string>{}(file.name()) % 360);
        const int height = std::max(1, std::min(maxPixelSize, 240) * 3 / 4);
        QImage image(height * 4 / 3, height, QImage::Format_RGBA8888);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, image.width(), image.height());
        gradient.setColorAt(0, QColor::fromHsv(hue, 120, 230));
        gradient.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 120));
        painter.fillRect(image.rect(), gradient);
        painter.setBrush(QColor(255, 255, 255, 90));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(image.width() * 0.69, image.height() * 0.33), height * 0.15, height * 0.15);
        painter.end();
        std::vector<std::uint8_t> rgba(image.constBits(), image.constBits() + image.sizeInBytes());
        MediaThumbnail thumbnail;
        thumbnail.image = Image::make(image.width(), image.height(), std::move(rgba));
        if (file.kind == MediaKind::video) thumbnail.duration = 7.0 + static_cast<double>(file.size % 4000);
        return thumbnail;
    }

    // From read number `heldRead` on (counted from 1), each read waits for `readGate` to open.
    int heldRead = 0;
    std::shared_ptr<app::testing::Gate> readGate;
    std::atomic<int> reads{0};

private:
    std::vector<MediaFile> files_;
};

} // namespace quillomar::tools

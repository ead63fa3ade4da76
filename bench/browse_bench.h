#pragma once

// What the browse benchmarks share: 20,000 files in 120 months, one prepared picture for every
// tile or row, a paint counter and the median of the measures.

#include "app/browse/thumbnail_tile.h"
#include "app/browse/tile_pictures.h"
#include "core/selection/month_section.h"
#include "platform/calendar.h"

#include <QColor>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillomar::bench {

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// 167 files in each of 120 months, newest month first; every seventh file a video.
inline std::shared_ptr<const std::vector<MonthSection>> makeSections() {
    auto sections = std::make_shared<std::vector<MonthSection>>();
    const Calendar calendar = Calendar::utc();
    for (int m = 0; m < 120; ++m) {
        const int year = 2026 - m / 12;
        const int month = 12 - m % 12;
        const Instant start = calendar.startOfMonth(year, month);
        std::vector<MediaFile> files;
        for (int i = 0; i < 167; ++i)
            files.emplace_back(
                DeviceIdentifier("R58M12345"), std::string("Internal shared storage"),
                DevicePath{"DCIM", "Camera", "IMG_" + std::to_string(m) + "_" + std::to_string(i) + ".jpg"},
                2000000 + static_cast<std::uint64_t>(i), start + std::chrono::hours(167 - i),
                i % 7 == 0 ? MediaKind::video : MediaKind::photo, SourceHandle(std::to_string(i)));
        sections->emplace_back(start, std::move(files));
    }
    return sections;
}

// Every tile or row shows one prepared picture, as once the thumbnails have arrived; videos
// report `videoDuration` (none by default).
class SamePicture : public app::TilePictures {
public:
    explicit SamePicture(std::optional<double> videoDuration = std::nullopt) : videoDuration_(videoDuration) {}
    void want(const std::vector<const MediaFile*>&, bool) override {}
    const QPixmap* picture(const MediaFile&, int side, qreal ratio) override {
        if (side != side_) {
            QImage image(320, 240, QImage::Format_RGBA8888);
            image.fill(QColor(90, 140, 200));
            pixmap_ = app::preparedTilePicture(image, side, ratio);
            side_ = side;
        }
        return &pixmap_;
    }
    std::optional<double> duration(const MediaFile& file) const override {
        return file.kind == MediaKind::video ? videoDuration_ : std::nullopt;
    }

private:
    std::optional<double> videoDuration_;
    QPixmap pixmap_;
    int side_ = 0;
};

// Counts the paint events of the viewports it watches, to show that painting happened.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

} // namespace quillomar::bench

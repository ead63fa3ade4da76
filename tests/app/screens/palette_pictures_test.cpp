// The pieces a dark palette once hid, drawn as the picture tools draw them and checked pixel by
// pixel in the light palette, the pictures' dark palette and Fusion's dark palette as a desktop
// theme tool sets it: the phone header's gauge shows its empty track, and an empty checkbox (a
// grid month's, a list month's, a Settings row's) reads as a box, apart from a ticked and a
// mixed one.

#include "app/browse/browse_list.h"
#include "app/browse/device_header.h"
#include "app/browse/month_checkbox.h"
#include "app/browse/month_section_header.h"
#include "app/screens/settings_window.h"
#include "tests/app/browse/month_sections.h"
#include "tests/app/browse/recording_control.h"
#include "tests/app/tools/picture_files.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace quillomar::app {
namespace {

struct PaletteCase {
    const char* name;
    QPalette (*palette)();
};

QPalette lightPalette() { return QApplication::style()->standardPalette(); }

// How far apart two colours look: the difference of their lightness, 0 to 255.
int contrast(const QColor& a, const QColor& b) {
    const auto luma = [](const QColor& c) { return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue(); };
    return static_cast<int>(std::lround(std::abs(luma(a) - luma(b))));
}

// Far enough apart to be told apart at a glance; a style's outline that a dark palette swallowed
// was some 12 apart from its background.
constexpr int clearlyApart = 40;
constexpr int apart = 24;

class PalettePictures : public ::testing::TestWithParam<PaletteCase> {
protected:
    void SetUp() override {
        // The pictures are drawn in Fusion, the style these palettes are made for.
        if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        palette = GetParam().palette();
    }

    // The widget drawn as a picture tool draws it, at its size.
    QImage picture(QWidget& widget) {
        widget.setPalette(palette);
        widget.show();
        QApplication::processEvents();
        return widget.grab().toImage();
    }

    QPalette palette;
};

// The box of a checkbox widget, in the coordinates of `ancestor`.
QRect indicatorOf(const QCheckBox& box, const QWidget& ancestor) {
    QStyleOptionButton option;
    option.initFrom(&box);
    const QRect inside = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    return inside.translated(box.mapTo(&ancestor, QPoint(0, 0)));
}

// The share of the pixels of two pictures of one size that look clearly different.
double differingShare(const QImage& a, const QImage& b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (contrast(a.pixelColor(x, y), b.pixelColor(x, y)) >= apart) ++differing;
    return static_cast<double>(differing) / std::max(1, a.width() * a.height());
}

// An empty box's outline (the middle of its left edge) stands apart from what surrounds it (3
// pixels further left).
void expectEmptyBoxReads(const QImage& image, const QRect& box) {
    ASSERT_FALSE(box.isEmpty());
    const int y = box.center().y();
    const QColor edge = image.pixelColor(box.left(), y);
    const QColor around = image.pixelColor(box.left() - 3, y);
    EXPECT_GE(contrast(edge, around), clearlyApart)
        << "edge " << edge.name().toStdString() << " around " << around.name().toStdString();
}

TEST_P(PalettePictures, TheGaugeShowsItsEmptyTrackAndOutlineApartFromTheHeader) {
    DeviceHeader header;
    header.resize(600, header.sizeHint().height());
    header.setDevice(QStringLiteral("Pixel 7"), DeviceStorage{100'000'000'000, 50'000'000'000});
    const QImage image = picture(header);
    const QRect gauge = header.gauge()->geometry();
    ASSERT_TRUE(header.gauge()->isVisible());
    const QColor background = image.pixelColor(header.width() - 10, gauge.center().y());

    // Down a column of the empty half: the track in the middle, its outline on the way.
    const int x = gauge.right() - 20;
    const QColor track = image.pixelColor(x, gauge.center().y());
    int outline = 0;
    for (int y = gauge.top(); y <= gauge.bottom(); ++y)
        outline = std::max(outline, contrast(image.pixelColor(x, y), background));
    EXPECT_GE(contrast(track, background), apart)
        << "track " << track.name().toStdString() << " background " << background.name().toStdString();
    EXPECT_GE(outline, clearlyApart);
    // The filled half stands apart from the empty one.
    EXPECT_GE(contrast(image.pixelColor(gauge.left() + 20, gauge.center().y()), track), apart);
}

TEST_P(PalettePictures, AnEmptyMonthBoxReadsAsABoxApartFromTickedAndMixed) {
    const MediaFile a1 = photo("a1.jpg", utc(2026, 8, 3));
    const MediaFile a2 = photo("a2.jpg", utc(2026, 8, 2));
    const auto section = std::make_shared<const MonthSection>(utc(2026, 8, 1), std::vector<MediaFile>{a1, a2});
    MonthSectionHeader header(section, Calendar::utc());
    header.resize(500, header.sizeHint().height());
    RecordingControl recorder;
    const auto boxIn = [&](const std::vector<MediaFile>& included) {
        recorder.selection = Selection();
        for (const auto& file : included) recorder.selection.setIncluded(file, true);
        header.setControl(recorder.control());
        return picture(header);
    };
    const QImage none = boxIn({});
    const QImage all = boxIn({a1, a2});
    const QImage mixed = boxIn({a1});
    const QRect box = indicatorOf(*header.checkbox(), header);

    expectEmptyBoxReads(none, box);
    // A tick or a dash at least: a tenth of the box looks different.
    EXPECT_GE(differingShare(none.copy(box), all.copy(box)), 0.1);
    EXPECT_GE(differingShare(none.copy(box), mixed.copy(box)), 0.1);
    EXPECT_GE(differingShare(all.copy(box), mixed.copy(box)), 0.1);
}

TEST_P(PalettePictures, AnEmptyMonthBoxInTheListReadsAsABox) {
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    BrowseList list(Calendar::utc(), settings);
    list.resize(600, 300);
    list.setSections(monthSections(2, 3, [](int year, unsigned month, int i) {
        return utc(year, month, 10 + static_cast<unsigned>(i));
    }));
    RecordingControl recorder;
    list.setControl(recorder.control());
    list.setPalette(palette);
    list.show();
    QApplication::processEvents();
    const QImage image = list.viewport()->grab().toImage();
    expectEmptyBoxReads(image, list.monthRowLayout(0).checkbox);
}

TEST_P(PalettePictures, AnEmptySettingsBoxReadsAsABox) {
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("Quillomar.conf")), QSettings::IniFormat);
    SettingsWindow window(settings);
    const QImage image = picture(window);
    ASSERT_FALSE(window.downloadsBox()->isChecked());
    expectEmptyBoxReads(image, indicatorOf(*window.downloadsBox(), window));
    ASSERT_TRUE(window.screenshotsBox()->isChecked());
    EXPECT_GE(differingShare(image.copy(indicatorOf(*window.downloadsBox(), window)),
                             image.copy(indicatorOf(*window.screenshotsBox(), window))),
              0.1);
}

// The pictures' dark palette dims what is disabled, as a desktop's does: the days of the
// neighbouring months in the date popover, a disabled button's text.
TEST(PicturePalettes, DisabledTextIsDimmerThanActiveText) {
    for (const QPalette& palette : {tools::darkPalette(), tools::fusionDarkPalette()}) {
        for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            EXPECT_GE(contrast(palette.color(QPalette::Active, role), palette.color(QPalette::Disabled, role)),
                      clearlyApart);
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, PalettePictures,
                         ::testing::Values(PaletteCase{"light", &lightPalette},
                                           PaletteCase{"dark", &tools::darkPalette},
                                           PaletteCase{"fusionDark", &tools::fusionDarkPalette}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quillomar::app

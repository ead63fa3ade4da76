/*
 * Checks each of the nine glyphs three ways: the fallback icon draws a visible shape at 1x and 2x,
 * the themed-or-fallback icon draws something at 24 pixels, and the disabled fallback is drawn
 * differently from the normal one. Each glyph's theme name is the failure message and, made into a
 * valid identifier, the test's name suffix.
 */
#include "app/browse/icons.h"

#include <QImage>
#include <QPixmap>

#include <algorithm>

#include <gtest/gtest.h>

namespace quillomar::app {
namespace {

// Counts pixels that are more than half opaque, so faint antialiased edges alone cannot pass a
// test.
int opaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 128) ++count;
    return count;
}

class GlyphTest : public ::testing::TestWithParam<Glyph> {};

TEST_P(GlyphTest, FallbackIsNeverBlankAtAnyScale) {
    for (const qreal scale : {1.0, 2.0}) {
        const QImage image = fallbackIcon(GetParam()).pixmap(QSize(16, 16), scale).toImage();
        // The pixmap is sized in device pixels, so 16 logical pixels at scale 2 give an image 32
        // wide.
        EXPECT_EQ(image.width(), static_cast<int>(16 * scale));
        // The bar grows with the area: more than 12 opaque pixels at scale 1, and more than 48 at
        // scale 2.
        EXPECT_GT(opaquePixels(image), static_cast<int>(12 * scale * scale)) << themeName(GetParam());
    }
}

TEST_P(GlyphTest, ThemedOrFallbackIconDrawsSomething) {
    const QImage image = glyphIcon(GetParam()).pixmap(QSize(24, 24)).toImage();
    EXPECT_GT(opaquePixels(image), 10) << themeName(GetParam());
}

TEST_P(GlyphTest, DisabledFallbackIsDrawnInTheSecondaryColour) {
    const QImage normal = fallbackIcon(GetParam()).pixmap(QSize(16, 16), QIcon::Normal).toImage();
    const QImage disabled = fallbackIcon(GetParam()).pixmap(QSize(16, 16), QIcon::Disabled).toImage();
    EXPECT_NE(normal, disabled);
}

INSTANTIATE_TEST_SUITE_P(All, GlyphTest,
                         ::testing::Values(Glyph::folder, Glyph::phone, Glyph::chevronDown, Glyph::tick, Glyph::photo,
                                           Glyph::video, Glyph::grid, Glyph::list, Glyph::filter),
                         [](const auto& info) {
                             std::string name = themeName(info.param);
                             // Test parameter names may hold only letters, digits and underscores,
                             // so a name such as a-b becomes a_b.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace quillomar::app

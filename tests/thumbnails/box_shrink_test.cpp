/*
 * Checks boxShrink, which averages factor-by-factor blocks of each band on its own, and
 * boxShrinkFactor, which picks that factor from an image's size and a thumbnail's longest side.
 */
#include "core/thumbnails/box_shrink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillomar {
namespace {

using ::testing::ElementsAre;

// With factor 2 the result is ceil(5/2) x ceil(3/2) = 3 x 2. The top-right block averages only 50
// and 70 to 60, and the bottom-right corner holds 255 alone, so a partial block is divided by the
// pixels it actually has.
TEST(BoxShrink, AveragesWholeAndPartialBlocksWithoutDroppingEdges) {
    // 5 x 3, one band: the right column and bottom row form partial blocks.
    const std::uint8_t pixels[] = {10, 20, 30,  40,  50, //
                                   30, 40, 50,  60,  70, //
                                   0,  0,  100, 100, 255};
    const Bitmap small = boxShrink(pixels, 5, 3, 1, 2);
    EXPECT_EQ(small.width, 3);
    EXPECT_EQ(small.height, 2);
    EXPECT_THAT(small.pixels, ElementsAre(25, 45, 60, 0, 100, 255));
}

TEST(BoxShrink, KeepsBandsApart) {
    const std::uint8_t pixels[] = {255, 0, 10, 255, 0, 30, 255, 0, 50, 255, 0, 70};
    const Bitmap small = boxShrink(pixels, 2, 2, 3, 2);
    EXPECT_THAT(small.pixels, ElementsAre(255, 0, 40));
}

TEST(BoxShrink, TheFactorLeavesAtLeastTheThumbnailsSize) {
    struct Case {
        int width, height, maxPixelSize, factor;
    };
    // 2016 / 6 = 336 still reaches 320 while 2016 / 7 = 288 would not. 639 / 2 = 319 falls short,
    // so 639 keeps factor 1. A size of 0 is expected to give 1.
    for (const Case& c : {Case{2016, 1512, 320, 6}, Case{4032, 3024, 320, 12}, Case{639, 100, 320, 1},
                          Case{640, 100, 320, 2}, Case{300, 200, 320, 1}, Case{100, 100, 0, 1}}) {
        EXPECT_EQ(boxShrinkFactor(c.width, c.height, c.maxPixelSize), c.factor) << c.width << "x" << c.height;
    }
}

} // namespace
} // namespace quillomar

#pragma once

// Fast integer shrinking of a decoder's bitmap before the final resize. Internal to
// core/thumbnails.

#include <cstdint>
#include <vector>

namespace quillomar {

struct Bitmap {
    int width = 0;
    int height = 0;
    int bands = 0;
    std::vector<std::uint8_t> pixels; // interleaved, 8 bits a sample, rows without padding
};

// The largest whole factor by which a width x height image can shrink and still cover a thumbnail
// that fits within maxPixelSize on both sides: 1 when it is no larger than that already.
int boxShrinkFactor(int width, int height, int maxPixelSize);

// Averages `factor` x `factor` blocks of an 8-bit interleaved image of `bands` bands; blocks at the
// right and bottom edges may be partial, so the result is ceil(width / factor) x
// ceil(height / factor). One pass over the pixels; any thread.
Bitmap boxShrink(const std::uint8_t* pixels, int width, int height, int bands, int factor);

} // namespace quillomar

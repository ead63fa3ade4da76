/*
 * Shrinks an 8-bit interleaved image by a whole factor by averaging square blocks, and picks that
 * factor from the image's size and the thumbnail's longest side.
 */
#include "core/thumbnails/box_shrink.h"

#include <algorithm>

namespace quillomar {

int boxShrinkFactor(int width, int height, int maxPixelSize) {
    if (width <= 0 || height <= 0 || maxPixelSize <= 0) return 1;
    // The longer side is divided and floored. For example, 6000 x 4000 with 256 gives 23, which
    // leaves 261 x 174, whose longer side still covers 256.
    return std::max(1, std::max(width, height) / maxPixelSize);
}

Bitmap boxShrink(const std::uint8_t* pixels, int width, int height, int bands, int factor) {
    factor = std::max(factor, 1);
    Bitmap out;
    out.width = (width + factor - 1) / factor;
    out.height = (height + factor - 1) / factor;
    out.bands = bands;
    const auto rowSamples = static_cast<std::size_t>(width) * bands;
    const auto outRowSamples = static_cast<std::size_t>(out.width) * bands;
    out.pixels.resize(outRowSamples * out.height);

    std::vector<std::uint32_t> sums(outRowSamples);
    for (int outY = 0; outY < out.height; ++outY) {
        // Each output row gets one band of input rows, so the sums are cleared before each band.
        std::fill(sums.begin(), sums.end(), 0);
        const int firstRow = outY * factor;
        // The last band is shorter when height is not a multiple of factor: height 10 with factor
        // 4 gives bands of 4, 4 and 2 rows.
        const int rows = std::min(factor, height - firstRow);
        for (int y = firstRow; y < firstRow + rows; ++y) {
            const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * rowSamples;
            for (int x = 0, outX = 0; x < width; x += factor, ++outX) {
                const int columns = std::min(factor, width - x);
                std::uint32_t* sum = &sums[static_cast<std::size_t>(outX) * bands];
                const std::uint8_t* sample = row + static_cast<std::size_t>(x) * bands;
                for (int i = 0; i < columns; ++i) {
                    for (int b = 0; b < bands; ++b) sum[b] += sample[b];
                    sample += bands;
                }
            }
        }
        std::uint8_t* target = &out.pixels[static_cast<std::size_t>(outY) * outRowSamples];
        for (int outX = 0; outX < out.width; ++outX) {
            const int columns = std::min(factor, width - outX * factor);
            // The divisor is the block's real size, so edge blocks average only the pixels they
            // hold; adding half of it before dividing rounds to the nearest value.
            const std::uint32_t count = static_cast<std::uint32_t>(columns) * static_cast<std::uint32_t>(rows);
            for (int b = 0; b < bands; ++b) {
                const std::size_t at = static_cast<std::size_t>(outX) * bands + b;
                target[at] = static_cast<std::uint8_t>((sums[at] + count / 2) / count);
            }
        }
    }
    return out;
}

} // namespace quillomar

#pragma once

// How many pixels a body of a given size may declare before the decoders refuse to decode it.
// A header can claim any size for a few bytes, and decoders allocate for what it claims: these
// bounds keep a thumbnail's memory in proportion to the bytes it comes from. Internal to
// core/thumbnails.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace quillomar::limits {

// Compressed images (JPEG, PNG, WebP, GIF, TIFF, HEIF): any body may declare 16 megapixels; a larger
// one needs a byte for every 64 pixels (real photos carry one for every one to fifteen), and no
// image is decoded above 256 megapixels (a 200-megapixel phone photo fits).
inline constexpr std::uint64_t imageFloorPixels = 16ull << 20;
inline constexpr std::uint64_t imagePixelsPerByte = 64;
inline constexpr std::uint64_t imageCeilingPixels = 256ull << 20;

// Raw sensor data: lossless coding needs at least one bit per photosite, so a byte covers at
// most 8 of them; any body may declare one megapixel, and none is demosaiced above 160
// megapixels. LibRaw takes about 4 bytes of memory a photosite at half size.
inline constexpr std::uint64_t rawFloorPixels = 1ull << 20;
inline constexpr std::uint64_t rawPixelsPerByte = 8;
inline constexpr std::uint64_t rawCeilingPixels = 160ull << 20;

inline constexpr std::uint64_t bounded(std::size_t bytes, std::uint64_t floor, std::uint64_t perByte,
                                       std::uint64_t ceiling) {
    const std::uint64_t byBytes = static_cast<std::uint64_t>(bytes) * perByte;
    return std::min(std::max(floor, byBytes), ceiling);
}

// The most pixels (width x height) an image body of `bytes` bytes may declare.
inline constexpr std::uint64_t maximumImagePixels(std::size_t bytes) {
    return bounded(bytes, imageFloorPixels, imagePixelsPerByte, imageCeilingPixels);
}

// The most photosites (raw width x raw height) a raw photo of `bytes` bytes may declare.
inline constexpr std::uint64_t maximumRawPixels(std::size_t bytes) {
    return bounded(bytes, rawFloorPixels, rawPixelsPerByte, rawCeilingPixels);
}

} // namespace quillomar::limits

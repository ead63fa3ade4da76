// Generated photos for the thumbnail bench: photo-like 12-megapixel pictures written as JPEG, as
// HEIC (through libvips, and as phones write them through libheif's own API) and as DNG.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace benchPhotos {

using Bytes = std::vector<std::uint8_t>;

// Throws libvips's error text when `status`, a libvips call's result, is not 0.
void check(int status);

Bytes readFile(const std::filesystem::path& path);

// 4000x3000, seeded by `seed`.
void writeJpeg(const std::filesystem::path& path, int seed);
// 4032x3024 HEVC through libvips, without thumbnail.
void writeHeic(const std::filesystem::path& path, int seed);
// 4032x3024 as phones write it: HEVC at a phone's quality with a 320x240 thumbnail, portrait for
// odd seeds (turned by its orientation).
void writePhoneHeic(const std::filesystem::path& path, int seed);
// 4032x3024 as phones write it: a 16-bit RGGB mosaic with 12-bit values and a 256x192 preview, or
// with `linear` the same picture demosaiced ("linear raw").
void writeDng(const std::filesystem::path& path, int seed, bool linear);

} // namespace benchPhotos

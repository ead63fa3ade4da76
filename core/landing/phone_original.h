#pragma once

#include "core/media/device_source.h"
#include "core/media/media_file.h"

#include <filesystem>

namespace quillomar {

// Whether the item at `place` is the phone's file itself or lies on the phone, so that it can never
// stand as a copy of `file`: the item is the same file as the phone's (same device and inode,
// links followed), or it lies inside the source's local folder (links resolved). A source without
// a local folder (a phone over MTP) never holds a place here, so the answer is then false.
// Reads only file metadata; never throws.
bool liesOnThePhone(const std::filesystem::path& place, const MediaFile& file, const DeviceSource& source);

} // namespace quillomar

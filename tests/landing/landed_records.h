#pragma once

// Records of landed files for the import log's tests.

#include "core/landing/landed_file.h"
#include "platform/instant.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace quillomar::testing {

// A record of DCIM/Camera/`name` on `device`'s "Internal storage", landed under
// /media/u/Photos/2023/11.
inline LandedFile landedRecord(const std::string& name, std::uint64_t size = 2048, double landedAt = 1700000100,
                               const std::string& device = "phone-1") {
    return LandedFile{
        MediaFileIdentity{DeviceIdentifier(device), "Internal storage", DevicePath{"DCIM", "Camera", name}, size,
                          instantFromSecondsSince1970(1700000000.25)},
        std::string(64, 'a'), std::filesystem::path("/media/u/Photos/2023/11") / name,
        instantFromSecondsSince1970(landedAt)};
}

} // namespace quillomar::testing

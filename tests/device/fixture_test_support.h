#pragma once

// Helpers shared by the fixture phone's tests.

#include "core/media/device_identity.h"
#include "core/media/device_source.h"
#include "tests/support/phone_folder.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace quillomar {

// "DCIM/Camera/a.jpg" as a DevicePath.
inline DevicePath devicePath(const std::string& text) {
    std::vector<std::string> components;
    std::stringstream stream(text);
    for (std::string component; std::getline(stream, component, '/');) components.push_back(component);
    return DevicePath(std::move(components));
}

// Writes a file of `size` bytes at `relative` ("DCIM/Camera/a.jpg") under `root`.
inline void putFile(const std::filesystem::path& root, const std::string& relative, std::uint64_t size = 1) {
    writePhoneFile(root, devicePath(relative), size);
}

// The paths a listing yields, as "DCIM/Camera/a.jpg", in order.
inline std::vector<std::string> listedPaths(DeviceSource& source, const MediaRoots& roots = MediaRoots::defaults()) {
    std::vector<std::string> paths;
    for (const auto& file : source.listMediaFiles(roots).collect()) paths.push_back(file.path.description());
    return paths;
}

// Every chunk of a read stream, concatenated.
inline std::vector<std::uint8_t> readAll(Stream<Chunk> stream) {
    std::vector<std::uint8_t> bytes;
    while (auto chunk = stream.next()) bytes.insert(bytes.end(), chunk->begin(), chunk->end());
    return bytes;
}

} // namespace quillomar

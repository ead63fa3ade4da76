/*
 * Implements the DevicePath queries and the DeviceStorage figures declared in the header. Path
 * queries work only on the component vector. The storage figures give no answer when capacity is 0
 * or free exceeds capacity. Totals saturate at the 64-bit maximum instead of wrapping.
 */
#include "core/media/device_identity.h"

#include "platform/text.h"

#include <limits>

namespace quillomar {

std::optional<std::string> DevicePath::lastComponent() const {
    if (components_.empty()) return std::nullopt;
    return components_.back();
}

std::string DevicePath::fileExtension() const {
    if (components_.empty()) return {};
    const std::string& name = components_.back();
    const auto dot = name.rfind('.');
    // A leading dot marks no extension: ".nomedia" gives "", while "clip.MP4" gives "mp4".
    if (dot == std::string::npos || dot == 0) return {};
    return text::lowercase(std::string_view(name).substr(dot + 1));
}

DevicePath DevicePath::appending(std::string component) const {
    // Works on a copy, so this path stays unchanged.
    std::vector<std::string> components = components_;
    components.push_back(std::move(component));
    return DevicePath(std::move(components));
}

std::string DevicePath::description() const {
    std::string text;
    for (std::size_t i = 0; i < components_.size(); ++i) {
        if (i > 0) text += '/';
        text += components_[i];
    }
    return text;
}

std::optional<std::uint64_t> DeviceStorage::usedBytes() const {
    // Without this guard, capacity 100 with free 120 would wrap to a huge unsigned "used" figure;
    // instead nothing is returned.
    if (capacityBytes == 0 || freeBytes > capacityBytes) return std::nullopt;
    return capacityBytes - freeBytes;
}

std::optional<double> DeviceStorage::usedFraction() const {
    if (capacityBytes == 0 || freeBytes > capacityBytes) return std::nullopt;
    return static_cast<double>(capacityBytes - freeBytes) / static_cast<double>(capacityBytes);
}

std::optional<DeviceStorage> DeviceStorage::total(const std::vector<DeviceStorage>& storages) {
    if (storages.empty()) return std::nullopt;
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    DeviceStorage sum;
    for (const auto& storage : storages) {
        // Comparing against max minus the sum avoids overflow: with a sum of max-10, adding 20
        // yields max, and every later addition keeps it at max.
        sum.capacityBytes =
            storage.capacityBytes > max - sum.capacityBytes ? max : sum.capacityBytes + storage.capacityBytes;
        sum.freeBytes = storage.freeBytes > max - sum.freeBytes ? max : sum.freeBytes + storage.freeBytes;
    }
    return sum;
}

} // namespace quillomar

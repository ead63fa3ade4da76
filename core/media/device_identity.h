#pragma once

#include "core/media/hash.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace quillomar {

// A phone's stable identity from one connection to the next. The MTP source uses the phone's
// serial number, the fixture phone "fixture:" and its folder's name. Any text, the empty one
// included, is valid.
class DeviceIdentifier {
public:
    DeviceIdentifier() = default;
    explicit DeviceIdentifier(std::string rawValue) : rawValue_(std::move(rawValue)) {}

    const std::string& rawValue() const { return rawValue_; }
    const std::string& description() const { return rawValue_; }

    bool operator==(const DeviceIdentifier&) const = default;

private:
    std::string rawValue_;
};

// A place on a phone, measured from the root of one storage: folder names from the top down,
// then the file name. The empty path is the storage root. Components compare exactly; callers
// that ignore case do so themselves.
class DevicePath {
public:
    DevicePath() = default;
    explicit DevicePath(std::vector<std::string> components) : components_(std::move(components)) {}
    DevicePath(std::initializer_list<std::string> components) : components_(components) {}

    const std::vector<std::string>& components() const { return components_; }
    bool empty() const { return components_.empty(); }
    std::size_t size() const { return components_.size(); }

    std::optional<std::string> lastComponent() const;

    // The text after the last "." of the last component, lower-cased; empty when there is no ".",
    // when the "." is the component's first character, or when the path is empty.
    std::string fileExtension() const;

    // A new path with `component` added at the end.
    DevicePath appending(std::string component) const;

    // The components joined with "/", no leading or trailing "/".
    std::string description() const;

    bool operator==(const DevicePath&) const = default;

private:
    std::vector<std::string> components_;
};

// A phone's storage figures. Nothing ties the two: free may exceed capacity, capacity may be 0.
struct DeviceStorage {
    std::uint64_t capacityBytes = 0;
    std::uint64_t freeBytes = 0;

    // capacity - free, present only when capacity > 0 and free <= capacity.
    std::optional<std::uint64_t> usedBytes() const;
    // Used over capacity, between 0.0 and 1.0, under the same condition.
    std::optional<double> usedFraction() const;

    // The sum of several storages; absent for none. Sums past the 64-bit range saturate.
    static std::optional<DeviceStorage> total(const std::vector<DeviceStorage>& storages);

    bool operator==(const DeviceStorage&) const = default;
};

} // namespace quillomar

template <>
struct std::hash<quillomar::DeviceIdentifier> {
    std::size_t operator()(const quillomar::DeviceIdentifier& id) const noexcept {
        return std::hash<std::string>{}(id.rawValue());
    }
};

template <>
struct std::hash<quillomar::DevicePath> {
    std::size_t operator()(const quillomar::DevicePath& path) const noexcept {
        std::size_t seed = path.size();
        for (const auto& component : path.components()) quillomar::hashCombine(seed, component);
        return seed;
    }
};

template <>
struct std::hash<quillomar::DeviceStorage> {
    std::size_t operator()(const quillomar::DeviceStorage& storage) const noexcept {
        std::size_t seed = 0;
        quillomar::hashCombine(seed, storage.capacityBytes);
        quillomar::hashCombine(seed, storage.freeBytes);
        return seed;
    }
};

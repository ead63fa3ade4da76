#pragma once

#include "core/media/hash.h"
#include "platform/instant.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillomar {

// One storage of a phone as libmtp reports it.
struct MTPStorage {
    std::uint32_t id = 0;
    std::optional<std::string> description; // absent when libmtp gives no text
    std::uint64_t capacity = 0;             // bytes
    std::uint64_t freeBytes = 0;

    bool operator==(const MTPStorage&) const = default;
};

// The storages of a phone that answer, in its order, and those it reported when it last reported
// them all (those that answer among them).
struct MTPStorages {
    std::vector<MTPStorage> answering;
    std::vector<MTPStorage> reported;
    // Those of `reported` that do not answer.
    std::vector<MTPStorage> silent;
    // Storages that no reading of this phone has told of do not answer either: the phone has more
    // storages than `reported`, how many is not known (or the storage whose information failed is
    // among `reported`, listing its files: libmtp cannot tell which). Then `reported` holds the storages that
    // answer as their root folders show them: without descriptions, and with figures of
    // unknownBytes.
    bool unknownSilent = false;
};

// The figures of a storage that has not told them (libmtp's own "unknown").
inline constexpr std::uint64_t unknownBytes = ~std::uint64_t{0};

// One entry of a folder listing: a file or a folder on the phone.
struct MTPObject {
    std::uint32_t itemID = 0;
    std::uint32_t parentID = 0;
    std::uint32_t storageID = 0;
    std::string name; // empty when libmtp gives none
    std::uint64_t size = 0;
    std::optional<Instant> modifiedAt; // absent when the phone reports no time (0)
    bool isFolder = false;

    bool operator==(const MTPObject&) const = default;
};

// Sees each object of a folder listing as the phone describes it, before the listing returns.
using MTPObjectWatch = std::function<void(const MTPObject&)>;

} // namespace quillomar

template <>
struct std::hash<quillomar::MTPStorage> {
    std::size_t operator()(const quillomar::MTPStorage& storage) const noexcept {
        std::size_t seed = 0;
        quillomar::hashCombine(seed, storage.id);
        quillomar::hashCombine(seed, storage.description.has_value());
        if (storage.description) quillomar::hashCombine(seed, *storage.description);
        quillomar::hashCombine(seed, storage.capacity);
        quillomar::hashCombine(seed, storage.freeBytes);
        return seed;
    }
};

template <>
struct std::hash<quillomar::MTPObject> {
    std::size_t operator()(const quillomar::MTPObject& object) const noexcept {
        std::size_t seed = 0;
        quillomar::hashCombine(seed, object.itemID);
        quillomar::hashCombine(seed, object.parentID);
        quillomar::hashCombine(seed, object.storageID);
        quillomar::hashCombine(seed, object.name);
        quillomar::hashCombine(seed, object.size);
        quillomar::hashCombine(seed, object.modifiedAt.has_value());
        if (object.modifiedAt) quillomar::hashCombine(seed, object.modifiedAt->time_since_epoch().count());
        quillomar::hashCombine(seed, object.isFolder);
        return seed;
    }
};

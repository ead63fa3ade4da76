#pragma once

#include "core/media/hash.h"
#include "core/media/media_file.h"

#include <concepts>
#include <unordered_set>

namespace quillomar {

// The five fields that make a file's identity, read in place from a MediaFileIdentity or a
// MediaFile, so a set of identities can be asked about a MediaFile without building its identity.
template <class T>
concept IdentityFields = std::same_as<T, MediaFileIdentity> || std::same_as<T, MediaFile>;

// Hashes an identity, or the identity of a MediaFile, to the same value. Transparent.
//
// Only the fields that tell one file of a phone from another go in (file name, size, date): the
// device and the volume are the same for nearly every file, and IdentityEqual still compares all
// five fields. Not noexcept on purpose: the standard library then keeps each element's hash beside
// it, so lookups, rehashes and copies never hash a stored identity again.
struct IdentityHash {
    using is_transparent = void;

    template <IdentityFields T>
    std::size_t operator()(const T& value) const {
        std::size_t seed = value.size;
        const auto& components = value.path.components();
        hashCombine(seed, components.size());
        if (!components.empty()) hashCombine(seed, components.back());
        if (value.modifiedAt) hashCombine(seed, value.modifiedAt->time_since_epoch().count());
        return seed;
    }
};

// Identity equality (all five fields), also between an identity and a MediaFile. Transparent.
struct IdentityEqual {
    using is_transparent = void;

    template <IdentityFields A, IdentityFields B>
    bool operator()(const A& a, const B& b) const noexcept {
        return a.size == b.size && a.modifiedAt == b.modifiedAt && a.path == b.path && a.device == b.device &&
               a.volume == b.volume;
    }
};

// A set of file identities. `contains` and `find` also take a MediaFile, looked up by its identity.
using IdentitySet = std::unordered_set<MediaFileIdentity, IdentityHash, IdentityEqual>;

// Hash and equality of pointers to identities or files by what they point to, for an index that
// holds pointers into a list rather than copies of its identities. Lookups take an identity or a
// MediaFile (or a pointer). Transparent.
struct PointedIdentityHash {
    using is_transparent = void;
    template <IdentityFields T>
    std::size_t operator()(const T* value) const {
        return IdentityHash{}(*value);
    }
    template <IdentityFields T>
    std::size_t operator()(const T& value) const {
        return IdentityHash{}(value);
    }
};

struct PointedIdentityEqual {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
        return IdentityEqual{}(pointee(a), pointee(b));
    }

private:
    template <IdentityFields T>
    static const T& pointee(const T* value) noexcept {
        return *value;
    }
    template <IdentityFields T>
    static const T& pointee(const T& value) noexcept {
        return value;
    }
};

} // namespace quillomar

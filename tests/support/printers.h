/*
 * Overloads GoogleTest finds by argument-dependent lookup in this namespace, so failures and test
 * names show paths and identifiers in quotes, kinds and sources as raw values, and identities as
 * one braced line.
 */
#pragma once

// How GoogleTest prints the core's values in failure messages and parameterised test names.

#include "core/media/device_identity.h"
#include "core/media/media_file.h"
#include "core/media/media_kind.h"

#include <ostream>

namespace quillomar {

inline void PrintTo(const DevicePath& path, std::ostream* os) { *os << '"' << path.description() << '"'; }

inline void PrintTo(const DeviceIdentifier& id, std::ostream* os) { *os << '"' << id.rawValue() << '"'; }

inline void PrintTo(MediaKind kind, std::ostream* os) { *os << rawValue(kind); }

inline void PrintTo(MediaSource source, std::ostream* os) { *os << rawValue(source); }

// Prints {device, v:volume or v- when none, path, size, modified time as its raw tick count with
// "us" appended, or - when absent}.
inline void PrintTo(const MediaFileIdentity& identity, std::ostream* os) {
    *os << '{' << identity.device.rawValue() << ", " << (identity.volume ? "v:" + *identity.volume : "v-") << ", "
        << identity.path.description() << ", " << identity.size << ", "
        << (identity.modifiedAt ? std::to_string(identity.modifiedAt->time_since_epoch().count()) + "us" : "-") << '}';
}

// Reuses the identity overload, so a file prints as MediaFile followed by that braced line.
inline void PrintTo(const MediaFile& file, std::ostream* os) {
    *os << "MediaFile";
    PrintTo(file.identity(), os);
}

} // namespace quillomar

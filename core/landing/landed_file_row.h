#pragma once

#include "core/landing/landed_file.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillomar {

// One row of the import log's table "landed_file", field for column (the field names are the
// column names), and its conversions to and from a LandedFile. Internal to the core library.
struct LandedFileRow {
    static constexpr const char* tableName = "landed_file";
    struct Columns {
        static constexpr const char* identityKey = "identityKey";
        static constexpr const char* device = "device";
    };

    std::string identityKey;
    std::string device;
    std::optional<std::string> volume;
    std::string path;                 // the components joined with "/"
    std::int64_t size = 0;            // the unsigned size's bit pattern
    std::optional<double> modifiedAt; // seconds since 1970
    std::string sha256;
    std::string destination; // absolute path of the landed copy
    double landedAt = 0;     // seconds since 1970

    LandedFileRow() = default;
    explicit LandedFileRow(const LandedFile& file);

    // The record back. The key column is not read: the identity is rebuilt from its parts; the
    // path is split at every "/", keeping empty components.
    LandedFile landedFile() const;
};

} // namespace quillomar

/*
 * Builds little-endian TIFF structure into a byte vector. Entry makers turn typed values into an
 * Entry whose data already holds the little-endian bytes, and writeIfd appends a sorted directory
 * of those entries to a buffer, placing each value inline or after the directory. The caller must
 * write the file header itself and point it, or a parent entry, at the offset writeIfd returns.
 */
#pragma once

// A small little-endian TIFF writer, enough for the DNGs that tests and benches make on the spot.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillomar::testing::tiff {

using Bytes = std::vector<std::uint8_t>;

// One IFD entry: its type is 1 byte, 2 ascii, 3 short, 4 long, 5 rational, 10 signed rational.
struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    // Number of values, not bytes: three shorts give a count of 3 and six data bytes.
    std::uint32_t count;
    Bytes data;
};

inline void put16(Bytes& out, std::uint16_t value) {
    out.push_back(value & 0xff);
    out.push_back(value >> 8);
}
inline void put32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back((value >> (8 * i)) & 0xff);
}
// Overwrites four bytes in place, so at + 3 must already lie inside out; writeIfd uses it to patch
// value offsets.
inline void set32(Bytes& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = (value >> (8 * i)) & 0xff;
}

inline Entry shorts(std::uint16_t tag, std::vector<std::uint16_t> values) {
    Entry entry{tag, 3, static_cast<std::uint32_t>(values.size()), {}};
    for (auto value : values) put16(entry.data, value);
    return entry;
}
inline Entry longs(std::uint16_t tag, std::vector<std::uint32_t> values) {
    Entry entry{tag, 4, static_cast<std::uint32_t>(values.size()), {}};
    for (auto value : values) put32(entry.data, value);
    return entry;
}
inline Entry bytes(std::uint16_t tag, Bytes values) {
    return Entry{tag, 1, static_cast<std::uint32_t>(values.size()), std::move(values)};
}
inline Entry ascii(std::uint16_t tag, const std::string& text) {
    // Count includes the terminating zero: "abc" gives count 4 and four bytes, which still fit
    // inline.
    Entry entry{tag, 2, static_cast<std::uint32_t>(text.size() + 1), Bytes(text.begin(), text.end())};
    entry.data.push_back(0);
    return entry;
}
inline Entry rationals(std::uint16_t tag, std::uint16_t type,
                       std::vector<std::pair<std::int32_t, std::int32_t>> values) {
    Entry entry{tag, type, static_cast<std::uint32_t>(values.size()), {}};
    // Signed parts keep their two's-complement bits through the cast, so type 10 reads them back
    // as negative.
    for (auto [numerator, denominator] : values) {
        put32(entry.data, static_cast<std::uint32_t>(numerator));
        put32(entry.data, static_cast<std::uint32_t>(denominator));
    }
    return entry;
}

// Appends an IFD, its entries sorted by tag, and the values that do not fit in it; returns its
// offset.
inline std::uint32_t writeIfd(Bytes& out, std::vector<Entry> entries) {
    // Readers expect entries in ascending tag order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    // Padding to an even offset, since TIFF offsets are word-aligned.
    if (out.size() % 2 != 0) out.push_back(0);
    const auto at = static_cast<std::uint32_t>(out.size());
    put16(out, static_cast<std::uint16_t>(entries.size()));
    std::vector<std::size_t> slots;
    for (const auto& entry : entries) {
        put16(out, entry.tag);
        put16(out, entry.type);
        put32(out, entry.count);
        // Remembers where each four-byte value field sits, to fill in once the directory's size is
        // fixed.
        slots.push_back(out.size());
        put32(out, 0);
    }
    // A zero next-directory offset ends the chain.
    put32(out, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& data = entries[i].data;
        // Four bytes or fewer go left-justified into the field, the rest staying zero; longer
        // data, such as an 8-byte rational, is appended at an even offset written into the field.
        if (data.size() <= 4) {
            std::copy(data.begin(), data.end(), out.begin() + static_cast<std::ptrdiff_t>(slots[i]));
        } else {
            if (out.size() % 2 != 0) out.push_back(0);
            set32(out, slots[i], static_cast<std::uint32_t>(out.size()));
            out.insert(out.end(), data.begin(), data.end());
        }
    }
    return at;
}

} // namespace quillomar::testing::tiff

#pragma once

// PTP containers and the little-endian dataset encoding inside them.

#include "tests/mtp_phone/ptp_codes.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillomar::testing {

using Bytes = std::vector<std::uint8_t>;

// Thrown for bytes that are not a well-formed container or dataset.
class MalformedContainer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One container: a 12-byte header (length, type, code, transaction id) and its payload. Commands
// and responses carry up to five 32-bit parameters as their payload; data containers a dataset.
struct Container {
    static constexpr std::size_t headerSize = 12;

    ptp::ContainerType type = ptp::ContainerType::command;
    std::uint16_t code = 0;
    std::uint32_t transaction = 0;
    Bytes payload;

    static Container command(std::uint16_t code, std::uint32_t transaction, std::vector<std::uint32_t> parameters = {});
    static Container response(std::uint16_t code, std::uint32_t transaction,
                              std::vector<std::uint32_t> parameters = {});
    static Container data(std::uint16_t code, std::uint32_t transaction, Bytes payload);

    // Throws MalformedContainer when the bytes are shorter than a header, when the header's length
    // disagrees with the byte count, or when the type is unknown.
    static Container parse(std::span<const std::uint8_t> bytes);
    // The container's length as its first four bytes say, or nothing when fewer than four are given.
    static std::optional<std::uint32_t> declaredLength(std::span<const std::uint8_t> bytes);

    Bytes encode() const;
    // The payload read as 32-bit parameters; a trailing partial parameter is dropped.
    std::vector<std::uint32_t> parameters() const;
};

// Appends PTP-encoded values: little-endian integers, strings (a count byte, then UTF-16LE code
// units with a terminating zero, the empty string as one zero byte) and arrays (a 32-bit count).
class DataWriter {
public:
    DataWriter& u8(std::uint8_t value);
    DataWriter& u16(std::uint16_t value);
    DataWriter& u32(std::uint32_t value);
    DataWriter& u64(std::uint64_t value);
    DataWriter& u128(std::uint64_t low, std::uint64_t high = 0);
    // Throws std::invalid_argument for text that is not UTF-8 or needs more than 254 code units.
    DataWriter& string(std::string_view utf8);
    DataWriter& u16Array(const std::vector<std::uint16_t>& values);
    DataWriter& u32Array(const std::vector<std::uint32_t>& values);
    DataWriter& u8Array(std::span<const std::uint8_t> values);
    DataWriter& raw(std::span<const std::uint8_t> bytes);

    const Bytes& bytes() const& { return bytes_; }
    Bytes bytes() && { return std::move(bytes_); }

private:
    Bytes bytes_;
};

// Reads what DataWriter writes; every read past the end throws MalformedContainer.
class DataReader {
public:
    // The reader keeps a view: the bytes must outlive it.
    explicit DataReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    explicit DataReader(Bytes&&) = delete;

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::uint64_t u64();
    std::string string();
    std::vector<std::uint16_t> u16Array();
    std::vector<std::uint32_t> u32Array();
    Bytes u8Array();
    Bytes raw(std::size_t count);

    std::size_t remaining() const { return bytes_.size() - offset_; }

private:
    std::span<const std::uint8_t> take(std::size_t count);
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

// UTF-8 to UTF-16 code units, surrogate pairs for characters beyond the BMP. Throws
// std::invalid_argument for bytes that are not UTF-8.
std::u16string utf16(std::string_view utf8);
// UTF-16 code units back to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8(std::u16string_view utf16);

// A PTP date-time "YYYYMMDDThhmmss" in the process's local time zone, as a phone in the same zone
// as the computer writes it; the empty text for no date.
std::string ptpDateTime(std::optional<std::chrono::sys_seconds> time);
// The same as a phone whose clock reads `utcOffset` ahead of UTC writes it, whatever the
// computer's zone; without an offset, as above.
std::string ptpDateTime(std::optional<std::chrono::sys_seconds> time, std::optional<std::chrono::minutes> utcOffset);

} // namespace quillomar::testing

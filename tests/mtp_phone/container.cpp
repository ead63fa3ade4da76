/*
 * Builds, parses and encodes PTP containers, and implements the little-endian dataset writer and
 * reader, the UTF-8/UTF-16 conversion PTP strings need, and the PTP date-time text.
 * Container::command and Container::response pack their parameters through DataWriter.
 * Container::parse reads the header through DataReader and copies the rest as payload, which
 * parameters() reads back. DataReader holds only a span and an offset, and every read goes through
 * take(), so any overrun throws MalformedContainer. DataWriter::string and DataReader::string
 * convert through utf16 and utf8.
 */
#include "tests/mtp_phone/container.h"

#include <cstdio>
#include <ctime>

namespace quillomar::testing {

namespace {

// Each parameter becomes four little-endian bytes, so a command with two parameters has an 8-byte
// payload and encodes to 20 bytes.
Container withParameters(ptp::ContainerType type, std::uint16_t code, std::uint32_t transaction,
                         const std::vector<std::uint32_t>& parameters) {
    // The limit is checked before anything is written. Too many parameters is the caller's error,
    // so it throws std::invalid_argument rather than MalformedContainer.
    if (parameters.size() > 5) throw std::invalid_argument("a container carries at most five parameters");
    DataWriter writer;
    for (std::uint32_t parameter : parameters) writer.u32(parameter);
    // Calling bytes() on the moved writer picks the rvalue overload, which moves the buffer out
    // instead of copying it.
    return Container{type, code, transaction, std::move(writer).bytes()};
}

} // namespace

Container Container::command(std::uint16_t code, std::uint32_t transaction, std::vector<std::uint32_t> parameters) {
    return withParameters(ptp::ContainerType::command, code, transaction, parameters);
}

Container Container::response(std::uint16_t code, std::uint32_t transaction, std::vector<std::uint32_t> parameters) {
    return withParameters(ptp::ContainerType::response, code, transaction, parameters);
}

// A data payload is stored exactly as given, with no five-parameter limit and no check of its
// contents.
Container Container::data(std::uint16_t code, std::uint32_t transaction, Bytes payload) {
    return Container{ptp::ContainerType::data, code, transaction, std::move(payload)};
}

// Unlike parse, this never compares the length with bytes.size(), so the first four bytes of a
// container are enough to read it.
std::optional<std::uint32_t> Container::declaredLength(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) return std::nullopt;
    return DataReader(bytes).u32();
}

Container Container::parse(std::span<const std::uint8_t> bytes) {
    // Fewer than 12 bytes cannot hold the length, type, code and transaction fields.
    if (bytes.size() < headerSize)
        throw MalformedContainer("a container of " + std::to_string(bytes.size()) + " bytes has no complete header");
    DataReader reader(bytes);
    const std::uint32_t length = reader.u32();
    // The length must match exactly: a header saying 16 with 12 bytes present is refused, and so
    // is a header saying 12 with 13 bytes present.
    if (length != bytes.size())
        throw MalformedContainer("the container says " + std::to_string(length) + " bytes but " +
                                 std::to_string(bytes.size()) + " arrived");
    const std::uint16_t type = reader.u16();
    // Only types 1 to 4 pass, so the cast below always yields one of those four values; 0 or 9
    // throws.
    if (type < 1 || type > 4) throw MalformedContainer("unknown container type " + std::to_string(type));
    Container container;
    container.type = static_cast<ptp::ContainerType>(type);
    container.code = reader.u16();
    container.transaction = reader.u32();
    // The payload is everything after the 12 header bytes and may be empty.
    container.payload.assign(bytes.begin() + headerSize, bytes.end());
    return container;
}

// The length field is computed from the payload rather than stored, so it always agrees with the
// bytes: a one-parameter command gives 12 + 4 = 16.
Bytes Container::encode() const {
    DataWriter writer;
    writer.u32(static_cast<std::uint32_t>(headerSize + payload.size()))
        .u16(static_cast<std::uint16_t>(type))
        .u16(code)
        .u32(transaction)
        .raw(payload);
    return std::move(writer).bytes();
}

// A 6-byte payload yields one parameter and drops the last two bytes; an empty payload yields
// none.
std::vector<std::uint32_t> Container::parameters() const {
    std::vector<std::uint32_t> result;
    DataReader reader(payload);
    while (reader.remaining() >= 4) result.push_back(reader.u32());
    return result;
}

DataWriter& DataWriter::u8(std::uint8_t value) {
    bytes_.push_back(value);
    return *this;
}

// Low byte first: 0x1009 is written as 09 10.
DataWriter& DataWriter::u16(std::uint16_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value));
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    return *this;
}

// The low half is written before the high half, so 0x01020304 becomes 04 03 02 01.
DataWriter& DataWriter::u32(std::uint32_t value) {
    u16(static_cast<std::uint16_t>(value));
    return u16(static_cast<std::uint16_t>(value >> 16));
}

DataWriter& DataWriter::u64(std::uint64_t value) {
    u32(static_cast<std::uint32_t>(value));
    return u32(static_cast<std::uint32_t>(value >> 32));
}

// The low 64 bits come first, matching the byte order of the smaller integers.
DataWriter& DataWriter::u128(std::uint64_t low, std::uint64_t high) { return u64(low).u64(high); }

DataWriter& DataWriter::string(std::string_view text) {
    // Converting first makes the 254 limit count UTF-16 code units, so a character beyond the BMP
    // uses two of them.
    const std::u16string units = utf16(text);
    // The empty string is a single zero count byte, with no terminator.
    if (units.empty()) return u8(0);
    if (units.size() > 254)
        throw std::invalid_argument("a PTP string holds at most 254 UTF-16 code units: " + std::string(text));
    // The count includes the terminating zero: "A" encodes as 02 41 00 00 00, and 254 units give
    // 255, the largest value a byte holds.
    u8(static_cast<std::uint8_t>(units.size() + 1));
    for (char16_t unit : units) u16(unit);
    return u16(0);
}

DataWriter& DataWriter::u16Array(const std::vector<std::uint16_t>& values) {
    // Arrays start with their element count, not their byte count.
    u32(static_cast<std::uint32_t>(values.size()));
    for (std::uint16_t value : values) u16(value);
    return *this;
}

DataWriter& DataWriter::u32Array(const std::vector<std::uint32_t>& values) {
    u32(static_cast<std::uint32_t>(values.size()));
    for (std::uint32_t value : values) u32(value);
    return *this;
}

DataWriter& DataWriter::u8Array(std::span<const std::uint8_t> values) {
    // For bytes the element count and the byte count are the same.
    u32(static_cast<std::uint32_t>(values.size()));
    return raw(values);
}

DataWriter& DataWriter::raw(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

std::span<const std::uint8_t> DataReader::take(std::size_t count) {
    // Comparing with remaining() avoids computing offset_ + count, which could wrap for a huge
    // count. offset_ never exceeds the size, so remaining() cannot underflow.
    if (count > remaining())
        throw MalformedContainer("a dataset ends after " + std::to_string(bytes_.size()) + " bytes, " +
                                 std::to_string(count) + " more were expected at offset " + std::to_string(offset_));
    // The result is a view into the caller's bytes. The offset moves only after the check, so a
    // failed read leaves the position unchanged.
    const auto result = bytes_.subspan(offset_, count);
    offset_ += count;
    return result;
}

std::uint8_t DataReader::u8() { return take(1)[0]; }

std::uint16_t DataReader::u16() {
    const auto b = take(2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t DataReader::u32() {
    // The low half is read in its own statement because the order in which the operands of | are
    // evaluated is unspecified; written in one expression, the two u16() reads could happen in
    // either order.
    const std::uint32_t low = u16();
    return low | (static_cast<std::uint32_t>(u16()) << 16);
}

std::uint64_t DataReader::u64() {
    const std::uint64_t low = u32();
    return low | (static_cast<std::uint64_t>(u32()) << 32);
}

std::string DataReader::string() {
    // The count includes the terminator, so 02 41 00 00 00 reads the units {'A', 0}, checks that
    // the last one is zero and returns "A". A count of 0 is the empty string.
    const std::uint8_t count = u8();
    if (count == 0) return {};
    std::u16string units;
    for (std::uint8_t i = 0; i < count; ++i) units.push_back(u16());
    if (units.back() != 0) throw MalformedContainer("a PTP string without its terminating zero");
    units.pop_back();
    return utf8(units);
}

std::vector<std::uint16_t> DataReader::u16Array() {
    const std::uint32_t count = u32();
    // The count is checked against the remaining bytes before the vector is allocated, so a
    // malformed count such as 65535 with one byte left throws instead of allocating.
    if (count > remaining() / 2) throw MalformedContainer("an array longer than its dataset");
    std::vector<std::uint16_t> values(count);
    for (auto& value : values) value = u16();
    return values;
}

std::vector<std::uint32_t> DataReader::u32Array() {
    const std::uint32_t count = u32();
    if (count > remaining() / 4) throw MalformedContainer("an array longer than its dataset");
    std::vector<std::uint32_t> values(count);
    for (auto& value : values) value = u32();
    return values;
}

// take() checks the count read here, so a count past the end throws before anything is copied.
Bytes DataReader::u8Array() { return raw(u32()); }

Bytes DataReader::raw(std::size_t count) {
    const auto b = take(count);
    return Bytes(b.begin(), b.end());
}

std::u16string utf16(std::string_view text) {
    std::u16string result;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte sets the sequence length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx
        // gives 3 and 11110xxx gives 4. A stray continuation byte or any other lead gives 0 and is
        // refused.
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        // A sequence cut off by the end of the text is refused here, before its continuation bytes
        // are read.
        if (length == 0 || i + length > text.size()) throw std::invalid_argument("not UTF-8: " + std::string(text));
        // The mask keeps the lead's payload bits: 0x1F for length 2, 0x0F for 3 and 0x07 for 4.
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) throw std::invalid_argument("not UTF-8: " + std::string(text));
            point = (point << 6) | (next & 0x3F);
        }
        // The smallest table refuses overlong forms, such as C0 AF decoding to a value below 0x80.
        // The other tests refuse values above U+10FFFF and UTF-16 surrogates encoded directly,
        // such as ED A0 80.
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            throw std::invalid_argument("not UTF-8: " + std::string(text));
        if (point >= 0x10000) {
            // The 20 bits left are split into a high and a low surrogate: U+1F600 becomes 0xF600,
            // then 0xD83D and 0xDE00.
            point -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(point));
        }
        i += length;
    }
    return result;
}

std::string utf8(std::u16string_view units) {
    std::string result;
    auto append = [&](char32_t point) {
        if (point < 0x80) {
            result.push_back(static_cast<char>(point));
        } else if (point < 0x800) {
            result.push_back(static_cast<char>(0xC0 | (point >> 6)));
            result.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else if (point < 0x10000) {
            result.push_back(static_cast<char>(0xE0 | (point >> 12)));
            result.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else {
            result.push_back(static_cast<char>(0xF0 | (point >> 18)));
            result.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
    };
    // This never throws: every code unit produces some output.
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // A high surrogate combines only with a low surrogate that immediately follows it, and i
        // then skips the low one.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            append(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            append(0xFFFD);
        } else {
            append(unit);
        }
    }
    return result;
}

std::string ptpDateTime(std::optional<std::chrono::sys_seconds> time) { return ptpDateTime(time, std::nullopt); }

// With an offset, the instant is shifted by it and broken down as UTC, so the process's TZ plays
// no part: 10:00 UTC with -210 minutes gives 06:30. Without one, localtime_r applies the process's
// zone.
std::string ptpDateTime(std::optional<std::chrono::sys_seconds> time, std::optional<std::chrono::minutes> utcOffset) {
    if (!time) return {};
    std::tm local{};
    if (utcOffset) {
        const std::time_t seconds = (*time + *utcOffset).time_since_epoch().count();
        // gmtime_r and localtime_r return null when the year does not fit in std::tm.
        if (gmtime_r(&seconds, &local) == nullptr) throw std::invalid_argument("a date outside the calendar");
    } else {
        const std::time_t seconds = time->time_since_epoch().count();
        if (localtime_r(&seconds, &local) == nullptr) throw std::invalid_argument("a date outside the calendar");
    }
    char text[32];
    // There is no zone suffix: 12:00:00 local time on 2023-07-14 becomes "20230714T120000".
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

} // namespace quillomar::testing

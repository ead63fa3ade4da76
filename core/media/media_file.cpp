/*
 * Derives a file's stable identity key and its hash values, and checks decoded images. The key is
 * the SHA-256 digest of keyPreimage(), which passes the modification time through
 * roundedMilliseconds(). The std::hash specialisations combine the same identity fields at full
 * microsecond precision and, for a whole file, add its kind and handle.
 */
#include "core/media/media_file.h"

#include "platform/sha256.h"

#include <stdexcept>

namespace quillomar {

// Example: 1500 microseconds gives 1 with remainder 500, so 2; -1500 gives -1 with remainder -500,
// so -2; 1499 stays 1.
std::int64_t roundedMilliseconds(Instant instant) {
    const std::int64_t micros = instant.time_since_epoch().count();
    std::int64_t millis = micros / 1000; // truncates toward zero
    const std::int64_t remainder = micros % 1000;
    if (remainder >= 500) ++millis;
    if (remainder <= -500) --millis;
    return millis;
}

std::string MediaFileIdentity::keyPreimage() const {
    std::string text = device.rawValue();
    text += '\0';
    // The two prefixes keep an absent volume apart from an empty one: "v-" against "v:".
    text += volume ? "v:" + *volume : std::string("v-");
    text += '\0';
    text += path.description();
    text += '\0';
    text += std::to_string(size);
    text += '\0';
    // Two instants that round to the same millisecond give the same key even though the identities
    // compare unequal.
    text += modifiedAt ? std::to_string(roundedMilliseconds(*modifiedAt)) : std::string("-");
    return text;
}

std::string MediaFileIdentity::key() const { return Sha256::hexDigest(keyPreimage()); }

std::string MediaFile::name() const { return path.lastComponent().value_or(std::string()); }

std::shared_ptr<const Image> Image::make(int width, int height, std::vector<std::uint8_t> rgba) {
    // Example: a 2 by 3 image needs exactly 24 bytes. A zero side with an empty vector passes.
    if (width < 0 || height < 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        throw std::invalid_argument("Image pixels do not match its size.");
    }
    return std::make_shared<const Image>(Image{width, height, std::move(rgba)});
}

} // namespace quillomar

namespace {

template <class T>
void combineOptional(std::size_t& seed, const std::optional<T>& value) {
    // The presence flag goes in first, so an absent value hashes differently from a present one.
    quillomar::hashCombine(seed, value.has_value());
    if (value) quillomar::hashCombine(seed, *value);
}

void combineInstant(std::size_t& seed, const std::optional<quillomar::Instant>& value) {
    quillomar::hashCombine(seed, value.has_value());
    if (value) quillomar::hashCombine(seed, value->time_since_epoch().count());
}

} // namespace

std::size_t
std::hash<quillomar::MediaFileIdentity>::operator()(const quillomar::MediaFileIdentity& identity) const noexcept {
    std::size_t seed = 0;
    quillomar::hashCombine(seed, identity.device);
    combineOptional(seed, identity.volume);
    quillomar::hashCombine(seed, identity.path);
    quillomar::hashCombine(seed, identity.size);
    combineInstant(seed, identity.modifiedAt);
    return seed;
}

std::size_t std::hash<quillomar::MediaFile>::operator()(const quillomar::MediaFile& file) const noexcept {
    // Starts from the identity hash, so files with equal identities differ in hash only through
    // kind and handle.
    std::size_t seed = std::hash<quillomar::MediaFileIdentity>{}(file.identity());
    quillomar::hashCombine(seed, static_cast<int>(file.kind));
    quillomar::hashCombine(seed, file.handle);
    return seed;
}

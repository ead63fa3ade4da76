#pragma once

#include "core/media/device_identity.h"
#include "core/media/media_file.h"

#include <stdexcept>
#include <string>
#include <string_view>

// The keyed form of the media model's identity types: JSON objects whose keys follow the types'
// fields in order, optional fields omitted when absent. Nothing in the system stores identities
// this way (the import log and the thumbnail cache keep the identity key); it is how they are
// handed to anything outside that wants them whole.
//
//   DeviceIdentifier   {"rawValue":"R58M12345"}
//   DevicePath         {"components":["DCIM","Camera","IMG_1.jpg"]}
//   MediaFileIdentity  {"device":{"rawValue":…},"volume":"Internal storage","path":{"components":[…]},
//                       "size":2048,"modifiedAt":"2024-01-01T00:00:00.250000Z"}
//
// A date is ISO 8601 in UTC with six digits of fraction, exact to the Instant's microsecond.
// JSON holds Unicode text only: a text that is not valid UTF-8 (no source lists such names) is
// written with each invalid byte replaced by U+FFFD.
namespace quillomar::keyedForm {

// Text that is no keyed form of the type asked for. what() is a sentence naming what is wrong.
class KeyedFormError : public std::runtime_error {
public:
    enum class Code {
        notJSON,    // "The text is not JSON: <parser's reason>"
        missingKey, // "The key "<key>" is missing."
        wrongValue, // "The key "<key>" does not hold <what it must hold>." ("The value …" for the whole)
    };

    static KeyedFormError notJSON(const std::string& reason);
    static KeyedFormError missingKey(std::string key);
    // `key` empty: the value as a whole.
    static KeyedFormError wrongValue(std::string key, const std::string& expected);

    Code code() const { return code_; }
    // The key concerned; empty for notJSON and for the value as a whole.
    const std::string& key() const { return key_; }

private:
    KeyedFormError(Code code, std::string key, const std::string& sentence)
        : std::runtime_error(sentence), code_(code), key_(std::move(key)) {}
    Code code_;
    std::string key_;
};

// Compact JSON text, keys in field order. Never throw.
std::string encode(const DeviceIdentifier& identifier);
std::string encode(const DevicePath& path);
std::string encode(const MediaFileIdentity& identity);

// Reads a keyed form back. Keys other than the type's are ignored; an optional key that is absent
// or null gives an absent field. Throws KeyedFormError when the text is not JSON, is not an
// object, lacks a required key ("rawValue"; "components"; "device", "path" and "size"), or holds a
// value of the wrong kind (a size that is not an unsigned integer, a date not in the form above).
template <class T>
T decode(std::string_view text);

template <>
DeviceIdentifier decode<DeviceIdentifier>(std::string_view text);
template <>
DevicePath decode<DevicePath>(std::string_view text);
template <>
MediaFileIdentity decode<MediaFileIdentity>(std::string_view text);

} // namespace quillomar::keyedForm

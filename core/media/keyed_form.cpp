/*
 * Converts device identifiers, device paths and file identities to and from compact JSON text.
 * Encoding builds an insertion-ordered object through the json() helpers and prints it with
 * text(). Decoding runs parsed(), finds keys with required() or optional(), checks each value's
 * kind with textIn(), objectIn() and pathFrom(), and turns every failure into a KeyedFormError
 * through its three factories. The helpers keep no state, so each call stands alone.
 */
#include "core/media/keyed_form.h"

// date's parser leaves a local unset on paths where it also sets failbit; GCC 12 at -O3 cannot see
// that and warns inside the library header.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <date/date.h>
#pragma GCC diagnostic pop
#include <nlohmann/json.hpp>

#include <sstream>

namespace quillomar::keyedForm {

namespace {

using Json = nlohmann::ordered_json;

KeyedFormError wrong(const std::string& key, const std::string& expected) {
    return KeyedFormError::wrongValue(key, expected);
}

// Prints with no indentation and no ASCII escaping; the replace handler substitutes U+FFFD for
// invalid UTF-8 bytes, so such a name does not make dump throw.
std::string text(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string dateText(Instant instant) { return date::format("%FT%TZ", instant); }

// Rejects trailing text as well as a bad parse: with "2024-01-01T00:00:00Z extra" the parse
// succeeds but " extra" stays unread, so peek() is not end of file and the key is reported as
// wrong.
Instant dateFrom(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    Instant instant;
    in >> date::parse("%FT%TZ", instant);
    if (in.fail() || in.peek() != std::char_traits<char>::eof())
        throw wrong(key, "a date such as \"2024-01-01T00:00:00.250000Z\"");
    return instant;
}

Json parsed(std::string_view text) {
    Json json;
    try {
        json = Json::parse(text);
    } catch (const Json::parse_error& error) {
        throw KeyedFormError::notJSON(error.what());
    }
    // A valid JSON array or number reaches here and is reported with an empty key, which words the
    // error as "The value does not hold an object."
    if (!json.is_object()) throw wrong({}, "an object");
    return json;
}

// Returns a present key even when its value is null, so "size": null fails later as a wrong value
// of "size", not as a missing key.
const Json& required(const Json& object, const std::string& key) {
    const auto found = object.find(key);
    if (found == object.end()) throw KeyedFormError::missingKey(key);
    return *found;
}

// Absent for a missing key or null.
const Json* optional(const Json& object, const std::string& key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string textIn(const Json& value, const std::string& key) {
    if (!value.is_string()) throw wrong(key, "a text");
    return value.get<std::string>();
}

Json json(const DeviceIdentifier& identifier) { return Json{{"rawValue", identifier.rawValue()}}; }
Json json(const DevicePath& path) { return Json{{"components", path.components()}}; }

DeviceIdentifier identifierFrom(const Json& object) {
    return DeviceIdentifier(textIn(required(object, "rawValue"), "rawValue"));
}

// Every element must be a string: ["DCIM", 3] throws wrongValue for "components". An empty list
// gives an empty path.
DevicePath pathFrom(const Json& object) {
    const Json& components = required(object, "components");
    if (!components.is_array()) throw wrong("components", "a list of texts");
    std::vector<std::string> texts;
    texts.reserve(components.size());
    for (const Json& component : components) {
        if (!component.is_string()) throw wrong("components", "a list of texts");
        texts.push_back(component.get<std::string>());
    }
    return DevicePath(std::move(texts));
}

// Passes the value through only when it is an object, so "device": "R58" is reported as a wrong
// "device" rather than as a missing "rawValue".
const Json& objectIn(const Json& value, const std::string& key) {
    if (!value.is_object()) throw wrong(key, "an object");
    return value;
}

} // namespace

KeyedFormError KeyedFormError::notJSON(const std::string& reason) {
    return KeyedFormError(Code::notJSON, {}, "The text is not JSON: " + reason);
}

KeyedFormError KeyedFormError::missingKey(std::string key) {
    // The sentence is built before key is moved into the error, because a moved-from string has
    // unspecified contents; wrongValue follows the same order.
    std::string sentence = "The key \"" + key + "\" is missing.";
    return KeyedFormError(Code::missingKey, std::move(key), sentence);
}

KeyedFormError KeyedFormError::wrongValue(std::string key, const std::string& expected) {
    std::string sentence =
        (key.empty() ? std::string("The value") : "The key \"" + key + "\"") + " does not hold " + expected + ".";
    return KeyedFormError(Code::wrongValue, std::move(key), sentence);
}

std::string encode(const DeviceIdentifier& identifier) { return text(json(identifier)); }

std::string encode(const DevicePath& path) { return text(json(path)); }

// ordered_json keeps keys in insertion order, so these assignments fix the output order. Absent
// volume and modifiedAt are skipped, never written as null.
std::string encode(const MediaFileIdentity& identity) {
    Json object;
    object["device"] = json(identity.device);
    if (identity.volume) object["volume"] = *identity.volume;
    object["path"] = json(identity.path);
    object["size"] = identity.size;
    if (identity.modifiedAt) object["modifiedAt"] = dateText(*identity.modifiedAt);
    return text(object);
}

template <>
DeviceIdentifier decode<DeviceIdentifier>(std::string_view text) {
    return identifierFrom(parsed(text));
}

template <>
DevicePath decode<DevicePath>(std::string_view text) {
    return pathFrom(parsed(text));
}

template <>
MediaFileIdentity decode<MediaFileIdentity>(std::string_view text) {
    // Keys are checked in field order, so when both "device" and "size" are missing the error
    // names "device".
    const Json object = parsed(text);
    MediaFileIdentity identity;
    identity.device = identifierFrom(objectIn(required(object, "device"), "device"));
    if (const Json* volume = optional(object, "volume")) identity.volume = textIn(*volume, "volume");
    identity.path = pathFrom(objectIn(required(object, "path"), "path"));
    const Json& size = required(object, "size");
    // Only a non-negative integer passes: -1 parses as a signed number and 2.5 as a floating one,
    // and both are rejected.
    if (!size.is_number_unsigned()) throw wrong("size", "an unsigned integer");
    identity.size = size.get<std::uint64_t>();
    if (const Json* date = optional(object, "modifiedAt"))
        identity.modifiedAt = dateFrom(textIn(*date, "modifiedAt"), "modifiedAt");
    return identity;
}

} // namespace quillomar::keyedForm

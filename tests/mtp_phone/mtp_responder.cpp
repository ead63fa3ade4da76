/*
 * Answers the software phone's PTP/MTP commands. receive parses a command container, logs it,
 * routes it through answer and encodes an optional data container followed by a response. answer
 * applies its gates in a fixed order: advertised operations, injected failures, the locked state,
 * unavailable storages and the open session; only then does a per-operation handler read
 * contents_. classRequest handles the USB class requests (cancel, reset, status) outside that
 * container flow. The property operations share objectProperties, propertyType and writeValue, so
 * descriptions, single values and lists stay consistent.
 */
#include "tests/mtp_phone/mtp_responder.h"

#include <algorithm>

namespace quillomar::testing {

namespace {

namespace op = ptp::operation;
namespace rc = ptp::response;
namespace prop = ptp::objectProperty;

// The playback formats listed in DeviceInfo; capture formats are left empty.
const std::vector<std::uint16_t> playbackFormats = {ptp::format::undefined, ptp::format::association, ptp::format::text,
                                                    ptp::format::exifJPEG,  ptp::format::gif,         ptp::format::png,
                                                    ptp::format::mpeg,      ptp::format::quickTime,   ptp::format::mp4,
                                                    ptp::format::threeGP};

// ObjectAdded, ObjectRemoved, StoreAdded, StoreRemoved, DevicePropChanged, ObjectInfoChanged.
const std::vector<std::uint16_t> events = {0x4002, 0x4003, 0x4004, 0x4005, 0x4006, 0x4007};

// Gives the wire type for each object property; filenames, names and dates fall to the default
// string. It must agree with writeValue, because both the descriptions and the lists send this
// type.
std::uint16_t propertyType(std::uint16_t property) {
    switch (property) {
    case prop::storageID:
    case prop::parentObject:
    case prop::duration:
    case prop::representativeSampleSize: return ptp::dataType::uint32;
    case prop::objectFormat:
    case prop::protectionStatus:
    case prop::representativeSampleFormat: return ptp::dataType::uint16;
    case prop::objectSize: return ptp::dataType::uint64;
    case prop::persistentUniqueObjectIdentifier: return ptp::dataType::uint128;
    case prop::representativeSampleData: return ptp::dataType::arrayOfUint8;
    default: return ptp::dataType::string;
    }
}

// Writes a zero or empty default of the given type; an empty uint8 array is just its 32-bit count
// of 0.
void writeDefault(DataWriter& writer, std::uint16_t type) {
    switch (type) {
    case ptp::dataType::uint8: writer.u8(0); break;
    case ptp::dataType::uint16: writer.u16(0); break;
    case ptp::dataType::uint32: writer.u32(0); break;
    case ptp::dataType::uint64: writer.u64(0); break;
    case ptp::dataType::uint128: writer.u128(0); break;
    case ptp::dataType::arrayOfUint8: writer.u32(0); break;
    default: writer.string(""); break;
    }
}

// Writes the current value of one property. Folders report size 0, and both date properties come
// from the file's modification time. The unique identifier is the handle widened to 128 bits, and
// the sample size is 0 when there is no sample. Every code objectProperties can return has a case.
void writeValue(DataWriter& writer, const PhoneObject& object, std::uint16_t property,
                std::optional<std::chrono::minutes> clockUTCOffset) {
    switch (property) {
    case prop::storageID: writer.u32(object.storage); break;
    case prop::objectFormat: writer.u16(object.format); break;
    case prop::protectionStatus: writer.u16(0); break;
    case prop::objectSize: writer.u64(object.isFolder ? 0 : object.reportedSize()); break;
    case prop::objectFileName:
    case prop::name: writer.string(object.name); break;
    case prop::dateCreated:
    case prop::dateModified: writer.string(ptpDateTime(object.file.modifiedAt, clockUTCOffset)); break;
    case prop::parentObject: writer.u32(object.parent); break;
    case prop::persistentUniqueObjectIdentifier: writer.u128(object.handle); break;
    case prop::duration: writer.u32(object.file.durationMilliseconds.value_or(0)); break;
    case prop::representativeSampleFormat: writer.u16(ptp::format::jfif); break;
    case prop::representativeSampleSize:
        writer.u32(static_cast<std::uint32_t>(object.file.sample ? object.file.sample->size() : 0));
        break;
    case prop::representativeSampleData: writer.u8Array(object.file.sample.value_or(Bytes{})); break;
    }
}

// The parameter that names the object an operation works on.
std::optional<std::uint32_t> namedObject(const Container& command) {
    // GetObjectHandles takes (storage, format, parent), so its object is the third parameter;
    // other operations name it first. A command with too few parameters names nothing, and a
    // failure bound to an object then never matches it.
    const auto p = command.parameters();
    const std::size_t index = command.code == op::getObjectHandles ? 2 : 0;
    if (index >= p.size()) return std::nullopt;
    return p[index];
}

} // namespace

MTPResponder::MTPResponder(PhoneIdentity identity) : identity_(std::move(identity)) {}

// One list serves both DeviceInfo and answer's gate, so what is advertised and what is accepted
// always agree. The ten base operations are always present; the rest depend on identity flags.
std::vector<std::uint16_t> MTPResponder::supportedOperations() const {
    std::vector<std::uint16_t> result = {op::getDeviceInfo,  op::openSession,      op::closeSession,  op::getStorageIDs,
                                         op::getStorageInfo, op::getObjectHandles, op::getObjectInfo, op::getObject,
                                         op::getThumb,       op::deleteObject};
    if (identity_.batteryLevel || identity_.friendlyName) {
        result.push_back(op::getDevicePropDesc);
        result.push_back(op::getDevicePropValue);
    }
    if (identity_.partialObject) result.push_back(op::getPartialObject);
    if (identity_.propertyOperations) {
        for (std::uint16_t code :
             {op::getObjectPropsSupported, op::getObjectPropDesc, op::getObjectPropValue, op::getObjectPropList})
            result.push_back(code);
    }
    if (identity_.partialObject64) result.push_back(op::getPartialObject64);
    return result;
}

std::vector<Bytes> MTPResponder::receive(std::span<const std::uint8_t> bytes) {
    Container command;
    try {
        command = Container::parse(bytes);
    } catch (const MalformedContainer&) {
        // A malformed container has no transaction id to echo, so the reply carries 0.
        return {Container::response(rc::generalError, 0).encode()};
    }
    // Containers other than commands get no reply at all.
    if (command.type != ptp::ContainerType::command) return {};

    // The log entry is written before answering, with response 0 as a placeholder, and filled in
    // once the answer is known.
    log_.push_back({command.code, command.transaction, command.parameters(), 0, false});
    Answer result = answer(command);
    log_.back().response = result.response;

    std::vector<Bytes> out;
    // Data goes out only with an OK response, so refusals and injected failures are response-only.
    if (result.data && result.response == rc::ok)
        out.push_back(Container::data(command.code, command.transaction, std::move(*result.data)).encode());
    // The response parameters carry values such as the byte count of a partial read.
    out.push_back(Container::response(result.response, command.transaction, result.parameters).encode());
    return out;
}

ClassAnswer MTPResponder::classRequest(std::uint8_t request, std::span<const std::uint8_t> data) {
    LoggedClassRequest logged{request, std::nullopt};
    ClassAnswer result;
    switch (request) {
    case ptp::classRequest::cancel: {
        // The cancel payload is a 2-byte code followed by the 4-byte transaction id. A shorter
        // payload is still logged and flushed, but with no transaction and no operation marked.
        if (data.size() >= 6) {
            DataReader reader(data);
            reader.u16();
            logged.transaction = reader.u32();
            for (auto& entry : log_)
                if (entry.transaction == *logged.transaction) entry.cancelled = true;
        }
        result.flushIn = true;
        break;
    }
    case ptp::classRequest::deviceReset:
        // A device reset closes the session, so the host must open a new one.
        session_.reset();
        result.flushIn = true;
        break;
    // Reports a 4-byte status whose code is OK.
    case ptp::classRequest::getDeviceStatus: result.data = DataWriter().u16(4).u16(rc::ok).bytes(); break;
    // Unknown requests stall but are still logged below.
    default: result.stall = true; break;
    }
    classLog_.push_back(logged);
    return result;
}

// Order matters here. An operation that is not advertised is refused before injected failures are
// checked, so a failure on an unadvertised operation never fires. Failures apply even before a
// session opens.
MTPResponder::Answer MTPResponder::answer(const Container& command) {
    const auto supported = supportedOperations();
    if (std::find(supported.begin(), supported.end(), command.code) == supported.end())
        return {rc::operationNotSupported};
    // The first matching failure wins. An entry with no object or storage matches any.
    for (const auto& failure : failures_) {
        if (failure.operation == command.code && (!failure.object || failure.object == namedObject(command)) &&
            (!failure.storage || failure.storage == namedStorage(command)))
            return {failure.response};
    }
    if (locked_) {
        if (auto refused = lockedAnswer(command)) return std::move(*refused);
    }
    auto p = command.parameters();
    // Padding to five parameters lets the handlers index p[0] to p[4] freely; missing parameters
    // read as 0.
    p.resize(5, 0);
    // Storage-addressed operations check p[0] directly. Session, device and property-description
    // operations pass. Any other operation looks p[0] up as an object and is refused with the code
    // stored for that object's storage.
    if (!unavailableStorages_.empty()) {
        switch (command.code) {
        case op::getStorageInfo:
        case op::getObjectHandles:
            if (const auto response = unavailable(p[0])) return {*response};
            break;
        case op::getStorageIDs:
        case op::getDeviceInfo:
        case op::openSession:
        case op::closeSession:
        case op::getDevicePropDesc:
        case op::getDevicePropValue:
        case op::getObjectPropsSupported:
        case op::getObjectPropDesc: break;
        default:
            if (const PhoneObject* object = contents_.object(p[0]))
                if (const auto response = unavailable(object->storage)) return {*response};
            break;
        }
    }
    // Only DeviceInfo and OpenSession work without a session; everything after this needs one.
    if (command.code == op::getDeviceInfo) return deviceInfo();
    if (command.code == op::openSession) return openSession(p);
    if (!session_) return {rc::sessionNotOpen};
    switch (command.code) {
    case op::closeSession: session_.reset(); return {};
    case op::getStorageIDs: return storageIDs();
    case op::getStorageInfo: return storageInfo(p[0]);
    case op::getObjectHandles: return objectHandles(p[0], p[1], p[2]);
    case op::getObjectInfo: return objectInfo(p[0]);
    case op::getObject: return object(p[0]);
    case op::getThumb: return thumb(p[0]);
    case op::deleteObject: return deleteObject(p[0]);
    case op::getDevicePropDesc: return devicePropDesc(p[0]);
    case op::getDevicePropValue: return devicePropValue(p[0]);
    case op::getPartialObject: return partialObject(p[0], p[1], p[2]);
    // The 64-bit form splits the offset, low word first. For example, p[1] = 0x10 and p[2] = 1
    // give offset 0x100000010, and the length comes from p[3].
    case op::getPartialObject64: return partialObject(p[0], p[1] | (static_cast<std::uint64_t>(p[2]) << 32), p[3]);
    case op::getObjectPropsSupported: return objectPropsSupported(p[0]);
    case op::getObjectPropDesc: return objectPropDesc(p[0], p[1]);
    case op::getObjectPropValue: return objectPropValue(p[0], p[1]);
    case op::getObjectPropList: return objectPropList(p);
    default: return {rc::operationNotSupported};
    }
}

// Without a session it defers, so answer's normal path replies Session Not Open. With one, the
// storage ID list and the all-storage handle list come back empty, a named storage is invalid, and
// any other object access is refused as an invalid handle.
std::optional<MTPResponder::Answer> MTPResponder::lockedAnswer(const Container& command) const {
    if (!session_) return std::nullopt;
    auto p = command.parameters();
    p.resize(1, 0);
    switch (command.code) {
    case op::getDeviceInfo:
    case op::openSession:
    case op::closeSession:
    case op::getDevicePropDesc:
    case op::getDevicePropValue:
    case op::getObjectPropsSupported:
    case op::getObjectPropDesc: return std::nullopt;
    case op::getStorageIDs: return Answer{rc::ok, DataWriter().u32Array({}).bytes()};
    case op::getObjectHandles:
        if (p[0] == ptp::allStorages) return Answer{rc::ok, DataWriter().u32Array({}).bytes()};
        return Answer{rc::invalidStorageID};
    case op::getStorageInfo: return Answer{rc::invalidStorageID};
    default: return Answer{rc::invalidObjectHandle};
    }
}

// Returns the response code recorded for a storage marked unavailable, or nothing when the storage
// is usable.
std::optional<std::uint16_t> MTPResponder::unavailable(std::uint32_t storage) const {
    const auto found = unavailableStorages_.find(storage);
    if (found == unavailableStorages_.end()) return std::nullopt;
    return found->second;
}

// The fields follow the PTP DeviceInfo dataset order. Device properties are listed only for the
// identity fields that are set, so devicePropDesc and devicePropValue answer exactly what is
// advertised here.
MTPResponder::Answer MTPResponder::deviceInfo() const {
    std::vector<std::uint16_t> deviceProperties;
    if (identity_.batteryLevel) deviceProperties.push_back(ptp::deviceProperty::batteryLevel);
    if (identity_.friendlyName) deviceProperties.push_back(ptp::deviceProperty::friendlyName);
    DataWriter writer;
    writer.u16(100)
        .u32(6) // Microsoft's vendor extension id, which MTP devices give
        .u16(100)
        .string(identity_.vendorExtension)
        .u16(0)
        .u16Array(supportedOperations())
        .u16Array(events)
        .u16Array(deviceProperties)
        .u16Array({})
        .u16Array(playbackFormats)
        .string(identity_.manufacturer)
        .string(identity_.model)
        .string(identity_.deviceVersion)
        .string(identity_.serialNumber);
    return {rc::ok, std::move(writer).bytes()};
}

// A configured refusal comes before every other check. Session id 0 is invalid. A second open
// keeps the current session and returns its id as the response parameter.
MTPResponder::Answer MTPResponder::openSession(const std::vector<std::uint32_t>& p) {
    if (refusal_) return {*refusal_};
    if (p[0] == 0) return {rc::invalidParameter};
    if (session_) return {rc::sessionAlreadyOpen, std::nullopt, {*session_}};
    session_ = p[0];
    return {};
}

MTPResponder::Answer MTPResponder::storageIDs() const {
    std::vector<std::uint32_t> ids;
    for (const auto& storage : contents_.storages()) ids.push_back(storage.id);
    return {rc::ok, DataWriter().u32Array(ids).bytes()};
}

MTPResponder::Answer MTPResponder::storageInfo(std::uint32_t id) const {
    const StorageSpec* storage = contents_.storage(id);
    if (storage == nullptr) return {rc::invalidStorageID};
    DataWriter writer;
    writer
        .u16(0x0003) // removable RAM, as Android reports its shared storage
        .u16(0x0002) // generic hierarchical
        .u16(0x0000) // read-write
        .u64(storage->capacity)
        .u64(storage->freeBytes)
        .u32(0xFFFFFFFF)
        .string(storage->description)
        .string(storage->volumeLabel);
    return {rc::ok, std::move(writer).bytes()};
}

// Parent 0 lists every object in the chosen storage or storages, flattened. Any other parent lists
// one level: the root parent maps to folder 0, and a real parent must exist and be a folder.
// Format 0 keeps every format.
MTPResponder::Answer MTPResponder::objectHandles(std::uint32_t storage, std::uint32_t format,
                                                 std::uint32_t parent) const {
    if (storage != ptp::allStorages && contents_.storage(storage) == nullptr) return {rc::invalidStorageID};
    std::vector<std::uint32_t> candidates;
    if (parent == 0) {
        candidates = contents_.allObjects(storage == ptp::allStorages ? std::nullopt : std::optional(storage));
        // allObjects with no storage given includes unavailable storages, so those are removed
        // here.
        std::erase_if(candidates,
                      [this](std::uint32_t handle) { return unavailable(contents_.object(handle)->storage); });
    } else {
        std::uint32_t folder = 0;
        if (parent != ptp::rootParent) {
            const PhoneObject* found = contents_.object(parent);
            if (found == nullptr) return {rc::invalidObjectHandle};
            if (!found->isFolder) return {rc::invalidParentObject};
            folder = parent;
        }
        for (const auto& s : contents_.storages()) {
            if (storage != ptp::allStorages && s.id != storage) continue;
            if (unavailable(s.id)) continue;
            for (std::uint32_t child : contents_.children(s.id, folder)) candidates.push_back(child);
        }
        // A parent registered in selfListing_ appears first in its own listing.
        if (selfListing_.contains(parent)) candidates.insert(candidates.begin(), parent);
    }
    std::vector<std::uint32_t> handles;
    for (std::uint32_t handle : candidates)
        if (format == 0 || contents_.object(handle)->format == format) handles.push_back(handle);
    return {rc::ok, DataWriter().u32Array(handles).bytes()};
}

// The 32-bit size field is clamped, so a file over 4 GiB reports 0xFFFFFFFF there and its full
// size only through the 64-bit objectSize property. The thumbnail format, size and 160x120
// dimensions appear only when a thumbnail exists.
MTPResponder::Answer MTPResponder::objectInfo(std::uint32_t handle) const {
    const PhoneObject* found = contents_.object(handle);
    if (found == nullptr) return {rc::invalidObjectHandle};
    const auto& thumbnail = found->file.thumbnail;
    const std::string date = ptpDateTime(found->file.modifiedAt, identity_.clockUTCOffset);
    DataWriter writer;
    writer.u32(found->storage)
        .u16(found->format)
        .u16(0)
        .u32(static_cast<std::uint32_t>(std::min<std::uint64_t>(found->reportedSize(), 0xFFFFFFFF)))
        .u16(thumbnail ? ptp::format::jfif : 0)
        .u32(static_cast<std::uint32_t>(thumbnail ? thumbnail->size() : 0))
        .u32(thumbnail ? 160 : 0)
        .u32(thumbnail ? 120 : 0)
        .u32(0)
        .u32(0)
        .u32(0)
        .u32(found->parent)
        .u16(found->isFolder ? ptp::genericFolder : 0)
        .u32(0)
        .u32(0)
        .string(found->name)
        .string(date)
        .string(date)
        .string("");
    return {rc::ok, std::move(writer).bytes()};
}

// GetObjectHandles and GetStorageInfo carry the storage in their first parameter. Other operations
// resolve that parameter as an object, and an unknown object names no storage.
std::optional<std::uint32_t> MTPResponder::namedStorage(const Container& command) const {
    const auto p = command.parameters();
    if (p.empty()) return std::nullopt;
    if (command.code == op::getObjectHandles || command.code == op::getStorageInfo) return p[0];
    const PhoneObject* object = contents_.object(p[0]);
    if (object == nullptr) return std::nullopt;
    return object->storage;
}

// Folders count as missing, so GetObject or a partial read on a folder answers Invalid Object
// Handle.
const PhoneObject* MTPResponder::file(std::uint32_t handle) const {
    const PhoneObject* found = contents_.object(handle);
    return found == nullptr || found->isFolder ? nullptr : found;
}

MTPResponder::Answer MTPResponder::object(std::uint32_t handle) const {
    const PhoneObject* found = file(handle);
    if (found == nullptr) return {rc::invalidObjectHandle};
    return {rc::ok, found->file.bytes};
}

// Folders pass the lookup but hold no thumbnail, so they get No Thumbnail Present.
MTPResponder::Answer MTPResponder::thumb(std::uint32_t handle) const {
    const PhoneObject* found = contents_.object(handle);
    if (found == nullptr) return {rc::invalidObjectHandle};
    if (!found->file.thumbnail || found->file.thumbnail->empty()) return {rc::noThumbnailPresent};
    return {rc::ok, *found->file.thumbnail};
}

MTPResponder::Answer MTPResponder::deleteObject(std::uint32_t handle) {
    if (handle == 0xFFFFFFFF) return {rc::accessDenied}; // no phone lets the host wipe it whole
    if (!contents_.remove(handle)) return {rc::invalidObjectHandle};
    return {};
}

// Both descriptions give the code, the type, a get/set flag (0 for the battery, 1 for the name),
// then the factory and current values, which are the same here. A known code whose identity field
// is unset is still unsupported.
MTPResponder::Answer MTPResponder::devicePropDesc(std::uint32_t property) const {
    DataWriter writer;
    if (property == ptp::deviceProperty::batteryLevel && identity_.batteryLevel) {
        writer.u16(ptp::deviceProperty::batteryLevel).u16(ptp::dataType::uint8).u8(0);
        writer.u8(*identity_.batteryLevel).u8(*identity_.batteryLevel);
        writer.u8(0x01).u8(0).u8(100).u8(1); // a range from 0 to 100 in steps of 1
    } else if (property == ptp::deviceProperty::friendlyName && identity_.friendlyName) {
        writer.u16(ptp::deviceProperty::friendlyName).u16(ptp::dataType::string).u8(1);
        writer.string(*identity_.friendlyName).string(*identity_.friendlyName).u8(0);
    } else {
        return {rc::devicePropNotSupported};
    }
    return {rc::ok, std::move(writer).bytes()};
}

MTPResponder::Answer MTPResponder::devicePropValue(std::uint32_t property) const {
    if (property == ptp::deviceProperty::batteryLevel && identity_.batteryLevel)
        return {rc::ok, DataWriter().u8(*identity_.batteryLevel).bytes()};
    if (property == ptp::deviceProperty::friendlyName && identity_.friendlyName)
        return {rc::ok, DataWriter().string(*identity_.friendlyName).bytes()};
    return {rc::devicePropNotSupported};
}

// An offset equal to the size is allowed and returns zero bytes; a larger offset is an Invalid
// Parameter. The count sent as the response parameter is the length clipped to what remains.
MTPResponder::Answer MTPResponder::partialObject(std::uint32_t handle, std::uint64_t offset,
                                                 std::uint32_t length) const {
    const PhoneObject* found = file(handle);
    if (found == nullptr) return {rc::invalidObjectHandle};
    const Bytes& bytes = found->file.bytes;
    if (offset > bytes.size()) return {rc::invalidParameter};
    const std::size_t count = std::min<std::uint64_t>(length, bytes.size() - offset);
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    return {rc::ok, Bytes(begin, begin + static_cast<std::ptrdiff_t>(count)), {static_cast<std::uint32_t>(count)}};
}

// The base list has ten properties. Duration is added for video, and the three sample properties
// for video and images when the identity enables them. The supported-list, description, value and
// list operations all use this, so they agree per format.
std::vector<std::uint16_t> MTPResponder::objectProperties(std::uint16_t format) const {
    std::vector<std::uint16_t> result = {
        prop::storageID,    prop::objectFormat,   prop::protectionStatus,
        prop::objectSize,   prop::objectFileName, prop::dateCreated,
        prop::dateModified, prop::parentObject,   prop::persistentUniqueObjectIdentifier,
        prop::name};
    if (isVideoFormat(format)) result.push_back(prop::duration);
    if (identity_.representativeSamples && (isVideoFormat(format) || isImageFormat(format))) {
        result.push_back(prop::representativeSampleFormat);
        result.push_back(prop::representativeSampleSize);
        result.push_back(prop::representativeSampleData);
    }
    return result;
}

MTPResponder::Answer MTPResponder::objectPropsSupported(std::uint32_t format) const {
    return {rc::ok, DataWriter().u16Array(objectProperties(static_cast<std::uint16_t>(format))).bytes()};
}

// The description has the code, the type, a read-only flag, a default of that type, a group code
// of 0 and no form. It is refused for properties outside the format's set.
MTPResponder::Answer MTPResponder::objectPropDesc(std::uint32_t property, std::uint32_t format) const {
    const auto supported = objectProperties(static_cast<std::uint16_t>(format));
    if (std::find(supported.begin(), supported.end(), property) == supported.end()) return {rc::invalidObjectPropCode};
    const std::uint16_t type = propertyType(static_cast<std::uint16_t>(property));
    DataWriter writer;
    writer.u16(static_cast<std::uint16_t>(property)).u16(type).u8(0);
    writeDefault(writer, type);
    writer.u32(0).u8(0);
    return {rc::ok, std::move(writer).bytes()};
}

// Support is checked against the object's own format. Asking a JPEG for its duration therefore
// gives Invalid Object Prop Code.
MTPResponder::Answer MTPResponder::objectPropValue(std::uint32_t handle, std::uint32_t property) const {
    const PhoneObject* found = contents_.object(handle);
    if (found == nullptr) return {rc::invalidObjectHandle};
    const auto supported = objectProperties(found->format);
    if (std::find(supported.begin(), supported.end(), property) == supported.end()) return {rc::invalidObjectPropCode};
    DataWriter writer;
    writeValue(writer, *found, static_cast<std::uint16_t>(property), identity_.clockUTCOffset);
    return {rc::ok, std::move(writer).bytes()};
}

// A property code of 0 or any group is refused. Handle 0 or 0xFFFFFFFF covers every object, depth
// 0 covers just the named object, and any other depth covers only its direct children. Property
// 0xFFFFFFFF selects all properties, and each element is the handle, the code, the type and the
// value.
MTPResponder::Answer MTPResponder::objectPropList(const std::vector<std::uint32_t>& p) const {
    const std::uint32_t handle = p[0], format = p[1], property = p[2], group = p[3], depth = p[4];
    if (property == 0 || group != 0) return {rc::propertyGroupUnsupported};
    std::vector<std::uint32_t> handles;
    if (handle == 0 || handle == 0xFFFFFFFF) {
        handles = contents_.allObjects();
    } else {
        const PhoneObject* found = contents_.object(handle);
        if (found == nullptr) return {rc::invalidObjectHandle};
        handles = depth == 0 ? std::vector{handle} : contents_.children(found->storage, handle);
    }
    std::uint32_t count = 0;
    DataWriter elements;
    for (std::uint32_t h : handles) {
        const PhoneObject& object = *contents_.object(h);
        if (format != 0 && object.format != format) continue;
        for (std::uint16_t code : objectProperties(object.format)) {
            if (property != 0xFFFFFFFF && code != property) continue;
            elements.u32(h).u16(code).u16(propertyType(code));
            writeValue(elements, object, code, identity_.clockUTCOffset);
            ++count;
        }
    }
    // The element count is known only after the loop, so the elements are built separately and
    // written after it.
    return {rc::ok, DataWriter().u32(count).raw(elements.bytes()).bytes()};
}

} // namespace quillomar::testing

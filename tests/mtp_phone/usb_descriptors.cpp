/*
 * Builds the bytes a USB host reads from the software phone: the device descriptor, one
 * configuration descriptor listing each interface with its endpoints, and the string descriptors.
 * Endpoint numbers and interface string indexes come from an interface's position alone, through
 * endpointsOf and interfaceStringIndex. Because of that, the configuration descriptor and later
 * lookups by index agree.
 */
#include "tests/mtp_phone/usb_descriptors.h"

namespace quillomar::testing {

namespace {

constexpr std::uint16_t bulkPacketSize = 512;
constexpr std::uint16_t interruptPacketSize = 28;

} // namespace

InterfaceEndpoints endpointsOf(std::size_t interfaceNumber, const USBInterfaceSpec& spec) {
    // Each interface takes three endpoint numbers: interface 1 gets bulk in 0x84, bulk out 0x05
    // and, if it carries MTP, interrupt in 0x86.
    const auto first = static_cast<std::uint8_t>(1 + 3 * interfaceNumber);
    InterfaceEndpoints result;
    result.bulkIn = static_cast<std::uint8_t>(0x80 | first);
    result.bulkOut = static_cast<std::uint8_t>(first + 1);
    if (spec.carriesMTP) result.interruptIn = static_cast<std::uint8_t>(0x80 | (first + 2));
    return result;
}

std::uint8_t interfaceStringIndex(const PhoneIdentity& identity, std::size_t interfaceNumber) {
    if (identity.interfaces.at(interfaceNumber).name.empty()) return 0;
    // Interface names start at 4 whether or not a serial takes 3; with interfaces named, unnamed,
    // named, the third gets 5.
    std::uint8_t index = 4;
    for (std::size_t i = 0; i < interfaceNumber; ++i)
        if (!identity.interfaces[i].name.empty()) ++index;
    return index;
}

std::optional<std::size_t> mtpInterface(const PhoneIdentity& identity) {
    for (std::size_t i = 0; i < identity.interfaces.size(); ++i)
        if (identity.interfaces[i].carriesMTP) return i;
    return std::nullopt;
}

Bytes deviceDescriptor(const PhoneIdentity& identity) {
    DataWriter writer;
    // Fields follow the USB device descriptor layout: length 18, type 1, USB 2.0, class, subclass
    // and protocol 0, then 64-byte control packets.
    writer.u8(18).u8(0x01).u16(0x0200).u8(0).u8(0).u8(0).u8(64);
    writer.u16(identity.vendorID).u16(identity.productID).u16(0x0440);
    // String indexes 1 and 2, index 3 only when there is a serial, then one configuration.
    writer.u8(1).u8(2).u8(identity.serialNumber.empty() ? 0 : 3).u8(1);
    return std::move(writer).bytes();
}

Bytes configurationDescriptor(const PhoneIdentity& identity) {
    // The body is built first because the header carries the total length: one MTP interface gives
    // 9 + 9 + 3 × 7 = 39 bytes.
    DataWriter body;
    for (std::size_t i = 0; i < identity.interfaces.size(); ++i) {
        const USBInterfaceSpec& spec = identity.interfaces[i];
        const InterfaceEndpoints endpoints = endpointsOf(i, spec);
        body.u8(9).u8(0x04).u8(static_cast<std::uint8_t>(i)).u8(0).u8(endpoints.interruptIn ? 3 : 2);
        body.u8(spec.interfaceClass).u8(spec.interfaceSubClass).u8(spec.interfaceProtocol);
        body.u8(interfaceStringIndex(identity, i));
        body.u8(7).u8(0x05).u8(endpoints.bulkIn).u8(0x02).u16(bulkPacketSize).u8(0);
        body.u8(7).u8(0x05).u8(endpoints.bulkOut).u8(0x02).u16(bulkPacketSize).u8(0);
        if (endpoints.interruptIn)
            body.u8(7).u8(0x05).u8(*endpoints.interruptIn).u8(0x03).u16(interruptPacketSize).u8(6);
    }
    DataWriter writer;
    writer.u8(9).u8(0x02).u16(static_cast<std::uint16_t>(9 + body.bytes().size()));
    writer.u8(static_cast<std::uint8_t>(identity.interfaces.size())).u8(1).u8(0).u8(0x80).u8(250);
    writer.raw(body.bytes());
    return std::move(writer).bytes();
}

std::optional<Bytes> stringDescriptor(const PhoneIdentity& identity, std::uint8_t index) {
    if (index == 0) return DataWriter().u8(4).u8(0x03).u16(0x0409).bytes();
    std::optional<std::string> text;
    if (index == 1) text = identity.manufacturer;
    if (index == 2) text = identity.model;
    if (index == 3 && !identity.serialNumber.empty()) text = identity.serialNumber;
    // Only indexes from 4 up can name an interface, so index 3 with an empty serial finds nothing
    // and yields no descriptor.
    for (std::size_t i = 0; i < identity.interfaces.size(); ++i)
        if (index >= 4 && interfaceStringIndex(identity, i) == index) text = identity.interfaces[i].name;
    if (!text) return std::nullopt;
    // At most 126 UTF-16 units keep the length byte at or below 254.
    const std::u16string units = utf16(*text).substr(0, 126);
    DataWriter writer;
    writer.u8(static_cast<std::uint8_t>(2 + 2 * units.size())).u8(0x03);
    for (char16_t unit : units) writer.u16(unit);
    return std::move(writer).bytes();
}

} // namespace quillomar::testing

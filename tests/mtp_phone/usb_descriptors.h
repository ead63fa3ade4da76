#pragma once

// The USB face of a software phone: its descriptors, string table and endpoint numbers.

#include "tests/mtp_phone/phone_contents.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillomar::testing {

// Interface i has endpoints numbered from 1 + 3 i: bulk in, bulk out and, for MTP, interrupt in.
struct InterfaceEndpoints {
    std::uint8_t bulkIn = 0;
    std::uint8_t bulkOut = 0;
    std::optional<std::uint8_t> interruptIn;
};
InterfaceEndpoints endpointsOf(std::size_t interfaceNumber, const USBInterfaceSpec& spec);

// String indexes: 1 manufacturer, 2 product, 3 serial (0 when the serial is empty), then the
// named interfaces in order.
std::uint8_t interfaceStringIndex(const PhoneIdentity& identity, std::size_t interfaceNumber);

Bytes deviceDescriptor(const PhoneIdentity& identity);
Bytes configurationDescriptor(const PhoneIdentity& identity);
// The string descriptor with this index (0: the language list), or nothing for an unknown index.
std::optional<Bytes> stringDescriptor(const PhoneIdentity& identity, std::uint8_t index);
// The number of the interface that carries MTP, if any.
std::optional<std::size_t> mtpInterface(const PhoneIdentity& identity);

} // namespace quillomar::testing

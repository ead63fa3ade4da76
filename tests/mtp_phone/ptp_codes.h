/*
 * Gives names to the PTP numbers and the MTP additions to them that the software phone reads from
 * commands and writes into responses, data sets and descriptors. Each namespace holds one kind of
 * code, so a call site reads ptp::operation::getObject rather than a bare number. Every constant
 * is inline constexpr, so this header can be included from many translation units and each name
 * still has one definition in the program.
 */
#pragma once

// The PTP and MTP numbers the software phone speaks: operations, responses, formats, object and
// device properties, data types and the still-image class requests.

#include <cstdint>

namespace quillomar::testing::ptp {

// The container type is the 16-bit field after the length in every container header; bulkOut in
// the wire code acts on a hang countdown only for a container whose type is command.
enum class ContainerType : std::uint16_t { command = 1, data = 2, response = 3, event = 4 };

namespace operation {
// Codes in the 0x1000 range are PTP operations; the 0x9800 range holds MTP's object-property
// operations.
inline constexpr std::uint16_t getDeviceInfo = 0x1001;
inline constexpr std::uint16_t openSession = 0x1002;
inline constexpr std::uint16_t closeSession = 0x1003;
inline constexpr std::uint16_t getStorageIDs = 0x1004;
inline constexpr std::uint16_t getStorageInfo = 0x1005;
inline constexpr std::uint16_t getNumObjects = 0x1006;
inline constexpr std::uint16_t getObjectHandles = 0x1007;
inline constexpr std::uint16_t getObjectInfo = 0x1008;
inline constexpr std::uint16_t getObject = 0x1009;
inline constexpr std::uint16_t getThumb = 0x100A;
inline constexpr std::uint16_t deleteObject = 0x100B;
inline constexpr std::uint16_t getDevicePropDesc = 0x1014;
inline constexpr std::uint16_t getDevicePropValue = 0x1015;
inline constexpr std::uint16_t getPartialObject = 0x101B;
inline constexpr std::uint16_t getObjectPropsSupported = 0x9801;
inline constexpr std::uint16_t getObjectPropDesc = 0x9802;
inline constexpr std::uint16_t getObjectPropValue = 0x9803;
inline constexpr std::uint16_t getObjectPropList = 0x9805;
// Android's extension: GetPartialObject with a 64-bit offset.
inline constexpr std::uint16_t getPartialObject64 = 0x95C1;
} // namespace operation

namespace response {
// A response code goes in the code field of the response container that ends each transaction, and
// ok is the code of success.
inline constexpr std::uint16_t ok = 0x2001;
inline constexpr std::uint16_t generalError = 0x2002;
inline constexpr std::uint16_t sessionNotOpen = 0x2003;
inline constexpr std::uint16_t invalidTransactionID = 0x2004;
inline constexpr std::uint16_t operationNotSupported = 0x2005;
inline constexpr std::uint16_t parameterNotSupported = 0x2006;
inline constexpr std::uint16_t incompleteTransfer = 0x2007;
inline constexpr std::uint16_t invalidStorageID = 0x2008;
inline constexpr std::uint16_t invalidObjectHandle = 0x2009;
inline constexpr std::uint16_t devicePropNotSupported = 0x200A;
inline constexpr std::uint16_t invalidObjectFormatCode = 0x200B;
inline constexpr std::uint16_t storeNotAvailable = 0x2013;
inline constexpr std::uint16_t objectWriteProtected = 0x200D;
inline constexpr std::uint16_t storeReadOnly = 0x200E;
inline constexpr std::uint16_t accessDenied = 0x200F;
inline constexpr std::uint16_t noThumbnailPresent = 0x2010;
inline constexpr std::uint16_t deviceBusy = 0x2019;
inline constexpr std::uint16_t invalidParentObject = 0x201A;
inline constexpr std::uint16_t invalidParameter = 0x201D;
inline constexpr std::uint16_t sessionAlreadyOpen = 0x201E;
inline constexpr std::uint16_t transactionCancelled = 0x201F;
// The 0xA800 range holds MTP's additions to the PTP response codes.
inline constexpr std::uint16_t invalidObjectPropCode = 0xA801;
inline constexpr std::uint16_t propertyGroupUnsupported = 0xA807;
} // namespace response

namespace format {
// Object format codes describe each object; association is the format PTP gives a folder.
inline constexpr std::uint16_t undefined = 0x3000;
inline constexpr std::uint16_t association = 0x3001;
inline constexpr std::uint16_t text = 0x3004;
inline constexpr std::uint16_t mpeg = 0x300B;
inline constexpr std::uint16_t quickTime = 0x300D;
inline constexpr std::uint16_t exifJPEG = 0x3801;
inline constexpr std::uint16_t gif = 0x3807;
inline constexpr std::uint16_t jfif = 0x3808;
inline constexpr std::uint16_t png = 0x380B;
inline constexpr std::uint16_t mp4 = 0xB982;
inline constexpr std::uint16_t threeGP = 0xB984;
} // namespace format

// An association type, not a format code: in PTP, 0x0001 in the association-type field marks a
// generic folder.
inline constexpr std::uint16_t genericFolder = 0x0001;

namespace objectProperty {
// Object property codes, named by the get-object-property operations above to pick the value they
// ask for or describe.
inline constexpr std::uint16_t storageID = 0xDC01;
inline constexpr std::uint16_t objectFormat = 0xDC02;
inline constexpr std::uint16_t protectionStatus = 0xDC03;
inline constexpr std::uint16_t objectSize = 0xDC04;
inline constexpr std::uint16_t objectFileName = 0xDC07;
inline constexpr std::uint16_t dateCreated = 0xDC08;
inline constexpr std::uint16_t dateModified = 0xDC09;
inline constexpr std::uint16_t parentObject = 0xDC0B;
inline constexpr std::uint16_t persistentUniqueObjectIdentifier = 0xDC41;
inline constexpr std::uint16_t name = 0xDC44;
inline constexpr std::uint16_t representativeSampleFormat = 0xDC81;
inline constexpr std::uint16_t representativeSampleSize = 0xDC82;
inline constexpr std::uint16_t representativeSampleData = 0xDC86;
inline constexpr std::uint16_t duration = 0xDC89;
} // namespace objectProperty

namespace deviceProperty {
// Device property codes, named by getDevicePropDesc and getDevicePropValue.
inline constexpr std::uint16_t batteryLevel = 0x5001;
inline constexpr std::uint16_t friendlyName = 0xD402;
} // namespace deviceProperty

namespace dataType {
// Data type codes come before property values and descriptors to say how the following bytes are
// laid out; string is PTP's count-prefixed UTF-16 string, and arrayOfUint8 is a counted array of
// bytes.
inline constexpr std::uint16_t uint8 = 0x0002;
inline constexpr std::uint16_t uint16 = 0x0004;
inline constexpr std::uint16_t uint32 = 0x0006;
inline constexpr std::uint16_t uint64 = 0x0008;
inline constexpr std::uint16_t uint128 = 0x000A;
inline constexpr std::uint16_t arrayOfUint8 = 0x4002;
inline constexpr std::uint16_t string = 0xFFFF;
} // namespace dataType

// Requests of the still-image class on the control pipe.
namespace classRequest {
// bRequest values of class requests; Wire::control passes a class-type setup packet to
// MTPResponder::classRequest only when its wIndex low byte is the MTP interface's number.
inline constexpr std::uint8_t cancel = 0x64;
inline constexpr std::uint8_t getExtendedEventData = 0x65;
inline constexpr std::uint8_t deviceReset = 0x66;
inline constexpr std::uint8_t getDeviceStatus = 0x67;
} // namespace classRequest

// The code that PTP's cancel request carries in its data stage, ahead of the transaction ID being
// cancelled.
inline constexpr std::uint16_t cancelCode = 0x4001;
// Both names are the all-ones value; which one applies depends on the parameter it appears in: as
// a parent, it means the top level of a storage, and as a storage ID, it means every storage.
inline constexpr std::uint32_t rootParent = 0xFFFFFFFF;
inline constexpr std::uint32_t allStorages = 0xFFFFFFFF;

} // namespace quillomar::testing::ptp

/*
 * Drives MTPResponder the way a USB host would, with no USB in between. Host encodes each command
 * as a container, passes it to receive, and decodes what comes back into a Reply. On the way it
 * checks that every returned container carries the command's transaction and that there is exactly
 * one response, plus at most one data container. The Responder fixture starts each test with one
 * default storage. Each test then adds files through PhoneContents, opens a session and checks
 * response codes, dataset layouts, injected faults, locking, logging and class requests.
 * Parameterised suites cover the operations each identity offers and the byte ranges of partial
 * reads.
 */
#include "tests/mtp_phone/mtp_responder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace quillomar::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

namespace op = ptp::operation;
namespace rc = ptp::response;

// The id the tests expect the fixture's default StorageSpec{} to receive; it is used to name that
// storage's root, its listings and its information.
constexpr std::uint32_t mainStorage = 0x00010001;

// A decoded answer as the host sees it; response stays 0 if no response container came back.
struct Reply {
    std::uint16_t response = 0;
    std::vector<std::uint32_t> parameters;
    // Present only when a data container came back, so an empty payload and no data phase can be
    // told apart.
    std::optional<Bytes> data;
};

// Speaks to a responder as a host does: one command, then whatever comes back.
class Host {
public:
    // Keeps a reference, so the responder must outlive the Host; the fixture's member order
    // ensures this.
    explicit Host(MTPResponder& phone) : phone_(phone) {}

    // Each call takes the next transaction id, so a test's first call (normally openSession) uses
    // transaction 0 and the next one uses 1.
    Reply call(std::uint16_t code, std::vector<std::uint32_t> parameters = {}) {
        const std::uint32_t transaction = nextTransaction_++;
        const auto out = phone_.receive(Container::command(code, transaction, std::move(parameters)).encode());
        Reply reply;
        for (const Bytes& bytes : out) {
            const Container container = Container::parse(bytes);
            EXPECT_EQ(container.transaction, transaction);
            // A data container repeats the operation's code while a response carries a response
            // code, so equality with the command code must match the data type exactly.
            EXPECT_EQ(container.code == code, container.type == ptp::ContainerType::data);
            if (container.type == ptp::ContainerType::data) reply.data = container.payload;
            if (container.type == ptp::ContainerType::response) {
                reply.response = container.code;
                reply.parameters = container.parameters();
            }
        }
        // One response alone, or a data container plus the response; a second data container would
        // overwrite reply.data and fail this count.
        EXPECT_EQ(out.size(), reply.data ? 2u : 1u);
        return reply;
    }

    // ASSERT in a void helper ends only this helper; session id 1 is any nonzero id, since 0 is
    // refused.
    void openSession() { ASSERT_EQ(call(op::openSession, {1}).response, rc::ok); }

    // Format 0 asks for every format; with no data phase, the result is an empty list rather than
    // a failure here.
    std::vector<std::uint32_t> handles(std::uint32_t storage, std::uint32_t parent, std::uint32_t format = 0) {
        const Reply reply = call(op::getObjectHandles, {storage, format, parent});
        EXPECT_EQ(reply.response, rc::ok);
        // u32Array reads a u32 count followed by that many u32 handles.
        return reply.data ? DataReader(*reply.data).u32Array() : std::vector<std::uint32_t>{};
    }

private:
    MTPResponder& phone_;
    // Starts at 0, which the logging test relies on when it expects getObject at transaction 1
    // right after openSession.
    std::uint32_t nextTransaction_ = 0;
};

class Responder : public ::testing::Test {
protected:
    // phone is declared before host, so it is built first and host's reference is bound to a
    // constructed responder; the storage is added before any test body runs.
    explicit Responder(PhoneIdentity identity = {}) : phone(std::move(identity)), host(phone) {
        phone.contents().addStorage(StorageSpec{});
    }
    MTPResponder phone;
    Host host;
};

// GetDeviceInfo works without a session while GetStorageIDs does not. Session id 0 is an invalid
// parameter. A second OpenSession answers SessionAlreadyOpen with the open id (7) as its
// parameter. CloseSession and a USB reset each end the session.
TEST_F(Responder, OperationsNeedAnOpenSession) {
    EXPECT_EQ(host.call(op::getDeviceInfo).response, rc::ok);
    EXPECT_EQ(host.call(op::getStorageIDs).response, rc::sessionNotOpen);
    EXPECT_EQ(host.call(op::openSession, {0}).response, rc::invalidParameter);
    EXPECT_EQ(host.call(op::openSession, {7}).response, rc::ok);
    const Reply again = host.call(op::openSession, {8});
    EXPECT_EQ(again.response, rc::sessionAlreadyOpen);
    EXPECT_THAT(again.parameters, ElementsAre(7u));
    EXPECT_EQ(host.call(op::getStorageIDs).response, rc::ok);
    EXPECT_EQ(host.call(op::closeSession).response, rc::ok);
    EXPECT_EQ(host.call(op::getStorageIDs).response, rc::sessionNotOpen);
    host.openSession();
    phone.reset();
    EXPECT_FALSE(phone.sessionIsOpen());
}

TEST_F(Responder, AnswersWhatItDoesNotKnowWithoutSilence) {
    host.openSession();
    // An operation the phone does not offer is refused by code, not dropped.
    EXPECT_EQ(host.call(0x100C /* SendObjectInfo */).response, rc::operationNotSupported);
    // Three bytes cannot be a container, so one GeneralError response comes back.
    const auto garbage = phone.receive(Bytes{1, 2, 3});
    ASSERT_EQ(garbage.size(), 1u);
    EXPECT_EQ(Container::parse(garbage[0]).code, rc::generalError);
    // A data container from the host is consumed and produces no reply at all.
    EXPECT_THAT(phone.receive(Container::data(0x100D, 5, Bytes{1, 2}).encode()), IsEmpty());
}

// Reads the DeviceInfo dataset field by field in its fixed order, so any field added, dropped or
// resized shifts everything after it and fails here.
TEST_F(Responder, DeviceInfoNamesThePhone) {
    const Reply reply = host.call(op::getDeviceInfo);
    ASSERT_TRUE(reply.data);
    DataReader info(*reply.data);
    // Standard version, vendor extension id, vendor extension version, then the extension
    // description string.
    EXPECT_EQ(info.u16(), 100);
    EXPECT_EQ(info.u32(), 6u);
    EXPECT_EQ(info.u16(), 100);
    EXPECT_EQ(info.string(), "microsoft.com: 1.0; android.com: 1.0;");
    // Functional mode, then the supported operations array.
    EXPECT_EQ(info.u16(), 0);
    EXPECT_THAT(info.u16Array(), Contains(op::getObjectPropList));
    // The events array is skipped without checking.
    info.u16Array();
    // Only the two device properties of the default identity, in this order.
    EXPECT_THAT(info.u16Array(), ElementsAre(ptp::deviceProperty::batteryLevel, ptp::deviceProperty::friendlyName));
    // Capture formats are empty; playback formats follow.
    EXPECT_THAT(info.u16Array(), IsEmpty());
    EXPECT_THAT(info.u16Array(), Contains(ptp::format::exifJPEG));
    // Manufacturer, model, device version and serial number of the default identity.
    EXPECT_EQ(info.string(), "Acme");
    EXPECT_EQ(info.string(), "Model 7");
    EXPECT_EQ(info.string(), "1.0");
    EXPECT_EQ(info.string(), "QM7A1B2C3D");
    // Nothing may trail the serial string.
    EXPECT_EQ(info.remaining(), 0u);
}

// name becomes the test's suffix; change edits a default identity; offered must appear in
// supportedOperations, and notOffered must be absent and also refused on the wire.
struct OfferCase {
    const char* name;
    void (*change)(PhoneIdentity&);
    std::vector<std::uint16_t> offered;
    std::vector<std::uint16_t> notOffered;
};

class Offers : public ::testing::TestWithParam<OfferCase> {};

// The second half issues each withheld code with the same four parameters, so the refusal must not
// depend on what the parameters name.
TEST_P(Offers, FollowTheIdentity) {
    PhoneIdentity identity;
    GetParam().change(identity);
    MTPResponder phone(identity);
    const auto offered = phone.supportedOperations();
    for (std::uint16_t code : GetParam().offered) EXPECT_THAT(offered, Contains(code)) << std::hex << code;
    for (std::uint16_t code : GetParam().notOffered) EXPECT_THAT(offered, Not(Contains(code))) << std::hex << code;
    // What is not offered is refused, not answered.
    phone.contents().addStorage(StorageSpec{});
    // A storage and a file are added so that object operations have something real to name.
    phone.contents().addFile("a.jpg", FileSpec(Bytes(10)));
    Host host(phone);
    host.openSession();
    for (std::uint16_t code : GetParam().notOffered)
        EXPECT_EQ(host.call(code, {1, 0, 0, 5}).response, rc::operationNotSupported) << std::hex << code;
}

// The default identity changes nothing and offers every listed operation; with notOffered empty,
// the refusal loop does not run.
INSTANTIATE_TEST_SUITE_P(Identities, Offers,
                         ::testing::Values(OfferCase{"Android",
                                                     [](PhoneIdentity&) {},
                                                     {op::getObjectPropList, op::getObjectPropValue,
                                                      op::getPartialObject, op::getPartialObject64,
                                                      op::getDevicePropDesc},
                                                     {}},
                                           OfferCase{"NoPropertyOperations",
                                                     [](PhoneIdentity& i) { i.propertyOperations = false; },
                                                     {op::getObjectInfo},
                                                     {op::getObjectPropsSupported, op::getObjectPropDesc,
                                                      op::getObjectPropValue, op::getObjectPropList}},
                                           OfferCase{"NoPartialReads",
                                                     [](PhoneIdentity& i) {
                                                         // Both flags are cleared, since each governs its own
                                                         // partial-read operation; GetObject stays offered.
                                                         i.partialObject = false;
                                                         i.partialObject64 = false;
                                                     },
                                                     {op::getObject},
                                                     {op::getPartialObject, op::getPartialObject64}},
                                           OfferCase{"NoDeviceProperties",
                                                     [](PhoneIdentity& i) {
                                                         // With neither battery level nor friendly name, no
                                                         // device-property operation is offered, while
                                                         // GetThumb still is.
                                                         i.batteryLevel.reset();
                                                         i.friendlyName.reset();
                                                     },
                                                     {op::getThumb},
                                                     {op::getDevicePropDesc, op::getDevicePropValue}}),
                         [](const auto& info) { return info.param.name; });

// Files on the main storage and a second storage show how the storage, parent and format
// parameters narrow a listing.
TEST_F(Responder, ListsHandlesByStorageParentAndFormat) {
    const std::uint32_t photo = phone.contents().addFile("DCIM/Camera/a.jpg", FileSpec(Bytes(1)));
    const std::uint32_t video = phone.contents().addFile("DCIM/Camera/b.mp4", FileSpec(Bytes(1)));
    const std::uint32_t top = phone.contents().addFile("top.txt", FileSpec(Bytes(1)));
    StorageSpec card;
    card.id = 0x00020001;
    phone.contents().addStorage(card);
    const std::uint32_t onCard = phone.contents().addFile("card.jpg", FileSpec(Bytes(1)), card.id);
    // addFile creates the intermediate folders, and handleOf resolves their paths to handles.
    const std::uint32_t dcim = *phone.contents().handleOf("DCIM");
    const std::uint32_t camera = *phone.contents().handleOf("DCIM/Camera");
    host.openSession();

    // The root of one storage lists only top-level objects; allStorages adds the card's root file
    // after them.
    EXPECT_THAT(host.handles(mainStorage, ptp::rootParent), ElementsAre(dcim, top));
    EXPECT_THAT(host.handles(ptp::allStorages, ptp::rootParent), ElementsAre(dcim, top, onCard));
    EXPECT_THAT(host.handles(mainStorage, camera), ElementsAre(photo, video));
    EXPECT_THAT(host.handles(mainStorage, camera, ptp::format::mp4), ElementsAre(video));
    // Parent 0 lists every object of the storage at any depth, folders included.
    EXPECT_THAT(host.handles(mainStorage, 0), ElementsAre(dcim, camera, photo, video, top));
    // An unknown storage, an unknown parent handle and a file used as a parent each get their own
    // error.
    EXPECT_EQ(host.call(op::getObjectHandles, {0x00030001, 0, ptp::rootParent}).response, rc::invalidStorageID);
    EXPECT_EQ(host.call(op::getObjectHandles, {mainStorage, 0, 999}).response, rc::invalidObjectHandle);
    EXPECT_EQ(host.call(op::getObjectHandles, {mainStorage, 0, photo}).response, rc::invalidParentObject);

    phone.makeFolderListItself(camera);
    // The self-listing folder comes first, ahead of its real children.
    EXPECT_THAT(host.handles(mainStorage, camera), ElementsAre(camera, photo, video));
}

TEST_F(Responder, ObjectInfoDescribesFilesAndFolders) {
    // Floored to whole seconds so that ptpDateTime of the same value matches both date strings in
    // the dataset.
    const auto date = std::chrono::floor<std::chrono::seconds>(std::chrono::sys_days{std::chrono::year{2021} / 5 / 6});
    // A non-ASCII name checks that the dataset string round-trips unchanged.
    const std::uint32_t photo =
        phone.contents().addFile("DCIM/Ünïcödé.jpg", FileSpec(Bytes(1234)).modified(date).withThumbnail(Bytes(99)));
    const std::uint32_t dcim = *phone.contents().handleOf("DCIM");
    host.openSession();

    const Reply reply = host.call(op::getObjectInfo, {photo});
    ASSERT_TRUE(reply.data);
    DataReader info(*reply.data);
    EXPECT_EQ(info.u32(), mainStorage);
    EXPECT_EQ(info.u16(), ptp::format::exifJPEG);
    // Protection status 0, then the compressed size equal to the 1234 content bytes.
    EXPECT_EQ(info.u16(), 0);
    EXPECT_EQ(info.u32(), 1234u);
    EXPECT_EQ(info.u16(), ptp::format::jfif);
    EXPECT_EQ(info.u32(), 99u);
    // Skips five u32 fields: thumbnail width and height, image width, height and bit depth.
    info.raw(5 * 4);
    EXPECT_EQ(info.u32(), dcim);
    EXPECT_EQ(info.u16(), 0);
    // Association type 0 for a file, then 8 skipped bytes (association description and sequence
    // number) before the file name.
    info.raw(8);
    EXPECT_EQ(info.string(), "Ünïcödé.jpg");
    // Capture and modification dates both carry the modified time; the keywords string is empty.
    EXPECT_EQ(info.string(), ptpDateTime(date));
    EXPECT_EQ(info.string(), ptpDateTime(date));
    EXPECT_EQ(info.string(), "");
    EXPECT_EQ(info.remaining(), 0u);

    const Reply folder = host.call(op::getObjectInfo, {dcim});
    ASSERT_TRUE(folder.data);
    DataReader folderInfo(*folder.data);
    folderInfo.u32();
    EXPECT_EQ(folderInfo.u16(), ptp::format::association);
    // 2 + 4 + 2 + 4 * 6 = 32 bytes: protection, compressed size, thumbnail format and six u32
    // fields, which lands on the parent.
    folderInfo.raw(2 + 4 + 2 + 4 * 6);
    EXPECT_EQ(folderInfo.u32(), 0u); // in the root
    // A folder reports the generic-folder association type.
    EXPECT_EQ(folderInfo.u16(), ptp::genericFolder);
    EXPECT_EQ(host.call(op::getObjectInfo, {999}).response, rc::invalidObjectHandle);
}

// A reported size of 5,000,000,000 exceeds 4,294,967,295, so it cannot fit ObjectInfo's 32-bit
// size field.
TEST_F(Responder, SizesBeyondFourGiBTravelInTheProperty) {
    const std::uint32_t video =
        phone.contents().addFile("big.mp4", FileSpec(Bytes(10)).reportingSize(5'000'000'000).withDuration(61000));
    host.openSession();
    const Reply info = host.call(op::getObjectInfo, {video});
    ASSERT_TRUE(info.data);
    DataReader reader(*info.data);
    // 8 bytes skip storage id (4), format (2) and protection (2) to reach the size field, which
    // holds the all-ones marker.
    reader.raw(8);
    EXPECT_EQ(reader.u32(), 0xFFFFFFFFu);

    // The ObjectSize property is a u64 and carries the full size.
    const Reply size = host.call(op::getObjectPropValue, {video, ptp::objectProperty::objectSize});
    ASSERT_TRUE(size.data);
    EXPECT_EQ(DataReader(*size.data).u64(), 5'000'000'000u);
    const Reply duration = host.call(op::getObjectPropValue, {video, ptp::objectProperty::duration});
    ASSERT_TRUE(duration.data);
    EXPECT_EQ(DataReader(*duration.data).u32(), 61000u);
}

// GetObjectPropList parameters are handle, format, property (0xFFFFFFFF here for every property),
// group and depth.
TEST_F(Responder, PropertyListCarriesTypedValues) {
    const std::uint32_t photo = phone.contents().addFile("DCIM/a.jpg", FileSpec(Bytes(77)));
    const std::uint32_t dcim = *phone.contents().handleOf("DCIM");
    host.openSession();

    const Reply all = host.call(op::getObjectPropList, {photo, 0, 0xFFFFFFFF, 0, 0});
    ASSERT_TRUE(all.data);
    DataReader list(*all.data);
    const std::uint32_t count = list.u32();
    std::map<std::uint16_t, std::uint16_t> types;
    // Each element is handle (u32), property code (u16), data type (u16) and a value whose width
    // the type decides, so unknown types cannot be skipped and fail the test.
    for (std::uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(list.u32(), photo);
        const std::uint16_t code = list.u16(), type = list.u16();
        types[code] = type;
        switch (type) {
        case ptp::dataType::uint16: list.u16(); break;
        case ptp::dataType::uint32: list.u32(); break;
        // Only ObjectSize is expected to be u64, carrying the 77 content bytes.
        case ptp::dataType::uint64: EXPECT_EQ(list.u64(), 77u); break;
        // A 128-bit value is read as 16 raw bytes without checking it.
        case ptp::dataType::uint128: list.raw(16); break;
        case ptp::dataType::string: list.string(); break;
        default: ADD_FAILURE() << "unexpected type " << type;
        }
    }
    EXPECT_EQ(list.remaining(), 0u);
    EXPECT_EQ(types[ptp::objectProperty::objectSize], ptp::dataType::uint64);
    EXPECT_EQ(types[ptp::objectProperty::objectFileName], ptp::dataType::string);
    EXPECT_EQ(types[ptp::objectProperty::parentObject], ptp::dataType::uint32);
    // Properties are chosen per format, so a photo has no duration.
    EXPECT_EQ(types.count(ptp::objectProperty::duration), 0u); // not for a photo

    const Reply one = host.call(op::getObjectPropList, {photo, 0, ptp::objectProperty::parentObject, 0, 0});
    ASSERT_TRUE(one.data);
    DataReader single(*one.data);
    EXPECT_EQ(single.u32(), 1u);
    // 8 bytes skip handle, property code and data type to reach the parent value.
    single.raw(8);
    EXPECT_EQ(single.u32(), dcim);
    // Property 0 with group 1 asks for a group, which is answered PropertyGroupUnsupported.
    EXPECT_EQ(host.call(op::getObjectPropList, {photo, 0, 0, 1, 0}).response, rc::propertyGroupUnsupported);
    EXPECT_EQ(host.call(op::getObjectPropValue, {photo, ptp::objectProperty::duration}).response,
              rc::invalidObjectPropCode);
}

// count is the number of bytes expected back, and also the response's single parameter.
struct RangeCase {
    std::uint64_t offset;
    std::uint32_t length;
    std::uint16_t response;
    std::size_t count;
};

class PartialObject : public Responder, public ::testing::WithParamInterface<RangeCase> {};

// Byte i holds i * 7 truncated to 8 bits, so a range taken at the wrong offset shows up as
// different content.
TEST_P(PartialObject, SendsTheBytesInRange) {
    Bytes bytes(1000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    const std::uint32_t photo = phone.contents().addFile("a.jpg", FileSpec(bytes));
    host.openSession();
    const RangeCase& c = GetParam();
    // Each case runs through both forms: the 32-bit one (handle, offset, length) and the 64-bit
    // one (handle, low offset, high offset, length).
    for (const bool wide : {false, true}) {
        const Reply reply =
            wide ? host.call(op::getPartialObject64, {photo, static_cast<std::uint32_t>(c.offset),
                                                      static_cast<std::uint32_t>(c.offset >> 32), c.length})
                 : host.call(op::getPartialObject, {photo, static_cast<std::uint32_t>(c.offset), c.length});
        // The 32-bit call is still made, but for 0x100000000 the cast sends offset 0, a valid
        // read, so its answer is not checked.
        if (!wide && c.offset > 0xFFFFFFFF) continue;
        EXPECT_EQ(reply.response, c.response);
        if (c.response != rc::ok) continue;
        // The parameter reports how many bytes were actually sent, which can be fewer than asked.
        EXPECT_THAT(reply.parameters, ElementsAre(c.count));
        ASSERT_TRUE(reply.data);
        const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(c.offset);
        EXPECT_EQ(*reply.data, Bytes(begin, begin + static_cast<std::ptrdiff_t>(c.count)));
    }
}

// 262144 from 0 is cut to 1000. 990 + 100 is cut to 10 bytes. Offset 1000 is the end and reads 0
// bytes with OK, while 1001 lies past it. The last case can only be reached by the 64-bit form.
INSTANTIATE_TEST_SUITE_P(Ranges, PartialObject,
                         ::testing::Values(RangeCase{0, 262144, rc::ok, 1000}, RangeCase{10, 20, rc::ok, 20},
                                           RangeCase{990, 100, rc::ok, 10}, RangeCase{1000, 5, rc::ok, 0},
                                           RangeCase{1001, 5, rc::invalidParameter, 0},
                                           RangeCase{0x100000000, 5, rc::invalidParameter, 0}));

TEST_F(Responder, ThumbnailsAndTheirAbsence) {
    const std::uint32_t with = phone.contents().addFile("a.jpg", FileSpec(Bytes(5)).withThumbnail(Bytes{1, 2, 3}));
    const std::uint32_t without = phone.contents().addFile("b.jpg", FileSpec(Bytes(5)));
    host.openSession();
    const Reply thumb = host.call(op::getThumb, {with});
    EXPECT_EQ(thumb.response, rc::ok);
    // The thumbnail is sent exactly as given to withThumbnail.
    EXPECT_EQ(thumb.data, (Bytes{1, 2, 3}));
    EXPECT_EQ(host.call(op::getThumb, {without}).response, rc::noThumbnailPresent);
    EXPECT_EQ(host.call(op::getThumb, {999}).response, rc::invalidObjectHandle);
}

TEST_F(Responder, DeletingAFolderTakesItsContents) {
    const std::uint32_t photo = phone.contents().addFile("DCIM/Camera/a.jpg", FileSpec(Bytes(5)));
    const std::uint32_t dcim = *phone.contents().handleOf("DCIM");
    host.openSession();
    // The all-objects handle is refused with AccessDenied rather than deleting everything.
    EXPECT_EQ(host.call(op::deleteObject, {0xFFFFFFFF, 0}).response, rc::accessDenied);
    EXPECT_EQ(host.call(op::deleteObject, {dcim, 0}).response, rc::ok);
    // Deleting DCIM also removes the file two levels below it.
    EXPECT_EQ(phone.contents().object(photo), nullptr);
    // The handle is gone after deletion, so a second delete is an invalid handle.
    EXPECT_EQ(host.call(op::deleteObject, {dcim, 0}).response, rc::invalidObjectHandle);
    EXPECT_THAT(host.handles(mainStorage, ptp::rootParent), IsEmpty());
}

TEST_F(Responder, FailuresAnswerWithTheirCodeOnlyWhereTheyApply) {
    const std::uint32_t a = phone.contents().addFile("DCIM/a.jpg", FileSpec(Bytes(5)));
    const std::uint32_t b = phone.contents().addFile("DCIM/b.jpg", FileSpec(Bytes(5)));
    const std::uint32_t dcim = *phone.contents().handleOf("DCIM");
    // For GetObject the failure matches the first parameter, so only a is affected; for
    // GetObjectHandles it matches the parent, so only DCIM's listing is.
    phone.failOperation({op::getObject, rc::incompleteTransfer, a});
    phone.failOperation({op::getObjectHandles, rc::accessDenied, dcim});
    host.openSession();
    EXPECT_EQ(host.call(op::getObject, {a}).response, rc::incompleteTransfer);
    EXPECT_EQ(host.call(op::getObject, {b}).response, rc::ok);
    EXPECT_EQ(host.call(op::getObjectHandles, {mainStorage, 0, dcim}).response, rc::accessDenied);
    EXPECT_EQ(host.call(op::getObjectHandles, {mainStorage, 0, ptp::rootParent}).response, rc::ok);
    // Added after the session opened, it applies from the next call on; with no object it hits
    // every DeleteObject.
    phone.failOperation({op::deleteObject, rc::objectWriteProtected, std::nullopt});
    EXPECT_EQ(host.call(op::deleteObject, {b, 0}).response, rc::objectWriteProtected);
    // Clears both injected failures and unavailable storages, so a's read and b's delete both
    // succeed.
    phone.clearFailures();
    EXPECT_EQ(host.call(op::getObject, {a}).response, rc::ok);
    EXPECT_EQ(host.call(op::deleteObject, {b, 0}).response, rc::ok);
}

// A failure of one storage: its root's listing, its information and its objects' operations.
TEST_F(Responder, AStoragesFailuresAnswerOnlyForThatStorage) {
    constexpr std::uint32_t card = 0x00020001;
    StorageSpec spec;
    spec.id = card;
    phone.contents().addStorage(spec);
    const std::uint32_t internal = phone.contents().addFile("DCIM/a.jpg", FileSpec(Bytes(5)));
    const std::uint32_t onCard = phone.contents().addFile("DCIM/b.jpg", FileSpec(Bytes(5)), card);
    // With storage set, each failure applies only to operations about the card: its root listing,
    // reads of its objects and its information.
    phone.failOperation({op::getObjectHandles, rc::accessDenied, ptp::rootParent, card});
    phone.failOperation({op::getObject, rc::generalError, std::nullopt, card});
    phone.failOperation({op::getStorageInfo, rc::storeNotAvailable, std::nullopt, card});
    host.openSession();
    EXPECT_EQ(host.call(op::getObjectHandles, {card, 0, ptp::rootParent}).response, rc::accessDenied);
    EXPECT_EQ(host.call(op::getObjectHandles, {mainStorage, 0, ptp::rootParent}).response, rc::ok);
    EXPECT_EQ(host.call(op::getObject, {onCard}).response, rc::generalError);
    EXPECT_EQ(host.call(op::getObject, {internal}).response, rc::ok);
    EXPECT_EQ(host.call(op::getStorageInfo, {card}).response, rc::storeNotAvailable);
    EXPECT_EQ(host.call(op::getStorageInfo, {mainStorage}).response, rc::ok);
}

// Locked: it opens and tells its names, but lists no storage, refuses a storage's information
// and listings, and answers for no object it holds; unlocked, all is there again.
TEST_F(Responder, ALockedPhoneListsNoStorageAndAnswersForNoObject) {
    const std::uint32_t photo = phone.contents().addFile("DCIM/a.jpg", FileSpec(Bytes(5)));
    host.openSession();
    // Locked after the session opened, so the session stays open and only storage and object
    // answers change.
    phone.setLocked(true);
    const Reply ids = host.call(op::getStorageIDs);
    ASSERT_EQ(ids.response, rc::ok);
    // GetStorageIDs still succeeds, but with an empty array.
    EXPECT_THAT(DataReader(*ids.data).u32Array(), IsEmpty());
    EXPECT_EQ(host.call(op::getStorageInfo, {mainStorage}).response, rc::invalidStorageID);
    EXPECT_EQ(host.call(op::getObjectHandles, {mainStorage, 0, ptp::rootParent}).response, rc::invalidStorageID);
    // A listing across every storage answers OK with no handles, rather than an error.
    EXPECT_THAT(host.handles(ptp::allStorages, ptp::rootParent), IsEmpty());
    EXPECT_EQ(host.call(op::getObjectInfo, {photo}).response, rc::invalidObjectHandle);
    EXPECT_EQ(host.call(op::getObject, {photo}).response, rc::invalidObjectHandle);
    // The delete is refused and must leave the object in place, which the next line checks.
    EXPECT_EQ(host.call(op::deleteObject, {photo, 0}).response, rc::invalidObjectHandle);
    EXPECT_NE(phone.contents().object(photo), nullptr) << "a locked phone deletes nothing";
    // Device properties are not tied to storage, so they still answer.
    EXPECT_EQ(host.call(op::getDevicePropValue, {ptp::deviceProperty::friendlyName}).response, rc::ok);

    phone.setLocked(false);
    // Unlocking restores both object access and the root listing.
    EXPECT_EQ(host.call(op::getObject, {photo}).response, rc::ok);
    EXPECT_EQ(host.handles(mainStorage, ptp::rootParent).size(), 1u);
}

TEST_F(Responder, RefusesToOpenUntilToldOtherwise) {
    // The refusal stays in force for every OpenSession until it is lifted with nullopt.
    phone.refuseToOpen();
    EXPECT_EQ(host.call(op::openSession, {1}).response, rc::deviceBusy);
    // A refused open leaves no session behind.
    EXPECT_FALSE(phone.sessionIsOpen());
    phone.refuseToOpen(std::nullopt);
    EXPECT_EQ(host.call(op::openSession, {1}).response, rc::ok);
}

TEST_F(Responder, LogsOperationsAndClassRequests) {
    const std::uint32_t photo = phone.contents().addFile("a.jpg", FileSpec(Bytes(5)));
    host.openSession();
    host.call(op::getObject, {photo});
    host.call(op::getThumb, {photo});
    DataWriter cancel;
    // Cancel data is the cancel code (u16) followed by the transaction (u32) to cancel, here 1,
    // the GetObject call.
    cancel.u16(ptp::cancelCode).u32(1);
    const ClassAnswer cancelled = phone.classRequest(ptp::classRequest::cancel, cancel.bytes());
    // A cancel drops what the phone was still sending, and the logged operation for that
    // transaction becomes cancelled.
    EXPECT_TRUE(cancelled.flushIn);
    EXPECT_FALSE(cancelled.stall);
    const ClassAnswer status = phone.classRequest(ptp::classRequest::getDeviceStatus, {});
    EXPECT_EQ(status.data, (Bytes{4, 0, 0x01, 0x20}));
    // A request the phone does not understand stalls the control pipe, yet it is still logged.
    EXPECT_TRUE(phone.classRequest(0x42, {}).stall);

    const auto& log = phone.operations();
    // Three entries: openSession at transaction 0, GetObject at 1 and GetThumb at 2.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].code, op::getObject);
    EXPECT_EQ(log[1].transaction, 1u);
    EXPECT_THAT(log[1].parameters, ElementsAre(photo));
    EXPECT_EQ(log[1].response, rc::ok);
    EXPECT_TRUE(log[1].cancelled);
    EXPECT_FALSE(log[2].cancelled);
    EXPECT_EQ(log[2].response, rc::noThumbnailPresent);
    // Cancel, device status and the stalled request; only the cancel carries a transaction.
    ASSERT_EQ(phone.classRequests().size(), 3u);
    EXPECT_EQ(phone.classRequests()[0].transaction, 1u);
    // clearLog clears both logs but leaves the session and contents alone.
    phone.clearLog();
    EXPECT_THAT(phone.operations(), IsEmpty());

    // A device reset flushes pending data and also ends the session.
    EXPECT_TRUE(phone.classRequest(ptp::classRequest::deviceReset, {}).flushIn);
    EXPECT_FALSE(phone.sessionIsOpen());
}

TEST_F(Responder, DevicePropertiesAndStorageInfo) {
    host.openSession();
    const Reply battery = host.call(op::getDevicePropValue, {ptp::deviceProperty::batteryLevel});
    // Battery level is a single byte, 80 for the default identity.
    EXPECT_EQ(battery.data, (Bytes{80}));
    const Reply name = host.call(op::getDevicePropValue, {ptp::deviceProperty::friendlyName});
    ASSERT_TRUE(name.data);
    EXPECT_EQ(DataReader(*name.data).string(), "Ada's Model 7");
    // A property the identity does not offer is refused with DevicePropNotSupported.
    EXPECT_EQ(host.call(op::getDevicePropDesc, {0xD401}).response, rc::devicePropNotSupported);

    const Reply storage = host.call(op::getStorageInfo, {mainStorage});
    ASSERT_TRUE(storage.data);
    DataReader info(*storage.data);
    // 6 bytes skip storage type, filesystem type and access capability (u16 each) to reach maximum
    // capacity, followed by free space.
    info.raw(6);
    EXPECT_EQ(info.u64(), 64'000'000'000u);
    EXPECT_EQ(info.u64(), 21'000'000'000u);
    // Skips free space in objects before the description string.
    info.u32();
    EXPECT_EQ(info.string(), "Internal shared storage");
    // This fixture adds no second storage, so this id is unknown here.
    EXPECT_EQ(host.call(op::getStorageInfo, {0x00020001}).response, rc::invalidStorageID);
}

} // namespace
} // namespace quillomar::testing

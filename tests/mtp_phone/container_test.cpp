/*
 * Tests the container codec byte for byte, then the PTP strings and UTF conversions, the date-time
 * text, the PhoneContents object tree and the generated USB descriptors. The expected bytes are
 * spelled out so that the little-endian layout and the count conventions are fixed by the tests,
 * not by the code under test.
 */
#include "tests/mtp_phone/container.h"
#include "tests/mtp_phone/phone_contents.h"
#include "tests/mtp_phone/usb_descriptors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace quillomar::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// 16 is the 12-byte header plus one 4-byte parameter; type 1 is a command; 0x1009 and 0x01020304
// appear lowest byte first.
TEST(Container, EncodesTheHeaderAndParametersLittleEndian) {
    const Bytes bytes = Container::command(0x1009, 0x01020304, {0xAABBCCDD}).encode();
    EXPECT_THAT(bytes, ElementsAre(16, 0, 0, 0, 1, 0, 0x09, 0x10, 4, 3, 2, 1, 0xDD, 0xCC, 0xBB, 0xAA));
    const Container parsed = Container::parse(bytes);
    EXPECT_EQ(parsed.type, ptp::ContainerType::command);
    EXPECT_EQ(parsed.code, 0x1009);
    EXPECT_EQ(parsed.transaction, 0x01020304u);
    EXPECT_THAT(parsed.parameters(), ElementsAre(0xAABBCCDDu));
}

TEST(Container, RefusesMoreThanFiveParameters) {
    // Six parameters make the factory throw before any bytes are built.
    EXPECT_THROW(Container::command(0x9805, 1, {1, 2, 3, 4, 5, 6}), std::invalid_argument);
}

struct BadContainer {
    const char* name;
    Bytes bytes;
};

class MalformedContainers : public ::testing::TestWithParam<BadContainer> {};

TEST_P(MalformedContainers, AreRefused) { EXPECT_THROW(Container::parse(GetParam().bytes), MalformedContainer); }

// The cases are 8 bytes with no full header, 13 bytes declaring 12, 12 bytes declaring 16, and
// type 9. The lambda names each instance after its name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedContainers,
    ::testing::Values(BadContainer{"ShorterThanAHeader", {12, 0, 0, 0, 1, 0, 1, 0x10}},
                      BadContainer{"LongerThanDeclared", {12, 0, 0, 0, 1, 0, 1, 0x10, 0, 0, 0, 0, 7}},
                      BadContainer{"ShorterThanDeclared", {16, 0, 0, 0, 1, 0, 1, 0x10, 0, 0, 0, 0}},
                      BadContainer{"UnknownType", {12, 0, 0, 0, 9, 0, 1, 0x10, 0, 0, 0, 0}}),
    [](const auto& info) { return info.param.name; });

struct StringCase {
    const char* name;
    std::string text;
    Bytes encoded;
};

class PTPStrings : public ::testing::TestWithParam<StringCase> {};

TEST_P(PTPStrings, EncodeAndDecode) {
    // The writer here is a temporary, so bytes() picks the rvalue overload and returns an owned
    // buffer, which keeps `bytes` valid for the reader.
    const Bytes bytes = DataWriter().string(GetParam().text).bytes();
    EXPECT_THAT(bytes, ElementsAreArray(GetParam().encoded));
    DataReader reader(bytes);
    EXPECT_EQ(reader.string(), GetParam().text);
    // No bytes remain, so the reader consumed the terminating zero along with the text.
    EXPECT_EQ(reader.remaining(), 0u);
}

// A BMP character is one code unit: count 2 (the unit plus the terminator), then the unit and 00
// 00. U+65E5 gives E5 65.
INSTANTIATE_TEST_SUITE_P(Cases, PTPStrings,
                         ::testing::Values(StringCase{"Empty", "", {0}}, StringCase{"Ascii", "A", {2, 'A', 0, 0, 0}},
                                           StringCase{"TwoByteUTF8", "\xC3\xA9", {2, 0xE9, 0, 0, 0}},
                                           StringCase{"ThreeByteUTF8", "\xE6\x97\xA5", {2, 0xE5, 0x65, 0, 0}},
                                           // Beyond the BMP: a surrogate pair, two code units.
                                           StringCase{
                                               "SurrogatePair", "\xF0\x9F\x98\x80", {3, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}}),
                         [](const auto& info) { return info.param.name; });

TEST(PTPStrings, HoldAtMost254CodeUnits) {
    // 254 single-byte characters give 254 units, and a count byte of 255 once the terminator is
    // added.
    EXPECT_EQ(DataWriter().string(std::string(254, 'x')).bytes().front(), 255);
    EXPECT_THROW(DataWriter().string(std::string(255, 'x')), std::invalid_argument);
}

TEST(PTPStrings, RefuseTextThatIsNotUTF8) {
    // The cases are a cut-off two-byte sequence, a stray continuation byte, a directly encoded
    // surrogate, an overlong form, a value above U+10FFFF and a cut-off three-byte sequence after
    // a valid letter.
    for (const char* bad : {"\xC3", "\x80", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80", "a\xE6\x97"})
        EXPECT_THROW(utf16(bad), std::invalid_argument) << bad;
}

TEST(PTPStrings, LoneSurrogateDecodesAsReplacementCharacter) {
    // The literal is split so that "b" is not read as part of the \xBD hex escape.
    EXPECT_EQ(utf8(std::u16string{u'a', char16_t(0xD800), u'b'}), "a\xEF\xBF\xBD"
                                                                  "b");
}

TEST(DataReader, ThrowsPastTheEnd) {
    const Bytes bytes = {1, 2, 3};
    DataReader reader(bytes);
    // Two of the three bytes are read; the next u16 needs two bytes where one is left.
    EXPECT_EQ(reader.u16(), 0x0201);
    EXPECT_THROW(reader.u16(), MalformedContainer);
    const Bytes tooShort = {0xFF, 0xFF, 0, 0, 1};
    DataReader arrays(tooShort);
    // The array declares 65535 elements with one byte left, so it throws before allocating.
    EXPECT_THROW(arrays.u32Array(), MalformedContainer);
}

// EXPECT rather than ASSERT is used between the TZ changes, so a failure still reaches the restore
// below.
TEST(PTPDateTime, IsLocalTimeWithoutZone) {
    const char* old = std::getenv("TZ");
    const std::string saved = old != nullptr ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    // tzset makes localtime_r see the new TZ; summer time there is UTC+2, so 10:00 UTC reads
    // 12:00.
    tzset();
    const auto summer = std::chrono::sys_days{std::chrono::year{2023} / 7 / 14} + std::chrono::hours{10};
    EXPECT_EQ(ptpDateTime(std::chrono::floor<std::chrono::seconds>(summer)), "20230714T120000");
    EXPECT_EQ(ptpDateTime(std::nullopt), "");
    // A phone with a clock of its own writes its wall time, whatever the computer's zone.
    EXPECT_EQ(ptpDateTime(std::chrono::floor<std::chrono::seconds>(summer), std::chrono::minutes(-210)),
              "20230714T063000");
    // With an offset of 0 the result is UTC even though TZ still names another zone.
    EXPECT_EQ(ptpDateTime(std::chrono::floor<std::chrono::seconds>(summer), std::chrono::minutes(0)),
              "20230714T100000");
    // The previous TZ is restored, or removed if there was none, so later tests see the process's
    // zone again.
    if (old != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// --- Contents ---------------------------------------------------------------------------------

class Contents : public ::testing::Test {
protected:
    void SetUp() override {
        // The default spec is the storage the tests address as 0x00010001; the card gets a
        // distinct id, since a second storage with an existing id is refused.
        contents.addStorage(StorageSpec{});
        StorageSpec card;
        card.id = 0x00020001;
        contents.addStorage(card);
    }
    PhoneContents contents;
};

TEST_F(Contents, FilesMakeTheirFoldersOnce) {
    // Missing folders are created from the path: "DCIM" with parent 0, then "DCIM/Camera" under
    // it.
    const std::uint32_t first = contents.addFile("DCIM/Camera/a.jpg", FileSpec(Bytes(3)));
    const std::uint32_t second = contents.addFile("DCIM/Camera/b.mp4", FileSpec(Bytes(4)));
    const std::uint32_t camera = *contents.handleOf("DCIM/Camera");
    EXPECT_EQ(contents.object(first)->parent, camera);
    EXPECT_EQ(contents.object(second)->parent, camera);
    EXPECT_EQ(contents.object(camera)->parent, *contents.handleOf("DCIM"));
    EXPECT_EQ(contents.object(*contents.handleOf("DCIM"))->parent, 0u);
    EXPECT_THAT(contents.children(0x00010001, camera), ElementsAre(first, second));
    // The format follows the extension: .jpg gives EXIF JPEG and .mp4 gives MP4.
    EXPECT_EQ(contents.object(first)->format, ptp::format::exifJPEG);
    EXPECT_EQ(contents.object(second)->format, ptp::format::mp4);
    // Adding an existing folder returns its handle instead of making a second one.
    EXPECT_EQ(contents.addFolder("DCIM/Camera"), camera);
    // The same path on the other storage is another folder.
    EXPECT_NE(contents.addFolder("DCIM/Camera", 0x00020001), camera);
}

TEST_F(Contents, RefusesPathsItCannotHold) {
    // The refused cases, in order: an existing path, a path through a file, an empty component, a
    // trailing slash, an unknown storage, a name of 255 units (over the PTP string limit), an
    // object under a file, and a second storage with the default id.
    contents.addFile("DCIM/a.jpg", FileSpec(Bytes(1)));
    EXPECT_THROW(contents.addFile("DCIM/a.jpg", FileSpec()), std::invalid_argument);
    EXPECT_THROW(contents.addFile("DCIM/a.jpg/b.jpg", FileSpec()), std::invalid_argument);
    EXPECT_THROW(contents.addFile("DCIM//b.jpg", FileSpec()), std::invalid_argument);
    EXPECT_THROW(contents.addFile("DCIM/", FileSpec()), std::invalid_argument);
    EXPECT_THROW(contents.addFile("x.jpg", FileSpec(), 0x00030001), std::invalid_argument);
    EXPECT_THROW(contents.addFile("DCIM/" + std::string(255, 'x'), FileSpec()), std::invalid_argument);
    EXPECT_THROW(contents.addObject(0x00010001, *contents.handleOf("DCIM/a.jpg"), "c", false), std::invalid_argument);
    EXPECT_THROW(contents.addStorage(StorageSpec{}), std::invalid_argument);
}

TEST_F(Contents, RemovingAFolderRemovesWhatIsBelowIt) {
    const std::uint32_t photo = contents.addFile("DCIM/Camera/a.jpg", FileSpec(Bytes(1)));
    const std::uint32_t other = contents.addFile("Pictures/b.jpg", FileSpec(Bytes(1)));
    // Removing a folder takes everything below it but leaves other top-level trees alone; removing
    // an object again returns false.
    EXPECT_TRUE(contents.remove(*contents.handleOf("DCIM")));
    EXPECT_EQ(contents.object(photo), nullptr);
    EXPECT_EQ(contents.handleOf("DCIM/Camera"), std::nullopt);
    EXPECT_NE(contents.object(other), nullptr);
    EXPECT_FALSE(contents.remove(photo));
}

// --- USB descriptors --------------------------------------------------------------------------

TEST(USBDescriptors, DescribeEveryInterfaceWithItsEndpointsAndName) {
    PhoneIdentity identity;
    identity.interfaces = {USBInterfaceSpec::mtp(), USBInterfaceSpec::adb()};
    const Bytes configuration = configurationDescriptor(identity);
    // 9 bytes for the configuration, and for each interface 9 bytes plus 7 per endpoint: three
    // endpoints for MTP and two for ADB.
    ASSERT_EQ(configuration.size(), 9u + (9 + 3 * 7) + (9 + 2 * 7));
    // Bytes 2 and 3 hold the total length, low byte first.
    EXPECT_EQ(configuration[2] | (configuration[3] << 8), static_cast<int>(configuration.size()));
    EXPECT_EQ(configuration[4], 2); // interfaces
    // MTP: vendor class, three endpoints, named by string 4.
    EXPECT_THAT(Bytes(configuration.begin() + 9, configuration.begin() + 18),
                ElementsAre(9, 4, 0, 0, 3, 0xFF, 0xFF, 0x00, 4));
    // Offset 2 of an endpoint descriptor is its address, where bit 7 marks an IN endpoint; offset
    // 3 is the attributes, where 3 means interrupt.
    EXPECT_EQ(configuration[18 + 2], 0x81); // bulk in
    EXPECT_EQ(configuration[25 + 2], 0x02); // bulk out
    EXPECT_EQ(configuration[32 + 2], 0x83); // interrupt in
    EXPECT_EQ(configuration[32 + 3], 0x03);
    // ADB: two endpoints, named by string 5.
    EXPECT_THAT(Bytes(configuration.begin() + 39, configuration.begin() + 48),
                ElementsAre(9, 4, 1, 0, 2, 0xFF, 0x42, 0x01, 5));
    // A string descriptor is its length, type 3, then UTF-16LE text. Index 0 lists the supported
    // language IDs instead, here 0x0409.
    EXPECT_THAT(*stringDescriptor(identity, 4), ElementsAre(8, 3, 'M', 0, 'T', 0, 'P', 0));
    EXPECT_EQ(stringDescriptor(identity, 6), std::nullopt);
    EXPECT_THAT(*stringDescriptor(identity, 0), ElementsAre(4, 3, 0x09, 0x04));
}

TEST(USBDescriptors, PhoneWithoutSerialNamesNoSerialString) {
    PhoneIdentity identity;
    identity.serialNumber = "";
    // Byte 16 of the 18-byte device descriptor is the serial string's index; 0 means there is
    // none, and that index then has no string.
    EXPECT_EQ(deviceDescriptor(identity)[16], 0);
    EXPECT_EQ(stringDescriptor(identity, 3), std::nullopt);
    identity.serialNumber = "X1";
    EXPECT_EQ(deviceDescriptor(identity)[16], 3);
    EXPECT_THAT(deviceDescriptor(identity), ::testing::SizeIs(18));
}

} // namespace
} // namespace quillomar::testing

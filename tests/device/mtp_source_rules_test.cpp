// The phone source's rules for handles, volumes and the names a phone gives its objects.

#include "core/device/mtp_device_source.h"
#include "core/device/mtp_error.h"
#include "core/device/mtp_listing.h"
#include "tests/support/printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillomar {
namespace {

// One handle text and the object id it should give, if any.
struct HandleCase {
    std::string text;
    std::optional<std::uint32_t> itemID; // nothing: malformed
};

class Handles : public ::testing::TestWithParam<HandleCase> {};

TEST_P(Handles, GiveTheObjectIDOrTheMalformedHandleError) {
    const HandleCase& c = GetParam();
    if (c.itemID) {
        // itemID is static, so no session is needed to parse a handle.
        EXPECT_EQ(MTPDeviceSource::itemID(SourceHandle(c.text)), *c.itemID);
        return;
    }
    try {
        MTPDeviceSource::itemID(SourceHandle(c.text));
        // Reached only when the malformed text did not throw.
        ADD_FAILURE() << "no error for \"" << c.text << "\"";
    } catch (const MTPError& error) {
        EXPECT_EQ(error.code(), MTPError::Code::malformedHandle);
        // The subject is the whole handle text, not the piece that failed.
        EXPECT_EQ(error.subject(), c.text);
        EXPECT_EQ(std::string(error.what()),
                  "The file reference " + c.text + " is not from this session. List the phone again.");
    }
}

// Only two non-empty pieces with plain decimal digits fitting 32 bits pass. ":5" leaves just "5"
// once the empty piece is dropped, so it fails for having a single piece, while "1::5" keeps two.
// Signs, spaces, suffixes, hex and 4294967296 are all refused.
INSTANTIATE_TEST_SUITE_P(Table, Handles,
                         ::testing::Values(HandleCase{"65537:1234", 1234}, HandleCase{"1:0", 0},
                                           // The storage id is not read, and empty pieces are dropped.
                                           HandleCase{"x:5", 5}, HandleCase{"1::5", 5}, HandleCase{"1:5:", 5},
                                           HandleCase{"1:007", 7}, HandleCase{"1:4294967295", 4294967295u},
                                           HandleCase{"1234", std::nullopt}, HandleCase{"1:2:3", std::nullopt},
                                           HandleCase{"1:4294967296", std::nullopt}, HandleCase{"", std::nullopt},
                                           HandleCase{":5", std::nullopt}, HandleCase{"1:-1", std::nullopt},
                                           HandleCase{"1:+5", std::nullopt}, HandleCase{"1: 5", std::nullopt},
                                           HandleCase{"1:5x", std::nullopt}, HandleCase{"1:0x10", std::nullopt}));

TEST(Handles, AreTheStorageAndObjectInDecimal) {
    EXPECT_EQ(mtp::sourceHandle(65537, 1234), SourceHandle("65537:1234"));
    EXPECT_EQ(mtp::sourceHandle(4294967295u, 0), SourceHandle("4294967295:0"));
    // A handle built for the largest object id parses back to that same id.
    EXPECT_EQ(MTPDeviceSource::itemID(mtp::sourceHandle(131073, 4294967295u)), 4294967295u);
}

// A storage's description, how many storages the phone has, and the volume name expected.
struct VolumeCase {
    std::optional<std::string> description;
    std::size_t storageCount;
    std::optional<std::string> volume;
};

class Volumes : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(Volumes, AreTheDescriptionElseTheStorageIDAmongSeveral) {
    const VolumeCase& c = GetParam();
    // 65537 is the storage id used in every case, and 100 and 50 stay fixed.
    EXPECT_EQ(mtp::volumeName(MTPStorage{65537, c.description, 100, 50}, c.storageCount), c.volume);
}

// With no description, a lone storage gets no volume name, while among two or more it gets
// "Storage" and its id.
INSTANTIATE_TEST_SUITE_P(Table, Volumes,
                         ::testing::Values(VolumeCase{"Internal shared storage", 1, "Internal shared storage"},
                                           VolumeCase{"SD card", 2, "SD card"},
                                           // A description the phone gives is used even when empty.
                                           VolumeCase{"", 1, ""}, VolumeCase{"", 2, ""},
                                           VolumeCase{std::nullopt, 2, "Storage 65537"},
                                           VolumeCase{std::nullopt, 3, "Storage 65537"},
                                           VolumeCase{std::nullopt, 1, std::nullopt}));

struct StoragesCase {
    const char* name;
    std::vector<MTPStorage> storages;
    std::vector<std::optional<std::string>> volumes;
};

// Lets gtest print a case by its name rather than its bytes.
void PrintTo(const StoragesCase& c, std::ostream* os) { *os << c.name; }

class StorageVolumes : public ::testing::TestWithParam<StoragesCase> {};

// Files of two storages that share a description are never taken for one another, and a phone
// whose descriptions differ keeps the volumes, and so the keys, it always had.
TEST_P(StorageVolumes, TellStoragesOfOneDescriptionApartByTheirID) {
    // volumeNames names the whole list at once, so duplicates can be told apart; the result keeps
    // the input order.
    EXPECT_EQ(mtp::volumeNames(GetParam().storages), GetParam().volumes);
}

// Fills the same fixed trailing values the Volumes cases use, so only id and description vary.
MTPStorage storage(std::uint32_t id, std::optional<std::string> description) { return {id, description, 100, 50}; }

// Each case's name becomes its test name through the last argument. When descriptions repeat, the
// lowest id keeps the plain description and the others get " (storage id)" appended. Two empty
// descriptions are the exception: the second becomes "Storage 131073".
INSTANTIATE_TEST_SUITE_P(
    Table, StorageVolumes,
    ::testing::Values(
        StoragesCase{"None", {}, {}},
        StoragesCase{"One", {storage(65537, "Internal shared storage")}, {"Internal shared storage"}},
        StoragesCase{"OneWithoutADescription", {storage(65537, std::nullopt)}, {std::nullopt}},
        StoragesCase{"TwoDescriptions",
                     {storage(65537, "Internal shared storage"), storage(131073, "SD card")},
                     {"Internal shared storage", "SD card"}},
        StoragesCase{"TwoWithoutDescriptions",
                     {storage(65537, std::nullopt), storage(131073, std::nullopt)},
                     {"Storage 65537", "Storage 131073"}},
        StoragesCase{
            "TwoCalledPhone", {storage(65537, "Phone"), storage(131073, "Phone")}, {"Phone", "Phone (storage 131073)"}},
        // The lower id keeps the description, whatever the phone's order.
        StoragesCase{"TwoCalledPhoneTheCardFirst",
                     {storage(131073, "Phone"), storage(65537, "Phone")},
                     {"Phone (storage 131073)", "Phone"}},
        StoragesCase{
            "ThreeCalledPhoneAndACard",
            {storage(65537, "Phone"), storage(131073, "Phone"), storage(196609, "SD card"), storage(262145, "Phone")},
            {"Phone", "Phone (storage 131073)", "SD card", "Phone (storage 262145)"}},
        StoragesCase{"TwoEmptyDescriptions", {storage(65537, ""), storage(131073, "")}, {"", "Storage 131073"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A name a phone might give an object, and whether it may be used as a path component.
struct NameCase {
    std::string name;
    bool usable;
};

class ObjectNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ObjectNames, ThatCannotBePathComponentsAreRefused) {
    const NameCase& c = GetParam();
    // A name is usable exactly when unusableNameReason gives no reason.
    EXPECT_EQ(!mtp::unusableNameReason(c.name).has_value(), c.usable) << c.name;
}

// A backslash, leading dots and "..." are accepted, but empty, "." and "..", any slash, an
// embedded NUL and the last two raw-byte names are refused. The NUL case gives its length, 7, so
// the string is not cut at the NUL.
INSTANTIATE_TEST_SUITE_P(Table, ObjectNames,
                         ::testing::Values(NameCase{"IMG_0001.jpg", true}, NameCase{"Überraschung.heic", true},
                                           NameCase{".pending-1.jpg", true}, NameCase{"...", true},
                                           NameCase{"a\\b.jpg", true}, NameCase{"", false}, NameCase{".", false},
                                           NameCase{"..", false}, NameCase{"a/b.jpg", false}, NameCase{"/", false},
                                           NameCase{"../../etc", false}, NameCase{std::string("a\0b.jpg", 7), false},
                                           NameCase{"\xff\xfe.jpg", false}, NameCase{"caf\xc3.jpg", false}));

} // namespace
} // namespace quillomar

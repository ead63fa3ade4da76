// The phone source through the real libmtp, against the software phone on a faked USB bus.

#include "core/device/bounded_chunk_buffer.h"
#include "tests/device/concurrency_test_support.h"
#include "tests/device/mtp_source_test_support.h"
#include "tests/support/captured_log.h"
#include "tests/support/manual_clock.h"
#include "tests/support/printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace quillomar::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
namespace op = ptp::operation;

// --- Listing ----------------------------------------------------------------------------------

TEST_F(PhoneSource, ListsTheMediaFoldersDepthFirstInThePhonesOrder) {
    // makePhone hands back the software phone by reference, so its whole tree is filled in before
    // plugInAndOpenSource; the listing sees only what exists at that point.
    SoftwarePhone& phone = makePhone();
    // The phone's object number is kept because the listed handle is built from it: "65537:" plus
    // this number, that is the storage id, a colon and the object.
    const std::uint32_t first =
        phone.addFile("DCIM/Camera/IMG_0001.jpg", FileSpec(pattern(1234)).modified(at(2023, 7, 14, 10)));
    phone.addFile("DCIM/Camera/Burst/IMG_0002.JPG", FileSpec(pattern(10)));
    phone.addFile("DCIM/Camera/VID_0003.mp4", FileSpec(pattern(20)));
    // notes.txt and .pending-1.jpg are left out of the expected listing: one is not a media kind
    // and the other is hidden by its leading dot.
    phone.addFile("DCIM/Camera/notes.txt", FileSpec(pattern(5)));
    phone.addFile("DCIM/Camera/.pending-1.jpg", FileSpec(pattern(5)));
    phone.addFile("DCIM/Camera/Überraschung.heic", FileSpec(pattern(30)));
    const std::uint32_t hidden = phone.addFolder("DCIM/.thumbnails");
    phone.addFile("DCIM/.thumbnails/t.jpg", FileSpec(pattern(5)));
    phone.addFile("DCIM/Screenshots/Screenshot_1.png", FileSpec(pattern(40)));
    // Music and Download are not walked under the default roots, so cover.jpg and d.jpg must not
    // appear.
    phone.addFile("Music/cover.jpg", FileSpec(pattern(5)));
    phone.addFile("Movies/Clip.MOV", FileSpec(pattern(50)));
    phone.addFile("Download/d.jpg", FileSpec(pattern(5)));
    phone.addFile("Pictures/Instagram/p.webp", FileSpec(pattern(60)));
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);

    // Expected order: DCIM in the phone's child order, descending into Burst where it stands
    // between IMG_0001 and VID_0003, then Pictures before Movies even though the phone made Movies
    // first. Roots are visited in the source's order, and the entries inside each root in the
    // phone's order.
    const std::vector<MediaFile> files = source->listMediaFiles().collect();
    EXPECT_THAT(pathsOf(files),
                ElementsAre("DCIM/Camera/IMG_0001.jpg", "DCIM/Camera/Burst/IMG_0002.JPG", "DCIM/Camera/VID_0003.mp4",
                            "DCIM/Camera/Überraschung.heic", "DCIM/Screenshots/Screenshot_1.png",
                            "Pictures/Instagram/p.webp", "Movies/Clip.MOV"));
    // Asserted rather than expected, so the indexing below cannot run past a shorter result.
    ASSERT_EQ(files.size(), 7u);
    // The volume comes from the storage description, the path is split into components, and the
    // size and modification time are taken from the phone's object info.
    EXPECT_EQ(files[0], MediaFile(DeviceIdentifier("QM7A1B2C3D"), "Internal shared storage",
                                  DevicePath{"DCIM", "Camera", "IMG_0001.jpg"}, 1234, instant(at(2023, 7, 14, 10)),
                                  MediaKind::photo, SourceHandle("65537:" + std::to_string(first))));
    EXPECT_EQ(files[2].kind, MediaKind::video);
    // VID_0003 was added without a modified time, so none is reported rather than a made-up one.
    EXPECT_EQ(files[2].modifiedAt, std::nullopt);
    // Index 4 is Screenshot_1.png; the source is worked out from where the file lies, since the
    // listed kind alone would be photo.
    EXPECT_EQ(files[4].source(), MediaSource::screenshots);
    // A hidden folder is not even listed.
    EXPECT_EQ(listingsOf(phone, hidden), 0u);
}

// name becomes the test's suffix, roots are the switches passed to listMediaFiles, and paths is
// the exact listing expected in order.
struct RootsCase {
    std::string name;
    MediaRoots roots;
    std::vector<std::string> paths;
};

class Roots : public PhoneSource, public ::testing::WithParamInterface<RootsCase> {};

TEST_P(Roots, AreFoundIgnoringCaseAndWalkedAsTheSwitchesSay) {
    SoftwarePhone& phone = makePhone();
    // A file named like a root does not count as the root.
    phone.addFile("DCIM", FileSpec(pattern(3)));
    // The phone spells the root "dcim" in lower case; it is still found, and the result spells it
    // "DCIM" while keeping the phone's "camera".
    phone.addFile("dcim/camera/a.jpg", FileSpec(pattern(5)));
    phone.addFile("dcim/Screenshots/s.png", FileSpec(pattern(5)));
    phone.addFile("download/d.mp4", FileSpec(pattern(5)));
    // Download and Downloads are separate folders on the phone; only the Everything case lists
    // both.
    phone.addFile("Downloads/e.jpg", FileSpec(pattern(5)));
    phone.addFile("WhatsApp/Media/WhatsApp Images/w.jpg", FileSpec(pattern(5)));
    phone.addFile("Android/media/com.whatsapp/WhatsApp/Media/x.jpg", FileSpec(pattern(5)));
    // Android/data/y.jpg is expected in no case: the only Android path ever walked is the WhatsApp
    // media folder.
    phone.addFile("Android/data/y.jpg", FileSpec(pattern(5)));
    // Movies/Screenshots survives the NoScreenshots case, so that switch drops DCIM/Screenshots
    // only.
    phone.addFile("movies/Screenshots/m.mp4", FileSpec(pattern(5)));
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);
    EXPECT_THAT(pathsOf(source->listMediaFiles(GetParam().roots).collect()), ElementsAreArray(GetParam().paths));
}

INSTANTIATE_TEST_SUITE_P(
    Switches, Roots,
    ::testing::Values(
        // Pictures is missing: passed over. Listed paths spell the root as the app does, the rest as
        // the phone does.
        RootsCase{
            "Defaults", MediaRoots{}, {"DCIM/camera/a.jpg", "DCIM/Screenshots/s.png", "Movies/Screenshots/m.mp4"}},
        RootsCase{"NoScreenshots", MediaRoots{false, false, false}, {"DCIM/camera/a.jpg", "Movies/Screenshots/m.mp4"}},
        RootsCase{"Everything",
                  MediaRoots{true, true, true},
                  {"DCIM/camera/a.jpg", "DCIM/Screenshots/s.png", "Movies/Screenshots/m.mp4", "Download/d.mp4",
                   "Downloads/e.jpg", "WhatsApp/Media/WhatsApp Images/w.jpg",
                   "Android/media/com.whatsapp/WhatsApp/Media/x.jpg"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(PhoneSource, EachStorageCarriesItsVolume) {
    StorageSpec card;
    // Storage ids appear in handles in decimal: 0x00020001 is 131073, matching the "131073:"
    // prefix checked below.
    card.id = 0x00020001;
    card.description = "";
    // The default storage comes first and the card second, so files[0] is the internal a.jpg and
    // files[1] the card's b.jpg.
    SoftwarePhone& phone = makePhone({}, std::vector{StorageSpec{}, card});
    phone.addFile("DCIM/Camera/a.jpg", FileSpec(pattern(5)));
    // The third argument puts b.jpg on the card rather than on the default storage.
    phone.addFile("DCIM/Camera/b.jpg", FileSpec(pattern(5)), card.id);
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);
    const std::vector<MediaFile> files = source->listMediaFiles().collect();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].volume, "Internal shared storage");
    EXPECT_EQ(files[0].handle.rawValue().substr(0, 6), "65537:");
    // The phone gives the empty description: it stands as it is.
    EXPECT_EQ(files[1].volume, "");
    EXPECT_EQ(files[1].handle.rawValue().substr(0, 7), "131073:");
    EXPECT_EQ(source->storage({}), (DeviceStorage{128'000'000'000, 42'000'000'000}));
}

TEST_F(PhoneSource, HostileNamesAreSkippedAndAFolderThatListsItselfIsWalkedOnce) {
    // Collects what the MTP channel logs, so each skipped name must leave its own error line.
    CapturedLog log("MTP");
    SoftwarePhone& phone = makePhone();
    // addObject with this parent goes around path splitting, so names such as "a/b" or ".." reach
    // the phone as single names.
    const std::uint32_t camera = phone.addFolder("DCIM/Camera");
    phone.addObject(mainStorage, camera, "", false, FileSpec(pattern(5)));
    // Going by these calls, the fourth argument marks a folder: folders pass true and no FileSpec,
    // files pass false and a spec.
    phone.addObject(mainStorage, camera, "..", true);
    phone.addObject(mainStorage, camera, ".", true);
    phone.addObject(mainStorage, camera, "../../escape.jpg", false, FileSpec(pattern(5)));
    const std::uint32_t slashed = phone.addObject(mainStorage, camera, "a/b", true);
    // inside.jpg lies under the skipped "a/b" folder, so it must not appear even though its own
    // name is fine.
    phone.addObject(mainStorage, slashed, "inside.jpg", false, FileSpec(pattern(5)));
    phone.addFile("DCIM/Camera/good.jpg", FileSpec(pattern(7)));
    // Camera now lists itself among its children; the walk must spot the repeated folder, log it
    // as DCIM/Camera/Camera and not descend a second time.
    phone.makeFolderListItself(camera);
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);

    const std::vector<MediaFile> files = source->listMediaFiles().collect();
    EXPECT_THAT(pathsOf(files), ElementsAre("DCIM/Camera/good.jpg"));
    const std::string text = log.text();
    EXPECT_THAT(text, HasSubstr("error: Skipped \"\" in DCIM/Camera on the phone: its name is empty\n"));
    EXPECT_THAT(text, HasSubstr("error: Skipped \"..\" in DCIM/Camera on the phone: its name is \"..\"\n"));
    EXPECT_THAT(text, HasSubstr("error: Skipped \".\" in DCIM/Camera on the phone: its name is \".\"\n"));
    EXPECT_THAT(text,
                HasSubstr("error: Skipped \"../../escape.jpg\" in DCIM/Camera on the phone: its name holds \"/\"\n"));
    EXPECT_THAT(text, HasSubstr("error: Skipped \"a/b\" in DCIM/Camera on the phone: its name holds \"/\"\n"));
    EXPECT_THAT(text, HasSubstr("error: Skipped the folder DCIM/Camera/Camera on the phone: it was listed already\n"));
    // One listing of Camera proves the self-reference was caught before it was asked for again.
    EXPECT_EQ(listingsOf(phone, camera), 1u);
}

struct ListingFailureCase {
    std::string name;
    std::string failingFolder; // "" for the storage's root
    MediaRoots roots;
    // The name the error carries: "/" for the storage root, otherwise the folder's path.
    std::string subject;
};

class ListingFailures : public PhoneSource, public ::testing::WithParamInterface<ListingFailureCase> {};

TEST_P(ListingFailures, EndTheStreamWithTheFolderNamed) {
    const ListingFailureCase& c = GetParam();
    SoftwarePhone& phone = makePhone();
    phone.addFile("DCIM/a.jpg", FileSpec(pattern(5)));
    phone.addFile("DCIM/Camera/b.jpg", FileSpec(pattern(5)));
    phone.addFile("WhatsApp/Media/c.jpg", FileSpec(pattern(5)));
    // An empty folder name maps to the handle the fault rule uses for the storage root; otherwise
    // the folder's own handle is looked up.
    const std::uint32_t folder = c.failingFolder.empty() ? 0xFFFFFFFFu : *phone.handleOf(c.failingFolder);
    // Only getObjectHandles on that one folder answers accessDenied; every other request succeeds.
    phone.failOperation({op::getObjectHandles, ptp::response::accessDenied, folder});
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);

    // The stream is pulled lazily, so the failure surfaces from next() partway through rather than
    // from listMediaFiles.
    Stream<MediaFile> stream = source->listMediaFiles(c.roots);
    std::vector<std::string> before;
    // Entries are collected until next() throws, keeping what was yielded before the error.
    const auto error = testing::errorOf<MTPError>([&] {
        while (auto file = stream.next()) before.push_back(file->path.description());
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), MTPError::Code::enumerationFailed);
    EXPECT_EQ(error->subject(), c.subject);
    EXPECT_THAT(error->what(), HasSubstr("Could not list the folder " + c.subject));
    // What came before the failure came through; nothing comes after it.
    if (c.failingFolder == "DCIM/Camera") {
        // a.jpg is DCIM's first child, so it is yielded before Camera's listing is refused.
        EXPECT_THAT(before, ElementsAre("DCIM/a.jpg"));
    }
    // After throwing, the stream stays ended instead of resuming past the failed folder.
    EXPECT_EQ(stream.next(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ListingFailures,
    ::testing::Values(ListingFailureCase{"StorageRoot", "", MediaRoots{}, "/"},
                      ListingFailureCase{"DeeperLevelOfARoot", "WhatsApp", MediaRoots{true, false, true}, "WhatsApp"},
                      ListingFailureCase{"WalkedFolder", "DCIM/Camera", MediaRoots{}, "DCIM/Camera"}),
    [](const auto& info) { return info.param.name; });

// --- Reading ----------------------------------------------------------------------------------

TEST_F(PhoneSource, StreamsAFileByteForByteInLibmtpsChunks) {
    // 5 MiB plus 7 bytes: big enough to need several libmtp chunks, with a short final one that
    // must not be lost.
    const std::size_t size = 5 * 1024 * 1024 + 7;
    SoftwarePhone& phone = makePhone();
    phone.addFile("DCIM/Camera/VID.mp4", FileSpec(pattern(size, 4)));
    phone.addFile("DCIM/Camera/empty.jpg", FileSpec());
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);

    const ReadResult read = readAll(source->readFile(listed(*source, "DCIM/Camera/VID.mp4")));
    EXPECT_EQ(read.failure, nullptr);
    // EXPECT_TRUE on == keeps a failure from printing megabytes; the message gives the size
    // instead.
    EXPECT_TRUE(read.bytes == pattern(size, 4)) << "got " << read.bytes.size() << " bytes";
    EXPECT_GT(read.chunks, 1u);
    // A zero-byte file yields no bytes and no failure: an empty end is a valid result here.
    const ReadResult empty = readAll(source->readFile(listed(*source, "DCIM/Camera/empty.jpg")));
    EXPECT_EQ(empty.failure, nullptr);
    EXPECT_THAT(empty.bytes, IsEmpty());
}

TEST_F(PhoneSource, DroppingAReadAbortsTheTransferAndThePhoneGoesOn) {
    SoftwarePhone& phone = makePhone();
    // Three buffer capacities: the transfer cannot finish into the buffer before the stream is
    // dropped, so dropping it must abort a running transfer.
    phone.addFile("DCIM/VID.mp4", FileSpec(pattern(3 * BoundedChunkBuffer::readCapacity, 6)));
    phone.addFile("DCIM/IMG.jpg", FileSpec(pattern(70'000, 7)));
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);
    const MediaFile video = listed(*source, "DCIM/VID.mp4");
    const MediaFile photo = listed(*source, "DCIM/IMG.jpg");

    {
        // The stream is destroyed at the closing brace after one chunk, while the phone is still
        // sending.
        Stream<Chunk> stream = source->readFile(video);
        ASSERT_TRUE(stream.next().has_value());
    }
    // The phone's thread is free again once the transfer has been aborted.
    EXPECT_TRUE(readAll(source->readFile(photo)).bytes == pattern(70'000, 7));
    std::vector<bool> cancelled;
    // Of the two getObject requests, the dropped video's must be marked cancelled and the photo's
    // must have run to the end.
    for (const LoggedOperation& operation : phone.operations())
        if (operation.code == op::getObject) cancelled.push_back(operation.cancelled);
    EXPECT_THAT(cancelled, ElementsAre(true, false));
}

TEST_F(PhoneSource, AReadOutlivesItsSource) {
    // Twice the buffer capacity: after the first chunk, the transfer is blocked on a full buffer
    // when the source is reset.
    const std::size_t size = 2 * BoundedChunkBuffer::readCapacity;
    SoftwarePhone& phone = makePhone();
    phone.addFile("DCIM/VID.mp4", FileSpec(pattern(size, 2)));
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);
    Stream<Chunk> stream = source->readFile(listed(*source, "DCIM/VID.mp4"));
    ASSERT_TRUE(stream.next().has_value());
    // The transfer now waits for the reader with the buffer full; letting go of the source must
    // neither wait for the reader nor cut the read short.
    source.reset();
    ReadResult rest = readAll(std::move(stream));
    EXPECT_EQ(rest.failure, nullptr);
    EXPECT_GT(rest.bytes.size(), 0u);
    // With no explicit close, the session still ends exactly once after both the source and the
    // read have been let go.
    EXPECT_TRUE(eventually([&] { return phone.count(op::closeSession) == 1; }));
}

TEST_F(PhoneSource, APhoneUnpluggedMidReadEndsTheStreamWithAnErrorNeverAShortEnd) {
    const std::size_t size = 4 * 1024 * 1024;
    SoftwarePhone& phone = makePhone();
    phone.addFile("DCIM/Camera/VID.mp4", FileSpec(pattern(size, 8)));
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);
    const MediaFile video = listed(*source, "DCIM/Camera/VID.mp4");

    // The cable is pulled after about 1 MiB of the 4 MiB file has been sent.
    phone.pullCableAfter(1024 * 1024);
    const ReadResult read = readAll(source->readFile(video));
    const auto error = mtpErrorIn(read.failure);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), MTPError::Code::readFailed);
    // The subject is the file name alone, not its folder path.
    EXPECT_EQ(error->subject(), "VID.mp4");
    // Fewer bytes than the file holds arrive together with a failure, so a caller can never
    // mistake the cut for a complete file.
    EXPECT_LT(read.bytes.size(), size);
    // The pulled cable also makes the source report itself as gone.
    EXPECT_FALSE(source->isConnected({}));
}

TEST_F(PhoneSource, ReadsOfAnotherDevicesFileOrABadHandleFailOnTheirFirstChunk) {
    SoftwarePhone& phone = makePhone();
    phone.addFile("DCIM/a.jpg", FileSpec(pattern(50)));
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);
    const MediaFile file = listed(*source, "DCIM/a.jpg");

    MediaFile foreign = file;
    // The device check compares against the phone's serial, so a foreign identifier fails before
    // the handle is even parsed.
    foreign.device = DeviceIdentifier("OTHER");
    const auto wrongDevice = mtpErrorIn(readAll(source->readFile(foreign)).failure);
    ASSERT_TRUE(wrongDevice);
    EXPECT_EQ(wrongDevice->code(), MTPError::Code::fileBelongsToAnotherDevice);
    EXPECT_EQ(wrongDevice->expected(), DeviceIdentifier("QM7A1B2C3D"));
    EXPECT_EQ(wrongDevice->actual(), DeviceIdentifier("OTHER"));

    MediaFile malformed = file;
    // "1234" lacks the storage:object form, so it cannot be split into a storage and an object.
    malformed.handle = SourceHandle("1234");
    const auto badHandle = mtpErrorIn(readAll(source->readFile(malformed)).failure);
    ASSERT_TRUE(badHandle);
    EXPECT_EQ(badHandle->code(), MTPError::Code::malformedHandle);
    // Both rejections happen before any getObject request reaches the phone.
    EXPECT_EQ(phone.count(op::getObject), 0u);
}

// --- Liveness and sharing ---------------------------------------------------------------------

TEST_F(PhoneSource, ALivenessAnswerIsReusedForHalfASecond) {
    CapturedLog log("MTP");
    ManualClock clock;
    SoftwarePhone& phone = makePhone();
    // The manual clock is handed to the source, so only the advances below move the age of a
    // liveness answer.
    auto source = plugInAndOpenSource(phone, clock);
    ASSERT_NE(source, nullptr);
    // Clears what opening the session asked, so the counts below start at zero.
    phone.clearLog();
    // Each fresh liveness check costs one getDevicePropValue request; a reused answer costs none.
    const auto asked = [&] { return phone.count(op::getDevicePropValue); };

    EXPECT_TRUE(source->isConnected({}));
    EXPECT_EQ(asked(), 1u);
    clock.advance(std::chrono::milliseconds(499));
    EXPECT_TRUE(source->isConnected({}));
    EXPECT_EQ(asked(), 1u);
    // At 499 ms the answer is reused; one more millisecond, 500 ms in all, makes the source ask
    // the phone again.
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(source->isConnected({}));
    EXPECT_EQ(asked(), 2u);

    // A phone that stops answering: false, logged once per test that asked it.
    phone.pullCable();
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(source->isConnected({}));
    clock.advance(std::chrono::milliseconds(300));
    // 300 ms after the failed check, the false answer is reused rather than asked and logged
    // again.
    EXPECT_FALSE(source->isConnected({}));
    const std::string line = "info: Phone stopped answering: Ada's Model 7\n";
    const std::string text = log.text();
    EXPECT_THAT(text, HasSubstr(line));
    // find and rfind meet only if the line appears exactly once.
    EXPECT_EQ(text.find(line), text.rfind(line));
}

TEST_F(PhoneSource, SharesFilesOnlyWhileItReportsAStorage) {
    SoftwarePhone& unlocked = makePhone();
    auto source = plugInAndOpenSource(unlocked);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->isSharingFiles({}));
    unlocked.pullCable();
    // With the cable pulled, no storage can be read, so sharing reports false.
    EXPECT_FALSE(source->isSharingFiles({}));

    PhoneIdentity identity;
    identity.serialNumber = "LOCKED";
    // A separate identity keeps the locked phone apart from the first on the faked bus.
    identity.vendorID = 0x3F3F;
    identity.productID = 0x0101;
    // An empty storage list stands for a phone that is attached but not sharing files.
    SoftwarePhone& locked = makePhone(identity, std::vector<StorageSpec>{});
    auto lockedSource = plugInAndOpenSource(locked);
    ASSERT_NE(lockedSource, nullptr);
    EXPECT_FALSE(lockedSource->isSharingFiles({}));
    // Connected but not sharing: liveness does not depend on a storage being reported.
    EXPECT_TRUE(lockedSource->isConnected({}));
    const auto error = testing::errorOf<MTPError>([&] { lockedSource->storage({}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), MTPError::Code::storageUnavailable);
}

// --- Deleting ---------------------------------------------------------------------------------

TEST_F(PhoneSource, DeletesAFileOnceAndRefusesASecondTime) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t photo = phone.addFile("DCIM/Camera/a.jpg", FileSpec(pattern(50)));
    const std::uint32_t other = phone.addFile("DCIM/Camera/b.jpg", FileSpec(pattern(50)));
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);
    const MediaFile file = listed(*source, "DCIM/Camera/a.jpg");

    MediaFile foreign = file;
    foreign.device = DeviceIdentifier("OTHER");
    const auto wrongDevice = testing::errorOf<MTPError>([&] { source->deleteFile(foreign, {}); });
    ASSERT_TRUE(wrongDevice);
    EXPECT_EQ(wrongDevice->code(), MTPError::Code::fileBelongsToAnotherDevice);
    MediaFile malformed = file;
    malformed.handle = SourceHandle("1:2:3");
    const auto badHandle = testing::errorOf<MTPError>([&] { source->deleteFile(malformed, {}); });
    ASSERT_TRUE(badHandle);
    EXPECT_EQ(badHandle->code(), MTPError::Code::malformedHandle);
    // None of the rejected deletes reached the object on the phone.
    EXPECT_TRUE(phone.hasObject(photo));

    source->deleteFile(file, {});
    EXPECT_FALSE(phone.hasObject(photo));
    // Only the named object is removed; its neighbour stays.
    EXPECT_TRUE(phone.hasObject(other));
    const auto again = testing::errorOf<MTPError>([&] { source->deleteFile(file, {}); });
    ASSERT_TRUE(again);
    // The phone refuses the second delete of the now-missing object, and the error names the file
    // rather than its handle.
    EXPECT_EQ(again->code(), MTPError::Code::deleteFailed);
    EXPECT_EQ(again->subject(), "a.jpg");
}

// --- Closing ----------------------------------------------------------------------------------

TEST_F(PhoneSource, AClosedSourceAnswersAsAPhoneThatIsGone) {
    CapturedLog log("MTP");
    SoftwarePhone& phone = makePhone();
    const std::uint32_t photo = phone.addFile("DCIM/a.jpg", FileSpec(pattern(50)).withThumbnail(pattern(8)));
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);
    const MediaFile file = listed(*source, "DCIM/a.jpg");
    source->close();
    // close sends closeSession once; the log is then cleared, so nothing afterwards may reach the
    // phone.
    EXPECT_EQ(phone.count(op::closeSession), 1u);
    phone.clearLog();
    const std::string logBefore = log.text();

    EXPECT_FALSE(source->isConnected({}));
    EXPECT_FALSE(source->isSharingFiles({}));
    // A thumbnail of a closed source comes back empty instead of throwing, unlike the calls below.
    EXPECT_EQ(source->thumbnail(file, 320, {}), std::nullopt);
    const auto closed = [](const std::optional<MTPError>& error) {
        return error && error->code() == MTPError::Code::deviceClosed &&
               std::string(error->what()) == "The phone connection has been closed.";
    };
    EXPECT_TRUE(closed(testing::errorOf<MTPError>([&] { source->deleteFile(file, {}); })));
    EXPECT_TRUE(closed(testing::errorOf<MTPError>([&] { source->storage({}); })));
    EXPECT_TRUE(closed(mtpErrorIn(readAll(source->readFile(file)).failure)));
    EXPECT_TRUE(closed(testing::errorOf<MTPError>([&] { source->listMediaFiles().collect(); })));
    // The device check still comes first.
    MediaFile foreign = file;
    foreign.device = DeviceIdentifier("OTHER");
    // A foreign file still throws even when closed, since the device check runs before the closed
    // check.
    EXPECT_THROW(source->thumbnail(foreign, 320, {}), MTPError);
    // A second close must add no operation and no log line.
    source->close();

    EXPECT_THAT(phone.operations(), IsEmpty());
    EXPECT_TRUE(phone.hasObject(photo));
    EXPECT_EQ(log.text(), logBefore);
    // Identifier and display name stay available after close, as they need no phone request.
    EXPECT_EQ(source->identifier(), DeviceIdentifier("QM7A1B2C3D"));
    EXPECT_EQ(source->displayName(), "Ada's Model 7");
}

} // namespace
} // namespace quillomar::testing

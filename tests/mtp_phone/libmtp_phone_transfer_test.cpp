// libmtp against the software phone: reading objects whole, in part and cut off, previews and
// properties, deleting, and the USB side of a phone plugged in and pulled.

#include "tests/mtp_phone/libmtp_test_support.h"
#include "tests/mtp_phone/phone_files.h"
#include "tests/mtp_phone/software_phone.h"
#include "tests/support/umockdev_env.h"

#include <libmtp.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace quillomar::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace libmtpTesting;

// --- Reading ----------------------------------------------------------------------------------

TEST_F(LibMTPAgainstPhone, StreamsEveryByteAroundThePacketBoundaries) {
    // The data container is the file plus a 12-byte header, sent in 512-byte packets; libmtp reads
    // 512 bytes first, then 16 KiB at a time.
    const std::vector<std::size_t> sizes = {0,    1,    499,   500,   501,   511,   512,
                                            1012, 1013, 16372, 16384, 16884, 16885, 3 * 1024 * 1024 + 4085};
    // Each file gets its own size-named path, and handles[i] lines up with sizes[i]. With the
    // 12-byte header, 500 bytes exactly fill one 512-byte packet and 16884 bytes exactly fill the
    // first read plus one 16 KiB read; each neighbour lands one byte either side.
    SoftwarePhone& phone = makePhone();
    std::vector<std::uint32_t> handles;
    for (std::size_t size : sizes)
        handles.push_back(phone.addFile("DCIM/Camera/" + std::to_string(size) + ".jpg", FileSpec(pattern(size, 7))));
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE("size " + std::to_string(sizes[i]));
        // No keepGoing is passed, so the handler accepts every chunk and the whole object arrives.
        const Read read = readObject(device.get(), handles[i]);
        EXPECT_EQ(read.result, 0);
        // The pattern is regenerated for the comparison, so a dropped, repeated or reordered byte
        // shows up as a mismatch.
        EXPECT_TRUE(read.bytes == pattern(sizes[i], 7)) << "got " << read.bytes.size() << " bytes";
    }
    // Exactly one GetObject per file means libmtp neither retried nor split any read into several
    // operations.
    EXPECT_EQ(phone.count(op::getObject), sizes.size());
    EXPECT_THAT(drainErrors(device.get()), IsEmpty());
}

TEST_F(LibMTPAgainstPhone, FailedReadReachesTheErrorStack) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t photo = phone.addFile("DCIM/Camera/a.jpg", FileSpec(pattern(100)));
    // The failure is bound to this handle. answer checks failures_ before any handler runs and
    // takes the object from GetObject's first parameter, so only this read gets General Error.
    phone.failOperation({op::getObject, ptp::response::generalError, photo});
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);
    const Read read = readObject(device.get(), photo);
    EXPECT_NE(read.result, 0);
    // receive sends a data container only with an OK response, so the handler is never called.
    EXPECT_THAT(read.bytes, IsEmpty());
    EXPECT_THAT(drainErrors(device.get()), Not(IsEmpty()));
}

TEST_F(LibMTPAgainstPhone, CancelFromTheDataCallbackLeavesTheSessionWorking) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t video = phone.addFile("DCIM/Camera/VID.mp4", FileSpec(pattern(2 * 1024 * 1024, 3)));
    const std::uint32_t photo = phone.addFile("DCIM/Camera/IMG.jpg", FileSpec(pattern(70'000, 4)));
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);

    const auto start = std::chrono::steady_clock::now();
    // keepGoing turns false once two chunks have arrived, so takeChunk returns CANCEL on the
    // second chunk.
    const Read cancelled = readObject(device.get(), video, [](const Read& read) { return read.chunks < 2; });
    // Cancelling must not wait out libmtp's transfer timeout.
    EXPECT_LT(secondsSince(start), transferTimeout);
    EXPECT_NE(cancelled.result, 0);
    EXPECT_EQ(cancelled.chunks, 2);
    EXPECT_LT(cancelled.bytes.size(), 2u * 1024 * 1024);
    EXPECT_THAT(drainErrors(device.get()), Not(IsEmpty()));
    // libmtp has to send the PTP cancel class request. The responder then marks every logged
    // operation with that transaction as cancelled.
    ASSERT_FALSE(phone.classRequests().empty());
    EXPECT_EQ(phone.classRequests().front().request, ptp::classRequest::cancel);
    EXPECT_TRUE(phone.operations().back().cancelled);

    // Reading another file, then the cancelled video in full, shows that the session and the pipe
    // survived the cancel.
    const Read next = readObject(device.get(), photo);
    EXPECT_EQ(next.result, 0);
    EXPECT_TRUE(next.bytes == pattern(70'000, 4));
    const Read again = readObject(device.get(), video);
    EXPECT_EQ(again.result, 0);
    EXPECT_TRUE(again.bytes == pattern(2 * 1024 * 1024, 3));
    // Four entries: DCIM, DCIM/Camera and the two files.
    EXPECT_EQ(walk(device.get(), mainStorage).size(), 4u);
}

TEST_F(LibMTPAgainstPhone, PulledCableMidReadFailsFast) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t video = phone.addFile("DCIM/Camera/VID.mp4", FileSpec(pattern(4 * 1024 * 1024)));
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);

    // The phone drops off the bus after 1 MiB of the 4 MiB transfer.
    phone.pullCableAfter(1024 * 1024);
    const auto start = std::chrono::steady_clock::now();
    const Read read = readObject(device.get(), video);
    EXPECT_LT(secondsSince(start), transferTimeout);
    EXPECT_NE(read.result, 0);
    // Whatever did arrive must be an unbroken prefix of the file.
    EXPECT_LE(read.bytes.size(), 1024u * 1024);
    EXPECT_TRUE(std::equal(read.bytes.begin(), read.bytes.end(), pattern(4 * 1024 * 1024).begin()));
    EXPECT_THAT(drainErrors(device.get()), Not(IsEmpty()));
    EXPECT_FALSE(phone.isPluggedIn());

    // Once the cable is gone, further calls must also fail without waiting on timeouts.
    const auto later = std::chrono::steady_clock::now();
    EXPECT_NE(LIBMTP_Get_Storage(device.get(), LIBMTP_STORAGE_SORTBY_NOTSORTED), 0);
    EXPECT_NE(readObject(device.get(), video).result, 0);
    EXPECT_LT(secondsSince(later), transferTimeout);
    // These errors are expected here and are only cleared.
    drainErrors(device.get());

    EXPECT_FALSE(std::filesystem::exists(phone.sysfsPath()));
    // Detection after the handle is released must find no device at all.
    device.reset();
    EXPECT_EQ(detect().first, LIBMTP_ERROR_NO_DEVICE_ATTACHED);
}

// name becomes the test-name suffix through the instantiation lambda. expectedOperation is the
// operation the phone should count three times.
struct PartialCase {
    std::string name;
    bool partialObject64;
    std::uint16_t expectedOperation;
};

class PartialReads : public LibMTPAgainstPhone, public ::testing::WithParamInterface<PartialCase> {};

TEST_P(PartialReads, ReadTheAskedRange) {
    PhoneIdentity identity;
    // With this flag set, supportedOperations adds GetPartialObject64 at the end of the advertised
    // list.
    identity.partialObject64 = GetParam().partialObject64;
    SoftwarePhone& phone = makePhone(identity);
    const std::uint32_t photo = phone.addFile("DCIM/Camera/a.jpg", FileSpec(pattern(300'000)));
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);
    EXPECT_NE(LIBMTP_Check_Capability(device.get(), LIBMTP_DEVICECAP_GetPartialObject), 0);

    struct Range {
        std::uint64_t offset;
        std::uint32_t length;
        std::size_t expected;
    };
    // The second range asks for 100 bytes at 299990, but only 300000 - 299990 = 10 remain, and
    // partialObject clips the count to 10. The third reads a single byte mid-file.
    for (const Range range : {Range{0, 262'144, 262'144}, Range{299'990, 100, 10}, Range{1000, 1, 1}}) {
        unsigned char* data = nullptr;
        unsigned int size = 0;
        EXPECT_EQ(LIBMTP_GetPartialObject(device.get(), photo, range.offset, range.length, &data, &size), 0);
        const Bytes whole = pattern(300'000);
        EXPECT_EQ(size, range.expected);
        EXPECT_TRUE(data != nullptr &&
                    std::equal(data, data + size, whole.begin() + static_cast<std::ptrdiff_t>(range.offset)));
        // The buffer libmtp hands back belongs to the caller.
        free(data);
    }
    // Each of the three reads must have used this form; the other form's count is not checked.
    EXPECT_EQ(phone.count(GetParam().expectedOperation), 3u);
}

INSTANTIATE_TEST_SUITE_P(Forms, PartialReads,
                         ::testing::Values(PartialCase{"Android64BitForm", true, op::getPartialObject64},
                                           PartialCase{"Classic32BitForm", false, op::getPartialObject}),
                         [](const auto& info) { return info.param.name; });

// --- Previews and properties ------------------------------------------------------------------

TEST_F(LibMTPAgainstPhone, ThumbnailAndMissingThumbnail) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t withPreview =
        phone.addFile("DCIM/Camera/a.jpg", FileSpec(pattern(5000)).withThumbnail(pattern(3000, 9)));
    const std::uint32_t withoutPreview = phone.addFile("DCIM/Camera/b.jpg", FileSpec(pattern(5000)));
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);

    unsigned char* data = nullptr;
    unsigned int size = 0;
    ASSERT_EQ(LIBMTP_Get_Thumbnail(device.get(), withPreview, &data, &size), 0);
    EXPECT_TRUE(Bytes(data, data + size) == pattern(3000, 9));
    free(data);
    data = nullptr;
    size = 0;
    // thumb answers No Thumbnail Present when the object has no preview, or an empty one.
    EXPECT_NE(LIBMTP_Get_Thumbnail(device.get(), withoutPreview, &data, &size), 0);
    EXPECT_EQ(size, 0u);
    // data may still be null here.
    free(data);
    EXPECT_EQ(phone.operations().back().response, ptp::response::noThumbnailPresent);
    drainErrors(device.get());
}

TEST_F(LibMTPAgainstPhone, DurationAndRepresentativeSample) {
    PhoneIdentity identity;
    // Only with this flag does objectProperties add the three sample properties for video and
    // image formats.
    identity.representativeSamples = true;
    SoftwarePhone& phone = makePhone(identity);
    const std::uint32_t video =
        phone.addFile("DCIM/Camera/VID.mp4", FileSpec(pattern(100)).withDuration(12345).withSample(pattern(700, 2)));
    const std::uint32_t photo = phone.addFile("DCIM/Camera/IMG.jpg", FileSpec(pattern(100)));
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);

    EXPECT_EQ(LIBMTP_Get_u32_From_Object(device.get(), video, LIBMTP_PROPERTY_Duration, 0), 12345u);
    // Duration is only supported for video formats, so the phone refuses this one. The last
    // argument, 0, is the value libmtp returns instead.
    EXPECT_EQ(LIBMTP_Get_u32_From_Object(device.get(), photo, LIBMTP_PROPERTY_Duration, 0), 0u);
    // Clears whatever errors the refused property query left.
    drainErrors(device.get());

    LIBMTP_filesampledata_t* sample = LIBMTP_new_filesampledata_t();
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(LIBMTP_Get_Representative_Sample(device.get(), video, sample), 0);
    EXPECT_EQ(sample->size, 700u);
    EXPECT_TRUE(sample->data != nullptr && Bytes(sample->data, sample->data + sample->size) == pattern(700, 2));
    // The sample struct and its data are released together by libmtp's destructor.
    LIBMTP_destroy_filesampledata_t(sample);
    drainErrors(device.get());
}

// --- Deleting ---------------------------------------------------------------------------------

TEST_F(LibMTPAgainstPhone, DeletesOnceAndRefusesTheSecondDelete) {
    SoftwarePhone& phone = makePhone();
    const std::uint32_t photo = phone.addFile("DCIM/Camera/a.jpg", FileSpec(pattern(50)));
    phone.addFile("DCIM/Camera/b.jpg", FileSpec(pattern(60)));
    Device device = plugInAndOpen(phone);
    ASSERT_NE(device, nullptr);

    EXPECT_EQ(LIBMTP_Delete_Object(device.get(), photo), 0);
    EXPECT_THAT(drainErrors(device.get()), IsEmpty());
    // The object must be gone from the phone's contents, not just from libmtp's view.
    EXPECT_FALSE(phone.hasObject(photo));
    const auto listed = walk(device.get(), mainStorage);
    EXPECT_EQ(listed.count("DCIM/Camera/a.jpg"), 0u);
    EXPECT_EQ(listed.count("DCIM/Camera/b.jpg"), 1u);

    // contents_.remove finds nothing the second time, so deleteObject answers Invalid Object
    // Handle.
    EXPECT_NE(LIBMTP_Delete_Object(device.get(), photo), 0);
    EXPECT_THAT(drainErrors(device.get()), Not(IsEmpty()));
    EXPECT_EQ(phone.operations().back().response, ptp::response::invalidObjectHandle);
}

// --- The USB side -----------------------------------------------------------------------------

std::string attribute(const std::filesystem::path& path) {
    // Reads only the first line of a sysfs attribute, without its newline; a missing file gives an
    // empty string.
    std::ifstream file(path);
    std::string value;
    std::getline(file, value);
    return value;
}

TEST_F(LibMTPAgainstPhone, SysfsShowsThePhoneAndItsInterfacesUntilTheCableIsPulled) {
    PhoneIdentity identity;
    // Two interfaces produce interface directories numbered 1.0 and 1.1 under the device.
    identity.interfaces = {USBInterfaceSpec::mtp(), USBInterfaceSpec::adb()};
    SoftwarePhone& phone = makePhone(identity);
    phone.plugInto(bus());
    const std::filesystem::path device = phone.sysfsPath();
    EXPECT_EQ(attribute(device / "idVendor"), "18d1");
    EXPECT_EQ(attribute(device / "idProduct"), "4ee1");
    EXPECT_EQ(attribute(device / "serial"), "QM7A1B2C3D");
    EXPECT_EQ(attribute(device / "busnum"), "1");
    EXPECT_EQ(attribute(device / "devnum"), std::to_string(phone.deviceNumber()));
    // Interface directories are named after the device's port directory, as
    // "<port>:<configuration>.<interface>".
    const std::string port = device.filename().string();
    EXPECT_EQ(attribute(device / (port + ":1.0") / "interface"), "MTP");
    EXPECT_EQ(attribute(device / (port + ":1.1") / "interface"), "ADB Interface");
    EXPECT_EQ(attribute(device / (port + ":1.1") / "bInterfaceSubClass"), "42");
    // The extra ADB interface must not make libmtp report a second device.
    EXPECT_EQ(detect().second.size(), 1u);

    const int firstNumber = phone.deviceNumber();
    phone.pullCable();
    EXPECT_FALSE(std::filesystem::exists(device));
    EXPECT_EQ(detect().first, LIBMTP_ERROR_NO_DEVICE_ATTACHED);

    phone.plugInto(bus());
    // Plugging in again enumerates the phone under a new device number.
    EXPECT_NE(phone.deviceNumber(), firstNumber);
    // A lambda lets the EXPECT run and still yields a Device, which is null when nothing is
    // detected.
    Device reopened = [&] {
        auto [code, devices] = detect();
        EXPECT_EQ(devices.size(), 1u);
        return Device(devices.empty() ? nullptr : LIBMTP_Open_Raw_Device_Uncached(&devices[0]));
    }();
    EXPECT_NE(reopened, nullptr);
}

} // namespace
} // namespace quillomar::testing

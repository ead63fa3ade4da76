// The phone source's previews through the real libmtp, against the software phone: what the
// phone offers, decoded by the thumbnail decoder.

#include "tests/device/mtp_source_test_support.h"
#include "tests/support/printers.h"
#include "tests/thumbnails/test_media.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillomar::testing {
namespace {

using ::testing::ElementsAre;
namespace op = ptp::operation;

// Three preview ways are checked: a thumbnail the phone holds, a sample it offers, and the small
// image inside a photo's EXIF header. Videos and an unreadable thumbnail show when the source
// gives up.
TEST_F(PhoneSource, PreviewsComeFromThePhonesThumbnailItsSampleOrThePhotosHeader) {
    PhoneIdentity identity;
    // With this flag set the phone offers samples, which sampled.jpg relies on for its preview.
    identity.representativeSamples = true;
    SoftwarePhone& phone = makePhone(identity);
    phone.addFile("DCIM/thumbnailed.jpg", FileSpec(pattern(5000)).withThumbnail(jpegImage(80, 60, red, red)));
    phone.addFile("DCIM/sampled.jpg", FileSpec(pattern(5000)).withSample(jpegImage(60, 80, blue, blue)));
    // This photo has no thumbnail or sample, so its only preview is the 160 by 120 image in its
    // header.
    phone.addFile("DCIM/exif.jpg", FileSpec(withExif(noisyJpeg(800, 600), 1, jpegImage(160, 120, green, green))));
    phone.addFile("DCIM/VID.mp4",
                  FileSpec(pattern(100)).withDuration(12345).withThumbnail(jpegImage(64, 36, red, red)));
    phone.addFile("DCIM/VID2.mp4", FileSpec(pattern(100)).withDuration(12345));
    phone.addFile("DCIM/VID3.mp4", FileSpec(pattern(100)));
    // The 40 patterned bytes are not an image, and the 100-byte body carries no header image
    // either.
    phone.addFile("DCIM/garbage.jpg", FileSpec(pattern(100)).withThumbnail(pattern(40)));
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);
    // Previews default to a 320 maximum, which is above every image here, so they come back at
    // their own size.
    const auto preview = [&](const std::string& path, int size = 320) {
        return source->thumbnail(listed(*source, path), size, {});
    };

    const auto thumbnailed = preview("DCIM/thumbnailed.jpg");
    ASSERT_TRUE(thumbnailed && thumbnailed->image);
    EXPECT_EQ(thumbnailed->image->width, 80);
    // Checking 40,30, half of 80 by 60, shows the red thumbnail itself was decoded.
    EXPECT_TRUE(looksLike(*thumbnailed->image, 40, 30, red));
    EXPECT_EQ(thumbnailed->duration, std::nullopt);
    // The maximum size reaches the decoder.
    const auto small = preview("DCIM/thumbnailed.jpg", 40);
    ASSERT_TRUE(small && small->image);
    // The 80-wide thumbnail under a 40 maximum is scaled down to width 40.
    EXPECT_EQ(small->image->width, 40);

    const auto sampled = preview("DCIM/sampled.jpg");
    ASSERT_TRUE(sampled && sampled->image);
    // The sample is 60 by 80, so 30,40 is its middle and its blue shows it was the source.
    EXPECT_TRUE(looksLike(*sampled->image, 30, 40, blue));

    // The log is cleared so the count below covers only this one preview.
    phone.clearLog();
    const auto header = preview("DCIM/exif.jpg");
    ASSERT_TRUE(header && header->image);
    EXPECT_EQ(header->image->width, 160);
    EXPECT_TRUE(looksLike(*header->image, 80, 60, green));
    // The header is reached by partial reads, never by fetching the whole 800 by 600 photo.
    EXPECT_EQ(phone.count(op::getObject), 0u);

    const auto video = preview("DCIM/VID.mp4");
    ASSERT_TRUE(video && video->image);
    // The phone's 12345 milliseconds become 12.345 seconds.
    EXPECT_EQ(video->duration, 12.345);
    const auto durationOnly = preview("DCIM/VID2.mp4");
    ASSERT_TRUE(durationOnly);
    // Without a thumbnail, a duration alone still makes a preview, with no image.
    EXPECT_EQ(durationOnly->image, nullptr);
    EXPECT_EQ(durationOnly->duration, 12.345);
    // A video is never read partially: no thumbnail, no sample and no duration is no preview.
    phone.clearLog();
    EXPECT_EQ(preview("DCIM/VID3.mp4"), std::nullopt);
    // Both partial-read operations are counted, whichever one the source would use.
    EXPECT_EQ(phone.count(op::getPartialObject64) + phone.count(op::getPartialObject), 0u);
    // A thumbnail that is no image is passed over for the next way.
    EXPECT_EQ(preview("DCIM/garbage.jpg"), std::nullopt);
}

TEST_F(PhoneSource, TheHeaderReadAsksForTheFileButAtMost256KiB) {
    SoftwarePhone& phone = makePhone();
    phone.addFile("DCIM/empty.jpg", FileSpec());
    phone.addFile("DCIM/small.jpg", FileSpec(pattern(100)));
    // The phone claims 10,000,000 bytes, so the 256 KiB cap, not the size, bounds the read.
    phone.addFile("DCIM/large.jpg", FileSpec(pattern(300'000)).reportingSize(10'000'000));
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);

    std::vector<std::uint32_t> lengths;
    // Each body is patterned bytes with no header image, so every preview is empty; only the
    // requested read lengths matter here.
    for (const std::string path : {"DCIM/empty.jpg", "DCIM/small.jpg", "DCIM/large.jpg"}) {
        const MediaFile file = listed(*source, path);
        // Clearing per file keeps listing traffic and earlier reads out of the lengths.
        phone.clearLog();
        EXPECT_EQ(source->thumbnail(file, 320, {}), std::nullopt);
        // Parameter 3 of a partial read is the byte count asked for: 100 for the small file and
        // 262144, 256 KiB, for the large one.
        for (const LoggedOperation& operation : phone.operations())
            if (operation.code == op::getPartialObject64) lengths.push_back(operation.parameters.at(3));
    }
    // libmtp itself answers the 1-byte read of an empty file, which it knows to be empty.
    EXPECT_THAT(lengths, ElementsAre(100u, 262144u));
}

TEST_F(PhoneSource, APhoneThatCannotReadPartiallyGivesNoHeaderPreview) {
    PhoneIdentity identity;
    // Both partial-read operations are turned off, so no header can be read piecewise.
    identity.partialObject = false;
    identity.partialObject64 = false;
    SoftwarePhone& phone = makePhone(identity);
    phone.addFile("DCIM/exif.jpg",
                  FileSpec(withExif(jpegImage(640, 480, green, green), 1, jpegImage(16, 12, red, red))));
    auto source = plugInAndOpenSource(phone);
    ASSERT_NE(source, nullptr);
    const MediaFile file = listed(*source, "DCIM/exif.jpg");
    phone.clearLog();
    EXPECT_EQ(source->thumbnail(file, 320, {}), std::nullopt);
    // The source does not fall back to fetching the whole file to reach its header.
    EXPECT_EQ(phone.count(op::getObject), 0u);
}

} // namespace
} // namespace quillomar::testing

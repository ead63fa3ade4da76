// Watching a folder listing's objects as the phone describes them, through the real libmtp against
// the software phone: the listing, its errors and other threads' calls are what they would be
// without a watch.

#include "core/device/mtp_device_session.h"
#include "core/device/mtp_error.h"
#include "core/device/mtp_object_watch.h"
#include "tests/device/mtp_phone_test_support.h"
#include "tests/support/error_of.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quillomar::testing {
namespace {

using ::testing::SizeIs;
namespace op = ptp::operation;

class ObjectWatch : public PhoneTest {
protected:
    // A camera folder of photos and a video, with a folder and a hidden file among them.
    SoftwarePhone& cameraPhone() {
        SoftwarePhone& phone = makePhone();
        for (int number = 1; number <= 5; ++number) {
            phone.addFile("DCIM/Camera/IMG_" + std::to_string(number) + ".jpg",
                          FileSpec(pattern(100 + static_cast<std::size_t>(number))));
        }
        phone.addFolder("DCIM/Camera/Burst");
        phone.addFile("DCIM/Camera/.nomedia", FileSpec(pattern(1)));
        phone.addFile("DCIM/Camera/VID_1.mp4", FileSpec(pattern(300)));
        camera = *phone.handleOf("DCIM/Camera");
        return phone;
    }

    // One level of the camera folder on `session`, watched by `met` when given.
    std::vector<MTPObject> listCamera(MTPDeviceSession& session, const MTPObjectWatch& met = {}) const {
        return session.children(camera, mainStorage, "DCIM/Camera", {}, met);
    }

    std::uint32_t camera = 0;
};

// The watch sees each object the listing returns, in its order, and the listing is the same as
// one without a watch, also for an object the phone fails to describe (left out of both).
TEST_F(ObjectWatch, SeesWhatTheListingReturnsAndChangesNothing) {
    SoftwarePhone& phone = cameraPhone();
    phone.failOperation({op::getObjectInfo, ptp::response::generalError, *phone.handleOf("DCIM/Camera/IMG_3.jpg")});
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);

    std::vector<MTPObject> met;
    const std::vector<MTPObject> watched =
        listCamera(*session, [&](const MTPObject& object) { met.push_back(object); });
    const std::vector<MTPObject> plain = listCamera(*session);

    EXPECT_THAT(watched, SizeIs(7));
    EXPECT_EQ(watched, plain);
    EXPECT_EQ(met, watched);
}

// A listing the phone refuses fails with the same error, watched or not, and meets nothing.
TEST_F(ObjectWatch, ARefusedListingFailsAsWithoutAWatch) {
    SoftwarePhone& phone = cameraPhone();
    phone.failOperation({op::getObjectHandles, ptp::response::accessDenied, camera});
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);

    int met = 0;
    const auto watched = testing::errorOf<MTPError>([&] { listCamera(*session, [&](const MTPObject&) { ++met; }); });
    const auto plain = testing::errorOf<MTPError>([&] { listCamera(*session); });

    ASSERT_TRUE(watched && plain);
    EXPECT_EQ(watched->code(), MTPError::Code::enumerationFailed);
    EXPECT_STREQ(watched->what(), plain->what());
    EXPECT_EQ(watched->messages(), plain->messages());
    EXPECT_EQ(met, 0);
}

// A watch belongs to its thread: listings on the phone's thread never reach a watch set here.
TEST_F(ObjectWatch, AWatchSeesOnlyItsOwnThreadsListings) {
    SoftwarePhone& phone = cameraPhone();
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);

    int metHere = 0;
    const mtp::ObjectWatch here = [&](const LIBMTP_file_t&) { ++metHere; };
    const mtp::WatchingObjects watching(here);
    EXPECT_THAT(listCamera(*session), SizeIs(8));
    EXPECT_EQ(metHere, 0);
}

// What the watch throws comes out of the listing once it has returned, and the watch is not
// called again; the next listing is whole and quotes nothing left behind.
TEST_F(ObjectWatch, WhatTheWatchThrowsEndsTheListing) {
    SoftwarePhone& phone = cameraPhone();
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);

    phone.failOperation({op::getObjectHandles, ptp::response::accessDenied, camera});
    const auto alone = testing::errorOf<MTPError>([&] { listCamera(*session); });
    phone.clearFailures();

    int met = 0;
    EXPECT_THROW(listCamera(*session,
                            [&](const MTPObject&) {
                                if (++met == 3) throw std::runtime_error("enough");
                            }),
                 std::runtime_error);
    EXPECT_EQ(met, 3);
    EXPECT_THAT(listCamera(*session), SizeIs(8));
    phone.failOperation({op::getObjectHandles, ptp::response::accessDenied, camera});
    const auto afterwards = testing::errorOf<MTPError>([&] { listCamera(*session); });
    ASSERT_TRUE(alone && afterwards);
    EXPECT_EQ(afterwards->messages(), alone->messages());
}

} // namespace
} // namespace quillomar::testing

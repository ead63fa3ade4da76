#pragma once

// A base for tests that drive the MTP code through the real libmtp against the software phone.

#include "core/device/mtp_device_session.h"
#include "core/device/mtp_library.h"
#include "core/device/standard_output_silencer.h"
#include "tests/mtp_phone/phone_files.h"
#include "tests/mtp_phone/software_phone.h"
#include "tests/support/umockdev_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace quillomar::testing {

inline constexpr std::uint32_t mainStorage = 0x00010001;

class PhoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUILLOMAR_REQUIRE_UMOCKDEV();
        MTPLibrary::initialize();
    }

    void TearDown() override {
        for (const auto& phone : phones_) EXPECT_THAT(phone->unknownRequests(), ::testing::IsEmpty());
    }

    SoftwarePhone& makePhone(PhoneIdentity identity = {}, std::optional<std::vector<StorageSpec>> storages = {}) {
        phones_.push_back(std::make_unique<SoftwarePhone>(std::move(identity), std::move(storages)));
        return *phones_.back();
    }

    // Plugs the phone in, finds it as the only device and opens a session on it; fails the test
    // (returning null) when any step fails.
    std::unique_ptr<MTPDeviceSession> plugInAndOpen(SoftwarePhone& phone) {
        phone.plugInto(bus());
        return withStandardOutputSilenced([]() -> std::unique_ptr<MTPDeviceSession> {
            LIBMTP_raw_device_t* list = nullptr;
            int count = 0;
            EXPECT_EQ(LIBMTP_Detect_Raw_Devices(&list, &count), LIBMTP_ERROR_NONE);
            const std::unique_ptr<LIBMTP_raw_device_t, decltype(&std::free)> detected(list, &std::free);
            EXPECT_EQ(count, 1);
            if (list == nullptr || count != 1) return nullptr;
            try {
                return std::make_unique<MTPDeviceSession>(list[0], "the phone");
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
                return nullptr;
            }
        });
    }

    static USBTestbed& bus() { return USBTestbed::shared(); }

    std::vector<std::unique_ptr<SoftwarePhone>> phones_;
};

} // namespace quillomar::testing

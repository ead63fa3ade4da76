#pragma once

// A base for tests of the phone source through the real libmtp against the software phone.

#include "core/device/mtp_device_source.h"
#include "core/device/mtp_error.h"
#include "tests/device/mtp_phone_test_support.h"
#include "tests/support/error_of.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace quillomar::testing {

inline std::chrono::sys_seconds at(int year, unsigned month, unsigned day, int hour) {
    return std::chrono::sys_days{std::chrono::year{year} / month / day} + std::chrono::hours{hour};
}

inline Instant instant(std::chrono::sys_seconds time) {
    return std::chrono::time_point_cast<std::chrono::microseconds>(time);
}

inline std::vector<std::string> pathsOf(const std::vector<MediaFile>& files) {
    std::vector<std::string> paths;
    for (const MediaFile& file : files) paths.push_back(file.path.description());
    return paths;
}

// How often the phone listed the folder.
inline std::size_t listingsOf(const SoftwarePhone& phone, std::uint32_t folder) {
    std::size_t count = 0;
    for (const LoggedOperation& operation : phone.operations())
        if (operation.code == ptp::operation::getObjectHandles && operation.parameters.size() == 3 &&
            operation.parameters[2] == folder)
            ++count;
    return count;
}

// Reads a stream to its end, or to its error (which is handed back).
struct ReadResult {
    Bytes bytes;
    std::size_t chunks = 0;
    std::exception_ptr failure;
};

inline ReadResult readAll(Stream<Chunk> stream) {
    ReadResult result;
    try {
        while (auto chunk = stream.next()) {
            ++result.chunks;
            result.bytes.insert(result.bytes.end(), chunk->begin(), chunk->end());
        }
    } catch (...) {
        result.failure = std::current_exception();
    }
    return result;
}

inline std::optional<MTPError> mtpErrorIn(std::exception_ptr failure) {
    if (!failure) {
        ADD_FAILURE() << "no error";
        return std::nullopt;
    }
    return testing::errorOf<MTPError>([&] { std::rethrow_exception(failure); });
}

class PhoneSource : public PhoneTest {
protected:
    // Plugs the phone in and opens it as the only phone on the bus.
    std::shared_ptr<MTPDeviceSource> plugInAndOpenSource(SoftwarePhone& phone, Clock& clock = Clock::system()) {
        phone.plugInto(bus());
        std::vector<std::shared_ptr<MTPDeviceSource>> sources = MTPDeviceSource::connectedDevices(clock);
        EXPECT_EQ(sources.size(), 1u);
        return sources.empty() ? nullptr : sources.front();
    }

    // The file the source lists at `path`.
    static MediaFile listed(MTPDeviceSource& source, const std::string& path) {
        MediaRoots all{true, true, true};
        for (MediaFile& file : source.listMediaFiles(all).collect())
            if (file.path.description() == path) return file;
        ADD_FAILURE() << path << " is not listed";
        return {};
    }
};

} // namespace quillomar::testing

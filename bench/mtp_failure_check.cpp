// What a failed read costs to explain: a camera folder of 5,000 files on the software MTP phone,
// one of whose files the phone will not hand over (General Error), read through the real libmtp;
// then the phone is asked why (DeviceSource::causeOf), as the crossing asks after every failed
// read. Timed on a phone whose folder this session has just listed (libmtp remembers the objects
// it has described) and on a freshly opened phone that has listed nothing yet.
//
// Usage: umockdev-wrapper build/release/bench/mtp_failure_check [files] [runs]   (default: 5000 5)
// umockdev's preload library fakes the USB bus the software phone sits on.

#include "core/device/mtp_device_source.h"
#include "core/device/mtp_library.h"
#include "platform/log.h"
#include "tests/mtp_phone/phone_files.h"
#include "tests/mtp_phone/software_phone.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace quillomar;
using namespace quillomar::testing;
using Clock = std::chrono::steady_clock;

struct Timing {
    double seconds = 0;
    std::size_t operations = 0; // the phone's answers while it was asked
};

std::shared_ptr<MTPDeviceSource> plugIn(SoftwarePhone& phone) {
    phone.plugInto(USBTestbed::shared());
    std::vector<std::shared_ptr<MTPDeviceSource>> sources = MTPDeviceSource::connectedDevices();
    if (sources.size() != 1) throw std::runtime_error("the software phone did not open");
    return sources.front();
}

// The refused file as a listing gives it, and its failed read.
struct Refusal {
    MediaFile file;
    std::exception_ptr failure;
};

Refusal refuse(MTPDeviceSource& source, const std::string& name) {
    Refusal refusal;
    for (MediaFile& file : source.listMediaFiles().collect())
        if (file.name() == name) refusal.file = file;
    if (refusal.file.name() != name) throw std::runtime_error(name + " is not listed");
    try {
        Stream<Chunk> chunks = source.readFile(refusal.file);
        while (chunks.next()) {
        }
    } catch (...) {
        refusal.failure = std::current_exception();
    }
    if (!refusal.failure) throw std::runtime_error("the phone handed the file over");
    return refusal;
}

Timing ask(SoftwarePhone& phone, MTPDeviceSource& source, const Refusal& refusal) {
    phone.clearLog();
    const Clock::time_point start = Clock::now();
    const FailureCause cause = source.causeOf(refusal.failure, &refusal.file, {});
    Timing timing{std::chrono::duration<double>(Clock::now() - start).count(), phone.operations().size()};
    if (cause.kind == FailureCause::Kind::phoneGone) throw std::runtime_error("the phone was taken for gone");
    return timing;
}

template <class F>
Timing median(int runs, F once) {
    std::vector<Timing> timings;
    for (int run = 0; run < runs; ++run) timings.push_back(once());
    std::sort(timings.begin(), timings.end(), [](const Timing& a, const Timing& b) { return a.seconds < b.seconds; });
    return timings[timings.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload == nullptr || std::strstr(preload, "libumockdev-preload") == nullptr) {
        std::fprintf(stderr, "run it under umockdev-wrapper: umockdev-wrapper %s\n", argv[0]);
        return 2;
    }
    const int files = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    try {
        spdlog::set_level(spdlog::level::off);
        for (const char* category : {"MTP", "Crossing"}) log::category(category)->set_level(spdlog::level::off);
        MTPLibrary::initialize();
        SoftwarePhone phone;
        std::uint32_t refused = 0;
        for (int number = 1; number <= files; ++number) {
            const std::uint32_t handle =
                phone.addFile("DCIM/Camera/IMG_" + std::to_string(number) + ".jpg", FileSpec(pattern(64)));
            if (number == files / 2) refused = handle;
        }
        const std::string name = "IMG_" + std::to_string(files / 2) + ".jpg";
        phone.failOperation({ptp::operation::getObject, ptp::response::generalError, refused});

        // Listed in this session: what a crossing right after its scan meets.
        const std::shared_ptr<MTPDeviceSource> listing = plugIn(phone);
        const Refusal refusal = refuse(*listing, name);
        const Timing known = median(runs, [&] { return ask(phone, *listing, refusal); });
        listing->close();
        phone.pullCable();

        // A session that has listed nothing: libmtp knows none of the folder's objects.
        const Timing fresh = median(runs, [&] {
            const std::shared_ptr<MTPDeviceSource> source = plugIn(phone);
            const Timing timing = ask(phone, *source, refusal);
            source->close();
            phone.pullCable();
            return timing;
        });

        std::printf("Asking the software phone why it would not hand over 1 of %d files in one folder, median of %d "
                    "runs\n",
                    files, runs);
        std::printf("in the session that listed the folder: %.3f s, %zu requests\n", known.seconds, known.operations);
        std::printf("in a session that listed nothing: %.3f s, %zu requests\n", fresh.seconds, fresh.operations);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mtp_failure_check bench failed: %s\n", error.what());
        return 1;
    }
    return 0;
}

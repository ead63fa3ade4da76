// The discovery's watch on a clock the tests move by hand, in front of a scripted USB inventory,
// a scripted libmtp and hot-plug pulses the tests send: the exact schedule of its looks, its
// reports and how it lets go of phones. The real libraries are in
// mtp_device_discovery_umockdev_test.cpp.

#include "core/device/mtp_device_discovery.h"
#include "core/device/mtp_error.h"
#include "tests/support/stepped_clock.h"
#include "tests/support/captured_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace quillomar::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr std::chrono::milliseconds patience = 10s;

// An opened phone as the watch sees it, answering as the test sets it.
class FakePhone final : public OpenedPhoneSource {
public:
    FakePhone(std::string serial, std::string name) : identifier_(std::move(serial)), name_(std::move(name)) {}

    DeviceIdentifier identifier() const override { return identifier_; }
    std::string displayName() const override { return name_; }
    Stream<MediaFile> listMediaFiles(const MediaRoots&) override { return Stream<MediaFile>::of({}); }
    using DeviceSource::listMediaFiles;
    Stream<Chunk> readFile(const MediaFile&) override { return Stream<Chunk>::of({}); }
    std::optional<DeviceStorage> storage(std::stop_token) override { return DeviceStorage{}; }
    bool isConnected(std::stop_token) override {
        ++connectionChecks;
        return !closed && answering;
    }
    bool isSharingFiles(std::stop_token) override {
        ++sharingChecks;
        return !closed && sharing;
    }
    void close() override {
        ++closes;
        closed = true;
    }

    std::atomic<bool> sharing = true;
    std::atomic<bool> answering = true;
    std::atomic<bool> closed = false;
    std::atomic<int> closes = 0;
    std::atomic<int> sharingChecks = 0;
    std::atomic<int> connectionChecks = 0;

private:
    DeviceIdentifier identifier_;
    std::string name_;
};

USBInterface mtpInterface(std::optional<std::string> owner = std::nullopt) {
    return USBInterface{stillImageInterfaceClass, 1, "MTP", std::move(owner)};
}

USBDevice phoneWith(std::vector<USBInterface> interfaces) {
    return USBDevice{0x18D1, 0x4EE1, "Pixel", std::move(interfaces)};
}

// The computer as the watch sees it: what is on USB, what libmtp opens, and the hot-plug pulses.
// Each libmtp detection and each inventory reading is logged with the clock's time.
class FakeComputer {
public:
    explicit FakeComputer(SteppedClock& clock) : clock_(clock) {}

    void attach(std::vector<USBDevice> devices) {
        std::lock_guard lock(mutex_);
        devices_ = std::move(devices);
    }
    // The next reading of the inventory fails.
    void failNextInventoryReading() {
        std::lock_guard lock(mutex_);
        failInventory_ = true;
    }
    // From the next detection on, libmtp opens these phones (none: finds nothing).
    void opens(std::vector<std::shared_ptr<FakePhone>> phones) {
        std::lock_guard lock(mutex_);
        phones_ = std::move(phones);
        refusal_.reset();
    }
    // From the next detection on, opening fails as a phone held elsewhere does.
    void refuses() {
        std::lock_guard lock(mutex_);
        refusal_ = "Acme Phone";
    }
    // The next detection waits for release() before it opens.
    void holdNextDetection() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }
    bool waitUntilHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return held_; });
    }

    void pulse() { pulses_->send(USBHotPlugWatcher::Pulse{}); }
    // Waits until the watch has asked for its `count`th pulse.
    bool waitForPulseRequests(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return pulseRequests_ >= count; });
    }
    bool hotPlugStopped() const {
        std::lock_guard lock(mutex_);
        return hotPlugStopped_;
    }

    std::vector<std::int64_t> detections() const {
        std::lock_guard lock(mutex_);
        return detections_;
    }
    std::size_t inventoryReadings() const {
        std::lock_guard lock(mutex_);
        return inventoryReadings_;
    }

    MTPWatchServices services() {
        MTPWatchServices services;
        services.usbDevices = [this] {
            std::lock_guard lock(mutex_);
            ++inventoryReadings_;
            if (std::exchange(failInventory_, false)) throw std::runtime_error("sysfs went away");
            return devices_;
        };
        services.openPhones = [this]() -> std::vector<std::shared_ptr<OpenedPhoneSource>> {
            std::unique_lock lock(mutex_);
            detections_.push_back(clock_.elapsed());
            if (holding_) {
                held_ = true;
                changed_.notify_all();
                changed_.wait(lock, [&] { return !holding_; });
            }
            if (refusal_) throw MTPError::couldNotOpen(*refusal_);
            return {phones_.begin(), phones_.end()};
        };
        services.hotPlugChanges = [this] {
            return Stream<USBHotPlugWatcher::Pulse>(std::make_unique<PulseFeed>(*this));
        };
        services.clock = &clock_;
        return services;
    }

private:
    class PulseFeed final : public Stream<USBHotPlugWatcher::Pulse>::Source {
    public:
        explicit PulseFeed(FakeComputer& computer) : computer_(computer) {}
        ~PulseFeed() override {
            std::lock_guard lock(computer_.mutex_);
            computer_.hotPlugStopped_ = true;
        }
        std::optional<USBHotPlugWatcher::Pulse> next(std::stop_token stop) override {
            {
                std::lock_guard lock(computer_.mutex_);
                ++computer_.pulseRequests_;
                computer_.changed_.notify_all();
            }
            return computer_.pulses_->receive(stop);
        }

    private:
        FakeComputer& computer_;
    };

    SteppedClock& clock_;
    std::shared_ptr<Channel<USBHotPlugWatcher::Pulse>> pulses_ = std::make_shared<Channel<USBHotPlugWatcher::Pulse>>();
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<USBDevice> devices_;
    std::vector<std::shared_ptr<FakePhone>> phones_;
    std::optional<std::string> refusal_;
    bool failInventory_ = false;
    bool holding_ = false;
    bool held_ = false;
    std::vector<std::int64_t> detections_;
    std::size_t inventoryReadings_ = 0;
    std::size_t pulseRequests_ = 0;
    bool hotPlugStopped_ = false;
};

std::string describe(const DeviceConnection& connection) {
    if (const auto& source = connection.source()) return "connected " + source->identifier().rawValue();
    if (const InterfaceHolder* holder = connection.holder()) {
        switch (holder->kind()) {
        case InterfaceHolder::Kind::app: return "busy, held by " + holder->appName();
        case InterfaceHolder::Kind::free: return "busy, held by nobody";
        case InterfaceHolder::Kind::cameraService: return "busy, held by the camera service";
        }
    }
    return connection.isNothingAttached() ? "nothing attached" : "wrong USB mode";
}

// The next value within `wait` of real time, described; "none" when none came.
std::string nextWithin(Stream<DeviceConnection>& stream, std::chrono::milliseconds wait = patience) {
    std::stop_source stop;
    std::jthread timer([&](std::stop_token done) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait_for(lock, done, wait, [] { return false; });
        stop.request_stop();
    });
    try {
        const std::optional<DeviceConnection> connection = stream.next(stop.get_token());
        return connection ? describe(*connection) : "the end";
    } catch (const CancellationError&) {
        return "none";
    }
}

// No value arrives while the watch is idle: a short real wait is enough, since nothing moves
// the clock meanwhile.
std::string nothingNew(Stream<DeviceConnection>& stream) { return nextWithin(stream, 30ms); }

std::size_t occurrences(const std::string& text, const std::string& line) {
    std::size_t count = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}

class Discovery : public ::testing::Test {
protected:
    MTPDeviceDiscovery discovery(std::chrono::milliseconds openingDeadline = 8s,
                                 std::chrono::milliseconds heartbeat = 5s, std::chrono::milliseconds busyPoll = 500ms) {
        return MTPDeviceDiscovery(heartbeat, openingDeadline, busyPoll, computer.services());
    }

    // Moves the clock to each of the next `count` wake-ups while `sleepers` sleeps are under way;
    // the times it moved to.
    std::vector<std::int64_t> wake(std::size_t count, std::size_t sleepers = 1) {
        std::vector<std::int64_t> times;
        for (std::size_t i = 0; i < count; ++i) {
            const std::optional<std::int64_t> time = clock.wakeNext(sleepers);
            if (!time) {
                ADD_FAILURE() << "the watch did not settle into " << sleepers << " sleeps (wake-up " << i << ")";
                break;
            }
            times.push_back(*time);
        }
        return times;
    }

    // Waits until the watch is idle again with its ticker asleep.
    void settle() { ASSERT_TRUE(clock.waitForSleepers(1)); }

    SteppedClock clock;
    FakeComputer computer{clock};
};

const std::vector<std::int64_t> backOff = {50,   150,  350,  750,  1250, 1750, 2250, 2750, 3250,
                                           3750, 4250, 4750, 5250, 5750, 6250, 6750, 7250, 7750};

TEST_F(Discovery, WithNothingAttachedTheFirstReportComesAtTheDeadlineAfterBackingOff) {
    MTPDeviceDiscovery watching = discovery();
    Stream<DeviceConnection> stream = watching.connections();

    EXPECT_EQ(wake(5), std::vector<std::int64_t>(backOff.begin(), backOff.begin() + 5));
    EXPECT_EQ(nothingNew(stream), "none");
    EXPECT_EQ(wake(13), std::vector<std::int64_t>(backOff.begin() + 5, backOff.end()));
    EXPECT_EQ(nextWithin(stream), "nothing attached");

    // A try at the start and after every pause, each asking libmtp; no pause that would end
    // beyond the 8 s deadline.
    std::vector<std::int64_t> tries = {0};
    tries.insert(tries.end(), backOff.begin(), backOff.end());
    EXPECT_EQ(computer.detections(), tries);

    // Then a heartbeat every 5 s, each making one try and reporting nothing new.
    EXPECT_THAT(wake(2), ElementsAre(12'750, 17'750));
    settle();
    EXPECT_THAT(clock.deadlines().back(), 22'750);
    EXPECT_EQ(computer.detections().size(), tries.size() + 2);
    EXPECT_EQ(nothingNew(stream), "none");
}

TEST_F(Discovery, APhoneThatOpensInTheFirstTryIsReportedAtOnce) {
    CapturedLog log("MTP");
    auto phone = std::make_shared<FakePhone>("PHONE-1", "Ada's Phone");
    computer.attach({phoneWith({mtpInterface()})});
    computer.opens({phone});
    MTPDeviceDiscovery watching = discovery();
    Stream<DeviceConnection> stream = watching.connections();

    const std::optional<DeviceConnection> first = stream.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->source(), phone);
    settle();
    EXPECT_EQ(clock.elapsed(), 0);
    EXPECT_THAT(clock.deadlines(), ElementsAre(5'000));
    EXPECT_THAT(log.text(), HasSubstr("info: Phone connected: Ada's Phone\n"));
}

TEST_F(Discovery, TheHeldPhoneIsCheckedOnEveryTickAndReportedAgainOnlyWhenItChanges) {
    CapturedLog log("MTP");
    auto phone = std::make_shared<FakePhone>("PHONE-1", "Ada's Phone");
    computer.opens({phone});
    MTPDeviceDiscovery watching = discovery();
    Stream<DeviceConnection> stream = watching.connections();
    ASSERT_EQ(nextWithin(stream), "connected PHONE-1");
    computer.opens({});

    // Still sharing: nothing new, and no liveness test is needed.
    wake(1);
    settle();
    EXPECT_EQ(nothingNew(stream), "none");
    EXPECT_EQ(phone->connectionChecks, 0);

    // Locked: it answers but shares nothing; then unlocked again. Each change is a report with
    // the same source.
    phone->sharing = false;
    wake(1);
    settle();
    EXPECT_EQ(nextWithin(stream), "connected PHONE-1");
    phone->sharing = true;
    wake(1);
    settle();
    EXPECT_EQ(nextWithin(stream), "connected PHONE-1");
    EXPECT_TRUE(computer.detections().size() == 1);

    // Gone: closed, forgotten and reported; the try that follows finds nothing more to say.
    phone->sharing = false;
    phone->answering = false;
    EXPECT_EQ(wake(1), std::vector<std::int64_t>{20'000});
    settle();
    EXPECT_EQ(nextWithin(stream), "nothing attached");
    EXPECT_EQ(phone->closes, 1);
    EXPECT_THAT(computer.detections(), ElementsAre(0, 20'000));
    EXPECT_EQ(nothingNew(stream), "none");
    EXPECT_THAT(log.text(), HasSubstr("info: Phone disconnected: Ada's Phone\n"));
}

TEST_F(Discovery, APhoneHeldByAnotherProgramIsReportedBusyAndPolledEveryHalfSecond) {
    CapturedLog log("MTP");
    computer.attach({phoneWith({mtpInterface("4242, shotwell")})});
    computer.refuses();
    MTPDeviceDiscovery watching = discovery();
    Stream<DeviceConnection> stream = watching.connections();

    wake(backOff.size());
    EXPECT_EQ(nextWithin(stream), "busy, held by shotwell");
    const std::string wouldNotOpen =
        "error: Phone would not open: " + std::string(MTPError::couldNotOpen("Acme Phone").what());
    EXPECT_EQ(occurrences(log.text(), wouldNotOpen + "\n"), 1u);
    EXPECT_EQ(occurrences(log.text(), "info: Phone is held by shotwell\n"), 1u);

    // One try every 0.5 s; the same holder is neither reported nor logged again.
    EXPECT_THAT(wake(2), ElementsAre(8'250, 8'750));
    settle();
    EXPECT_EQ(nothingNew(stream), "none");
    EXPECT_EQ(occurrences(log.text(), wouldNotOpen + "\n"), 3u);
    EXPECT_EQ(occurrences(log.text(), "info: Phone is held by shotwell\n"), 1u);
    EXPECT_EQ(computer.detections().back(), 8'750);

    // Another holder is news.
    computer.attach({phoneWith({mtpInterface("77, gvfsd-mtp")})});
    wake(1);
    settle();
    EXPECT_EQ(nextWithin(stream), "busy, held by the camera service");
    EXPECT_THAT(log.text(), HasSubstr("info: Phone is held by GVFS\n"));

    // Once the phone opens, the ticks go back to the heartbeat.
    computer.opens({std::make_shared<FakePhone>("PHONE-1", "Ada's Phone")});
    EXPECT_THAT(wake(1), ElementsAre(9'750));
    settle();
    EXPECT_EQ(nextWithin(stream), "connected PHONE-1");
    EXPECT_EQ(clock.deadlines().back(), 14'750);
}

struct FirstReportCase {
    std::string name;
    std::vector<USBDevice> devices;
    enum { nothing, aPhone, refusal } libmtp;
    std::size_t pauses;     // before the report
    std::size_t detections; // how often libmtp was asked
    std::string report;
};

class FirstReports : public Discovery, public ::testing::WithParamInterface<FirstReportCase> {};

TEST_P(FirstReports, FollowWhatUSBAndLibmtpSay) {
    const FirstReportCase& c = GetParam();
    computer.attach(c.devices);
    if (c.libmtp == FirstReportCase::aPhone) computer.opens({std::make_shared<FakePhone>("PHONE-1", "Ada's Phone")});
    if (c.libmtp == FirstReportCase::refusal) computer.refuses();
    // A 0.2 s deadline: tries at 0, 0.05 and 0.15 s.
    MTPDeviceDiscovery watching = discovery(200ms);
    Stream<DeviceConnection> stream = watching.connections();
    wake(c.pauses);
    EXPECT_EQ(nextWithin(stream), c.report);
    EXPECT_EQ(computer.detections().size(), c.detections);
}

const USBDevice chargingOnlyPhone = phoneWith({USBInterface{0xFF, 0x42, "ADB Interface", std::nullopt}});

INSTANTIATE_TEST_SUITE_P(
    USB, FirstReports,
    ::testing::Values(
        FirstReportCase{"NothingOnUSB", {}, FirstReportCase::nothing, 2, 3, "nothing attached"},
        FirstReportCase{"SomethingThatIsNoPhone",
                        {USBDevice{0x046D, 0xC52B, "Receiver", {USBInterface{3, 1, std::nullopt, std::nullopt}}}},
                        FirstReportCase::nothing,
                        2,
                        3,
                        "nothing attached"},
        // libmtp is not even asked.
        FirstReportCase{"ChargingOnlyPhone", {chargingOnlyPhone}, FirstReportCase::aPhone, 2, 0, "wrong USB mode"},
        FirstReportCase{"PhoneInPTPMode",
                        {phoneWith({USBInterface{stillImageInterfaceClass, 1, "PTP", std::nullopt}})},
                        FirstReportCase::nothing,
                        2,
                        3,
                        "wrong USB mode"},
        FirstReportCase{
            "CameraBesideAChargingOnlyPhone",
            {USBDevice{0x04A9, 0x3218, "Camera", {USBInterface{6, 1, std::nullopt, std::nullopt}}}, chargingOnlyPhone},
            FirstReportCase::nothing,
            2,
            3,
            "wrong USB mode"},
        FirstReportCase{
            "PhoneInFileTransfer", {phoneWith({mtpInterface()})}, FirstReportCase::aPhone, 0, 1, "connected PHONE-1"},
        // Android's older MTP function has a vendor-specific class: its name still makes it worth
        // opening.
        FirstReportCase{"PhoneWithAVendorSpecificMTPInterface",
                        {phoneWith({USBInterface{0xFF, 0xFF, "MTP", std::nullopt}})},
                        FirstReportCase::aPhone,
                        0,
                        1,
                        "connected PHONE-1"},
        FirstReportCase{"PhoneThatWillNotOpenHeldByNobody",
                        {phoneWith({mtpInterface()})},
                        FirstReportCase::refusal,
                        2,
                        3,
                        "busy, held by nobody"}),
    [](const auto& info) { return info.param.name; });

TEST_F(Discovery, OfTwoPhonesThatOpenTheFirstIsHeldAndTheOtherClosed) {
    auto first = std::make_shared<FakePhone>("FIRST", "First");
    auto second = std::make_shared<FakePhone>("SECOND", "Second");
    computer.opens({first, second});
    MTPDeviceDiscovery watching = discovery();
    Stream<DeviceConnection> stream = watching.connections();
    EXPECT_EQ(nextWithin(stream), "connected FIRST");
    EXPECT_EQ(second->closes, 1);
    EXPECT_EQ(first->closes, 0);
    settle();
    EXPECT_EQ(nothingNew(stream), "none");
}

TEST_F(Discovery, RequestsDuringALookGiveExactlyOneMoreLook) {
    MTPDeviceDiscovery watching = discovery(1s);
    Stream<DeviceConnection> stream = watching.connections();
    EXPECT_THAT(wake(4), ElementsAre(50, 150, 350, 750));
    EXPECT_EQ(nextWithin(stream), "nothing attached");
    ASSERT_TRUE(computer.waitForPulseRequests(1));

    // A pulse starts a look that keeps trying; ten more pulses and a "Try again" during it.
    computer.pulse();
    ASSERT_TRUE(clock.waitForSleepers(2));
    for (int i = 0; i < 10; ++i) computer.pulse();
    watching.lookAgain();
    ASSERT_TRUE(computer.waitForPulseRequests(12));

    EXPECT_THAT(wake(8, 2), ElementsAre(800, 900, 1'100, 1'500, 1'550, 1'650, 1'850, 2'250));
    settle();
    std::this_thread::sleep_for(30ms);
    EXPECT_THAT(computer.detections(),
                ElementsAre(0, 50, 150, 350, 750, 750, 800, 900, 1'100, 1'500, 1'500, 1'550, 1'650, 1'850, 2'250));
    EXPECT_EQ(clock.sleepersNow(), 1u);
    EXPECT_EQ(nothingNew(stream), "none");
}

TEST_F(Discovery, ATickDueBeforeABusyReportTriesNothingAfterIt) {
    MTPDeviceDiscovery watching = discovery(1s);
    Stream<DeviceConnection> stream = watching.connections();
    wake(4);
    ASSERT_EQ(nextWithin(stream), "nothing attached");
    settle();
    ASSERT_EQ(clock.deadlines().back(), 5'750); // a heartbeat tick, decided before its pause

    computer.attach({phoneWith({mtpInterface()})});
    computer.refuses();
    watching.lookAgain();
    EXPECT_THAT(wake(4, 2), ElementsAre(800, 900, 1'100, 1'500));
    EXPECT_EQ(nextWithin(stream), "busy, held by nobody");
    const std::size_t detections = computer.detections().size();

    // The heartbeat tick finds the report busy and no phone held: it tries nothing.
    EXPECT_THAT(wake(1), ElementsAre(5'750));
    settle();
    EXPECT_EQ(computer.detections().size(), detections);
    // From then on the busy poll.
    EXPECT_THAT(wake(1), ElementsAre(6'250));
    settle();
    EXPECT_EQ(computer.detections().size(), detections + 1);
}

TEST_F(Discovery, DroppingTheStreamClosesTheHeldPhoneAndStopsWatching) {
    auto phone = std::make_shared<FakePhone>("PHONE-1", "Ada's Phone");
    computer.opens({phone});
    MTPDeviceDiscovery watching = discovery();
    {
        Stream<DeviceConnection> stream = watching.connections();
        ASSERT_EQ(nextWithin(stream), "connected PHONE-1");
        ASSERT_TRUE(computer.waitForPulseRequests(1));
    }
    EXPECT_EQ(phone->closes, 1);
    EXPECT_TRUE(computer.hotPlugStopped());
    EXPECT_EQ(clock.sleepersNow(), 0u);
    // The stopped watch does not look again.
    watching.lookAgain();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(computer.detections().size(), 1u);
}

TEST_F(Discovery, DroppingTheStreamEndsALookThatKeepsTryingAtOnce) {
    MTPDeviceDiscovery watching = discovery();
    {
        Stream<DeviceConnection> stream = watching.connections();
        wake(3);
        ASSERT_TRUE(clock.waitForSleepers(1));
    }
    EXPECT_EQ(clock.elapsed(), 350);
    EXPECT_EQ(computer.detections().size(), 4u);
    EXPECT_EQ(clock.sleepersNow(), 0u);
}

TEST_F(Discovery, APhoneOpenedAsTheStreamIsDroppedIsClosedNotLeaked) {
    auto phone = std::make_shared<FakePhone>("PHONE-1", "Ada's Phone");
    computer.opens({phone});
    computer.holdNextDetection();
    MTPDeviceDiscovery watching = discovery();
    auto stream = std::make_unique<Stream<DeviceConnection>>(watching.connections());
    ASSERT_TRUE(computer.waitUntilHeld());

    // The stream goes while libmtp is still opening the phone.
    auto dropped = std::async(std::launch::async, [&] { stream.reset(); });
    EXPECT_EQ(dropped.wait_for(50ms), std::future_status::timeout);
    computer.release();
    ASSERT_EQ(dropped.wait_for(patience), std::future_status::ready);
    EXPECT_EQ(phone->closes, 1);
    EXPECT_EQ(clock.sleepersNow(), 0u);
}

TEST_F(Discovery, ALookThatFailsIsLoggedAndTheWatchGoesOn) {
    CapturedLog log("MTP");
    computer.failNextInventoryReading();
    MTPDeviceDiscovery watching = discovery();
    Stream<DeviceConnection> stream = watching.connections();
    settle();
    EXPECT_EQ(clock.deadlines().back(), 5'000);
    EXPECT_THAT(log.text(), HasSubstr("error: Could not look for a phone: sysfs went away\n"));
    EXPECT_EQ(nothingNew(stream), "none");

    // The heartbeat's try reports.
    wake(1);
    EXPECT_EQ(nextWithin(stream), "nothing attached");
}

TEST_F(Discovery, LookAgainWithoutAStreamDoesNothing) {
    MTPDeviceDiscovery watching = discovery();
    watching.lookAgain();
    std::this_thread::sleep_for(30ms);
    EXPECT_THAT(computer.detections(), IsEmpty());
    EXPECT_EQ(computer.inventoryReadings(), 0u);
}

} // namespace
} // namespace quillomar::testing

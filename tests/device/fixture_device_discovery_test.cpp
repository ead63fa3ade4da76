#include "core/device/fixture_device_discovery.h"
#include "tests/device/fixture_test_support.h"
#include "tests/support/manual_clock.h"
#include "tests/support/temporary_folder.h"

#include <gtest/gtest.h>

#include <thread>

namespace quillomar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr Clock::Duration interval = std::chrono::seconds(1);

// The next value of `stream`, or nothing when none comes within `wait` of real time.
std::optional<DeviceConnection> nextWithin(Stream<DeviceConnection>& stream, std::chrono::milliseconds wait) {
    std::stop_source timeout;
    std::jthread timer([&](std::stop_token cancel) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        if (!never.wait_for(lock, cancel, wait, [] { return false; })) timeout.request_stop();
    });
    try {
        return stream.next(timeout.get_token());
    } catch (const CancellationError&) {
        return std::nullopt;
    }
}

// A fixture discovery on a manual clock, with helpers to step it through its looks.
class FixtureDiscovery : public ::testing::Test {
protected:
    FixtureDiscovery() { fs::create_directories(root()); }

    fs::path root() const { return folder / "Pixel 7"; }

    // Moves the clock one interval on and waits until `pollers` polling threads have looked
    // again and gone back to sleep, so that whatever they yield is already in their streams.
    void nextLook(std::size_t pollers = 1) {
        const std::size_t sleeps = clock.sleepsStarted();
        clock.advance(interval);
        ASSERT_TRUE(clock.waitForSleeps(sleeps + pollers));
    }

    // Nothing is waiting in `stream` (its poller is asleep, having yielded all it will).
    static void expectNothing(Stream<DeviceConnection>& stream) { EXPECT_FALSE(nextWithin(stream, 20ms)); }

    static void expectConnected(Stream<DeviceConnection>& stream, const std::shared_ptr<FixtureDeviceSource>& source) {
        const auto value = nextWithin(stream, 10s);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->source(), source);
    }

    static void expectNothingAttached(Stream<DeviceConnection>& stream) {
        const auto value = nextWithin(stream, 10s);
        ASSERT_TRUE(value);
        EXPECT_TRUE(value->isNothingAttached());
    }

    TemporaryFolder folder;
    ManualClock clock;
};

TEST_F(FixtureDiscovery, BuildsItsOneSourceFromTheFolder) {
    FixtureDeviceDiscovery discovery(root(), interval, clock);
    EXPECT_EQ(discovery.source()->identifier(), DeviceIdentifier("fixture:Pixel 7"));
    EXPECT_EQ(discovery.source()->displayName(), "Fixture Pixel 7");
    EXPECT_EQ(discovery.source()->readChunkSize(), 1048576);
    EXPECT_EQ(FixtureDeviceDiscovery(root()).interval(), std::chrono::seconds(1));
}

TEST_F(FixtureDiscovery, AListableFolderIsConnectedAtOnceAndThenQuiet) {
    FixtureDeviceDiscovery discovery(root(), interval, clock);
    auto stream = discovery.connections();
    expectConnected(stream, discovery.source());
    ASSERT_TRUE(clock.waitForSleeps(1));
    for (int look = 0; look < 3; ++look) nextLook();
    expectNothing(stream);
}

TEST_F(FixtureDiscovery, AFolderThatCannotBeListedIsNothingAttachedAtOnce) {
    FixtureDeviceDiscovery discovery(folder / "gone", interval, clock);
    auto stream = discovery.connections();
    expectNothingAttached(stream);
}

TEST_F(FixtureDiscovery, TheFolderMovedAwayAndBackIsReportedAtTheNextLooks) {
    FixtureDeviceDiscovery discovery(root(), interval, clock);
    auto stream = discovery.connections();
    expectConnected(stream, discovery.source());
    ASSERT_TRUE(clock.waitForSleeps(1));

    fs::rename(root(), folder / "away");
    nextLook();
    expectNothingAttached(stream);
    nextLook();
    expectNothing(stream);

    fs::rename(folder / "away", root());
    nextLook();
    expectConnected(stream, discovery.source()); // the same source object
}

TEST_F(FixtureDiscovery, SimulatedUnplugAndReplugAreReportedAtTheNextLooks) {
    FixtureDeviceDiscovery discovery(root(), interval, clock);
    auto stream = discovery.connections();
    expectConnected(stream, discovery.source());
    ASSERT_TRUE(clock.waitForSleeps(1));

    discovery.source()->simulateDisconnection();
    nextLook();
    expectNothingAttached(stream);

    discovery.source()->simulateReconnection();
    nextLook();
    expectConnected(stream, discovery.source());
}

TEST_F(FixtureDiscovery, EachConsumerGetsItsOwnFirstReportAndChanges) {
    FixtureDeviceDiscovery discovery(root(), interval, clock);
    auto first = discovery.connections();
    expectConnected(first, discovery.source());
    ASSERT_TRUE(clock.waitForSleeps(1));
    discovery.source()->simulateDisconnection();

    auto second = discovery.connections();
    expectNothingAttached(second); // its own first look
    ASSERT_TRUE(clock.waitForSleeps(2));
    expectNothing(first); // the first stream's poller has not looked again yet

    discovery.source()->simulateReconnection();
    nextLook(2);
    expectNothing(first); // still connected as far as it reported
    expectConnected(second, discovery.source());
}

TEST_F(FixtureDiscovery, LookAgainYieldsNothing) {
    FixtureDeviceDiscovery discovery(root(), interval, clock);
    auto stream = discovery.connections();
    expectConnected(stream, discovery.source());
    discovery.lookAgain();
    expectNothing(stream);
}

TEST(FixtureDiscoveryPolling, DroppingTheStreamStopsWithoutWaitingOutTheInterval) {
    TemporaryFolder folder;
    FixtureDeviceDiscovery discovery(folder.path(), std::chrono::hours(1)); // the real clock
    auto stream = discovery.connections();
    ASSERT_TRUE(stream.next());
    const auto start = std::chrono::steady_clock::now();
    stream.close(); // joins the polling thread
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(stream.next());
}

} // namespace
} // namespace quillomar

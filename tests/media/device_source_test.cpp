/*
 * Checks what the DeviceSource and DeviceDiscovery bases answer when a subclass overrides only
 * what it must: no thumbnail, connected, and a delete that throws notSupported carrying the
 * device's display name. It also checks the DeviceConnection cases (nothing attached, connected
 * with a source, busy with a holder, wrong USB mode) and how InterfaceHolder values compare.
 */
#include "core/media/device_source.h"

#include "tests/support/printers.h"

#include <gtest/gtest.h>

namespace quillomar {
namespace {

// A source that supplies only what it must.
class BareSource final : public DeviceSource {
public:
    explicit BareSource(std::string name) : name_(std::move(name)) {}
    DeviceIdentifier identifier() const override { return DeviceIdentifier("bare"); }
    std::string displayName() const override { return name_; }
    Stream<MediaFile> listMediaFiles(const MediaRoots&) override { return {}; }
    Stream<Chunk> readFile(const MediaFile&) override { return {}; }
    std::optional<DeviceStorage> storage(std::stop_token) override { return std::nullopt; }

private:
    std::string name_;
};

TEST(DeviceSource, DefaultsAnswerAbsentTrueAndNotSupported) {
    BareSource source("Test phone");
    EXPECT_FALSE(source.thumbnail(MediaFile{}, 320, {}));
    EXPECT_TRUE(source.isConnected({}));
    // The thrown error carries its code, the display name given to the constructor, and a sentence
    // built from that name.
    try {
        source.deleteFile(MediaFile{}, {});
        FAIL() << "deleteFile did not throw";
    } catch (const DeviceDeleteError& error) {
        EXPECT_EQ(error.code(), DeviceDeleteError::Code::notSupported);
        EXPECT_EQ(error.deviceName(), "Test phone");
        EXPECT_STREQ(error.what(), "Test phone cannot delete files.");
    }
}

TEST(DeviceSource, NotSupportedWithAnEmptyNameKeepsTheLeadingSpace) {
    // The sentence is the name followed by a fixed tail with no trimming, so an empty name leaves
    // the tail's leading space.
    EXPECT_STREQ(DeviceDeleteError::notSupported("").what(), " cannot delete files.");
}

// Streams a single nothing-attached connection, so the stream ends after one item.
class CountingDiscovery final : public DeviceDiscovery {
public:
    Stream<DeviceConnection> connections() override {
        return Stream<DeviceConnection>::of({DeviceConnection::nothingAttached()});
    }
};

TEST(DeviceDiscovery, LookAgainDefaultsToNothingAndConnectionsCarryTheirCase) {
    CountingDiscovery discovery;
    // Called before connections() to show the default lookAgain neither throws nor changes what
    // the stream yields.
    discovery.lookAgain();
    auto stream = discovery.connections();
    auto first = stream.next();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isNothingAttached());
    EXPECT_FALSE(first->source());
    EXPECT_FALSE(stream.next());

    const auto source = std::make_shared<BareSource>("p");
    EXPECT_EQ(DeviceConnection::connected(source).source(), source);
    // Busy holders compare by kind and app name: the same name is equal, a different name or a
    // different kind is not.
    const auto busy = DeviceConnection::busy(InterfaceHolder::app("gThumb"));
    ASSERT_NE(busy.holder(), nullptr);
    EXPECT_EQ(*busy.holder(), InterfaceHolder::app("gThumb"));
    EXPECT_NE(*busy.holder(), InterfaceHolder::app("digiKam"));
    EXPECT_NE(InterfaceHolder::free(), InterfaceHolder::cameraService());
    EXPECT_TRUE(DeviceConnection::wrongUSBMode().isWrongUSBMode());
}

} // namespace
} // namespace quillomar

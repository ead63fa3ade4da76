// The memory of listing a phone's folder tree over MTP, through the real libmtp against the
// software phone. A hostile phone's folders may nest thousands deep: what the walk holds must grow
// with the depth, never with its square.
//
// This program counts the bytes its operator new hands out, so it stands alone.

#include "core/device/mtp_listing.h"
#include "tests/device/mtp_phone_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

// Each block carries its size in a header in front of what the caller gets.
constexpr std::size_t header = alignof(std::max_align_t);

void* allocate(std::size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + header));
    if (block == nullptr) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    const std::size_t live = liveBytes.fetch_add(size) + size;
    std::size_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
    return block + header;
}

void release(void* pointer) noexcept {
    if (pointer == nullptr) return;
    auto* block = static_cast<unsigned char*>(pointer) - header;
    liveBytes.fetch_sub(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }

namespace quillomar::testing {
namespace {

class ListingMemory : public PhoneTest {};

TEST_F(ListingMemory, GrowsWithTheDepthOfTheFolderTreeNotItsSquare) {
    constexpr int depth = 300;
    const std::string name(200, 'f');
    SoftwarePhone& phone = makePhone();
    std::string path = "DCIM";
    for (int level = 0; level < depth; ++level) path += "/" + name;
    phone.addFile(path + "/IMG_1.jpg", FileSpec(pattern(10)));
    auto session = plugInAndOpen(phone);
    ASSERT_NE(session, nullptr);

    std::size_t found = 0;
    std::size_t foundDepth = 0;
    const std::size_t before = liveBytes.load();
    peakBytes.store(before);
    mtp::listMediaFiles(*session, DeviceIdentifier("phone"), MediaRoots::defaults(),
                        [&](MediaFile file) {
                            ++found;
                            foundDepth = file.path.size();
                            return true;
                        },
                        {});
    const std::size_t grown = peakBytes.load() - before;

    EXPECT_EQ(found, 1u);
    EXPECT_EQ(foundDepth, static_cast<std::size_t>(depth + 2));
    // The path alone is 300 names of 200 bytes, 60 KB; every level holding a copy of the path
    // above it would take about 9 MB.
    const std::size_t pathBytes = depth * name.size();
    EXPECT_LT(grown, 20 * pathBytes) << "the walk held " << grown << " bytes at its peak";
}

} // namespace
} // namespace quillomar::testing

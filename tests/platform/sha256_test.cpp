/*
 * Checks Sha256's one-shot hex digest against fixed known values, and checks that feeding the same
 * data in pieces through update gives the same digest.
 */
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace quillomar {
namespace {

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(Sha256::hexDigest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256::hexDigest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, IncrementalEqualsOneShot) {
    std::string data(100000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + 7);
    Sha256 hasher;
    // Pieces of 4093 bytes do not divide 100000, so the last piece is 1768 bytes long (100000 - 24
    // × 4093); substr clamps it at the end.
    for (std::size_t i = 0; i < data.size(); i += 4093) hasher.update(std::string_view(data).substr(i, 4093));
    // An empty update with a null pointer must leave the digest unchanged.
    hasher.update(nullptr, 0);
    EXPECT_EQ(toHex(hasher.finish()), Sha256::hexDigest(data));
}

} // namespace
} // namespace quillomar

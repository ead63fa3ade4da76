#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillomar {

// Incremental SHA-256 over OpenSSL's EVP interface.
// Not thread-safe: one hasher belongs to one caller at a time.
class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t size);
    void update(std::span<const std::uint8_t> bytes) { update(bytes.data(), bytes.size()); }
    void update(std::string_view text) { update(text.data(), text.size()); }

    // Ends the hash and returns the digest. The hasher cannot be used afterwards.
    Digest finish();

    // The digest of `data` as 64 lower-case hexadecimal digits.
    static std::string hexDigest(std::string_view data);

private:
    struct Context;
    Context* context_;
};

// The 32 digest bytes in order, each as two lower-case hexadecimal digits.
std::string toHex(std::span<const std::uint8_t> bytes);

} // namespace quillomar

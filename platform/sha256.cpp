/*
 * Computes SHA-256 digests through OpenSSL's EVP interface. A Sha256 owns one EVP_MD_CTX behind
 * the opaque Context, so the header carries no OpenSSL types. Construction initialises the context
 * with a process-wide algorithm handle, update feeds bytes in, and finish writes the 32-byte
 * digest; hexDigest runs that sequence once over a string and toHex renders the result. Moves hand
 * the context pointer over and leave the source holding null, which the destructor and move
 * assignment skip.
 */
#include "platform/sha256.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>
#include <utility>

namespace quillomar {

struct Sha256::Context {
    EVP_MD_CTX* ctx;
};

namespace {

// Fetched once: looking the algorithm up costs about a third of hashing an identity key.
const EVP_MD* sha256Algorithm() {
    // A function-local static is initialised once, even under concurrent first calls; when the
    // fetch returns null, the built-in EVP_sha256 handle is used instead.
    static const EVP_MD* const algorithm = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched != nullptr ? fetched : EVP_sha256();
    }();
    return algorithm;
}

} // namespace

Sha256::Sha256() : context_(new Context{EVP_MD_CTX_new()}) {
    // The destructor does not run for a constructor that throws, so the context and the wrapper
    // are both released here first; EVP_MD_CTX_free does nothing with null.
    if (context_->ctx == nullptr || EVP_DigestInit_ex(context_->ctx, sha256Algorithm(), nullptr) != 1) {
        EVP_MD_CTX_free(context_->ctx);
        delete context_;
        throw std::bad_alloc();
    }
}

Sha256::~Sha256() {
    if (context_ != nullptr) {
        EVP_MD_CTX_free(context_->ctx);
        delete context_;
    }
}

Sha256::Sha256(Sha256&& other) noexcept : context_(std::exchange(other.context_, nullptr)) {}

Sha256& Sha256::operator=(Sha256&& other) noexcept {
    if (this != &other) {
        if (context_ != nullptr) {
            EVP_MD_CTX_free(context_->ctx);
            delete context_;
        }
        context_ = std::exchange(other.context_, nullptr);
    }
    return *this;
}

void Sha256::update(const void* data, std::size_t size) {
    // Returning early keeps the null data pointer of an empty view out of OpenSSL.
    if (size == 0) return;
    if (EVP_DigestUpdate(context_->ctx, data, size) != 1) throw std::runtime_error("SHA-256 update failed.");
}

Sha256::Digest Sha256::finish() {
    Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->ctx, digest.data(), &length) != 1 || length != digest.size()) {
        throw std::runtime_error("SHA-256 finish failed.");
    }
    return digest;
}

std::string Sha256::hexDigest(std::string_view data) {
    Sha256 hasher;
    hasher.update(data);
    return toHex(hasher.finish());
}

std::string toHex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // High nibble first: the byte 0x3A gives "3a".
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

} // namespace quillomar

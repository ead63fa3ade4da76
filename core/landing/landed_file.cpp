/*
 * Hashes a LandedFile from the same four fields that its equality compares. It starts from the
 * identity's hash and folds in the digest, the destination and the landing time, so equal records
 * hash alike.
 */
#include "core/landing/landed_file.h"

#include "core/media/hash.h"

std::size_t std::hash<quillomar::LandedFile>::operator()(const quillomar::LandedFile& file) const noexcept {
    std::size_t seed = std::hash<quillomar::MediaFileIdentity>{}(file.identity);
    quillomar::hashCombine(seed, file.sha256);
    quillomar::hashCombine(seed, std::filesystem::hash_value(file.destination));
    quillomar::hashCombine(seed, file.landedAt.time_since_epoch().count());
    return seed;
}

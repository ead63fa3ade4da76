// What the manifest scanner's tests share: phone files, records, copies and a phone whose listing
// is given.
#pragma once

#include "core/media/device_source.h"
#include "core/landing/import_log.h"
#include "core/landing/local_paths.h"
#include "core/landing/manifest_scanner.h"
#include "tests/landing/landing_test_support.h"

#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillomar::manifestTesting {

namespace fs = std::filesystem;

inline const DeviceIdentifier phoneId("phone-1");
inline const Instant june2024 = instantFromSecondsSince1970(1718000000);

inline MediaFile phoneFile(DevicePath path, std::uint64_t size, std::optional<Instant> modifiedAt = june2024) {
    const std::string handle = path.description();
    return MediaFile(phoneId, std::nullopt, std::move(path), size, modifiedAt, MediaKind::photo, SourceHandle(handle));
}

inline LandedFile landedAt(const MediaFileIdentity& identity, const fs::path& destination, double secondsSince1970 = 1.0e9) {
    return LandedFile{identity, std::string(64, 'a'), destination, instantFromSecondsSince1970(secondsSince1970)};
}

inline void writeCopy(const fs::path& file, std::uint64_t size) {
    fs::create_directories(file.parent_path());
    testing::writeFile(file, std::string(size, 'x'));
}

inline std::vector<std::string> pathsOf(const std::vector<MediaFile>& files) {
    std::vector<std::string> paths;
    for (const MediaFile& file : files) paths.push_back(file.path.description());
    return paths;
}

inline std::vector<std::string> pathsOf(const std::vector<SkippedFile>& files) {
    std::vector<std::string> paths;
    for (const SkippedFile& skipped : files) paths.push_back(skipped.file.path.description());
    return paths;
}

// A phone whose listing is given: the files in order, then optionally a failure. Counts how often
// it was asked for a listing and keeps the roots it was asked with.
class ListingSource final : public DeviceSource {
public:
    explicit ListingSource(std::vector<MediaFile> files, std::exception_ptr failure = nullptr)
        : files_(std::move(files)), failure_(std::move(failure)) {}

    int listings() const { return listings_; }
    // What volumes() answers; absent at first, as for a phone that cannot tell.
    std::optional<Volumes> reportedVolumes;
    int volumeQuestions = 0;
    std::optional<Volumes> volumes(std::stop_token) override {
        ++volumeQuestions;
        return reportedVolumes;
    }

    DeviceIdentifier identifier() const override { return phoneId; }
    std::string displayName() const override { return "Listing phone"; }
    Stream<MediaFile> listMediaFiles(const MediaRoots&) override {
        ++listings_;
        return Stream<MediaFile>(std::make_unique<Listing>(files_, failure_));
    }
    Stream<Chunk> readFile(const MediaFile&) override {
        return Stream<Chunk>::failing(std::make_exception_ptr(std::runtime_error("not readable")));
    }
    std::optional<DeviceStorage> storage(std::stop_token) override { return std::nullopt; }

private:
    class Listing final : public Stream<MediaFile>::Source {
    public:
        Listing(std::vector<MediaFile> files, std::exception_ptr failure)
            : files_(std::move(files)), failure_(std::move(failure)) {}
        std::optional<MediaFile> next(std::stop_token) override {
            if (at_ < files_.size()) return files_[at_++];
            if (failure_) std::rethrow_exception(failure_);
            return std::nullopt;
        }

    private:
        std::vector<MediaFile> files_;
        std::exception_ptr failure_;
        std::size_t at_ = 0;
    };

    std::vector<MediaFile> files_;
    std::exception_ptr failure_;
    std::atomic<int> listings_ = 0;
};

// The real rule for drives, with `driveFolder` added as one more folder where drives are mounted.
inline ManifestScanner scannerWithDriveFolder(const fs::path& driveFolder) {
    return ManifestScanner([driveFolder](const fs::path& folder) {
        return localPaths::isUnpluggedDriveFolder(folder) || folder == driveFolder;
    });
}

} // namespace quillomar::manifestTesting

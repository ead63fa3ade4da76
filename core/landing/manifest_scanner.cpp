#include "core/landing/manifest_scanner.h"

#include "core/concurrency/cancellation.h"
#include "core/landing/landed_record_match.h"
#include "core/landing/local_paths.h"
#include "platform/log.h"
#include "platform/text.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace quillomar {

namespace fs = std::filesystem;

namespace {

// Whether the landed copies of one scan are still where they landed. Remembers, for each folder
// that holds a copy, whether that folder can be seen, so each folder is looked at once.
class LandedCopyCheck {
public:
    LandedCopyCheck(const ManifestScanner::UnpluggedDriveRule& isUnpluggedDriveFolder,
                    const ManifestScanner::MovedCopyPlace& movedCopyPlace)
        : isUnpluggedDriveFolder_(isUnpluggedDriveFolder), movedCopyPlace_(movedCopyPlace) {}

    // True when the copy's place cannot be seen, or a regular file (links followed) of the
    // recorded size stands at its destination, or at the place its drive's new mount point gives.
    // Never throws on file-system failures: a status that cannot be read means the copy is not there.
    bool isStillThere(const LandedFile& file) {
        if (!canSee(file.destination)) return true;
        if (standsAt(file.destination, file.identity.size)) return true;
        if (!movedCopyPlace_) return false;
        const auto moved = movedCopyPlace_(file.destination);
        return moved && standsAt(*moved, file.identity.size);
    }

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    using FolderMap = std::unordered_map<std::string, bool, TextHash, std::equal_to<>>;

    bool canSee(const fs::path& copy) {
        // A crossing records absolute paths, so a copy's folder as written is nearly always its
        // standardized folder: looking that up first spares standardizing every path. Each
        // standardized folder is still looked at once.
        const std::string_view written = writtenFolder(copy.native());
        if (const auto found = canSeeWrittenFolder_.find(written); found != canSeeWrittenFolder_.end())
            return found->second;

        fs::path folder = localPaths::parent(copy);
        auto found = canSeeFolder_.find(folder.native());
        if (found == canSeeFolder_.end()) {
            // A folder reached through a link lies where the link leads, gone or not: a copy there
            // on a drive that is not plugged in cannot be seen.
            const bool visible = isSomewhereReal(localPaths::nearestExistingFolder(localPaths::throughLinks(folder)));
            found = canSeeFolder_.emplace(std::move(folder).native(), visible).first;
        }
        if (!written.empty()) canSeeWrittenFolder_.emplace(written, found->second);
        return found->second;
    }

    static bool standsAt(const fs::path& place, std::uint64_t size) {
        struct stat status {};
        if (localPaths::status(place, status) != 0) return false;
        if (!S_ISREG(status.st_mode)) return false;
        return static_cast<std::uint64_t>(status.st_size) == size;
    }

    bool isSomewhereReal(const std::optional<fs::path>& folder) const {
        if (!folder || *folder == fs::path("/")) return false;
        if (isUnpluggedDriveFolder_(*folder)) return false;
        return ::access(folder->c_str(), R_OK) == 0;
    }

    // The folder of an absolute path whose last component is a plain name, as written; empty for
    // any other path, whose folder only standardizing tells.
    static std::string_view writtenFolder(std::string_view path) {
        if (path.empty() || path.front() != '/') return {};
        const std::size_t slash = path.rfind('/');
        const std::string_view name = path.substr(slash + 1);
        if (name.empty() || name == "." || name == "..") return {};
        return path.substr(0, slash == 0 ? 1 : slash);
    }

    const ManifestScanner::UnpluggedDriveRule& isUnpluggedDriveFolder_;
    const ManifestScanner::MovedCopyPlace& movedCopyPlace_;
    FolderMap canSeeFolder_;        // standardized folder -> whether it can be seen
    FolderMap canSeeWrittenFolder_; // folder as a record writes it -> the same answer
};

// The files a scan has found so far, told to its `found` callback from the scan's thread and the
// source's threads. The source may go on after the scan has stopped (a folder listing under way
// runs to its end), so it holds this by a shared pointer and finds it closed.
class FoundSoFar {
public:
    explicit FoundSoFar(const ManifestScanner::FoundCallback& report) : report_(&report) {}

    // On the scan's thread, after a file was taken; `duplicate` when it was listed before.
    void taken(bool duplicate) {
        const std::lock_guard lock(mutex_);
        ++(duplicate ? duplicates_ : seen_);
        tell();
    }
    // On one of the source's threads.
    void listed(std::int64_t found) {
        const std::lock_guard lock(mutex_);
        listed_ = found;
        tell();
    }
    // When the scan returns: nothing is told after this.
    void close() {
        const std::lock_guard lock(mutex_);
        report_ = nullptr;
    }

private:
    void tell() {
        if (report_ != nullptr) (*report_)(std::max(seen_, listed_ - duplicates_));
    }

    std::mutex mutex_;
    const ManifestScanner::FoundCallback* report_; // guarded by mutex_; null once closed
    std::int64_t seen_ = 0;                        // guarded by mutex_: distinct files taken
    std::int64_t duplicates_ = 0;                  // guarded by mutex_: files taken again
    std::int64_t listed_ = 0;                      // guarded by mutex_: the source's count
};

// Closes a scan's FoundSoFar, if it has one, when the scan leaves, however it leaves.
struct ClosingFound {
    std::shared_ptr<FoundSoFar> found;
    ~ClosingFound() {
        if (found) found->close();
    }
};

} // namespace

ManifestScanner::ManifestScanner()
    : ManifestScanner([user = localPaths::currentUserName()](const fs::path& folder) {
          return localPaths::isUnpluggedDriveFolder(folder, user);
      }) {}

ManifestScanner::ManifestScanner(UnpluggedDriveRule isUnpluggedDriveFolder)
    : isUnpluggedDriveFolder_(std::move(isUnpluggedDriveFolder)) {}

ManifestScanner& ManifestScanner::findingMovedCopies(MovedCopyPlace moved) {
    movedCopyPlace_ = std::move(moved);
    return *this;
}

Manifest ManifestScanner::scan(DeviceSource& source, ImportLog& log, const MediaRoots& roots,
                               const ProgressCallback& progress, std::stop_token stop,
                               const FoundCallback& found) const {
    const auto logger = log::category("Manifest");
    throwIfCancelled(stop);

    const DeviceIdentifier device = source.identifier();
    const std::vector<LandedFile> records = log.landedFiles(device);

    // Keys are computed from each record's identity, not read from the log; of two records with
    // one key, the later in the log's order decides.
    std::unordered_map<std::string, const LandedFile*> recordsByKey;
    recordsByKey.reserve(records.size());
    for (const LandedFile& record : records) recordsByKey.insert_or_assign(record.identity.key(), &record);
    // For files whose key has changed since they landed (landedRecord::namesTheSameFile): the
    // records by size, sorted when a file first has no record under its key.
    using SizedRecord = std::pair<std::uint64_t, const LandedFile*>;
    std::vector<SizedRecord> recordsBySize;
    const auto bySize = [](const SizedRecord& a, const SizedRecord& b) { return a.first < b.first; };

    LandedCopyCheck check(isUnpluggedDriveFolder_, movedCopyPlace_);
    CurrentVolumes volumes(source, stop);
    std::size_t landedUnderAnotherKey = 0;
    // Whether `file`, keyed `key`, has landed: its record's copy is still there, or a record made
    // under another key names it and its copy stands (never a copy that cannot be seen).
    const auto hasLanded = [&](const MediaFile& file, const std::string& key) {
        if (const auto record = recordsByKey.find(key);
            record != recordsByKey.end() && check.isStillThere(*record->second))
            return true;
        if (recordsBySize.empty() && !records.empty()) {
            recordsBySize.reserve(records.size());
            for (const LandedFile& record : records) recordsBySize.emplace_back(record.identity.size, &record);
            std::stable_sort(recordsBySize.begin(), recordsBySize.end(), bySize);
        }
        const auto sameSize =
            std::equal_range(recordsBySize.begin(), recordsBySize.end(), SizedRecord(file.size, nullptr), bySize);
        if (sameSize.first == sameSize.second) return false;
        const MediaFileIdentity identity = file.identity();
        for (auto candidate = sameSize.first; candidate != sameSize.second; ++candidate) {
            const LandedFile* record = candidate->second;
            // A record under the file's own key has had its say above.
            if (landedRecord::namesTheSameFile(identity, record->identity, volumes) && record->identity.key() != key &&
                landedRecord::copyStands(*record)) {
                ++landedUnderAnotherKey;
                return true;
            }
        }
        return false;
    };
    ManifestProgress counts;
    std::vector<MediaFile> candidates;
    std::vector<MediaFile> alreadyLanded;
    std::vector<SkippedFile> skipped;
    std::unordered_set<std::string> keysSeen;

    const std::shared_ptr<FoundSoFar> foundSoFar = found ? std::make_shared<FoundSoFar>(found) : nullptr;
    // Told on the listing's thread before the listing ends, and read only once it has.
    const auto leftOut = std::make_shared<std::vector<std::optional<std::string>>>();
    DeviceSource::FoundCount foundCount;
    if (foundSoFar) foundCount = [foundSoFar](std::int64_t count) { foundSoFar->listed(count); };
    Stream<MediaFile> listing =
        source.listMediaFiles(roots, std::move(foundCount), [leftOut](const std::optional<std::string>& name) {
            leftOut->push_back(name);
        });
    // Closed before the listing is dropped, which waits for a folder listing under way.
    const ClosingFound closeFound{foundSoFar};
    while (std::optional<MediaFile> file = listing.next(stop)) {
        const auto [key, isNew] = keysSeen.insert(file->identity().key());
        if (foundSoFar) foundSoFar->taken(!isNew);
        if (!isNew) {
            logger->debug("Manifest: {} was listed more than once", text::loggable(file->path.description()));
            continue;
        }
        ++counts.seen;
        if (file->size == 0) {
            skipped.push_back({std::move(*file), SkippedFile::Reason::emptyFile});
            ++counts.skipped;
        } else if (hasLanded(*file, *key)) {
            alreadyLanded.push_back(std::move(*file));
            ++counts.alreadyLanded;
        } else {
            candidates.push_back(std::move(*file));
            ++counts.candidates;
        }
        if (progress) progress(counts);
    }

    logger->info("Manifest: {} to copy, {} landed, {} skipped", counts.candidates, counts.alreadyLanded,
                 counts.skipped);
    if (landedUnderAnotherKey > 0) {
        logger->info("Manifest: {} of the landed files were recorded under another time zone or storage name",
                     landedUnderAnotherKey);
    }
    for (const std::optional<std::string>& name : *leftOut) {
        logger->error("Manifest: the storage {} did not answer; its files are not among these",
                      name ? text::loggable(*name) : std::string("the phone never described"));
    }
    return Manifest{source.identifier(), std::move(candidates), std::move(alreadyLanded), std::move(skipped),
                    std::move(*leftOut)};
}

} // namespace quillomar

#pragma once

// The copy step of a crossing as the phone's side sees it: which failures came from reading the
// phone, and what the phone says of them. Internal to the core library.

#include "core/concurrency/cancellation.h"
#include "core/landing/phone_failures.h"
#include "core/media/device_source.h"
#include "core/media/media_file.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>

namespace quillomar::crossingCopy {

// The phone as the copier sees it, noting whether something failed reading from it: the copier
// passes the phone's errors on unchanged, and a fixture phone's may be file-system errors too.
class WatchedPhone final : public DeviceSource {
public:
    explicit WatchedPhone(DeviceSource& phone) : phone_(phone) {}

    // Whether reading from the phone failed.
    bool readingFailed() const { return readingFailed_; }

    DeviceIdentifier identifier() const override { return phone_.identifier(); }
    std::string displayName() const override { return phone_.displayName(); }
    Stream<MediaFile> listMediaFiles(const MediaRoots& roots) override { return phone_.listMediaFiles(roots); }
    Stream<Chunk> readFile(const MediaFile& file) override {
        return Stream<Chunk>(std::make_unique<Chunks>(*this, watched([&] { return phone_.readFile(file); })));
    }
    std::optional<DeviceStorage> storage(std::stop_token stop) override { return phone_.storage(std::move(stop)); }
    std::optional<Volumes> volumes(std::stop_token stop) override { return phone_.volumes(std::move(stop)); }
    bool isConnected(std::stop_token stop) override { return phone_.isConnected(std::move(stop)); }
    bool isStillPluggedIn() override { return phone_.isStillPluggedIn(); }
    std::optional<Clock::TimePoint> awaitedSince() const override { return phone_.awaitedSince(); }
    void deleteFile(const MediaFile& file, std::stop_token stop) override { phone_.deleteFile(file, std::move(stop)); }
    std::optional<MediaFile> describeAgain(const MediaFile& file, std::stop_token stop) override {
        return phone_.describeAgain(file, std::move(stop));
    }
    bool readsFilesWhole() const override { return phone_.readsFilesWhole(); }
    std::optional<MediaThumbnail> thumbnail(const MediaFile& file, int maxPixelSize, std::stop_token stop) override {
        return phone_.thumbnail(file, maxPixelSize, std::move(stop));
    }
    std::optional<std::filesystem::path> localFolder() const override { return phone_.localFolder(); }

private:
    class Chunks final : public Stream<Chunk>::Source {
    public:
        Chunks(WatchedPhone& phone, Stream<Chunk> chunks) : phone_(phone), chunks_(std::move(chunks)) {}
        std::optional<Chunk> next(std::stop_token stop) override {
            return phone_.watched([&] { return chunks_.next(stop); });
        }

    private:
        WatchedPhone& phone_;
        Stream<Chunk> chunks_;
    };

    template <class Read>
    std::invoke_result_t<const Read&> watched(const Read& read) {
        try {
            return read();
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            readingFailed_ = true;
            throw;
        }
    }

    DeviceSource& phone_;
    bool readingFailed_ = false;
};

// Whether a copy failed reading the phone rather than writing or recording the copy: a failure
// of the phone's stream, or a byte count other than the one the phone reported.
bool failedReading(const std::exception_ptr& failure, const WatchedPhone& phone);

// When the phone sent `file` whole but with another number of bytes than it was listed with (a
// size mismatch: the transfer ended as the phone said it would): the file changed on the phone
// since it was listed (edited, or still being written). Its description now: as the phone
// describes it again (DeviceSource::describeAgain) when that differs from the listing, else, from a
// source that reads files whole (DeviceSource::readsFilesWhole: a phone whose library answers from
// what it told before), the listing with the size that arrived. Absent otherwise (a source that may
// end a read short), and for any other failure.
std::optional<MediaFile> changedSinceListed(const MediaFile& file, const std::exception_ptr& failure,
                                            DeviceSource& source, const std::stop_token& stop);

// "<name> changed on the phone since it was listed. The copy was discarded; Try again lands it as
// it is now."
Sentence changedOnThePhoneReason(const MediaFile& file);

// When reading the phone failed: what the phone says about it, worded for the screens. A phone
// that no longer answers ends the run as an unplugged one (the liveness answer the ends were checked
// with may be half a second old).
std::optional<PhoneFailure> askThePhone(const MediaFile& file, const std::exception_ptr& failure,
                                        const WatchedPhone& phone, DeviceSource& source, const std::stop_token& stop);

} // namespace quillomar::crossingCopy

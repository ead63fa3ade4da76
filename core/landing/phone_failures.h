#pragma once

// The phone's side of a failed read or deletion: once the phone has been asked what happened
// (DeviceSource::causeOf), the failure is worded for the screens in plain sentences, never in the
// library's own words, which go to the log.

#include "core/media/device_source.h"
#include "core/media/failure_cause.h"
#include "core/media/media_file.h"
#include "core/media/sentence.h"

#include <exception>
#include <optional>
#include <stop_token>
#include <string>

namespace quillomar {

// A failure of one phone file, as the phone explains it.
struct PhoneFailure {
    FailureCause::Kind kind = FailureCause::Kind::unknown;
    // The sentence for this file:
    // - accessRefused: "The phone would not let <name> be read." (or "be deleted.");
    // - fileGone: "<name> is no longer on the phone.";
    // - fileRefused: "The phone would not hand over <name>, though it still lists it." (or "would
    //   not delete");
    // - storageGone: storageStoppedAnswering(file.volume);
    // - storageReadOnly: "The phone's storage is read-only, so <name> cannot be deleted.";
    // - phoneGone and unknown: the failure's own sentence without the library's wording.
    Sentence reason;

    // Whether it tells against the cable or the phone as a whole, so that it counts towards a
    // crossing's failures in a row: a file that is gone, or a storage that stopped answering while
    // the rest of the phone answers, does not.
    bool countsTowardsStop() const {
        return kind != FailureCause::Kind::fileGone && kind != FailureCause::Kind::storageGone;
    }
};

enum class PhoneOperation { read, deletion };

// Asks `source` why `operation` on `file` failed with `failure` (which must not be a
// CancellationError) and words the answer. The failure's full text, the library's wording
// included, is logged under `category` with the cause. Blocks while the phone is asked; throws
// only CancellationError.
PhoneFailure explainPhoneFailure(PhoneOperation operation, const MediaFile& file, const std::exception_ptr& failure,
                                 DeviceSource& source, const char* category, std::stop_token stop);

// "The storage “<volume>” stopped answering.", or "The phone's storage stopped answering." for a
// storage without a name.
Sentence storageStoppedAnswering(const std::optional<std::string>& volume);

} // namespace quillomar

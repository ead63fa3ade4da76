#pragma once

#include "core/media/sentence.h"

namespace quillomar {

// What a phone tells, asked right after one of its operations failed (DeviceSource::causeOf):
// whether it has gone, answers but keeps its files to itself, has lost the storage or the file
// the operation was about, or lists the file but would not hand it over. The runners word their sentences from it and keep the library's own
// wording for the log.
struct FailureCause {
    enum class Kind {
        // Nothing more is known: a transfer that broke off (most often the cable) or a fault of
        // the source itself.
        unknown,
        // The phone no longer answers.
        phoneGone,
        // The phone answers but will not let its files be read or changed: it is locked, or busy.
        accessRefused,
        // The storage that holds the file stopped answering; the phone itself still answers.
        storageGone,
        // The phone answers, and the file is no longer on it.
        fileGone,
        // The phone answers and still lists the file, but would not hand it over (a response in
        // place of its bytes): a fault of that file or of its storage, not a locked phone.
        fileRefused,
        // The phone would not change the file because the storage that holds it is read-only
        // (Store Read-Only): deleting it again changes nothing until the storage lets it.
        storageReadOnly,
    };

    Kind kind = Kind::unknown;
    // The failure's own sentence without the library's wording (a phone's error-stack texts),
    // for where the screens show the failure as it is.
    Sentence sentence;

    bool operator==(const FailureCause&) const = default;
};

} // namespace quillomar

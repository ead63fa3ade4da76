// The crossing bench's reference: what any careful copier must do for each file, and nothing else.
#pragma once

namespace reference {

// How the reference lands the files.
enum class Landing {
    // One file after the other: each is copied, flushed, moved into place, its folder flushed and
    // (with a log) its record flushed before the next one starts.
    oneByOne,
    // The same steps for each file, in the same order, but the next file's copy (its read, hash,
    // writing and flush) runs on a thread of its own while this file is moved into place and its
    // folder and record are flushed; at most one file is copied ahead.
    nextCopiedMeanwhile,
};

// Lands every file under `phone` in YEAR/MM under `destination` (by its modification time, local
// time), as hidden partial files hashed with SHA-256 while they are written, size-checked,
// flushed, renamed without replacing and their folder flushed. With `logFile`, each landed file
// also appends and flushes what one record's commit to a write-ahead log writes. Prints what
// failed and returns 1 on any failure, else 0.
int landAll(const char* phone, const char* destination, const char* logFile, Landing landing);

} // namespace reference

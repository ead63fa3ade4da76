#pragma once

#include "core/media/device_source.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>

namespace quillomar {

// Carries one phone file's chunks from libmtp's data callback (the producer, on the phone's
// session thread) to one reader (the consumer, on its own thread), holding at most about
// `capacity` unread bytes: once that many or more lie unread, send() blocks until the reader
// catches up, so a slow destination slows the transfer instead of filling memory.
//
// The producer sends chunks, then finishes once (normally or with an error). The consumer takes
// chunks with next() and may cancel at any time; after cancel() every send() returns false, which
// tells the producer to abort the transfer.
//
// One producer and one consumer; a new next() starts only after the previous one returned. Every
// member may be called from any thread. Share it through a shared_ptr.
class BoundedChunkBuffer {
public:
    // What a phone file's read holds unread at most (plus one chunk): 8 MiB.
    static constexpr std::int64_t readCapacity = 8388608;

    explicit BoundedChunkBuffer(std::int64_t capacity);
    BoundedChunkBuffer(const BoundedChunkBuffer&) = delete;
    BoundedChunkBuffer& operator=(const BoundedChunkBuffer&) = delete;

    // Producer. Accepts `chunk` whenever fewer than `capacity` bytes are pending, whatever its own
    // size, and hands it straight to a consumer waiting in next() without queueing it. Blocks
    // while `capacity` or more bytes are pending. Returns false, dropping the chunk, once the
    // buffer is cancelled (at once when it is cancelled while this waits).
    bool send(Chunk chunk);

    // Producer, once, after its last send(): the end of the data, failed when `failure` is given.
    // The consumer gets every queued chunk first, then the end or the failure.
    void finish(std::exception_ptr failure = nullptr);

    // The consumer's side, any number of times: drops what is queued, wakes a blocked producer
    // (whose send() returns false, as every later one does) and makes a waiting next() throw
    // CancellationError. Overrides a finish() that came before.
    void cancel();

    // Consumer. Blocks until the next chunk, returns nothing at the end, rethrows the producer's
    // failure (again on every later call), and throws CancellationError once cancelled. A stop
    // requested on `stop` while this runs (or before it) cancels the whole buffer, as cancel().
    std::optional<Chunk> next(std::stop_token stop = {});

    // For tests and diagnostics.
    std::int64_t pendingBytes() const;
    bool hasWaitingConsumer() const;
    bool hasWaitingProducer() const;

private:
    // What a consumer waiting in next() is woken with: a chunk, the end (nothing set), the
    // producer's failure, or cancellation.
    struct Resumption {
        std::optional<Chunk> chunk;
        std::exception_ptr failure;
        bool cancelled = false;
    };

    void resumeConsumer(Resumption resumption);

    const std::int64_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable spaceFreed_;      // producer waits here; guarded by mutex_
    std::condition_variable consumerResumed_; // consumer waits here; guarded by mutex_
    std::deque<Chunk> chunks_;                // guarded by mutex_
    std::int64_t pendingBytes_ = 0;           // the sum of chunks_' sizes; guarded by mutex_
    bool consumerWaiting_ = false;            // guarded by mutex_
    std::optional<Resumption> resumption_;    // for the waiting consumer; guarded by mutex_
    bool finished_ = false;                   // guarded by mutex_
    std::exception_ptr failure_;              // guarded by mutex_
    bool cancelled_ = false;                  // guarded by mutex_
    int waitingProducers_ = 0;                // guarded by mutex_
};

} // namespace quillomar

/*
 * Implements the buffer with one mutex and two condition variables. Producers wait on spaceFreed_
 * while pendingBytes_ is at or above the capacity. A consumer that finds nothing queued parks on
 * consumerResumed_ until resumeConsumer hands it a Resumption directly. A chunk sent while a
 * consumer waits goes past chunks_ and pendingBytes_, and cancel clears the queue and wakes both
 * sides.
 */
#include "core/device/bounded_chunk_buffer.h"

#include "core/concurrency/cancellation.h"

#include <utility>

namespace quillomar {

BoundedChunkBuffer::BoundedChunkBuffer(std::int64_t capacity) : capacity_(capacity) {}

bool BoundedChunkBuffer::send(Chunk chunk) {
    std::unique_lock lock(mutex_);
    // Tested before the chunk is added: unread bytes exceed the capacity by at most one chunk.
    while (pendingBytes_ >= capacity_) {
        // Checked inside the loop, so a cancel that wakes this wait makes send return false.
        if (cancelled_) return false;
        ++waitingProducers_;
        spaceFreed_.wait(lock);
        --waitingProducers_;
    }
    if (cancelled_) return false;
    // A consumer waits only while chunks_ is empty, so handing the chunk straight over keeps the
    // order and leaves pendingBytes_ at zero.
    if (consumerWaiting_) {
        resumeConsumer({std::move(chunk), nullptr, false});
        return true;
    }
    pendingBytes_ += static_cast<std::int64_t>(chunk.size());
    chunks_.push_back(std::move(chunk));
    return true;
}

void BoundedChunkBuffer::finish(std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    finished_ = true;
    // failure_ and finished_ stay set, so every later next() reaches the end or rethrows after the
    // queue is drained.
    failure_ = failure;
    if (consumerWaiting_) resumeConsumer({std::nullopt, std::move(failure), false});
}

void BoundedChunkBuffer::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    chunks_.clear();
    pendingBytes_ = 0;
    spaceFreed_.notify_all();
    // The waiting consumer is woken with cancelled set, so it throws CancellationError, not the
    // end.
    if (consumerWaiting_) resumeConsumer({std::nullopt, nullptr, true});
}

std::optional<Chunk> BoundedChunkBuffer::next(std::stop_token stop) {
    // Runs at once when stop was requested before; unregistered (waiting for a running callback)
    // only after the lock below is released.
    std::stop_callback onStop(stop, [this] { cancel(); });
    std::unique_lock lock(mutex_);
    // cancel() has already emptied the queue, so no chunk is delivered after a cancellation.
    if (cancelled_) throw CancellationError();
    if (!chunks_.empty()) {
        Chunk chunk = std::move(chunks_.front());
        chunks_.pop_front();
        pendingBytes_ -= static_cast<std::int64_t>(chunk.size());
        spaceFreed_.notify_all();
        return chunk;
    }
    // Queued chunks go out before the failure, and failure_ is never cleared, so every later call
    // rethrows it.
    if (failure_) std::rethrow_exception(failure_);
    if (finished_) return std::nullopt;

    consumerWaiting_ = true;
    // The predicate guards against spurious wakeups; the reset after the move leaves resumption_
    // empty for the next wait.
    consumerResumed_.wait(lock, [&] { return resumption_.has_value(); });
    Resumption resumption = std::move(*resumption_);
    resumption_.reset();
    if (resumption.cancelled) throw CancellationError();
    if (resumption.failure) std::rethrow_exception(resumption.failure);
    return std::move(resumption.chunk);
}

void BoundedChunkBuffer::resumeConsumer(Resumption resumption) {
    // Cleared under the lock, so a later send or finish queues its data instead of overwriting a
    // resumption not yet taken.
    consumerWaiting_ = false;
    resumption_ = std::move(resumption);
    consumerResumed_.notify_all();
}

std::int64_t BoundedChunkBuffer::pendingBytes() const {
    std::lock_guard lock(mutex_);
    return pendingBytes_;
}

bool BoundedChunkBuffer::hasWaitingConsumer() const {
    std::lock_guard lock(mutex_);
    return consumerWaiting_;
}

bool BoundedChunkBuffer::hasWaitingProducer() const {
    std::lock_guard lock(mutex_);
    return waitingProducers_ > 0;
}

} // namespace quillomar

#pragma once

#include "core/concurrency/cancellation.h"
#include "core/concurrency/channel.h"
#include "core/concurrency/task.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quillomar {

// A sequence of values that a producer delivers over time: a listing, a file's chunks, a
// discovery's connection states. One consumer calls next() until it returns nothing.
//
// - next() blocks until the next value, returns nothing at the end, and rethrows the producer's
//   error. After the end or an error it keeps returning nothing.
// - next() throws CancellationError when the consumer's stop_token is requested while it waits;
//   the stream is still usable (or may be dropped).
// - Destroying (or close()-ing) the stream stops its producer and waits until the producer has
//   let go of everything it held for the stream.
//
// A stream is movable, not copyable, and belongs to one consumer thread at a time.
template <class T>
class Stream {
public:
    // What a stream pulls from. Destroying it must stop the producer.
    class Source {
    public:
        virtual ~Source() = default;
        virtual std::optional<T> next(std::stop_token stop) = 0;
    };

    // A stream that has already ended.
    Stream() = default;
    explicit Stream(std::unique_ptr<Source> source) : source_(std::move(source)) {}

    Stream(Stream&&) noexcept = default;
    Stream& operator=(Stream&&) noexcept = default;

    std::optional<T> next(std::stop_token stop = {}) {
        if (!source_) return std::nullopt;
        throwIfCancelled(stop);
        std::optional<T> item;
        try {
            item = source_->next(stop);
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            source_.reset();
            throw;
        }
        if (!item) source_.reset();
        return item;
    }

    // Stops the producer now; next() returns nothing from then on.
    void close() { source_.reset(); }

    // Reads every remaining value into a list.
    std::vector<T> collect(std::stop_token stop = {}) {
        std::vector<T> items;
        while (auto item = next(stop)) items.push_back(std::move(*item));
        return items;
    }

    static Stream of(std::vector<T> values);
    static Stream failing(std::exception_ptr error);

private:
    std::unique_ptr<Source> source_;
};

// The producer's end of a spawned stream.
template <class T>
class StreamSender {
public:
    StreamSender(std::shared_ptr<Channel<T>> channel, std::stop_token stop)
        : channel_(std::move(channel)), stop_(std::move(stop)) {}

    // Blocks while a bounded stream is full. Returns false when the consumer has gone: the
    // producer should then stop and return.
    bool send(T item) { return channel_->send(std::move(item), stop_); }

    // Requested when the consumer drops the stream.
    const std::stop_token& stopToken() const { return stop_; }

private:
    std::shared_ptr<Channel<T>> channel_;
    std::stop_token stop_;
};

namespace detail {

template <class T>
class ChannelSource final : public Stream<T>::Source {
public:
    ChannelSource(std::shared_ptr<Channel<T>> channel, Task producer)
        : channel_(std::move(channel)), producer_(std::move(producer)) {}

    explicit ChannelSource(std::shared_ptr<Channel<T>> channel) : channel_(std::move(channel)) {}

    ~ChannelSource() override {
        producer_.requestStop();
        channel_->close();
        producer_.join();
    }

    std::optional<T> next(std::stop_token stop) override { return channel_->receive(stop); }

private:
    std::shared_ptr<Channel<T>> channel_;
    Task producer_;
};

} // namespace detail

// Runs `body(sender)` as a Task on a thread named `threadName` and returns the stream of what it
// sends. The stream ends when `body` returns and fails with what `body` throws. Dropping the
// stream requests stop on sender.stopToken(), makes sends return false and waits until `body` has
// returned and let go of what it held.
// `capacity` bounds the values queued but not yet read; the default buffers without bound.
template <class T>
Stream<T> spawnStream(std::string threadName, std::function<void(StreamSender<T>&)> body,
                      std::size_t capacity = Channel<T>::unbounded) {
    auto channel = std::make_shared<Channel<T>>(capacity);
    Task producer(std::move(threadName), [channel, body = std::move(body)](std::stop_token stop) {
        StreamSender<T> sender(channel, stop);
        try {
            body(sender);
            channel->finish();
        } catch (...) {
            channel->fail(std::current_exception());
        }
    });
    return Stream<T>(std::make_unique<detail::ChannelSource<T>>(channel, std::move(producer)));
}

template <class T>
Stream<T> Stream<T>::of(std::vector<T> values) {
    auto channel = std::make_shared<Channel<T>>();
    for (auto& value : values) channel->send(std::move(value));
    channel->finish();
    return Stream<T>(std::make_unique<detail::ChannelSource<T>>(channel));
}

template <class T>
Stream<T> Stream<T>::failing(std::exception_ptr error) {
    auto channel = std::make_shared<Channel<T>>();
    channel->fail(std::move(error));
    return Stream<T>(std::make_unique<detail::ChannelSource<T>>(channel));
}

} // namespace quillomar

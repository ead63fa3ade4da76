/*
 * Watches USB for a phone and sends its connection state on the channel each time that state
 * changes. Three threads share the work. The ticker makes the first look, then looks again on a
 * heartbeat, or on the busy-poll interval while the phone is held. The pulse thread turns hot-plug
 * pulses into requests, and the asker serves those requests. Every look goes through askForLook,
 * which runs one look at a time and folds requests that arrive meanwhile into one more pass. The
 * opened phone stays in held_ between looks, and stop() closes it and finishes the channel after
 * every thread has ended.
 */
#include "core/device/mtp_watch.h"

#include "core/concurrency/cancellation.h"
#include "core/device/android_usb_mode.h"
#include "core/device/mtp_device_source.h"
#include "core/device/usb_device_inventory.h"
#include "platform/log.h"
#include "platform/text.h"
#include "platform/thread_name.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

namespace quillomar {

namespace {

constexpr Clock::Duration firstPause = std::chrono::milliseconds(50);
// Retry pauses in open start at 50 ms and double up to this cap (50, 100, 200, 400, then 500 ms
// each time) until the opening deadline.
constexpr Clock::Duration longestPause = std::chrono::milliseconds(500);

std::string holderText(const InterfaceHolder& holder) {
    switch (holder.kind()) {
    case InterfaceHolder::Kind::app: return text::loggable(holder.appName());
    case InterfaceHolder::Kind::free: return "nothing";
    case InterfaceHolder::Kind::cameraService: return "GVFS";
    }
    // Reached only for a kind outside the three cases; it keeps the function from ending without a
    // return.
    return "nothing";
}

// Runs a thread's body; nothing may leave a thread.
template <class F>
void guarded(const char* threadName, F body) {
    setCurrentThreadName(threadName);
    // A CancellationError means stop() cut the body short, and the thread ends without a log line;
    // a std::exception is logged first.
    try {
        body();
    } catch (const CancellationError&) {
    } catch (const std::exception& error) {
        log::category("MTP")->error("The phone watch's thread {} stopped: {}", threadName,
                                    text::loggable(error.what()));
    }
}

} // namespace

MTPWatchServices MTPWatchServices::system() {
    MTPWatchServices services;
    services.usbDevices = [] { return USBDeviceInventory::devices(); };
    services.openPhones = [] {
        std::vector<std::shared_ptr<MTPDeviceSource>> sources = MTPDeviceSource::connectedDevices();
        return std::vector<std::shared_ptr<OpenedPhoneSource>>(sources.begin(), sources.end());
    };
    services.hotPlugChanges = [] { return USBHotPlugWatcher::changes(); };
    services.clock = &Clock::system();
    return services;
}

MTPWatch::MTPWatch(std::shared_ptr<Channel<DeviceConnection>> reports, MTPWatchTiming timing, MTPWatchServices services)
    : reports_(std::move(reports)), timing_(timing), services_(std::move(services)), clock_(*services_.clock) {}

MTPWatch::~MTPWatch() { stop(); }

void MTPWatch::start() {
    // Both threads capture this, so they must end before the watch goes; stop(), which the
    // destructor also runs, joins them.
    asker_ = std::thread([this] { guarded("mtp-watch-ask", [this] { serveRequests(); }); });
    ticker_ = std::thread([this] { guarded("mtp-watch", [this] { runFirstLookAndTicks(); }); });
}

void MTPWatch::stop() {
    // stopMutex_ makes a second stop() wait until the first has finished, and then return on
    // stopped_. mutex_ is released before the joins because the threads take it.
    std::lock_guard stopLock(stopMutex_);
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
    }
    // The threads' sleeps, waits and stream reads take this token. requested_ is also notified
    // because the asker waits on it.
    stopping_.request_stop();
    requested_.notify_all();
    if (ticker_.joinable()) ticker_.join();
    // Only the ticker starts the pulse thread, so it is settled now.
    if (pulses_.joinable()) pulses_.join();
    if (asker_.joinable()) asker_.join();

    std::shared_ptr<OpenedPhoneSource> held;
    {
        std::lock_guard lock(mutex_);
        held = std::move(held_);
    }
    if (held) held->close();
    reports_->finish();
}

void MTPWatch::lookAgain() { requestLook(Reason::askedAgain); }

void MTPWatch::runFirstLookAndTicks() {
    const std::stop_token stop = stopping_.get_token();
    // The first look runs before the pulse thread exists, so no hot-plug request can compete with
    // it. The pulse thread starts only when stop was not requested during that look.
    askForLook(Reason::usbChanged);
    if (stop.stop_requested()) return;
    pulses_ = std::thread([this] { guarded("mtp-watch-usb", [this] { readPulses(); }); });

    while (!stop.stop_requested()) {
        const bool busy = std::holds_alternative<Busy>(lastReported());
        const Reason reason = busy ? Reason::busyPoll : Reason::heartbeat;
        const Clock::Duration pause = busy ? timing_.busyPoll : timing_.heartbeat;
        // The pause is chosen anew each time from the last report. A false return from sleepUntil
        // ends the ticker.
        if (!clock_.sleepUntil(clock_.now() + pause, stop)) return;
        askForLook(reason);
    }
}

void MTPWatch::readPulses() {
    const std::stop_token stop = stopping_.get_token();
    Stream<USBHotPlugWatcher::Pulse> changes = services_.hotPlugChanges();
    while (changes.next(stop)) requestLook(Reason::usbChanged);
}

void MTPWatch::serveRequests() {
    const std::stop_token stop = stopping_.get_token();
    for (;;) {
        Reason reason;
        {
            std::unique_lock lock(mutex_);
            // The wait returns false only when stop is requested while no request is pending.
            // Requests made before the asker takes one collapse into pendingRequest_, which keeps
            // the first reason.
            if (!requested_.wait(lock, stop, [&] { return pendingRequest_.has_value(); })) return;
            reason = *std::exchange(pendingRequest_, std::nullopt);
        }
        askForLook(reason);
    }
}

void MTPWatch::requestLook(Reason reason) {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    // While a look runs, a request only sets wantsAnotherLook_. The running look then makes one
    // more pass with its own reason, and the new reason is dropped.
    if (isLooking_) {
        wantsAnotherLook_ = true;
        return;
    }
    if (!pendingRequest_) pendingRequest_ = reason;
    requested_.notify_all();
}

void MTPWatch::askForLook(Reason reason) {
    {
        std::lock_guard lock(mutex_);
        if (isLooking_) {
            wantsAnotherLook_ = true;
            return;
        }
        // isLooking_ keeps the ticker and the asker from looking at once: whichever comes second
        // only asks the first for another pass.
        isLooking_ = true;
        wantsAnotherLook_ = false;
    }
    for (;;) {
        try {
            lookOnce(reason);
        } catch (const CancellationError&) {
            // Cancellation clears isLooking_ before ending the thread's body, so no later caller
            // believes a look is still running.
            std::lock_guard lock(mutex_);
            isLooking_ = false;
            throw;
        } catch (const std::exception& error) {
            // The next request or tick looks again.
            log::category("MTP")->error("Could not look for a phone: {}", text::loggable(error.what()));
        }
        std::lock_guard lock(mutex_);
        // This is checked under the same lock that requestLook sets the flag under, so a request
        // made just before isLooking_ clears still gets its pass.
        if (!wantsAnotherLook_ || stopping_.stop_requested()) {
            isLooking_ = false;
            return;
        }
        wantsAnotherLook_ = false;
    }
}

MTPWatch::Reported MTPWatch::lastReported() const {
    std::lock_guard lock(mutex_);
    return lastReported_;
}

void MTPWatch::lookOnce(Reason reason) {
    const std::stop_token stop = stopping_.get_token();
    if (stop.stop_requested()) return;
    const auto logger = log::category("MTP");

    std::shared_ptr<OpenedPhoneSource> held;
    {
        std::lock_guard lock(mutex_);
        held = held_;
    }
    // A held phone is checked first; if it still answers, it is reported and no other phone is
    // opened.
    if (held) {
        if (held->isSharingFiles(stop)) {
            report(DeviceConnection::connected(held), true);
            return;
        }
        if (held->isConnected(stop)) {
            report(DeviceConnection::connected(held), false);
            return;
        }
        // A phone still plugged in that does not answer (its MTP service hung) is not gone: it is
        // held, and reported as it was, until it is unplugged or answers again.
        if (held->isStillPluggedIn()) {
            logger->info("Phone does not answer, though it is still plugged in: {}",
                         text::loggable(held->displayName()));
            return;
        }
        logger->info("Phone disconnected: {}", text::loggable(held->displayName()));
        // The phone is closed and forgotten, nothingAttached is reported, and the look goes on to
        // try opening whatever is plugged in now.
        held->close();
        {
            std::lock_guard lock(mutex_);
            held_.reset();
        }
        report(DeviceConnection::nothingAttached(), false);
    }

    const bool keepsTrying = reason == Reason::usbChanged || reason == Reason::askedAgain;
    // Only USB changes and lookAgain retry until the deadline. While the phone is busy, heartbeats
    // do nothing and the busy polls look instead.
    if (std::holds_alternative<Busy>(lastReported()) && reason == Reason::heartbeat) return;

    Opening opening = open(keepsTrying);
    switch (opening.kind) {
    case OpeningKind::nothingToOpen: report(DeviceConnection::nothingAttached(), false); return;
    case OpeningKind::wrongUSBMode: report(DeviceConnection::wrongUSBMode(), false); return;
    case OpeningKind::wouldNotOpen: {
        InterfaceHolder holder = InterfaceHolder::holdingAPhone(services_.usbDevices());
        // The holder is logged only when the reported busy state changes, so repeated polls of the
        // same holder stay quiet.
        if (lastReported() != Reported(Busy{holder})) logger->info("Phone is held by {}", holderText(holder));
        report(DeviceConnection::busy(std::move(holder)), false);
        return;
    }
    case OpeningKind::opened: {
        // Held before anything else, so that stop() closes it even when this look is cut short.
        {
            std::lock_guard lock(mutex_);
            held_ = opening.source;
        }
        logger->info("Phone connected: {}", text::loggable(opening.source->displayName()));
        const bool sharing = opening.source->isSharingFiles(stop);
        report(DeviceConnection::connected(opening.source), sharing);
        return;
    }
    }
}

MTPWatch::Opening MTPWatch::open(bool keepTrying) {
    const std::stop_token stop = stopping_.get_token();
    const Clock::TimePoint deadline = clock_.now() + timing_.openingDeadline;
    Clock::Duration pause = firstPause;
    Opening outcome;
    std::string lastError;
    for (;;) {
        if (!AndroidUSBMode::worthOpening(services_.usbDevices())) {
            outcome = {OpeningKind::wrongUSBMode, nullptr};
        } else {
            try {
                std::vector<std::shared_ptr<OpenedPhoneSource>> sources = services_.openPhones();
                if (!sources.empty()) {
                    // Only the first phone is kept; any others that opened are closed at once.
                    for (std::size_t i = 1; i < sources.size(); ++i) sources[i]->close();
                    return {OpeningKind::opened, std::move(sources.front())};
                }
                const bool wrongMode =
                    AndroidUSBMode::finding(services_.usbDevices()) == AndroidUSBMode::Finding::phoneNotInFileTransfer;
                outcome = {wrongMode ? OpeningKind::wrongUSBMode : OpeningKind::nothingToOpen, nullptr};
            } catch (const std::exception& error) {
                // Any exception while opening counts as wouldNotOpen. Only the last error text is
                // kept, and it is logged once the retries end.
                outcome = {OpeningKind::wouldNotOpen, nullptr};
                lastError = error.what();
            }
        }
        if (!keepTrying) break;
        const Clock::TimePoint now = clock_.now();
        // The loop stops trying when the next pause would reach the deadline, so every attempt
        // starts before the deadline.
        if (!(now + pause < deadline)) break;
        if (!clock_.sleepUntil(now + pause, stop)) break;
        pause = std::min(pause * 2, longestPause);
    }
    if (outcome.kind == OpeningKind::wouldNotOpen)
        log::category("MTP")->error("Phone would not open: {}", text::loggable(lastError));
    return outcome;
}

void MTPWatch::report(const DeviceConnection& connection, bool sharing) {
    // The connection is reduced to a comparable value (identifier and sharing for a connected
    // phone), so a look that finds the same state sends nothing.
    Reported value = std::visit(
        [&](const auto& state) -> Reported {
            using State = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<State, DeviceConnection::Connected>)
                return Connected{state.source->identifier(), sharing};
            else if constexpr (std::is_same_v<State, DeviceConnection::Busy>)
                return Busy{state.holder};
            else if constexpr (std::is_same_v<State, DeviceConnection::NothingAttached>)
                return NothingAttached{};
            else
                return WrongUSBMode{};
        },
        connection.value());
    std::lock_guard lock(mutex_);
    if (value == lastReported_) return;
    lastReported_ = std::move(value);
    reports_->send(connection);
}

} // namespace quillomar

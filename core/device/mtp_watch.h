#pragma once

// The watch behind MTPDeviceDiscovery: it looks for a phone, opens it, holds it, notices when it
// goes, and reports the state as it changes.

#include "core/concurrency/channel.h"
#include "core/device/opened_phone_source.h"
#include "core/device/usb_device.h"
#include "core/device/usb_hot_plug_watcher.h"
#include "core/media/device_source.h"
#include "core/media/interface_holder.h"
#include "platform/clock.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <variant>
#include <vector>

namespace quillomar {

// What the watch uses of the computer. Each may be called from any of the watch's threads. What
// they throw, beyond what is said here, ends the look under way with an error line in the "MTP"
// log; the next request or tick looks again.
struct MTPWatchServices {
    // The USB devices attached now (USBDeviceInventory::devices).
    std::function<std::vector<USBDevice>()> usbDevices;
    // Detects and opens the phones on USB (MTPDeviceSource::connectedDevices): the opened phones
    // in detection order, possibly none; throws (MTPError) when nothing opened and detection or an
    // opening failed.
    std::function<std::vector<std::shared_ptr<OpenedPhoneSource>>()> openPhones;
    // A pulse for each USB device plugged in or out from now on (USBHotPlugWatcher::changes).
    std::function<Stream<USBHotPlugWatcher::Pulse>()> hotPlugChanges;
    // Times every pause; must outlive the watch.
    Clock* clock = nullptr;

    // The real ones: sysfs and /proc, libmtp, udev and the steady clock.
    static MTPWatchServices system();
};

// The three durations of a watch.
struct MTPWatchTiming {
    // Pause between looks while the last report is not busy.
    Clock::Duration heartbeat;
    // How long a look that keeps trying may go on trying to open a phone.
    Clock::Duration openingDeadline;
    // Pause between looks while the last report is busy.
    Clock::Duration busyPoll;
};

// One watch per stream of MTPDeviceDiscovery::connections(). It holds at most one opened phone
// and yields a DeviceConnection into `reports` whenever the reported state changes.
//
// Looks. A look is asked for at the start, after every hot-plug pulse, on every tick and by
// lookAgain(). Only one look runs at a time: any number of requests made while one runs give
// exactly one more look, with the running look's reason. A look first checks the held phone
// (sharing files, else still answering, else still plugged in though it does not answer: held and
// reported as before, "Phone does not answer, though it is still plugged in: <name>"; else it is
// gone: "Phone disconnected: <name>", closed, forgotten, reported nothing attached); with no phone held it tries to open one, once or, after
// a pulse, at the start and on request, again and again after pauses of 0.05 s doubling up to
// 0.5 s until the opening deadline leaves no room for another pause. Each try reads the USB
// inventory and skips libmtp while no phone is in a mode that opens. A phone that will not open
// is reported busy with the holder the USB inventory names ("Phone would not open: <error>",
// "Phone is held by <holder>": the program's name, "nothing", or "GVFS" for the desktop's phone
// mounter).
//
// Threads: "mtp-watch" makes the first look and then ticks (a pause of `heartbeat`, or of
// `busyPoll` while the last report is busy, then a look); "mtp-watch-usb" reads the hot-plug
// pulses, which start after the first look; "mtp-watch-ask" makes the looks that pulses and
// lookAgain() ask for. Every pause is a sleep on the services' clock.
class MTPWatch {
public:
    enum class Reason { usbChanged, heartbeat, askedAgain, busyPoll };

    MTPWatch(std::shared_ptr<Channel<DeviceConnection>> reports, MTPWatchTiming timing, MTPWatchServices services);
    // Stops the watch (see stop()).
    ~MTPWatch();
    MTPWatch(const MTPWatch&) = delete;
    MTPWatch& operator=(const MTPWatch&) = delete;

    // Starts the threads; the first look begins at once. Returns at once. Call once.
    void start();

    // Stops every thread and waits for them (a look under way ends at its next pause or phone
    // call; one inside libmtp's opening runs to its end), then closes the held phone (also one
    // opened by a look that ended meanwhile) and finishes `reports`. Blocks; any thread but the
    // watch's own; later calls do nothing.
    void stop();

    // Asks for a look with the reason askedAgain and returns at once. Does nothing once stopped.
    void lookAgain();

private:
    // The state last reported; equal when the same case with equal payloads (a connected phone
    // compares its identifier and sharing flag, not its source).
    struct Connected {
        DeviceIdentifier identifier;
        bool sharing = false;
        bool operator==(const Connected&) const = default;
    };
    struct Busy {
        InterfaceHolder holder;
        bool operator==(const Busy&) const = default;
    };
    struct NothingYet {
        bool operator==(const NothingYet&) const = default;
    };
    struct NothingAttached {
        bool operator==(const NothingAttached&) const = default;
    };
    struct WrongUSBMode {
        bool operator==(const WrongUSBMode&) const = default;
    };
    using Reported = std::variant<Connected, Busy, NothingYet, NothingAttached, WrongUSBMode>;

    // The outcome of one attempt to open a phone.
    enum class OpeningKind { opened, nothingToOpen, wrongUSBMode, wouldNotOpen };
    struct Opening {
        OpeningKind kind = OpeningKind::nothingToOpen;
        std::shared_ptr<OpenedPhoneSource> source; // opened
    };

    // Runs looks on the calling thread until no more are wanted; returns at once when a look runs
    // elsewhere, asking it for one more.
    void askForLook(Reason reason);
    // Asks for a look without waiting for it: the "mtp-watch-ask" thread makes it.
    void requestLook(Reason reason);
    void lookOnce(Reason reason);
    Opening open(bool keepTrying);
    void report(const DeviceConnection& connection, bool sharing);
    Reported lastReported() const;

    void runFirstLookAndTicks();
    void readPulses();
    void serveRequests();

    const std::shared_ptr<Channel<DeviceConnection>> reports_;
    const MTPWatchTiming timing_;
    const MTPWatchServices services_;
    Clock& clock_;
    std::stop_source stopping_;

    mutable std::mutex mutex_;
    std::condition_variable_any requested_;   // the asker waits here; guarded by mutex_
    std::shared_ptr<OpenedPhoneSource> held_; // guarded by mutex_; changed only by looks and stop()
    Reported lastReported_ = NothingYet{};    // guarded by mutex_
    bool isLooking_ = false;                  // guarded by mutex_
    bool wantsAnotherLook_ = false;           // guarded by mutex_
    std::optional<Reason> pendingRequest_;    // for the asker; guarded by mutex_
    bool stopped_ = false;                    // guarded by mutex_

    std::mutex stopMutex_; // serialises stop()
    std::thread ticker_;   // "mtp-watch"; set by start()
    std::thread asker_;    // "mtp-watch-ask"; set by start()
    std::thread pulses_;   // "mtp-watch-usb"; set by ticker_ after the first look, joined after it
};

} // namespace quillomar

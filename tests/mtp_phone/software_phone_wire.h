// How the software phone answers on the wire: the USB requests libusb makes through usbfs, as
// umockdev hands them over, and the containers going each way. Internal to the software phone.
#pragma once

#include "tests/mtp_phone/software_phone.h"
#include "tests/mtp_phone/usb_descriptors.h"

#include <umockdev.h>

#include <linux/usbdevice_fs.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillomar::testing {

namespace wire {

inline constexpr std::size_t packetSize = 512;

// A URB between its submission and its reaping, with the client memory umockdev resolved for it.
struct URB {
    UMockdevIoctlData* urb = nullptr;    // a reference we own
    UMockdevIoctlData* buffer = nullptr; // a reference we own, or none
    std::uint8_t type = 0;
    std::uint8_t endpoint = 0;

    usbdevfs_urb* fields() const { return reinterpret_cast<usbdevfs_urb*>(urb->data); }
    void finish(int status, int actualLength) const {
        fields()->status = status;
        fields()->actual_length = actualLength;
    }
    void release() const {
        if (buffer != nullptr) g_object_unref(buffer);
        g_object_unref(urb);
    }
};

// What one opened file descriptor has submitted: finished URBs wait to be reaped in the order
// they finished; bulk-in and interrupt URBs wait for data the phone has not sent yet.
struct ClientURBs {
    std::deque<URB> finished;
    std::deque<URB> waiting;
};

// One container on its way to the host, cut into 512-byte packets; a container whose length is
// a multiple of 512 ends with a zero-length packet.
struct Outgoing {
    Bytes bytes;
    std::size_t sent = 0;
    bool zeroLengthPacketSent = false;

    bool needsZeroLengthPacket() const { return bytes.size() % packetSize == 0; }
    bool done() const { return sent == bytes.size() && (!needsZeroLengthPacket() || zeroLengthPacketSent); }
};

} // namespace wire

class SoftwarePhone::Wire {
public:
    explicit Wire(PhoneIdentity identity) : responder(std::move(identity)) {}

    ~Wire() {
        for (auto& [client, urbs] : clients) dropURBs(urbs);
    }

    // Signal handlers get a heap copy of the wire's shared pointer, released with the handler.
    static gboolean onIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, gpointer self) {
        (*static_cast<std::shared_ptr<Wire>*>(self))->handle(handler, client);
        return TRUE;
    }

    static void onVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
        Wire& wire = **static_cast<std::shared_ptr<Wire>*>(self);
        std::lock_guard lock(wire.mutex);
        const auto found = wire.clients.find(client);
        if (found == wire.clients.end()) return;
        dropURBs(found->second);
        wire.clients.erase(found);
    }

    static void releaseSelf(gpointer self, GClosure*) { delete static_cast<std::shared_ptr<Wire>*>(self); }

    void handle(UMockdevIoctlBase* from, UMockdevIoctlClient* client);
    // Unplugs under the mutex; returns whether the caller must take the device off the testbed.
    bool cut();
    void removeFromTestbed();

    mutable std::mutex mutex;
    // Everything below is guarded by `mutex`.
    MTPResponder responder;
    UMockdevTestbed* testbed = nullptr;                               // while plugged in
    UMockdevTestbed* lastTestbed = nullptr;                           // where the handlers were attached
    UMockdevIoctlBase* handler = nullptr;                             // of the current plug-in
    std::vector<std::pair<std::string, UMockdevIoctlBase*>> attached; // every node ever attached
    std::string syspath;
    std::vector<std::string> interfacePaths;
    std::string devnode;
    int deviceNumber = 0;
    bool plugged = false;
    std::optional<std::uint64_t> cableBudget;
    // pullCableInsteadOfAnswering: the operation and how many more of it before the cable comes out.
    std::optional<std::pair<std::uint16_t, std::size_t>> unansweredOperation;
    // The phone's MTP service hangs: it takes commands and never answers them, and sends nothing
    // more of an answer under way. stopAnsweringAt: the operation and how many more of it before.
    bool hung = false;
    std::optional<std::pair<std::uint16_t, std::size_t>> hangingOperation;
    std::deque<wire::Outgoing> in;
    Bytes outPartial;
    std::map<UMockdevIoctlClient*, wire::ClientURBs> clients;
    std::vector<unsigned long> unknown;

private:
    static void dropURBs(wire::ClientURBs& urbs) {
        for (const wire::URB& urb : urbs.finished) urb.release();
        for (const wire::URB& urb : urbs.waiting) urb.release();
        urbs.finished.clear();
        urbs.waiting.clear();
    }

    long submit(UMockdevIoctlClient* client, int& error, bool& pulledNow);
    long reap(UMockdevIoctlClient* client, bool present, int& error);
    long discard(UMockdevIoctlClient* client, int& error);
    void control(const wire::URB& urb);
    // True when the cable came out in place of an answer.
    bool bulkOut(const wire::URB& urb);
    // Fills waiting bulk-in URBs of every client from `in`; true when the cable came out.
    bool deliver();
    // Fills one bulk-in wire::URB; false when nothing is there to send.
    bool fill(const wire::URB& urb, bool& pulledNow);
    void disconnectURBs();
    std::optional<std::size_t> mtpNumber() const { return mtpInterface(responder.identity()); }
};

} // namespace quillomar::testing

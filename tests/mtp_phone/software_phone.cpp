#include "tests/mtp_phone/software_phone.h"

#include "tests/mtp_phone/usb_descriptors.h"

#include <umockdev.h>

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace quillomar::testing {

namespace {

constexpr std::size_t packetSize = 512;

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

std::string hexUpper(const Bytes& bytes) {
    std::string text;
    char pair[3];
    for (std::uint8_t byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

std::string format(const char* pattern, unsigned value) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

} // namespace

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
    std::deque<Outgoing> in;
    Bytes outPartial;
    std::map<UMockdevIoctlClient*, ClientURBs> clients;
    std::vector<unsigned long> unknown;

private:
    static void dropURBs(ClientURBs& urbs) {
        for (const URB& urb : urbs.finished) urb.release();
        for (const URB& urb : urbs.waiting) urb.release();
        urbs.finished.clear();
        urbs.waiting.clear();
    }

    long submit(UMockdevIoctlClient* client, int& error, bool& pulledNow);
    long reap(UMockdevIoctlClient* client, bool present, int& error);
    long discard(UMockdevIoctlClient* client, int& error);
    void control(const URB& urb);
    // True when the cable came out in place of an answer.
    bool bulkOut(const URB& urb);
    // Fills waiting bulk-in URBs of every client from `in`; true when the cable came out.
    bool deliver();
    // Fills one bulk-in URB; false when nothing is there to send.
    bool fill(const URB& urb, bool& pulledNow);
    void disconnectURBs();
    std::optional<std::size_t> mtpNumber() const { return mtpInterface(responder.identity()); }
};

void SoftwarePhone::Wire::handle(UMockdevIoctlBase* from, UMockdevIoctlClient* client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    long result = 0;
    int error = 0;
    bool pulledNow = false;
    {
        std::lock_guard lock(mutex);
        clients.try_emplace(client);
        // Transfers that ended when the cable came out can still be reaped, so that libusb sees
        // them fail; everything else on an unplugged phone, or on a node of an earlier plug-in,
        // fails as on a vanished device.
        const bool present = plugged && from == handler;
        if (request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_REAPURB) {
            if (present) pulledNow = deliver();
            result = reap(client, present, error);
        } else if (request == USBDEVFS_DISCARDURB) {
            result = discard(client, error);
        } else if (!present) {
            result = -1;
            error = ENODEV;
        } else if (request == USBDEVFS_SUBMITURB) {
            result = submit(client, error, pulledNow);
        } else if (request == USBDEVFS_GET_CAPABILITIES) {
            GError* failure = nullptr;
            if (UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), &failure)) {
                const std::uint32_t value = USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
                std::memcpy(caps->data, &value, sizeof value);
                g_object_unref(caps);
            } else {
                g_clear_error(&failure);
            }
        } else if (request == USBDEVFS_GETDRIVER || request == USBDEVFS_IOCTL) {
            result = -1; // no kernel driver is bound to any interface of the phone
            error = ENODATA;
        } else if (request == USBDEVFS_CLAIMINTERFACE || request == USBDEVFS_RELEASEINTERFACE ||
                   request == USBDEVFS_DISCONNECT_CLAIM || request == USBDEVFS_SETINTERFACE ||
                   request == USBDEVFS_SETCONFIGURATION || request == USBDEVFS_CLEAR_HALT ||
                   request == USBDEVFS_RESETEP) {
            result = 0;
        } else if (request == USBDEVFS_RESET) {
            responder.reset();
            in.clear();
            outPartial.clear();
        } else {
            unknown.push_back(request);
            result = -1;
            error = ENOTTY;
        }
    }
    umockdev_ioctl_client_complete(client, result, error);
    if (pulledNow) removeFromTestbed();
}

long SoftwarePhone::Wire::submit(UMockdevIoctlClient* client, int& error, bool& pulledNow) {
    GError* failure = nullptr;
    URB urb;
    urb.urb = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(usbdevfs_urb), &failure);
    if (urb.urb == nullptr) {
        g_clear_error(&failure);
        error = EFAULT;
        return -1;
    }
    const usbdevfs_urb* fields = urb.fields();
    urb.type = fields->type;
    urb.endpoint = fields->endpoint;
    if (fields->buffer_length > 0) {
        urb.buffer = umockdev_ioctl_data_resolve(urb.urb, offsetof(usbdevfs_urb, buffer),
                                                 static_cast<gsize>(fields->buffer_length), &failure);
        if (urb.buffer == nullptr) {
            g_clear_error(&failure);
            g_object_unref(urb.urb);
            error = EFAULT;
            return -1;
        }
    }
    ClientURBs& urbs = clients[client];
    const auto number = mtpNumber();
    const auto endpoints =
        number ? std::optional(endpointsOf(*number, responder.identity().interfaces[*number])) : std::nullopt;
    if (urb.type == USBDEVFS_URB_TYPE_CONTROL) {
        control(urb);
        urbs.finished.push_back(urb);
    } else if (endpoints && urb.type == USBDEVFS_URB_TYPE_BULK && urb.endpoint == endpoints->bulkOut) {
        const bool pulled = bulkOut(urb);
        urbs.finished.push_back(urb);
        if (pulled) {
            plugged = false;
            disconnectURBs();
            pulledNow = true;
        }
    } else if (endpoints && urb.type == USBDEVFS_URB_TYPE_BULK && urb.endpoint == endpoints->bulkIn) {
        urbs.waiting.push_back(urb);
        pulledNow = deliver();
    } else if (endpoints && urb.type == USBDEVFS_URB_TYPE_INTERRUPT && urb.endpoint == endpoints->interruptIn) {
        urbs.waiting.push_back(urb); // the phone raises no events
    } else {
        urb.finish(-EPIPE, 0); // an endpoint the phone does not serve stalls
        urbs.finished.push_back(urb);
    }
    return 0;
}

void SoftwarePhone::Wire::control(const URB& urb) {
    const std::uint8_t* setup = urb.buffer != nullptr ? urb.buffer->data : nullptr;
    if (setup == nullptr || urb.buffer->data_len < 8) {
        urb.finish(-EPIPE, 0);
        return;
    }
    const std::uint8_t requestType = setup[0], request = setup[1];
    const std::uint16_t value = static_cast<std::uint16_t>(setup[2] | (setup[3] << 8));
    const std::uint16_t index = static_cast<std::uint16_t>(setup[4] | (setup[5] << 8));
    const std::size_t length =
        std::min<std::size_t>(static_cast<std::uint16_t>(setup[6] | (setup[7] << 8)), urb.buffer->data_len - 8);
    std::uint8_t* stage = urb.buffer->data + 8;
    const bool toHost = (requestType & 0x80) != 0;
    const int kind = (requestType >> 5) & 0x3; // standard, class, vendor
    const PhoneIdentity& identity = responder.identity();

    std::optional<Bytes> answer; // for a request that reads; nothing: the pipe stalls
    bool accepted = false;       // for a request that writes
    if (kind == 0 && toHost && request == 0x06) {
        const std::uint8_t descriptorType = value >> 8, descriptorIndex = value & 0xFF;
        if (descriptorType == 0x01) answer = deviceDescriptor(identity);
        if (descriptorType == 0x02 && descriptorIndex == 0) answer = configurationDescriptor(identity);
        if (descriptorType == 0x03) answer = stringDescriptor(identity, descriptorIndex);
    } else if (kind == 0 && toHost && request == 0x00) {
        answer = Bytes{0, 0};
    } else if (kind == 0 && toHost && request == 0x08) {
        answer = Bytes{1};
    } else if (kind == 0 && !toHost) {
        accepted = request == 0x01 || request == 0x09 || request == 0x0B; // clear feature, set config/interface
    } else if (kind == 1 && mtpNumber() && (index & 0xFF) == *mtpNumber()) {
        const ClassAnswer reply = responder.classRequest(request, std::span<const std::uint8_t>(stage, length));
        if (reply.flushIn) in.clear();
        if (!reply.stall) {
            if (toHost) answer = reply.data;
            accepted = true;
        }
    }
    if (toHost && answer) {
        const std::size_t count = std::min(answer->size(), length);
        std::memcpy(stage, answer->data(), count);
        urb.finish(0, static_cast<int>(count));
    } else if (!toHost && accepted) {
        urb.finish(0, static_cast<int>(length));
    } else {
        urb.finish(-EPIPE, 0);
    }
}

bool SoftwarePhone::Wire::bulkOut(const URB& urb) {
    const std::size_t length = urb.buffer != nullptr ? static_cast<std::size_t>(urb.buffer->data_len) : 0;
    if (length > 0) outPartial.insert(outPartial.end(), urb.buffer->data, urb.buffer->data + length);
    urb.finish(0, static_cast<int>(length));
    // Containers may arrive in pieces, or several in one transfer.
    while (true) {
        const auto declared = Container::declaredLength(outPartial);
        if (!declared) return false;
        const std::size_t size = *declared < Container::headerSize ? outPartial.size() : *declared;
        if (outPartial.size() < size) return false;
        const Bytes container(outPartial.begin(), outPartial.begin() + static_cast<std::ptrdiff_t>(size));
        outPartial.erase(outPartial.begin(), outPartial.begin() + static_cast<std::ptrdiff_t>(size));
        const std::size_t answered = responder.operations().size();
        std::vector<Bytes> replies = responder.receive(container);
        if (unansweredOperation && responder.operations().size() > answered &&
            responder.operations().back().code == unansweredOperation->first && --unansweredOperation->second == 0) {
            unansweredOperation.reset();
            return true; // done, and the cable comes out before the answer
        }
        for (Bytes& reply : replies) in.push_back(Outgoing{std::move(reply)});
    }
}

bool SoftwarePhone::Wire::fill(const URB& urb, bool& pulledNow) {
    while (!in.empty() && in.front().done()) in.pop_front();
    if (in.empty()) return false;
    Outgoing& out = in.front();
    const std::size_t room = urb.buffer != nullptr ? static_cast<std::size_t>(urb.buffer->data_len) : 0;
    std::size_t count = std::min(room, out.bytes.size() - out.sent);
    bool cut = false;
    if (cableBudget && *cableBudget < count) {
        count = static_cast<std::size_t>(*cableBudget);
        cut = true;
    }
    if (count > 0) std::memcpy(urb.buffer->data, out.bytes.data() + out.sent, count);
    out.sent += count;
    if (cableBudget) *cableBudget -= count;
    if (cut) {
        urb.finish(-ENODEV, static_cast<int>(count));
        pulledNow = true;
        return true;
    }
    // A transfer ends with a short packet; the zero-length packet after a container of whole
    // packets is taken by this transfer when it has room left, else by the next one.
    if (out.sent == out.bytes.size() && out.needsZeroLengthPacket() && (count < room || count == 0))
        out.zeroLengthPacketSent = true;
    urb.finish(0, static_cast<int>(count));
    return true;
}

bool SoftwarePhone::Wire::deliver() {
    bool pulledNow = false;
    for (auto& [client, urbs] : clients) {
        while (!urbs.waiting.empty() && plugged) {
            const URB& urb = urbs.waiting.front();
            if (urb.type != USBDEVFS_URB_TYPE_BULK || !fill(urb, pulledNow)) break;
            urbs.finished.push_back(urb);
            urbs.waiting.pop_front();
            if (pulledNow) {
                plugged = false;
                disconnectURBs();
            }
        }
    }
    return pulledNow;
}

void SoftwarePhone::Wire::disconnectURBs() {
    for (auto& [client, urbs] : clients) {
        for (const URB& urb : urbs.waiting) {
            urb.finish(-ENODEV, 0);
            urbs.finished.push_back(urb);
        }
        urbs.waiting.clear();
    }
    in.clear();
    outPartial.clear();
    responder.reset();
}

long SoftwarePhone::Wire::reap(UMockdevIoctlClient* client, bool present, int& error) {
    ClientURBs& urbs = clients[client];
    if (urbs.finished.empty()) {
        error = present ? EAGAIN : ENODEV;
        return -1;
    }
    GError* failure = nullptr;
    UMockdevIoctlData* pointer =
        umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(void*), &failure);
    if (pointer == nullptr) {
        g_clear_error(&failure);
        error = EFAULT;
        return -1;
    }
    const URB urb = urbs.finished.front();
    urbs.finished.pop_front();
    umockdev_ioctl_data_set_ptr(pointer, 0, urb.urb);
    g_object_unref(pointer);
    urb.release();
    return 0;
}

long SoftwarePhone::Wire::discard(UMockdevIoctlClient* client, int& error) {
    const gulong address = *reinterpret_cast<const gulong*>(umockdev_ioctl_client_get_arg(client)->data);
    ClientURBs& urbs = clients[client];
    for (auto it = urbs.waiting.begin(); it != urbs.waiting.end(); ++it) {
        if (it->urb->client_addr != address) continue;
        it->finish(-ENOENT, 0);
        urbs.finished.push_back(*it);
        urbs.waiting.erase(it);
        return 0;
    }
    error = EINVAL; // finished already
    return -1;
}

bool SoftwarePhone::Wire::cut() {
    const bool wasPlugged = plugged;
    plugged = false;
    disconnectURBs();
    return wasPlugged || testbed != nullptr;
}

void SoftwarePhone::Wire::removeFromTestbed() {
    UMockdevTestbed* bed;
    std::string device;
    std::vector<std::string> interfaces;
    {
        std::lock_guard lock(mutex);
        bed = std::exchange(testbed, nullptr);
        handler = nullptr;
        device = syspath;
        interfaces = interfacePaths;
    }
    if (bed == nullptr) return;
    umockdev_testbed_uevent(bed, device.c_str(), "remove");
    for (const std::string& path : interfaces) umockdev_testbed_remove_device(bed, path.c_str());
    umockdev_testbed_remove_device(bed, device.c_str());
}

USBTestbed::USBTestbed() : testbed_(umockdev_testbed_new()) {
    if (testbed_ == nullptr) throw std::runtime_error("umockdev could not make a testbed");
}

USBTestbed& USBTestbed::shared() {
    static USBTestbed* const bus = new USBTestbed();
    return *bus;
}

SoftwarePhone::SoftwarePhone(PhoneIdentity identity, std::optional<std::vector<StorageSpec>> storages)
    : wire_(std::make_shared<Wire>(std::move(identity))) {
    for (StorageSpec& storage : storages.value_or(std::vector<StorageSpec>{StorageSpec{}}))
        wire_->responder.contents().addStorage(std::move(storage));
}

SoftwarePhone::~SoftwarePhone() {
    pullCable();
    std::vector<std::pair<std::string, UMockdevIoctlBase*>> attached;
    UMockdevTestbed* bed;
    {
        std::lock_guard lock(wire_->mutex);
        attached = std::exchange(wire_->attached, {});
        bed = wire_->lastTestbed;
    }
    for (auto& [node, handler] : attached) {
        GError* failure = nullptr;
        umockdev_testbed_detach_ioctl(bed, node.c_str(), &failure);
        g_clear_error(&failure);
        g_object_unref(handler);
    }
}

const PhoneIdentity& SoftwarePhone::identity() const { return wire_->responder.identity(); }

void SoftwarePhone::addStorage(StorageSpec storage) {
    std::lock_guard lock(wire_->mutex);
    wire_->responder.contents().addStorage(std::move(storage));
}

std::uint32_t SoftwarePhone::addFolder(std::string_view path, std::optional<std::uint32_t> storage) {
    std::lock_guard lock(wire_->mutex);
    return wire_->responder.contents().addFolder(path, storage);
}

std::uint32_t SoftwarePhone::addFile(std::string_view path, FileSpec file, std::optional<std::uint32_t> storage) {
    std::lock_guard lock(wire_->mutex);
    return wire_->responder.contents().addFile(path, std::move(file), storage);
}

std::uint32_t SoftwarePhone::addObject(std::uint32_t storage, std::uint32_t parent, std::string name, bool isFolder,
                                       FileSpec file) {
    std::lock_guard lock(wire_->mutex);
    return wire_->responder.contents().addObject(storage, parent, std::move(name), isFolder, std::move(file));
}

std::optional<std::uint32_t> SoftwarePhone::handleOf(std::string_view path,
                                                     std::optional<std::uint32_t> storage) const {
    std::lock_guard lock(wire_->mutex);
    return wire_->responder.contents().handleOf(path, storage);
}

bool SoftwarePhone::hasObject(std::uint32_t handle) const {
    std::lock_guard lock(wire_->mutex);
    return wire_->responder.contents().object(handle) != nullptr;
}

bool SoftwarePhone::removeObject(std::uint32_t handle) {
    std::lock_guard lock(wire_->mutex);
    return wire_->responder.contents().remove(handle);
}

void SoftwarePhone::failOperation(OperationFailure failure) {
    std::lock_guard lock(wire_->mutex);
    wire_->responder.failOperation(failure);
}

void SoftwarePhone::makeStorageUnavailable(std::uint32_t storage, std::uint16_t response) {
    std::lock_guard lock(wire_->mutex);
    wire_->responder.makeStorageUnavailable(storage, response);
}

void SoftwarePhone::clearFailures() {
    std::lock_guard lock(wire_->mutex);
    wire_->responder.clearFailures();
}

void SoftwarePhone::refuseToOpen(std::optional<std::uint16_t> response) {
    std::lock_guard lock(wire_->mutex);
    wire_->responder.refuseToOpen(response);
}

void SoftwarePhone::makeFolderListItself(std::uint32_t folder) {
    std::lock_guard lock(wire_->mutex);
    wire_->responder.makeFolderListItself(folder);
}

void SoftwarePhone::pullCableAfter(std::uint64_t bytes) {
    std::lock_guard lock(wire_->mutex);
    wire_->cableBudget = bytes;
}

void SoftwarePhone::pullCableInsteadOfAnswering(std::uint16_t operation, std::size_t nth) {
    std::lock_guard lock(wire_->mutex);
    wire_->unansweredOperation = std::pair{operation, std::max<std::size_t>(nth, 1)};
}

void SoftwarePhone::plugInto(USBTestbed& bus) {
    PhoneIdentity identity;
    {
        std::lock_guard lock(wire_->mutex);
        if (wire_->testbed != nullptr) throw std::logic_error("the phone is plugged in already");
        identity = wire_->responder.identity();
    }
    int port, number;
    {
        std::lock_guard lock(bus.mutex_);
        if (bus.nextDeviceNumber_ > 127) throw std::runtime_error("the fake bus has no device numbers left");
        port = bus.nextPort_++;
        number = bus.nextDeviceNumber_++;
    }

    const std::string devicePath = "/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(port);
    const std::string node = "/dev/bus/usb/001/" + format("%03u", static_cast<unsigned>(number));
    const std::string product = format("%x", identity.vendorID) + "/" + format("%x", identity.productID) + "/440";

    UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
    g_signal_connect_data(handler, "handle-ioctl", G_CALLBACK(Wire::onIoctl), new std::shared_ptr<Wire>(wire_),
                          Wire::releaseSelf, GConnectFlags(0));
    g_signal_connect_data(handler, "client-vanished", G_CALLBACK(Wire::onVanished), new std::shared_ptr<Wire>(wire_),
                          Wire::releaseSelf, GConnectFlags(0));
    GError* failure = nullptr;
    if (!umockdev_testbed_attach_ioctl(bus.testbed_, node.c_str(), handler, &failure)) {
        const std::string why = failure != nullptr ? failure->message : "unknown error";
        g_clear_error(&failure);
        g_object_unref(handler);
        throw std::runtime_error("umockdev would not attach to " + node + ": " + why);
    }

    std::string device =
        "P: " + devicePath + "\nN: bus/usb/001/" + format("%03u", static_cast<unsigned>(number)) +
        "\nE: DEVNAME=" + node + "\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: SUBSYSTEM=usb" +
        "\nE: PRODUCT=" + product +
        "\nE: TYPE=0/0/0\nE: BUSNUM=001\nE: DEVNUM=" + format("%03u", static_cast<unsigned>(number)) +
        "\nE: MAJOR=189\nE: MINOR=" + std::to_string(number - 1) + "\nA: bConfigurationValue=1\nA: bDeviceClass=00" +
        "\nA: bDeviceProtocol=00\nA: bDeviceSubClass=00\nA: bMaxPacketSize0=64" +
        "\nA: bNumConfigurations=1\nA: bNumInterfaces=" +
        format("%2u", static_cast<unsigned>(identity.interfaces.size())) +
        "\nA: bcdDevice=0440\nA: busnum=1\nA: devnum=" + std::to_string(number) +
        "\nA: devpath=" + std::to_string(port) + "\nA: idProduct=" + format("%04x", identity.productID) +
        "\nA: idVendor=" + format("%04x", identity.vendorID) + "\nA: manufacturer=" + identity.manufacturer +
        "\nA: product=" + identity.model + "\nA: speed=480\nA: version= 2.00\n";
    if (!identity.serialNumber.empty()) device += "A: serial=" + identity.serialNumber + "\n";
    Bytes descriptors = deviceDescriptor(identity);
    const Bytes configuration = configurationDescriptor(identity);
    descriptors.insert(descriptors.end(), configuration.begin(), configuration.end());
    device += "H: descriptors=" + hexUpper(descriptors) + "\n";

    std::vector<std::string> descriptions = {device};
    std::vector<std::string> interfacePaths;
    for (std::size_t i = 0; i < identity.interfaces.size(); ++i) {
        const USBInterfaceSpec& spec = identity.interfaces[i];
        const std::string path = devicePath + "/1-" + std::to_string(port) + ":1." + std::to_string(i);
        std::string text = "P: " + path + "\nE: DEVTYPE=usb_interface\nE: SUBSYSTEM=usb\nE: PRODUCT=" + product +
                           "\nE: INTERFACE=" + std::to_string(spec.interfaceClass) + "/" +
                           std::to_string(spec.interfaceSubClass) + "/" + std::to_string(spec.interfaceProtocol) +
                           "\nA: bAlternateSetting= 0\nA: bInterfaceClass=" + format("%02x", spec.interfaceClass) +
                           "\nA: bInterfaceNumber=" + format("%02x", static_cast<unsigned>(i)) +
                           "\nA: bInterfaceProtocol=" + format("%02x", spec.interfaceProtocol) +
                           "\nA: bInterfaceSubClass=" + format("%02x", spec.interfaceSubClass) +
                           "\nA: bNumEndpoints=" + format("%02x", spec.carriesMTP ? 3u : 2u) + "\n";
        if (!spec.name.empty()) text += "A: interface=" + spec.name + "\n";
        descriptions.push_back(text);
        interfacePaths.push_back("/sys" + path);
    }

    {
        std::lock_guard lock(wire_->mutex);
        wire_->responder.reset();
        wire_->in.clear();
        wire_->outPartial.clear();
        wire_->cableBudget.reset();
        wire_->unansweredOperation.reset();
        wire_->testbed = bus.testbed_;
        wire_->lastTestbed = bus.testbed_;
        wire_->handler = handler;
        wire_->attached.emplace_back(node, handler);
        wire_->syspath = "/sys" + devicePath;
        wire_->interfacePaths = interfacePaths;
        wire_->devnode = node;
        wire_->deviceNumber = number;
        wire_->plugged = true;
    }
    for (const std::string& text : descriptions) {
        if (!umockdev_testbed_add_from_string(bus.testbed_, text.c_str(), &failure)) {
            const std::string why = failure != nullptr ? failure->message : "unknown error";
            g_clear_error(&failure);
            pullCable();
            throw std::runtime_error("umockdev would not add the phone: " + why);
        }
    }
    umockdev_testbed_uevent(bus.testbed_, ("/sys" + devicePath).c_str(), "add");
}

void SoftwarePhone::pullCable() {
    {
        std::lock_guard lock(wire_->mutex);
        if (!wire_->cut()) return;
    }
    wire_->removeFromTestbed();
}

bool SoftwarePhone::isPluggedIn() const {
    std::lock_guard lock(wire_->mutex);
    return wire_->plugged;
}

std::string SoftwarePhone::sysfsPath() const {
    std::lock_guard lock(wire_->mutex);
    return wire_->syspath;
}

std::string SoftwarePhone::deviceNode() const {
    std::lock_guard lock(wire_->mutex);
    return wire_->devnode;
}

int SoftwarePhone::deviceNumber() const {
    std::lock_guard lock(wire_->mutex);
    return wire_->deviceNumber;
}

std::vector<LoggedOperation> SoftwarePhone::operations() const {
    std::lock_guard lock(wire_->mutex);
    return wire_->responder.operations();
}

std::vector<LoggedClassRequest> SoftwarePhone::classRequests() const {
    std::lock_guard lock(wire_->mutex);
    return wire_->responder.classRequests();
}

std::size_t SoftwarePhone::count(std::uint16_t operation) const {
    std::lock_guard lock(wire_->mutex);
    const auto& log = wire_->responder.operations();
    return static_cast<std::size_t>(
        std::count_if(log.begin(), log.end(), [&](const LoggedOperation& entry) { return entry.code == operation; }));
}

std::vector<unsigned long> SoftwarePhone::unknownRequests() const {
    std::lock_guard lock(wire_->mutex);
    return wire_->unknown;
}

void SoftwarePhone::clearLog() {
    std::lock_guard lock(wire_->mutex);
    wire_->responder.clearLog();
    wire_->unknown.clear();
}

} // namespace quillomar::testing

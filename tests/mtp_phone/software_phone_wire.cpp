/*
 * Answers the usbdevfs ioctls on the phone's node for umockdev's handler thread: Wire::handle does
 * each request's work under the wire's mutex and completes the ioctl only after releasing it. A
 * submitted URB is routed by type and endpoint: control setups are answered at once, bulk-out
 * bytes are assembled into containers for the MTPResponder, whose replies queue in `in`, and
 * bulk-in and interrupt URBs wait per client until deliver() fills them. Finished URBs queue per
 * client until REAPURB hands them back one at a time. When the cable comes out, whether by
 * pullCable, by the byte budget or in place of an answer, waiting URBs finish with -ENODEV, the
 * responder resets and, once the lock is dropped, the device leaves the testbed.
 */
#include "tests/mtp_phone/software_phone_wire.h"

#include "tests/mtp_phone/usb_descriptors.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quillomar::testing {

using namespace wire;

void SoftwarePhone::Wire::handle(UMockdevIoctlBase* from, UMockdevIoctlClient* client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    long result = 0;
    int error = 0;
    bool pulledNow = false;
    {
        std::lock_guard lock(mutex);
        // try_emplace gives a client empty queues on its first ioctl and leaves an existing
        // client's queues alone.
        clients.try_emplace(client);
        // Transfers that ended when the cable came out can still be reaped, so that libusb sees
        // them fail; everything else on an unplugged phone, or on a node of an earlier plug-in,
        // fails as on a vanished device.
        const bool present = plugged && from == handler;
        // A reap first pushes queued reply bytes into waiting bulk-in URBs, so it can find data
        // that arrived since they were submitted; that delivery may itself pull the cable.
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
            // The capability word is written only when the argument resolves, and the result stays
            // 0 either way; NO_PACKET_SIZE_LIM tells libusb it may submit a bulk transfer as a
            // single URB of any length.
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
            // Accepted without effect: the phone keeps no configuration, alternate setting or halt
            // state.
            result = 0;
        } else if (request == USBDEVFS_RESET) {
            // A reset drops the session, queued replies and any half-received container; URBs
            // already waiting stay where they are.
            responder.reset();
            in.clear();
            outPartial.clear();
        } else {
            unknown.push_back(request);
            result = -1;
            error = ENOTTY;
        }
    }
    // The ioctl completes only after the lock is released, and removeFromTestbed, which takes the
    // mutex itself, runs after that.
    umockdev_ioctl_client_complete(client, result, error);
    if (pulledNow) removeFromTestbed();
}

long SoftwarePhone::Wire::submit(UMockdevIoctlClient* client, int& error, bool& pulledNow) {
    GError* failure = nullptr;
    URB urb;
    // Resolving the argument maps the caller's usbdevfs_urb; when it fails, the submit fails with
    // EFAULT and nothing is queued.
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
        // The buffer is resolved through the pointer field inside the urb, so data written to it
        // reaches the caller's memory; a zero buffer_length leaves buffer null, which control,
        // bulkOut and fill each treat as no room.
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
    // Endpoints exist only when the identity has an MTP interface; otherwise every bulk and
    // interrupt URB falls to the stall branch.
    const auto endpoints =
        number ? std::optional(endpointsOf(*number, responder.identity().interfaces[*number])) : std::nullopt;
    if (urb.type == USBDEVFS_URB_TYPE_CONTROL) {
        control(urb);
        urbs.finished.push_back(urb);
    } else if (endpoints && urb.type == USBDEVFS_URB_TYPE_BULK && urb.endpoint == endpoints->bulkOut) {
        const bool pulled = bulkOut(urb);
        urbs.finished.push_back(urb);
        // The responder carried out the operation pullCableInsteadOfAnswering picked; this URB has
        // already finished as sent, and every other waiting URB now finishes with -ENODEV.
        if (pulled) {
            plugged = false;
            disconnectURBs();
            pulledNow = true;
        }
    } else if (endpoints && urb.type == USBDEVFS_URB_TYPE_BULK && urb.endpoint == endpoints->bulkIn) {
        urbs.waiting.push_back(urb);
        // The bulk-in URB is queued first and then filled at once if replies are already waiting.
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
    // Fewer than 8 bytes cannot hold a setup packet, so the pipe stalls.
    if (setup == nullptr || urb.buffer->data_len < 8) {
        urb.finish(-EPIPE, 0);
        return;
    }
    const std::uint8_t requestType = setup[0], request = setup[1];
    const std::uint16_t value = static_cast<std::uint16_t>(setup[2] | (setup[3] << 8));
    const std::uint16_t index = static_cast<std::uint16_t>(setup[4] | (setup[5] << 8));
    // wLength is capped by the bytes after the setup, e.g. wLength 255 in a 26-byte buffer gives
    // 18.
    const std::size_t length =
        std::min<std::size_t>(static_cast<std::uint16_t>(setup[6] | (setup[7] << 8)), urb.buffer->data_len - 8);
    std::uint8_t* stage = urb.buffer->data + 8;
    const bool toHost = (requestType & 0x80) != 0;
    // Bits 5 and 6 of bmRequestType; vendor requests (2) match no branch and stall.
    const int kind = (requestType >> 5) & 0x3; // standard, class, vendor
    const PhoneIdentity& identity = responder.identity();

    std::optional<Bytes> answer; // for a request that reads; nothing: the pipe stalls
    bool accepted = false;       // for a request that writes
    // GET_DESCRIPTOR takes the type from the high byte of wValue and the index from the low byte;
    // a configuration is served only for index 0, and an unmatched type leaves answer empty, which
    // stalls.
    if (kind == 0 && toHost && request == 0x06) {
        const std::uint8_t descriptorType = value >> 8, descriptorIndex = value & 0xFF;
        if (descriptorType == 0x01) answer = deviceDescriptor(identity);
        if (descriptorType == 0x02 && descriptorIndex == 0) answer = configurationDescriptor(identity);
        if (descriptorType == 0x03) answer = stringDescriptor(identity, descriptorIndex);
    } else if (kind == 0 && toHost && request == 0x00) {
        // GET_STATUS answers two zero bytes, and GET_CONFIGURATION below answers configuration 1.
        answer = Bytes{0, 0};
    } else if (kind == 0 && toHost && request == 0x08) {
        answer = Bytes{1};
    } else if (kind == 0 && !toHost) {
        accepted = request == 0x01 || request == 0x09 || request == 0x0B; // clear feature, set config/interface
    } else if (kind == 1 && mtpNumber() && (index & 0xFF) == *mtpNumber()) {
        const ClassAnswer reply = responder.classRequest(request, std::span<const std::uint8_t>(stage, length));
        // flushIn discards queued replies even when the request then stalls.
        if (reply.flushIn) in.clear();
        if (!reply.stall) {
            if (toHost) answer = reply.data;
            accepted = true;
        }
    }
    if (toHost && answer) {
        // The answer is cut to wLength, e.g. a 32-byte configuration descriptor read with wLength
        // 9 copies 9 bytes and reports 9.
        const std::size_t count = std::min(answer->size(), length);
        std::memcpy(stage, answer->data(), count);
        urb.finish(0, static_cast<int>(count));
    } else if (!toHost && accepted) {
        // An accepted write reports its whole data stage as taken.
        urb.finish(0, static_cast<int>(length));
    } else {
        urb.finish(-EPIPE, 0);
    }
}

bool SoftwarePhone::Wire::bulkOut(const URB& urb) {
    // The return value tells submit whether the cable must come out now.
    const std::size_t length = urb.buffer != nullptr ? static_cast<std::size_t>(urb.buffer->data_len) : 0;
    if (length > 0) outPartial.insert(outPartial.end(), urb.buffer->data, urb.buffer->data + length);
    urb.finish(0, static_cast<int>(length));
    // Containers may arrive in pieces, or several in one transfer.
    while (true) {
        const auto declared = Container::declaredLength(outPartial);
        // No declared length yet means more bytes are needed.
        if (!declared) return false;
        // A declared length below the header size takes everything buffered as one container, e.g.
        // a declared 2 with 10 bytes buffered passes all 10 on, so the stream never waits for a
        // length that cannot come.
        const std::size_t size = *declared < Container::headerSize ? outPartial.size() : *declared;
        if (outPartial.size() < size) return false;
        const Bytes container(outPartial.begin(), outPartial.begin() + static_cast<std::ptrdiff_t>(size));
        outPartial.erase(outPartial.begin(), outPartial.begin() + static_cast<std::ptrdiff_t>(size));
        // Containers are parsed here only while a hang countdown is pending; a malformed one is
        // passed on to the responder unchanged.
        if (!hung && hangingOperation && Container::declaredLength(container) >= Container::headerSize) {
            try {
                const Container command = Container::parse(container);
                if (command.type == ptp::ContainerType::command && command.code == hangingOperation->first &&
                    --hangingOperation->second == 0) {
                    hangingOperation.reset();
                    hung = true;
                }
            } catch (const MalformedContainer&) {
            }
        }
        // While hung, every container is dropped unanswered, data phases included.
        if (hung) continue; // taken, never answered
        // The log size is taken before receive, so the countdown moves only when this container
        // adds a logged operation, judged by the code of the newest entry.
        const std::size_t answered = responder.operations().size();
        std::vector<Bytes> replies = responder.receive(container);
        if (unansweredOperation && responder.operations().size() > answered &&
            responder.operations().back().code == unansweredOperation->first && --unansweredOperation->second == 0) {
            unansweredOperation.reset();
            // The replies are discarded, and submit clears what remains in outPartial when it
            // disconnects.
            return true; // done, and the cable comes out before the answer
        }
        // Each reply container becomes its own Outgoing, and they are sent in order.
        for (Bytes& reply : replies) in.push_back(Outgoing{std::move(reply)});
    }
}

bool SoftwarePhone::Wire::fill(const URB& urb, bool& pulledNow) {
    // While hung, bulk-in URBs keep waiting, even in the middle of a reply.
    if (hung) return false;
    while (!in.empty() && in.front().done()) in.pop_front();
    if (in.empty()) return false;
    Outgoing& out = in.front();
    const std::size_t room = urb.buffer != nullptr ? static_cast<std::size_t>(urb.buffer->data_len) : 0;
    // A URB carries at most its room and never runs past the end of the front reply, so one URB
    // never holds parts of two replies.
    std::size_t count = std::min(room, out.bytes.size() - out.sent);
    bool cut = false;
    // For example, a budget of 100 with 512 bytes ready copies 100 bytes and ends the URB with
    // -ENODEV and a length of 100, and a budget of 0 ends the next URB with no bytes.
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
    // Clients are served in map order; within a client, filling stops at the first waiting URB
    // that is not bulk or that fill() cannot serve.
    for (auto& [client, urbs] : clients) {
        while (!urbs.waiting.empty() && plugged) {
            const URB& urb = urbs.waiting.front();
            if (urb.type != USBDEVFS_URB_TYPE_BULK || !fill(urb, pulledNow)) break;
            urbs.finished.push_back(urb);
            urbs.waiting.pop_front();
            // Clearing plugged ends the loop for this client and for every client after it.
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
        // Each waiting URB finishes with -ENODEV and moves to finished, so later reaps return it;
        // URBs already finished keep their results.
        for (const URB& urb : urbs.waiting) {
            urb.finish(-ENODEV, 0);
            urbs.finished.push_back(urb);
        }
        urbs.waiting.clear();
    }
    // Reply, container and session state are dropped, so a later plug-in starts with none.
    in.clear();
    outPartial.clear();
    responder.reset();
}

long SoftwarePhone::Wire::reap(UMockdevIoctlClient* client, bool present, int& error) {
    ClientURBs& urbs = clients[client];
    if (urbs.finished.empty()) {
        // With nothing finished, a reap on a present phone gives EAGAIN, and one on an unplugged
        // or replaced node gives ENODEV.
        error = present ? EAGAIN : ENODEV;
        return -1;
    }
    GError* failure = nullptr;
    // The argument is the caller's void* slot; set_ptr writes the caller's own urb address into
    // it.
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
    // The URB's data is released once its address has been handed back; the reaped copy was the
    // last queue entry holding it.
    urb.release();
    return 0;
}

long SoftwarePhone::Wire::discard(UMockdevIoctlClient* client, int& error) {
    // The argument holds the urb's address as the caller knows it, which is matched against each
    // waiting URB's client_addr.
    const gulong address = *reinterpret_cast<const gulong*>(umockdev_ioctl_client_get_arg(client)->data);
    ClientURBs& urbs = clients[client];
    for (auto it = urbs.waiting.begin(); it != urbs.waiting.end(); ++it) {
        if (it->urb->client_addr != address) continue;
        // A discarded URB finishes with -ENOENT and becomes reapable, as a kernel discard does.
        it->finish(-ENOENT, 0);
        urbs.finished.push_back(*it);
        urbs.waiting.erase(it);
        // Returning right after erase means the invalidated iterator is never advanced.
        return 0;
    }
    // Only waiting URBs can be discarded; a finished or unknown one gives EINVAL.
    error = EINVAL; // finished already
    return -1;
}

bool SoftwarePhone::Wire::cut() {
    // Waiting URBs are failed and state reset even when already unplugged; the result is true
    // while the device may still be in a testbed, so removal still happens after a pull by budget.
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
        // Exchanging testbed for null lets only the first of pullCable and handle's removal
        // proceed, and a null handler makes later ioctls on this node fail as on a vanished
        // device.
        bed = std::exchange(testbed, nullptr);
        handler = nullptr;
        device = syspath;
        interfaces = interfacePaths;
    }
    if (bed == nullptr) return;
    // The "remove" uevent goes out before the records are deleted, and interfaces are removed
    // before their parent device.
    umockdev_testbed_uevent(bed, device.c_str(), "remove");
    for (const std::string& path : interfaces) umockdev_testbed_remove_device(bed, path.c_str());
    umockdev_testbed_remove_device(bed, device.c_str());
}

} // namespace quillomar::testing

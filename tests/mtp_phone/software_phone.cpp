/*
 * Implements SoftwarePhone's public members and the process-wide USBTestbed. Each contents, fault
 * and log member takes the wire's mutex and forwards to the MTPResponder or a Wire field, so it
 * interleaves whole with ioctls answered on umockdev's handler thread. plugInto reserves a port
 * and device number from the bus, attaches an ioctl handler to a new /dev node, resets the wire's
 * transfer state, then adds the device and interface records to umockdev and sends an "add"
 * uevent. pullCable and the destructor take the device out again, and each signal connection holds
 * its own shared_ptr to the Wire, so the Wire stays alive while umockdev can still call into it.
 */
#include "tests/mtp_phone/software_phone.h"
#include "tests/mtp_phone/software_phone_wire.h"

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

// Writes two upper-case hex digits per byte with no separators, e.g. {0x12, 0x01} gives "1201",
// the form the H: descriptors= record below takes.
std::string hexUpper(const Bytes& bytes) {
    std::string text;
    char pair[3];
    for (std::uint8_t byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

// Formats one unsigned value through a printf pattern into at most 31 characters, e.g.
// format("%03u", 5) gives "005".
std::string format(const char* pattern, unsigned value) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

} // namespace

// Making the testbed is what redirects /sys and /dev for the process; a null result throws, so no
// USBTestbed exists without a bed.
USBTestbed::USBTestbed() : testbed_(umockdev_testbed_new()) {
    if (testbed_ == nullptr) throw std::runtime_error("umockdev could not make a testbed");
}

// The function-local static is built once even when several threads call at the same time, and a
// constructor that throws leaves it unbuilt so the next call tries again; it is never deleted, so
// the testbed lasts until the process ends.
USBTestbed& USBTestbed::shared() {
    static USBTestbed* const bus = new USBTestbed();
    return *bus;
}

// An absent optional gives one default StorageSpec, while an empty vector gives a phone with no
// storage; no lock is taken because no other thread can reach wire_ yet.
SoftwarePhone::SoftwarePhone(PhoneIdentity identity, std::optional<std::vector<StorageSpec>> storages)
    : wire_(std::make_shared<Wire>(std::move(identity))) {
    for (StorageSpec& storage : storages.value_or(std::vector<StorageSpec>{StorageSpec{}}))
        wire_->responder.contents().addStorage(std::move(storage));
}

// pullCable first takes the device out of the testbed; then every handler attached by any plug-in
// is detached from the last testbed and unreffed. The list is swapped out under the lock and
// umockdev is called without it, and detach errors are dropped.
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

// Each contents member holds the mutex for the whole call, so an operation on the handler thread
// sees the change completely or not at all.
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
    // A null object means no object has this handle.
    return wire_->responder.contents().object(handle) != nullptr;
}

bool SoftwarePhone::removeObject(std::uint32_t handle) {
    std::lock_guard lock(wire_->mutex);
    return wire_->responder.contents().remove(handle);
}

// The fault setters only record the fault in the responder under the lock; it acts when the
// responder handles a later operation.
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

// cableBudget counts the bytes still allowed out on bulk-in; Wire::fill cuts the transfer at the
// first copy that would go past it, and a new call replaces any earlier budget.
void SoftwarePhone::pullCableAfter(std::uint64_t bytes) {
    std::lock_guard lock(wire_->mutex);
    wire_->cableBudget = bytes;
}

void SoftwarePhone::pullCableInsteadOfAnswering(std::uint16_t operation, std::size_t nth) {
    std::lock_guard lock(wire_->mutex);
    // A countdown of (code, nth), with nth 0 raised to 1; bulkOut decrements it each time the
    // responder logs an operation with this code.
    wire_->unansweredOperation = std::pair{operation, std::max<std::size_t>(nth, 1)};
}

void SoftwarePhone::setLocked(bool locked) {
    std::lock_guard lock(wire_->mutex);
    wire_->responder.setLocked(locked);
}

// Folders are refused, and dropping reportedSize keeps any earlier size override from applying to
// the new bytes.
bool SoftwarePhone::changeFile(std::uint32_t handle, Bytes bytes) {
    std::lock_guard lock(wire_->mutex);
    PhoneObject* found = wire_->responder.contents().object(handle);
    if (found == nullptr || found->isFolder) return false;
    found->file.bytes = std::move(bytes);
    found->file.reportedSize.reset();
    return true;
}

void SoftwarePhone::stopAnswering() {
    std::lock_guard lock(wire_->mutex);
    // Only the flag is set: bulkOut then takes every container without answering, and fill sends
    // nothing, so a reply already under way stops where it is.
    wire_->hung = true;
}

void SoftwarePhone::stopAnsweringAt(std::uint16_t operation, std::size_t nth) {
    std::lock_guard lock(wire_->mutex);
    // The same countdown form as pullCableInsteadOfAnswering; bulkOut sets hung when it reaches
    // zero on a matching command, before that command reaches the responder.
    wire_->hangingOperation = std::pair{operation, std::max<std::size_t>(nth, 1)};
}

// Clears both the flag and any pending countdown; containers bulkOut dropped while hung were never
// queued, so they stay unanswered.
void SoftwarePhone::answerAgain() {
    std::lock_guard lock(wire_->mutex);
    wire_->hung = false;
    wire_->hangingOperation.reset();
}

void SoftwarePhone::plugInto(USBTestbed& bus) {
    // The identity is copied under the lock so that building the strings below holds no lock.
    PhoneIdentity identity;
    {
        std::lock_guard lock(wire_->mutex);
        // testbed is non-null from plug-in until removeFromTestbed runs, so a phone still listed
        // in a testbed cannot be plugged again.
        if (wire_->testbed != nullptr) throw std::logic_error("the phone is plugged in already");
        identity = wire_->responder.identity();
    }
    int port, number;
    {
        std::lock_guard lock(bus.mutex_);
        // USB device numbers end at 127, and numbers start at 2 and are never reused, so a process
        // gets at most 126 plug-ins in all.
        if (bus.nextDeviceNumber_ > 127) throw std::runtime_error("the fake bus has no device numbers left");
        port = bus.nextPort_++;
        number = bus.nextDeviceNumber_++;
    }

    // For example, port 3 gives ".../usb1/1-3", and device number 4 gives "/dev/bus/usb/001/004".
    const std::string devicePath = "/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(port);
    const std::string node = "/dev/bus/usb/001/" + format("%03u", static_cast<unsigned>(number));
    // Vendor, product and a fixed 440 in lower-case hex without padding, e.g. vendor 0x1234 and
    // product 0x4EE2 give "1234/4ee2/440".
    const std::string product = format("%x", identity.vendorID) + "/" + format("%x", identity.productID) + "/440";

    // Each connection owns a heap copy of the shared_ptr, which Wire::releaseSelf frees when the
    // connection goes away; onIoctl and onVanished therefore always find a live Wire.
    UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
    g_signal_connect_data(handler, "handle-ioctl", G_CALLBACK(Wire::onIoctl), new std::shared_ptr<Wire>(wire_),
                          Wire::releaseSelf, GConnectFlags(0));
    g_signal_connect_data(handler, "client-vanished", G_CALLBACK(Wire::onVanished), new std::shared_ptr<Wire>(wire_),
                          Wire::releaseSelf, GConnectFlags(0));
    GError* failure = nullptr;
    // Unreffing the handler on failure finalizes it, which disconnects both signals and so frees
    // their Wire references.
    if (!umockdev_testbed_attach_ioctl(bus.testbed_, node.c_str(), handler, &failure)) {
        const std::string why = failure != nullptr ? failure->message : "unknown error";
        g_clear_error(&failure);
        g_object_unref(handler);
        throw std::runtime_error("umockdev would not attach to " + node + ": " + why);
    }

    // A umockdev record: P is the sysfs path, N the node, E uevent properties, A attributes and H
    // binary attributes. MINOR is the device number less one, e.g. 4 gives 3, and bNumInterfaces
    // is right-aligned in two characters, e.g. " 1".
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
    // The serial attribute is written only when a serial is set, so a phone without one has no
    // serial attribute in sysfs.
    if (!identity.serialNumber.empty()) device += "A: serial=" + identity.serialNumber + "\n";
    // The descriptors attribute is the device descriptor followed by the configuration descriptor,
    // the same bytes Wire::control returns for GET_DESCRIPTOR.
    Bytes descriptors = deviceDescriptor(identity);
    const Bytes configuration = configurationDescriptor(identity);
    descriptors.insert(descriptors.end(), configuration.begin(), configuration.end());
    device += "H: descriptors=" + hexUpper(descriptors) + "\n";

    std::vector<std::string> descriptions = {device};
    std::vector<std::string> interfacePaths;
    // One child per interface, e.g. port 3, interface 0 gives ".../1-3/1-3:1.0"; the MTP interface
    // claims three endpoints (bulk in, bulk out, interrupt in) and any other interface claims two.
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
        // The reset comes before the records go in, so the first ioctl on the new node finds no
        // session, replies, partial containers, cable or hang faults left from an earlier plug-in.
        // handler becomes the one Wire::handle accepts, and attached keeps every handler for the
        // destructor.
        std::lock_guard lock(wire_->mutex);
        wire_->responder.reset();
        wire_->in.clear();
        wire_->outPartial.clear();
        wire_->cableBudget.reset();
        wire_->unansweredOperation.reset();
        wire_->hung = false;
        wire_->hangingOperation.reset();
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
            // pullCable undoes a partial add, because cut() reports true once testbed is set.
            pullCable();
            throw std::runtime_error("umockdev would not add the phone: " + why);
        }
    }
    // The "add" uevent goes out only after every record is in, so a hot-plug listener that reacts
    // to it can find the interfaces as well.
    umockdev_testbed_uevent(bus.testbed_, ("/sys" + devicePath).c_str(), "add");
}

void SoftwarePhone::pullCable() {
    {
        std::lock_guard lock(wire_->mutex);
        // cut() decides under the lock whether anything is left to remove; removeFromTestbed runs
        // outside it because it calls umockdev and takes the mutex itself.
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
    // These keep the values of the last plug-in after the cable is pulled, since removeFromTestbed
    // only reads them.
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

// Counts entries in the responder's log, so clearLog sets every count back to zero.
std::size_t SoftwarePhone::count(std::uint16_t operation) const {
    std::lock_guard lock(wire_->mutex);
    const auto& log = wire_->responder.operations();
    return static_cast<std::size_t>(
        std::count_if(log.begin(), log.end(), [&](const LoggedOperation& entry) { return entry.code == operation; }));
}

std::vector<unsigned long> SoftwarePhone::unknownRequests() const {
    std::lock_guard lock(wire_->mutex);
    // The request numbers that Wire::handle answered with ENOTTY, in order of arrival.
    return wire_->unknown;
}

void SoftwarePhone::clearLog() {
    std::lock_guard lock(wire_->mutex);
    wire_->responder.clearLog();
    wire_->unknown.clear();
}

} // namespace quillomar::testing

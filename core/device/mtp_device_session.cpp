#include "core/device/mtp_device_session.h"

#include "core/device/mtp_error.h"

#include <utility>

namespace quillomar {

// The libmtp device of a session, present from opening until it is released.
class MTPDeviceSession::Device {
public:
    explicit Device(LIBMTP_mtpdevice_t* handle) : handle_(handle) {}
    ~Device() { release(); }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    LIBMTP_mtpdevice_t* open() const {
        if (handle_ == nullptr) throw MTPError::deviceClosed();
        return handle_;
    }
    bool isOpen() const { return handle_ != nullptr; }
    void release() {
        if (handle_ != nullptr) LIBMTP_Release_Device(std::exchange(handle_, nullptr));
    }

private:
    LIBMTP_mtpdevice_t* handle_;
};

MTPDeviceSession::MTPDeviceSession(const LIBMTP_raw_device_t& rawDevice, std::string openName) {
    LIBMTP_raw_device_t copy = rawDevice;
    LIBMTP_mtpdevice_t* handle = LIBMTP_Open_Raw_Device_Uncached(&copy);
    if (handle == nullptr) throw MTPError::couldNotOpen(std::move(openName));
    LIBMTP_Clear_Errorstack(handle);
    device_ = std::make_shared<Device>(handle);
}

MTPDeviceSession::~MTPDeviceSession() {
    queue_.post([device = device_] { device->release(); });
}

template <class F>
auto MTPDeviceSession::withDevice(F call, const std::stop_token& stop) {
    return queue_.run([&] { return call(device_->open()); }, stop);
}

template <class T, class F>
T MTPDeviceSession::withDeviceOr(T closed, F call, const std::stop_token& stop) {
    return queue_.run([&]() -> T { return device_->isOpen() ? T(call(device_->open())) : std::move(closed); }, stop);
}

void MTPDeviceSession::close() {
    queue_.run([&] { device_->release(); });
}

std::string MTPDeviceSession::serialNumber(std::stop_token stop) { return withDevice(mtp::serialNumber, stop); }

std::optional<std::string> MTPDeviceSession::modelName(std::stop_token stop) {
    return withDevice(mtp::modelName, stop);
}

std::optional<std::string> MTPDeviceSession::manufacturerName(std::stop_token stop) {
    return withDevice(mtp::manufacturerName, stop);
}

std::optional<std::string> MTPDeviceSession::friendlyName(std::stop_token stop) {
    return withDevice(mtp::friendlyName, stop);
}

std::vector<MTPStorage> MTPDeviceSession::storages(std::stop_token stop) { return withDevice(mtp::storages, stop); }

std::vector<MTPObject> MTPDeviceSession::children(std::uint32_t parent, std::uint32_t storage,
                                                  const std::string& folderName, std::stop_token stop) {
    return withDevice([&](LIBMTP_mtpdevice_t* device) { return mtp::children(device, parent, storage, folderName); },
                      stop);
}

void MTPDeviceSession::readObject(std::uint32_t itemID, const std::string& name, const MTPChunkSink& sink,
                                  std::stop_token stop) {
    withDevice([&](LIBMTP_mtpdevice_t* device) { mtp::readObject(device, itemID, name, sink, stop); }, stop);
}

void MTPDeviceSession::queueReadObject(std::uint32_t itemID, std::string name, MTPChunkSink sink,
                                       std::function<void(std::exception_ptr)> completion, std::stop_token stop) {
    queue_.post([device = device_, itemID, name = std::move(name), sink = std::move(sink),
                 completion = std::move(completion), stop = std::move(stop)] {
        std::exception_ptr failure;
        try {
            throwIfCancelled(stop);
            mtp::readObject(device->open(), itemID, name, sink, stop);
        } catch (...) {
            failure = std::current_exception();
        }
        completion(failure);
    });
}

bool MTPDeviceSession::isAnswering(std::stop_token stop) { return withDeviceOr(false, mtp::isAnswering, stop); }

std::optional<std::vector<std::uint8_t>> MTPDeviceSession::thumbnailData(std::uint32_t itemID, std::stop_token stop) {
    return withDevice([&](LIBMTP_mtpdevice_t* device) { return mtp::thumbnailData(device, itemID); }, stop);
}

std::optional<std::vector<std::uint8_t>> MTPDeviceSession::representativeSampleData(std::uint32_t itemID,
                                                                                    std::stop_token stop) {
    return withDevice([&](LIBMTP_mtpdevice_t* device) { return mtp::representativeSampleData(device, itemID); }, stop);
}

std::optional<std::vector<std::uint8_t>> MTPDeviceSession::partialObject(std::uint32_t itemID, std::uint64_t offset,
                                                                         std::uint32_t length, std::stop_token stop) {
    return withDevice([&](LIBMTP_mtpdevice_t* device) { return mtp::partialObject(device, itemID, offset, length); },
                      stop);
}

void MTPDeviceSession::deleteObject(std::uint32_t itemID, const std::string& name, std::stop_token stop) {
    withDevice([&](LIBMTP_mtpdevice_t* device) { mtp::deleteObject(device, itemID, name); }, stop);
}

bool MTPDeviceSession::reportsStorage(std::stop_token stop) { return withDeviceOr(false, mtp::reportsStorage, stop); }

std::optional<double> MTPDeviceSession::videoDuration(std::uint32_t itemID, std::stop_token stop) {
    return withDeviceOr(
        std::optional<double>(), [&](LIBMTP_mtpdevice_t* device) { return mtp::videoDuration(device, itemID); }, stop);
}

bool MTPDeviceSession::supportsPartialObject(std::stop_token stop) {
    return withDeviceOr(false, mtp::supportsPartialObject, stop);
}

} // namespace quillomar

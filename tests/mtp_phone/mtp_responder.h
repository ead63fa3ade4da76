#pragma once

// The protocol side of the software phone: command containers in, data and response containers
// out, over a PhoneContents table. It knows nothing of USB.

#include "tests/mtp_phone/container.h"
#include "tests/mtp_phone/phone_contents.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace quillomar::testing {

// One operation the phone answered, in the order they came.
struct LoggedOperation {
    std::uint16_t code = 0;
    std::uint32_t transaction = 0;
    std::vector<std::uint32_t> parameters;
    std::uint16_t response = 0;
    bool cancelled = false; // the host cancelled it while its data was under way
};

// One still-image class request on the control pipe.
struct LoggedClassRequest {
    std::uint8_t request = 0;
    std::optional<std::uint32_t> transaction; // of a cancel request
};

// The answer to a class request.
struct ClassAnswer {
    bool stall = false;   // the request is not understood: the control pipe stalls
    Bytes data;           // for a request that reads
    bool flushIn = false; // what the phone was still sending is dropped (cancel, reset)
};

// An MTP error code given in place of an operation's answer.
struct OperationFailure {
    std::uint16_t operation = 0;
    std::uint16_t response = ptp::response::generalError;
    // Only when the operation names this object (GetObjectHandles: the parent; otherwise the
    // first parameter); every call when absent.
    std::optional<std::uint32_t> object;
    // Only when the operation is about this storage (GetObjectHandles and GetStorageInfo: their
    // first parameter; otherwise the storage of the object named); every storage when absent.
    std::optional<std::uint32_t> storage = std::nullopt;
};

// Not thread-safe; SoftwarePhone guards it with its mutex.
class MTPResponder {
public:
    explicit MTPResponder(PhoneIdentity identity = {});

    const PhoneIdentity& identity() const { return identity_; }
    PhoneContents& contents() { return contents_; }
    const PhoneContents& contents() const { return contents_; }

    // Faults. They take effect from the next operation on.
    void failOperation(OperationFailure failure) { failures_.push_back(failure); }
    // The storage stops answering, as a card that fails or is taken out: it is still among the
    // storage ids, but its information, its listings and every operation on its objects are
    // answered with `response` (Store Not Available, Invalid StorageID), and listings of every
    // storage leave its objects out.
    void makeStorageUnavailable(std::uint32_t storage, std::uint16_t response = ptp::response::storeNotAvailable) {
        unavailableStorages_[storage] = response;
    }
    // Ends the faults of failOperation and makeStorageUnavailable.
    void clearFailures() {
        failures_.clear();
        unavailableStorages_.clear();
    }
    // OpenSession is answered with `response` (a locked or busy phone); absent: opens again.
    void refuseToOpen(std::optional<std::uint16_t> response = ptp::response::deviceBusy) { refusal_ = response; }
    // GetObjectHandles of this folder lists the folder itself among its children.
    void makeFolderListItself(std::uint32_t folder) { selfListing_.insert(folder); }
    // A locked phone, as Android locks one: it still opens and tells its names and battery level,
    // but lists no storage (GetStorageIDs gives none), refuses a storage's information and listings
    // (Invalid StorageID; a listing of every storage gives nothing) and answers every operation on
    // an object with Invalid Object Handle. Faults set with failOperation come first.
    void setLocked(bool locked) { locked_ = locked; }
    bool isLocked() const { return locked_; }

    // Answers one container from the host: a command gets its data container (if the operation
    // has one) and its response container, in sending order. A data container from the host is
    // taken and gives nothing. Bytes that are no container get a GeneralError response.
    std::vector<Bytes> receive(std::span<const std::uint8_t> container);
    // A still-image class request (cancel, reset, device status) with its data stage.
    ClassAnswer classRequest(std::uint8_t request, std::span<const std::uint8_t> data);
    // A USB reset: the session ends.
    void reset() { session_.reset(); }
    bool sessionIsOpen() const { return session_.has_value(); }

    const std::vector<LoggedOperation>& operations() const { return log_; }
    const std::vector<LoggedClassRequest>& classRequests() const { return classLog_; }
    void clearLog() {
        log_.clear();
        classLog_.clear();
    }

    // The operations the device info offers, given the identity.
    std::vector<std::uint16_t> supportedOperations() const;

private:
    struct Answer {
        Answer(std::uint16_t code = ptp::response::ok, std::optional<Bytes> dataPhase = std::nullopt,
               std::vector<std::uint32_t> responseParameters = {})
            : response(code), data(std::move(dataPhase)), parameters(std::move(responseParameters)) {}
        std::uint16_t response;
        std::optional<Bytes> data;
        std::vector<std::uint32_t> parameters;
    };

    Answer answer(const Container& command);
    Answer deviceInfo() const;
    Answer openSession(const std::vector<std::uint32_t>& p);
    // The answer of a locked phone to an operation that needs its storage; absent for the others.
    std::optional<Answer> lockedAnswer(const Container& command) const;
    Answer storageIDs() const;
    Answer storageInfo(std::uint32_t id) const;
    Answer objectHandles(std::uint32_t storage, std::uint32_t format, std::uint32_t parent) const;
    Answer objectInfo(std::uint32_t handle) const;
    Answer object(std::uint32_t handle) const;
    Answer thumb(std::uint32_t handle) const;
    Answer deleteObject(std::uint32_t handle);
    Answer devicePropDesc(std::uint32_t property) const;
    Answer devicePropValue(std::uint32_t property) const;
    Answer partialObject(std::uint32_t handle, std::uint64_t offset, std::uint32_t length) const;
    Answer objectPropsSupported(std::uint32_t format) const;
    Answer objectPropDesc(std::uint32_t property, std::uint32_t format) const;
    Answer objectPropValue(std::uint32_t handle, std::uint32_t property) const;
    Answer objectPropList(const std::vector<std::uint32_t>& p) const;

    std::vector<std::uint16_t> objectProperties(std::uint16_t format) const;
    // The storage an operation is about (OperationFailure::storage); absent when it names none.
    std::optional<std::uint32_t> namedStorage(const Container& command) const;
    const PhoneObject* file(std::uint32_t handle) const;

    PhoneIdentity identity_;
    PhoneContents contents_;
    std::optional<std::uint32_t> session_;
    // The response of a storage that stopped answering, if `storage` is one.
    std::optional<std::uint16_t> unavailable(std::uint32_t storage) const;

    std::vector<OperationFailure> failures_;
    std::map<std::uint32_t, std::uint16_t> unavailableStorages_;
    std::optional<std::uint16_t> refusal_;
    std::set<std::uint32_t> selfListing_;
    bool locked_ = false;
    std::vector<LoggedOperation> log_;
    std::vector<LoggedClassRequest> classLog_;
};

} // namespace quillomar::testing

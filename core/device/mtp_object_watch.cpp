/*
 * Interposes libmtp's LIBMTP_Get_Filemetadata so that a listing on one thread can see each object
 * as the phone describes it, or can collect object ids without any object being described.
 * WatchingObjects and CollectingObjectIDs each take a thread-local slot on construction and put
 * the previous holder back on destruction, so scopes nest per thread and other threads are
 * unaffected. The exported definition checks for collection first, then forwards to libmtp's own
 * definition and shows a non-null result to the current watch. Exceptions are stored rather than
 * thrown through libmtp's frames, and rethrowFailure raises them later.
 */
#include "core/device/mtp_object_watch.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace quillomar::mtp {

namespace {

using GetFilemetadata = LIBMTP_file_t* (*)(LIBMTP_mtpdevice_t*, std::uint32_t);

thread_local WatchingObjects* currentWatch = nullptr;
thread_local CollectingObjectIDs* currentCollection = nullptr;

} // namespace

WatchingObjects::WatchingObjects(const ObjectWatch& watch) : watch_(watch), previous_(currentWatch) {
    currentWatch = this;
}

WatchingObjects::~WatchingObjects() { currentWatch = previous_; }

void WatchingObjects::rethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
}

void WatchingObjects::met(const LIBMTP_file_t& object) noexcept {
    WatchingObjects* watching = currentWatch;
    // After the first failure the watch is skipped, so only that exception is kept. An empty watch
    // is never called.
    if (watching == nullptr || watching->failure_ || !watching->watch_) return;
    try {
        watching->watch_(object);
    } catch (...) {
        watching->failure_ = std::current_exception();
    }
}

CollectingObjectIDs::CollectingObjectIDs(std::vector<std::uint32_t>& ids) : ids_(ids), previous_(currentCollection) {
    currentCollection = this;
}

CollectingObjectIDs::~CollectingObjectIDs() { currentCollection = previous_; }

void CollectingObjectIDs::rethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
}

bool CollectingObjectIDs::collected(std::uint32_t id) noexcept {
    CollectingObjectIDs* collecting = currentCollection;
    if (collecting == nullptr) return false;
    // After a failure, ids are still claimed, so libmtp still describes none of them, but they are
    // no longer kept.
    if (collecting->failure_) return true;
    try {
        collecting->ids_.push_back(id);
    } catch (...) {
        collecting->failure_ = std::current_exception();
    }
    return true;
}

} // namespace quillomar::mtp

// libmtp's LIBMTP_Get_Filemetadata, found once: the next definition after this program's.
static quillomar::mtp::GetFilemetadata libmtpsGetFilemetadata() {
    static const auto own = [] {
        auto* found = reinterpret_cast<quillomar::mtp::GetFilemetadata>(dlsym(RTLD_NEXT, "LIBMTP_Get_Filemetadata"));
        // Finding this program's own definition would make the forwarding call loop into itself,
        // so that counts as not found and the process aborts.
        if (found == nullptr || found == &LIBMTP_Get_Filemetadata) {
            std::fputs("libmtp's LIBMTP_Get_Filemetadata cannot be found\n", stderr);
            std::abort();
        }
        return found;
    }();
    return own;
}

extern "C" __attribute__((visibility("default"))) LIBMTP_file_t* LIBMTP_Get_Filemetadata(LIBMTP_mtpdevice_t* device,
                                                                                         uint32_t const fileid) {
    if (quillomar::mtp::CollectingObjectIDs::collected(fileid)) return nullptr;
    LIBMTP_file_t* const file = libmtpsGetFilemetadata()(device, fileid);
    if (file != nullptr) quillomar::mtp::WatchingObjects::met(*file);
    return file;
}

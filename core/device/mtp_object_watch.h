#pragma once

// Watching a folder listing's objects as the phone describes them, before the listing returns;
// or listing a folder's object ids alone, without having the phone describe any of them.
//
// LIBMTP_Get_Files_And_Folders asks the phone for a folder's object handles, then for each
// object's description (one or two requests each), and returns only when the whole folder has
// been read; it takes no callback. It reads each description through LIBMTP_Get_Filemetadata,
// which it calls through the dynamic linker (libmtp's procedure linkage table). This program
// defines LIBMTP_Get_Filemetadata itself, and the dynamic linker binds libmtp's calls to the
// program's definition: that one calls libmtp's own definition with the same arguments, returns
// its result unchanged, and shows the described object to the watch of the calling thread, if one
// is set. Calls on other threads, and every call while no watch is set, pass straight through.
// While the calling thread collects ids instead (CollectingObjectIDs), libmtp's definition is not
// called at all: the id is kept and no object is returned, so a listing asks the phone for the
// folder's object handles and nothing more.

#include <libmtp.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

namespace quillomar::mtp {

// Sees one object libmtp has just described, on the thread that is listing; must not call libmtp.
using ObjectWatch = std::function<void(const LIBMTP_file_t&)>;

// Sets `watch` as the calling thread's watch for as long as it lives, and the watch set before it
// back afterwards. The first exception the watch throws is kept (it is never thrown through
// libmtp's frames), and the watch is not called again while this lives.
class WatchingObjects {
public:
    explicit WatchingObjects(const ObjectWatch& watch);
    ~WatchingObjects();
    WatchingObjects(const WatchingObjects&) = delete;
    WatchingObjects& operator=(const WatchingObjects&) = delete;

    // Throws what the watch threw, if it did.
    void rethrowFailure() const;

    // Called by this program's LIBMTP_Get_Filemetadata with each object described.
    static void met(const LIBMTP_file_t& object) noexcept;

private:
    const ObjectWatch& watch_;
    WatchingObjects* previous_;
    std::exception_ptr failure_;
};

// While it lives, every object id that a listing on the calling thread would have libmtp describe
// is appended to `ids` instead, and libmtp is told that the object could not be described (so
// LIBMTP_Get_Files_And_Folders returns no list). Watches set on the thread see nothing meanwhile.
class CollectingObjectIDs {
public:
    explicit CollectingObjectIDs(std::vector<std::uint32_t>& ids);
    ~CollectingObjectIDs();
    CollectingObjectIDs(const CollectingObjectIDs&) = delete;
    CollectingObjectIDs& operator=(const CollectingObjectIDs&) = delete;

    // Throws what keeping an id threw (it ran out of memory), if it did: `ids` then lacks ids.
    void rethrowFailure() const;

    // Called by this program's LIBMTP_Get_Filemetadata: whether the calling thread collects ids,
    // and then `id` is kept.
    static bool collected(std::uint32_t id) noexcept;

private:
    std::vector<std::uint32_t>& ids_;
    CollectingObjectIDs* previous_;
    std::exception_ptr failure_;
};

} // namespace quillomar::mtp

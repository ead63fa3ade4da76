/*
 * Counts live silencers in one process-wide record under a mutex. The first constructor duplicates
 * descriptor 1 and points it at /dev/null, and the last destructor puts the saved descriptor back.
 */
#include "core/device/standard_output_silencer.h"

#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace quillomar {

namespace {

struct Redirection {
    std::mutex mutex;
    int holders = 0; // guarded by mutex
    int saved = -1;  // the real standard output while redirected; guarded by mutex
};

Redirection& redirection() {
    static Redirection shared;
    return shared;
}

} // namespace

StandardOutputSilencer::StandardOutputSilencer() {
    Redirection& state = redirection();
    std::lock_guard lock(state.mutex);
    // Later silencers only add to the count; the redirection already in place covers them.
    if (state.holders++ > 0) return;
    std::fflush(stdout);
    const int saved = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
        state.saved = saved;
        return;
    }
    if (saved >= 0) ::close(saved);
    if (null >= 0) ::close(null);
}

StandardOutputSilencer::~StandardOutputSilencer() {
    Redirection& state = redirection();
    std::lock_guard lock(state.mutex);
    // When the first silencer could not redirect, saved stays -1 and the last one has nothing to
    // restore.
    if (--state.holders > 0 || state.saved < 0) return;
    std::fflush(stdout);
    ::dup2(state.saved, STDOUT_FILENO);
    ::close(state.saved);
    state.saved = -1;
}

} // namespace quillomar

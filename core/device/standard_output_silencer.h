#pragma once

#include <utility>

namespace quillomar {

// While one of these lives, descriptor 1 (standard output) points at /dev/null, because libmtp
// prints to it while it detects and opens phones.
//
// The redirection is process-wide: whatever any thread writes to descriptor 1 in that window is
// discarded (our logs go to standard error and are not touched). Output buffered in stdio before
// the window is flushed to the real standard output first, and what is buffered in the window is
// flushed into /dev/null before the real one comes back. Silencers may overlap, on one thread or
// several: the first redirects, the last restores, so standard output always comes back. The
// saved descriptor is close-on-exec, so a program started meanwhile does not inherit it. When
// descriptor 1 cannot be saved or /dev/null cannot be opened, nothing is redirected.
class StandardOutputSilencer {
public:
    StandardOutputSilencer();
    ~StandardOutputSilencer();
    StandardOutputSilencer(const StandardOutputSilencer&) = delete;
    StandardOutputSilencer& operator=(const StandardOutputSilencer&) = delete;
};

// Runs `call` with standard output silenced and returns what it returns; standard output comes
// back whether it returns or throws.
template <class F>
decltype(auto) withStandardOutputSilenced(F&& call) {
    const StandardOutputSilencer silenced;
    return std::forward<F>(call)();
}

} // namespace quillomar

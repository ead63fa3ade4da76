#pragma once

namespace quillomar {

// libmtp's once-per-process set-up.
class MTPLibrary {
public:
    // Calls LIBMTP_Init() and then LIBMTP_Set_Debug(0) the first time any thread asks; later calls
    // (concurrent ones included) return once that is done. Detection runs it before every look.
    static void initialize();
};

} // namespace quillomar

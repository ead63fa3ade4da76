/*
 * Runs libmtp's process-wide set-up once, through a function-local once_flag shared by all
 * callers.
 */
#include "core/device/mtp_library.h"

#include <libmtp.h>

#include <mutex>

namespace quillomar {

void MTPLibrary::initialize() {
    static std::once_flag initialized;
    std::call_once(initialized, [] {
        LIBMTP_Init();
        LIBMTP_Set_Debug(0);
    });
}

} // namespace quillomar

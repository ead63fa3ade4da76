/*
 * Names the calling thread, first cutting the name to Linux's 15 bytes.
 */
#include "platform/thread_name.h"

#include <pthread.h>

namespace quillomar {

void setCurrentThreadName(const std::string& name) { pthread_setname_np(pthread_self(), name.substr(0, 15).c_str()); }

} // namespace quillomar

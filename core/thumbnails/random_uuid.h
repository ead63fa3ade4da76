#pragma once

#include <string>

namespace quillomar {

// A new random (version 4) UUID in its text form: upper-case hexadecimal with hyphens,
// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F". Used for temporary file names. Any thread.
std::string randomUUIDString();

} // namespace quillomar

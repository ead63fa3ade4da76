#pragma once

#include <cstdint>
#include <string>

namespace quillomar {

// A byte amount in the core's sentences, in decimal units as the screens show them (1 KB is 1000
// bytes): "0 bytes", "512 bytes", "1.2 MB", "4.8 GB", "120 GB"; one fraction digit below 100 of
// the unit, none from 100 up; never above PB. Plain English digits, no grouping.
std::string byteAmount(std::uint64_t bytes);

} // namespace quillomar

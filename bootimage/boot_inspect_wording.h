// How bootinspect writes numbers, file offsets and sizes, the same in its
// problem messages and in its text form.
#pragma once

#include <cstdint>
#include <string>

namespace inspect_wording {

// "0x" and at least `digits` upper-case hex digits.
std::string hex(std::uint64_t value, int digits);
inline std::string hex8(std::uint32_t value) { return hex(value, 8); }
// A file offset, which may be negative after mapping an address ("-0x10").
std::string offsetText(std::int64_t offset);
// "1 byte", "4096 bytes".
std::string bytesText(std::uint64_t count);

}  // namespace inspect_wording

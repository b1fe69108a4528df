/*
 * Formats bootinspect's numbers: zero-padded upper-case hex, signed file offsets with a leading
 * minus, and byte counts in singular or plural.
 */
#include "boot_inspect_wording.h"

#include <cstdio>

namespace inspect_wording {

std::string hex(std::uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

std::string offsetText(std::int64_t offset) {
    // A negative offset is negated before formatting, so -16 prints as -0x10.
    return offset < 0 ? "-" + hex(static_cast<std::uint64_t>(-offset), 1) : hex(static_cast<std::uint64_t>(offset), 1);
}

std::string bytesText(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

}  // namespace inspect_wording

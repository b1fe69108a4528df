#pragma once
// The mapped CCM register block. Main maps the 4096 bytes at physical
// 0x020C4000 and records the mapped address here once, before any
// register-backed clock node is built; each node turns its register's
// physical address into a mapped address when it is constructed.
#include <cstdint>

constexpr std::uint32_t kCcmPhysicalBase = 0x020C4000u;
constexpr std::uint32_t kCcmLength = 0x1000u;

class RegisterWindow {
public:
    static void setBase(volatile void* base) { base_ = reinterpret_cast<std::uintptr_t>(base); }
    static std::uintptr_t base() { return base_; }
    // physical - 0x020C4000 + base, computed with the base as it is now.
    static std::uintptr_t mappedAddress(std::uint32_t physical) { return base_ + (physical - kCcmPhysicalBase); }

private:
    static inline std::uintptr_t base_ = 0;
};

#pragma once
// Every register the tools know by name, across the tables: the CCM and the
// analog block (ccm_registers.h), the MMDC's two channels and the 6Quad's DDR
// pads (ddr_registers.h). A name to its physical address (for DCD text and
// settings text) and an address to its name (for listings). Header only, so
// that bootinspect's listing can name registers without the register sources.
#include <cstdint>
#include <string>
#include <string_view>

#include "ccm_registers.h"
#include "ddr_registers.h"

namespace regnames {

constexpr std::string_view kMmdcChannelPrefix[2] = {"MMDC_P0_", "MMDC_P1_"};

constexpr char upperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperCase(a[i]) != upperCase(b[i])) return false;
    return true;
}

// The name of the MMDC or DDR pad register at `address`, or empty. (The CCM
// and analog names are ccmNameAt's.)
inline std::string ddrNameAt(std::uint32_t address) {
    for (int channel = 0; channel < 2; ++channel) {
        const std::uint32_t base = ddrregs::kMmdcChannelBase[channel];
        if (address < base || address >= base + ddrregs::kMmdcChannelLength) continue;
        for (const ddrregs::MmdcRegister& r : ddrregs::kMmdcRegisters)
            if (r.offset == address - base) return std::string(kMmdcChannelPrefix[channel]) + r.name;
    }
    for (const ddrregs::PadRegister& pad : ddrregs::kDdrPads)
        if (pad.address == address) return pad.name;
    return {};
}

// The name of the CCM or analog register at `address` (its own address, not
// an alias), or empty.
inline std::string ccmNameAt(std::uint32_t address) {
    for (const ccm::Register& r : ccm::kRegisters)
        if (ccm::blockPhysicalBase(r.block) + r.offset == address) return r.name;
    return {};
}

// The name of any register the tables know at `address`, or empty.
inline std::string registerNameAt(std::uint32_t address) {
    std::string name = ccmNameAt(address);
    return name.empty() ? ddrNameAt(address) : name;
}

// The address of an MMDC or DDR pad register by name, in any letter case.
inline bool ddrAddressOf(std::string_view name, std::uint32_t& address) {
    for (int channel = 0; channel < 2; ++channel) {
        const std::string_view prefix = kMmdcChannelPrefix[channel];
        if (name.size() <= prefix.size() || !sameNameIgnoringCase(name.substr(0, prefix.size()), prefix)) continue;
        for (const ddrregs::MmdcRegister& r : ddrregs::kMmdcRegisters) {
            if (sameNameIgnoringCase(name.substr(prefix.size()), r.name)) {
                address = ddrregs::kMmdcChannelBase[channel] + r.offset;
                return true;
            }
        }
    }
    for (const ddrregs::PadRegister& pad : ddrregs::kDdrPads) {
        if (sameNameIgnoringCase(name, pad.name)) {
            address = pad.address;
            return true;
        }
    }
    return false;
}

// The address of any register the tables know by name, in any letter case.
inline bool registerAddressOf(std::string_view name, std::uint32_t& address) {
    for (const ccm::Register& r : ccm::kRegisters) {
        if (sameNameIgnoringCase(name, r.name)) {
            address = ccm::blockPhysicalBase(r.block) + r.offset;
            return true;
        }
    }
    return ddrAddressOf(name, address);
}

}  // namespace regnames

#pragma once
// What the commands of a DCD text leave in each register, whatever the
// register held before: the merge's read-back compares these before and
// after (dcd_update.h). And whether a clock write moves the DDR clock,
// which must be set before the MMDC is.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "dcd_text.h"

struct DcdClockWrite;

namespace dcd_update {

// How a command acts on its register: directly, or through one of the
// set/clear/toggle aliases of an analog register (+0x4, +0x8, +0xC).
enum class Alias : std::uint8_t { Direct, Set, Clear, Toggle };

// One change that could not be folded into a known value: the command's
// form and mask, and the alias it went through.
struct PendingChange {
    DcdCommandForm form;
    Alias alias;
    std::uint32_t mask;
    bool operator==(const PendingChange& other) const {
        return form == other.form && alias == other.alias && mask == other.mask;
    }
};

// A register after the DCD: a whole value written (and what came after
// folded into it), or the changes made to the value it had, in order.
struct RegisterEffect {
    bool written = false;
    std::uint32_t value = 0;
    std::vector<PendingChange> changes;
    bool operator==(const RegisterEffect& other) const {
        return written == other.written && value == other.value && changes == other.changes;
    }
    bool operator!=(const RegisterEffect& other) const { return !(*this == other); }
};

// Effects by the register's address (an alias taken as its register).
using Effects = std::map<std::uint32_t, RegisterEffect>;

// The register a command at `address` acts on, and how.
std::uint32_t registerAt(std::uint32_t address, Alias& alias);
// True for a command that changes a register (DATA, SET_BIT, CLR_BIT).
bool changesRegister(const DcdTextCommand& command);

Effects effectsOf(const std::vector<DcdTextCommand>& commands);
// `effects` with each write's register given its value whole.
Effects withWrites(Effects effects, const std::vector<DcdClockWrite>& writes);

// True for an address of the MMDC (both channels, 0x021B0000 on).
bool isMmdcAddress(std::uint32_t address);

// The writes among `writes` whose register moves the DDR clock (the MMDC
// channels' clocks): over the reset values and the text's commands, the
// plan's writes with and without that one give the MMDC other rates.
std::vector<bool> ddrClockWrites(const std::vector<DcdTextCommand>& commands, const std::vector<DcdClockWrite>& writes);

}  // namespace dcd_update

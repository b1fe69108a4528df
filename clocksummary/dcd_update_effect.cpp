/*
 * Models what DCD text commands do to registers, for the merge in dcd_update.cpp. registerAt folds
 * an analog register's set, clear and toggle aliases onto its base address, and effectsOf uses it
 * to fold a command list into each register's final effect: a known value, or the changes still
 * pending on an unknown one. ddrClockWrites runs the text's commands and the plan over the reset
 * values and compares the MMDC channel clocks with each write left out in turn, to find the writes
 * that move the DDR clock.
 */
#include "dcd_update_effect.h"

#include <memory>

#include "ccm_registers.h"
#include "clock_ids.h"
#include "dcd_source.h"
#include "dcd_update.h"
#include "ddr_registers.h"
#include "summary_source.h"

namespace dcd_update {
namespace {

// The value a command puts on the bus: a write its value, SET_BIT and
// CLR_BIT the register's value with the mask's bits set or cleared.
std::uint32_t busValue(DcdCommandForm form, std::uint32_t current, std::uint32_t mask) {
    switch (form) {
        case DcdCommandForm::SetBits:
            return current | mask;
        case DcdCommandForm::ClearBits:
            return current & ~mask;
        default:
            // For a write the mask argument is the command's own value, and it goes on the bus
            // unchanged.
            return mask;
    }
}

// What the register holds after the bus value reaches it through `alias`.
std::uint32_t afterWrite(Alias alias, std::uint32_t current, std::uint32_t written) {
    switch (alias) {
        case Alias::Set:
            return current | written;
        case Alias::Clear:
            return current & ~written;
        case Alias::Toggle:
            return current ^ written;
        default:
            return written;
    }
}

DcdWrite dcdWriteOf(const DcdTextCommand& command) {
    const DcdOperation operation = command.form == DcdCommandForm::SetBits     ? DcdOperation::SetBits
                                   : command.form == DcdCommandForm::ClearBits ? DcdOperation::ClearBits
                                                                               : DcdOperation::Write;
    // Every command is taken as a 4-byte access.
    return {command.address, command.value, 4, operation};
}

// The MMDC channels' clocks of registers after the reset values, the
// text's commands and `writes` (all but `leftOut`).
std::vector<std::uint32_t> ddrRates(const std::vector<DcdWrite>& text, const std::vector<DcdClockWrite>& writes,
                                    std::size_t leftOut) {
    auto registers = std::make_unique<RegisterSet>();
    // The text's commands are applied over the reset values, and the plan's writes after them, as
    // direct writes.
    loadResetBase(*registers);
    applyDcdWrites(text, *registers);
    std::vector<DcdWrite> plan;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        // leftOut == writes.size() leaves no write out and gives the planned rates.
        if (i != leftOut) plan.push_back({writes[i].address, writes[i].value, 4, DcdOperation::Write});
    }
    applyDcdWrites(plan, *registers);
    const SummarySource summary(*registers, Wiring::Silicon);
    return {summary.view().rate(clk::MMDC_CH0_AXI), summary.view().rate(clk::MMDC_CH1_AXI)};
}

}  // namespace

std::uint32_t registerAt(std::uint32_t address, Alias& alias) {
    alias = Alias::Direct;
    // Only analog addresses can be aliases; any other address is its own register.
    if (address < ccm::kAnalogPhysicalBase || address - ccm::kAnalogPhysicalBase >= ccm::kAnalogLength) return address;
    const std::uint32_t offset = address - ccm::kAnalogPhysicalBase;
    for (const ccm::Register& r : ccm::kRegisters) {
        if (r.block != ccm::Block::Analog || r.aliases != ccm::Aliases::SetClearToggle) continue;
        constexpr Alias kAliasAt[] = {Alias::Direct, Alias::Set, Alias::Clear, Alias::Toggle};
        for (std::uint32_t k = 1; k <= 3; ++k) {
            // An alias lies 4, 8 or 12 bytes past the register: for a register at offset 0x10, a
            // write to offset 0x18 is its clear alias.
            if (offset == r.offset + 4 * k) {
                alias = kAliasAt[k];
                return ccm::kAnalogPhysicalBase + r.offset;
            }
        }
    }
    return address;
}

bool changesRegister(const DcdTextCommand& command) {
    return command.form == DcdCommandForm::Write || command.form == DcdCommandForm::SetBits ||
           command.form == DcdCommandForm::ClearBits;
}

Effects effectsOf(const std::vector<DcdTextCommand>& commands) {
    Effects effects;
    for (const DcdTextCommand& command : commands) {
        if (!changesRegister(command)) continue;
        Alias alias = Alias::Direct;
        RegisterEffect& effect = effects[registerAt(command.address, alias)];
        // A direct write makes the value known and drops any pending changes.
        if (alias == Alias::Direct && command.form == DcdCommandForm::Write) {
            effect = {true, command.value, {}};
        } else if (effect.written) {
            // Once the value is known, a later SET_BIT, CLR_BIT or alias write is folded into it.
            effect.value = afterWrite(alias, effect.value, busValue(command.form, effect.value, command.value));
        } else {
            // On a register of unknown value the change is only recorded, in order.
            effect.changes.push_back({command.form, alias, command.value});
        }
    }
    return effects;
}

Effects withWrites(Effects effects, const std::vector<DcdClockWrite>& writes) {
    for (const DcdClockWrite& write : writes) effects[write.address] = {true, write.value, {}};
    return effects;
}

bool isMmdcAddress(std::uint32_t address) {
    // The range is 0x8000 bytes from channel 0's base.
    return address >= ddrregs::kMmdcChannelBase[0] && address - ddrregs::kMmdcChannelBase[0] < 0x8000u;
}

std::vector<bool> ddrClockWrites(const std::vector<DcdTextCommand>& commands,
                                 const std::vector<DcdClockWrite>& writes) {
    std::vector<DcdWrite> text;
    for (const DcdTextCommand& command : commands) {
        if (changesRegister(command)) text.push_back(dcdWriteOf(command));
    }
    const std::vector<std::uint32_t> planned = ddrRates(text, writes, writes.size());
    std::vector<bool> moves(writes.size(), false);
    // A write moves the DDR clock when leaving it out changes either channel's rate from the
    // planned one.
    for (std::size_t i = 0; i < writes.size(); ++i) moves[i] = ddrRates(text, writes, i) != planned;
    return moves;
}

}  // namespace dcd_update

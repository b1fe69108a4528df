/*
 * Replays a register source's MMDC and DDR pad writes over the MMDC reset values into per-channel
 * register images, then decodes those images into timings, geometry, refresh, MDSCR commands and
 * DDR3 mode-register fields. collectDdrSetup comes first: every decoder reads a ChannelRegisters
 * it filled, or a raw value taken from one. Register and pad lookups go through the ddrregs
 * tables, and field layouts through the mmdc_fields tables, so each decoder is mostly rawOf calls
 * plus small code-to-value tables. Reserved codes in the geometry, refresh, CAS latency and Rtt
 * decoders come out as 0.
 */
#include "ddr_setup.h"

#include <algorithm>
#include <cstdio>

#include "register_names.h"

namespace ddr {
namespace {

// The new word after a write of `width` bytes at `address` (the word's
// address plus 0..3), as the DCD's operation applies it.
std::uint32_t applied(std::uint32_t old, const DcdWrite& write) {
    // Byte lane of the write within its word: a 1-byte write at word + 2 shifts by 16.
    const std::uint32_t shift = (write.address % 4) * 8;
    // A write of 4 or more bytes covers the whole word; otherwise the mask spans width bytes from
    // that lane, e.g. width 1 at +2 gives 0x00FF0000 and width 2 at +0 gives 0x0000FFFF.
    const std::uint32_t mask = write.width >= 4 ? 0xFFFFFFFFu : ((1u << (write.width * 8)) - 1u) << shift;
    // Value bits outside the mask are dropped, so value 0x1AB written as one byte at +2 becomes
    // 0x00AB0000.
    const std::uint32_t bits = (write.value << shift) & mask;
    switch (write.operation) {
        case DcdOperation::Write:
            // A plain write replaces only the masked bytes and keeps the rest of the old word.
            return (old & ~mask) | bits;
        // Clear-bits and set-bits touch only the bits set in the shifted value, so zero bits in
        // the value leave the old word alone.
        case DcdOperation::ClearBits:
            return old & ~bits;
        case DcdOperation::SetBits:
            return old | bits;
    }
    // Reached only for an operation value outside the enum; the word is then left unchanged.
    return old;
}

// channel is an out parameter, meaningful only when the result is not -1; an address inside a
// channel's window at an offset the table lacks also yields -1, so the caller then tries it as a
// pad.
int mmdcRowAt(std::uint32_t word, int& channel) {
    for (channel = 0; channel < 2; ++channel) {
        const std::uint32_t base = ddrregs::kMmdcChannelBase[channel];
        if (word < base || word >= base + ddrregs::kMmdcChannelLength) continue;
        for (std::size_t row = 0; row < ddrregs::kMmdcRegisterCount; ++row)
            if (ddrregs::kMmdcRegisters[row].offset == word - base) return static_cast<int>(row);
    }
    return -1;
}

// Pad rows hold absolute addresses, unlike MMDC offsets, so the whole word address is matched.
int padRowAt(std::uint32_t word) {
    for (std::size_t row = 0; row < ddrregs::kDdrPadCount; ++row)
        if (ddrregs::kDdrPads[row].address == word) return static_cast<int>(row);
    return -1;
}

// The Rtt decoders report both off and their reserved codes as 0, so both print as off.
std::string ohms(std::uint32_t value) { return value == 0 ? "off" : std::to_string(value) + " ohm"; }

}  // namespace

// channel indexes the prefix array with no range check, so it must be 0 or 1.
std::string channelRegisterName(int channel, const char* reg) {
    return std::string(regnames::kMmdcChannelPrefix[channel]) + reg;
}

DdrSetup collectDdrSetup(const std::vector<DcdWrite>& writes) {
    DdrSetup setup;
    // Both channels start from the reset values, marked fromReset, so a register the source never
    // writes still decodes as the hardware holds it after reset.
    for (ChannelRegisters& registers : setup.channel) {
        for (const ResetValue& reset : kMmdcResetValues) {
            const std::size_t row = ddrregs::mmdcRowOf(reset.reg);
            registers.value[row] = reset.value;
            registers.fromReset.set(row);
        }
    }
    // position advances only on MMDC and pad writes, so first, last and ScrWrite::position ignore
    // the source's writes to other registers.
    std::size_t position = 0;
    for (const DcdWrite& write : writes) {
        // Byte and halfword writes land in their containing word; applied() picks the lane from
        // the low two address bits.
        const std::uint32_t word = write.address & ~3u;
        int channel = 0;
        const int mmdcRow = mmdcRowAt(word, channel);
        if (mmdcRow >= 0) {
            ChannelRegisters& registers = setup.channel[channel];
            const auto row = static_cast<std::size_t>(mmdcRow);
            registers.value[row] = applied(registers.value[row], write);
            // first is set once, on the register's first write; last follows every write, so a
            // register written once has first equal to last.
            if (!registers.written[row]) registers.first[row] = position;
            registers.last[row] = position;
            registers.written.set(row);
            // Any write, even a set-bits one that changes nothing, clears the register's
            // reset-value mark.
            registers.fromReset.reset(row);
            // Each MDSCR write is kept with the register's value right after it, since the final
            // value alone would show only the last command sent.
            if (row == ddrregs::mmdcRowOf("MDSCR")) setup.scr.push_back({channel, position, registers.value[row]});
            ++setup.mmdcWrites;
            ++position;
            continue;
        }
        // Only words not matched as MMDC registers are tried as pads; a word matching neither is
        // skipped without advancing position.
        const int padRow = padRowAt(word);
        if (padRow >= 0) {
            const auto row = static_cast<std::size_t>(padRow);
            setup.pad[row] = applied(setup.pad[row], write);
            setup.padWritten.set(row);
            ++setup.padWrites;
            ++position;
        }
    }
    return setup;
}

// Names come out in kMmdcRegisters order, only for rows still marked fromReset.
std::vector<std::string> registersFromReset(const ChannelRegisters& channel) {
    std::vector<std::string> names;
    for (std::size_t row = 0; row < ddrregs::kMmdcRegisterCount; ++row)
        if (channel.fromReset[row]) names.push_back(ddrregs::kMmdcRegisters[row].name);
    return names;
}

std::vector<TimingValue> decodeTimings(const ChannelRegisters& channel, double clockHz) {
    std::vector<TimingValue> timings;
    // Holds tRP in clocks for the AfterTrp row, which relies on MDCFG1's table listing tRP before
    // tRPA.
    std::uint32_t trpClocks = 0;
    for (const TimingTable& table : kTimingTables) {
        for (std::size_t i = 0; i < table.count; ++i) {
            const TimingField& field = table.rows[i];
            const std::uint32_t raw = rawOf(field, channel.get(field.reg));
            // Example: tRP raw 5 plus 1 gives 6 clocks; tRPA raw 1 then gives 6 + 1 = 7 clocks.
            const std::uint32_t clocks =
                field.counts == Counts::AfterTrp ? trpClocks + raw : raw + static_cast<std::uint32_t>(field.plus);
            if (std::string_view(field.name) == "tRP") trpClocks = clocks;
            // 6 clocks at 528 MHz give 6e9 / 528e6, about 11.4 ns.
            timings.push_back({&field, raw, clocks, clocks * 1e9 / clockHz});
        }
    }
    return timings;
}

// Returns the first match; the pointer refers into timings, so it stays valid only while that
// vector is unchanged and alive.
const TimingValue* findTiming(const std::vector<TimingValue>& timings, const char* name) {
    for (const TimingValue& t : timings)
        if (std::string_view(t.field->name) == name) return &t;
    return nullptr;
}

Geometry decodeGeometry(const ChannelRegisters& channel) {
    Geometry g;
    const std::uint32_t mdctl = channel.get("MDCTL");
    const std::uint32_t mdmisc = channel.get("MDMISC");
    // Indexed by MDCTL's column code; codes 5 to 7 are reserved and give 0 bits.
    static constexpr std::uint32_t kColumnBits[8] = {9, 10, 11, 8, 12, 0, 0, 0};
    static constexpr std::uint32_t kBusWidth[4] = {16, 32, 64, 0};
    const std::uint32_t row = rawOf(kRow, mdctl);
    // Row codes 0 to 5 mean 11 to 16 bits; 6 and 7 are reserved and give 0.
    g.rowBits = row <= 5 ? row + 11 : 0;
    g.columnBits = kColumnBits[rawOf(kCol, mdctl)];
    g.busWidth = kBusWidth[rawOf(kDsiz, mdctl)];
    g.burstLength = rawOf(kBurst, mdctl) ? 8 : 4;
    // Each enabled chip select adds one, so chipSelects is 0, 1 or 2.
    g.chipSelects = rawOf(kSde0, mdctl) + rawOf(kSde1, mdctl);
    g.banks = rawOf(kFourBanks, mdmisc) ? 4 : 8;
    g.ddr3 = rawOf(kDdrType, mdmisc) == 0;
    g.mirror = rawOf(kAddrMirror, mdmisc) != 0;
    g.bankInterleave = rawOf(kBankInterleaveOn, mdmisc) != 0;
    g.cs0End = rawOf(kCs0End, channel.get("MDASP"));
    // CS0_END counts 32 MiB steps from address 0 including its last step: raw 71 gives (71 + 1) *
    // 32 = 2304 MiB, the 256 MiB start plus 2 GiB.
    g.cs0EndMiB = (g.cs0End + 1ull) * 32;
    // Any reserved geometry code leaves csMiB, and so totalMiB, at 0.
    if (g.rowBits != 0 && g.columnBits != 0 && g.busWidth != 0) {
        // Example: 15 row bits, 10 column bits, 8 banks and a 64-bit bus give 2^25 * 8 * 8 bytes,
        // 2048 MiB per chip select.
        const std::uint64_t bytes = (1ull << (g.rowBits + g.columnBits)) * g.banks * (g.busWidth / 8);
        g.csMiB = bytes >> 20;
    }
    g.totalMiB = g.csMiB * g.chipSelects;
    return g;
}

// One chip select of 2048 MiB needs CS0 to end at 256 + 2048 = 2304 MiB; the result never exceeds
// the 4096 MiB map end.
std::uint64_t cs0EndNeededMiB(const Geometry& g) { return std::min(kDdrStartMiB + g.csMiB, kDdrMapEndMiB); }

std::uint64_t unaddressableMiB(const Geometry& g) {
    // Two 2048 MiB chip selects end at 4352 MiB, leaving 256 MiB past the map.
    const std::uint64_t end = kDdrStartMiB + g.totalMiB;
    return end > kDdrMapEndMiB ? end - kDdrMapEndMiB : 0;
}

Refresh decodeRefresh(const ChannelRegisters& channel, double clockHz) {
    Refresh r;
    const std::uint32_t mdref = channel.get("MDREF");
    r.refSel = rawOf(kRefSel, mdref);
    r.refr = rawOf(kRefr, mdref);
    r.refCnt = rawOf(kRefCnt, mdref);
    double periodUs = 0;
    switch (r.refSel) {
        case 0: periodUs = 1e6 / 64000; break;   // the 64 kHz refresh clock
        case 1: periodUs = 1e6 / 32000; break;   // the 32 kHz clock
        case 2: periodUs = r.refCnt * 1e6 / clockHz; break;  // REF_CNT DDR clocks
        default: break;
    }
    // REFR holds commands per period minus one: the 64 kHz clock (15.625 us) with REFR 3 gives one
    // refresh about every 3.9 us; REF_SEL 3 leaves the period, and so the interval, at 0.
    r.intervalUs = periodUs / (r.refr + 1);
    return r;
}

ScrCommand decodeScr(std::uint32_t value) {
    ScrCommand c;
    c.conReq = rawOf(kConReq, value) != 0;
    c.cs = rawOf(kScrCs, value);
    c.mr = rawOf(kScrBa, value);
    c.operand = rawOf(kScrAddress, value);
    switch (rawOf(kScrCmd, value)) {
        case 0: c.kind = ScrCommand::None; break;
        case 1: c.kind = ScrCommand::PrechargeAll; break;
        case 2: c.kind = ScrCommand::AutoRefresh; break;
        case 3: c.kind = ScrCommand::LoadModeRegister; break;
        case 4: c.kind = ScrCommand::ZqCalibration; break;
        case 5: c.kind = ScrCommand::ForcedPrechargeAll; break;
        // Command codes 6 and 7 have no name here and become Other.
        default: c.kind = ScrCommand::Other; break;
    }
    return c;
}

namespace {
std::uint32_t bit(std::uint32_t v, unsigned n) { return (v >> n) & 1u; }
// Extracts bits hi to lo of v; every caller's field is narrower than 32 bits, which the shift
// needs.
std::uint32_t bits(std::uint32_t v, unsigned hi, unsigned lo) { return (v >> lo) & ((1u << (hi - lo + 1)) - 1u); }
}  // namespace

// MR0 CAS latency, A6:A4 with A2 below them: 0b0010 5 ... 0b1110 11, then
// A2 set: 0b0001 12, 0b0011 13, 0b0101 14, 0b0111 15, 0b1001 16.
std::uint32_t mr0CasLatency(std::uint32_t operand) {
    // The A6:A4 bits shifted left with A2 appended form a 4-bit code whose low bit selects the
    // upper latency range.
    const std::uint32_t code = bits(operand, 6, 4) << 1 | bit(operand, 2);
    if (code == 0) return 0;
    // Even codes give one clock per step of 2 from code 2 (5 clocks); odd codes 1 to 9 give 12 to
    // 16, and code 0 and odd codes above 9 are reserved, returned as 0.
    if (code % 2 == 0) return code / 2 + 4;
    return code <= 9 ? code / 2 + 12 : 0;
}

// MR0 write recovery, A11:A9: 0 16, 1 5, 2 6, 3 7, 4 8, 5 10, 6 12, 7 14.
std::uint32_t mr0WriteRecovery(std::uint32_t operand) {
    static constexpr std::uint32_t kWr[8] = {16, 5, 6, 7, 8, 10, 12, 14};
    // Every 3-bit code has a value here, so this never returns 0.
    return kWr[bits(operand, 11, 9)];
}

// MR1 Rtt_Nom, A9 A6 A2: 0 off, 1 RZQ/4, 2 RZQ/2, 3 RZQ/6, 4 RZQ/12, 5 RZQ/8 (RZQ 240 ohm).
std::uint32_t mr1RttNomOhms(std::uint32_t operand) {
    static constexpr std::uint32_t kRtt[8] = {0, 60, 120, 40, 20, 30, 0, 0};
    // The three scattered bits are packed A9, A6, A2 from high to low into the table index; codes
    // 6 and 7 map to 0.
    return kRtt[bit(operand, 9) << 2 | bit(operand, 6) << 1 | bit(operand, 2)];
}

// MR2 CWL, A5:A3: 0 5 ... 3 8 (4 to 7 for faster grades: 9 to 12).
std::uint32_t mr2Cwl(std::uint32_t operand) { return bits(operand, 5, 3) + 5; }

// MR2 Rtt_WR, A10:A9: 0 off, 1 RZQ/4, 2 RZQ/2.
std::uint32_t mr2RttWrOhms(std::uint32_t operand) {
    static constexpr std::uint32_t kRtt[4] = {0, 60, 120, 0};
    // Code 3 is reserved and maps to 0.
    return kRtt[bits(operand, 10, 9)];
}

// MPODTCTRL ODTn_INT_RES: 120 / raw ohm, 0 off.
std::uint32_t odtResistanceOhms(std::uint32_t raw) { return raw == 0 ? 0 : 120 / raw; }
// Integer division of 240 by the DSE code: raw 6 gives 40 ohm, raw 7 gives 34; raw 0 means the
// driver is off.
std::uint32_t padDriveOhms(std::uint32_t value) {
    const std::uint32_t raw = rawOf(kPadDse, value);
    return raw == 0 ? 0 : 240 / raw;
}
// Same scheme over 120 for the pad's ODT field: raw 2 gives 60 ohm.
std::uint32_t padOdtOhms(std::uint32_t value) {
    const std::uint32_t raw = rawOf(kPadOdt, value);
    return raw == 0 ? 0 : 120 / raw;
}

// mr 0, 1 and 2 have their own field layouts; any other number, 3 included, is decoded as MR3's
// MPR fields.
std::vector<ModeField> decodeModeRegister(std::uint32_t mr, std::uint32_t op) {
    static constexpr const char* kBurst[4] = {"8 (fixed)", "4 or 8 on the fly", "chop 4 (fixed)", "reserved"};
    static constexpr const char* kDrive[4] = {"RZQ/6 (40 ohm)", "RZQ/7 (34 ohm)", "reserved", "reserved"};
    static constexpr const char* kAdditive[4] = {"0", "CL-1", "CL-2", "reserved"};
    // Turns a 0 from mr0CasLatency into the word reserved; other numeric fields print as they are.
    const auto number = [](std::uint32_t v) { return v == 0 ? std::string("reserved") : std::to_string(v); };
    switch (mr) {
        case 0:
            return {{"burst_length", kBurst[bits(op, 1, 0)]},
                    {"cas_latency", number(mr0CasLatency(op))},
                    {"write_recovery", std::to_string(mr0WriteRecovery(op))},
                    {"dll_reset", bit(op, 8) ? "yes" : "no"},
                    {"precharge_power_down", bit(op, 12) ? "fast exit (DLL on)" : "slow exit (DLL off)"}};
        case 1:
            // The drive index packs A5 above A1, and A0 set reads as the DLL disabled.
            return {{"dll", bit(op, 0) ? "disabled" : "enabled"},
                    {"drive_strength", kDrive[bit(op, 5) << 1 | bit(op, 1)]},
                    {"rtt_nom", ohms(mr1RttNomOhms(op))},
                    {"additive_latency", kAdditive[bits(op, 4, 3)]},
                    {"write_levelling", bit(op, 7) ? "on" : "off"},
                    {"output", bit(op, 12) ? "off" : "on"}};
        case 2:
            return {{"cwl", std::to_string(mr2Cwl(op))},
                    {"rtt_wr", ohms(mr2RttWrOhms(op))},
                    {"self_refresh_temperature", bit(op, 7) ? "extended" : "normal"},
                    {"auto_self_refresh", bit(op, 6) ? "on" : "off"}};
        default:
            return {{"mpr", bit(op, 2) ? "on" : "off"}, {"mpr_location", std::to_string(bits(op, 1, 0))}};
    }
}

}  // namespace ddr

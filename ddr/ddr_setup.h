#pragma once
// The DDR half of a register source: the MMDC and DDR pad writes of a DCD
// (or the named registers of settings text), in the order the boot ROM makes
// them, and what they set up: geometry, timings, refresh, the mode-register
// commands sent through MDSCR, ODT, ZQ, power saving, calibration and pads.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dcd_source.h"
#include "ddr_registers.h"
#include "mmdc_fields.h"

namespace ddr {

// One MMDC channel's registers as the writes leave them.
struct ChannelRegisters {
    std::array<std::uint32_t, ddrregs::kMmdcRegisterCount> value{};
    std::bitset<ddrregs::kMmdcRegisterCount> written;
    // Position in the source's MMDC and pad writes of each register's first
    // and last write.
    std::array<std::size_t, ddrregs::kMmdcRegisterCount> first{};
    std::array<std::size_t, ddrregs::kMmdcRegisterCount> last{};

    // The registers of kMmdcResetValues the source never wrote: they hold
    // their reset values.
    std::bitset<ddrregs::kMmdcRegisterCount> fromReset;

    bool has(const char* reg) const { return written[ddrregs::mmdcRowOf(reg)]; }
    std::uint32_t get(const char* reg) const { return value[ddrregs::mmdcRowOf(reg)]; }
};

// One write to a channel's MDSCR, in order.
struct ScrWrite {
    int channel;
    std::size_t position;  // among the source's MMDC and pad writes
    std::uint32_t value;
};

struct DdrSetup {
    ChannelRegisters channel[2];
    std::array<std::uint32_t, ddrregs::kDdrPadCount> pad{};
    std::bitset<ddrregs::kDdrPadCount> padWritten;
    std::vector<ScrWrite> scr;
    std::size_t mmdcWrites = 0;
    std::size_t padWrites = 0;
};

// The source's writes to the MMDC and the DDR pads, applied in order over
// the MMDC's reset values (kMmdcResetValues; the pads and other registers
// over zero): a clear-bits or set-bits write changes the bits it names, a 1-
// or 2-byte write its bytes. Every other write is passed over.
DdrSetup collectDdrSetup(const std::vector<DcdWrite>& writes);

// The short names of the registers of a channel that hold their reset
// values, in table order ("MDOR", "MDPDC").
std::vector<std::string> registersFromReset(const ChannelRegisters& channel);

// A timing field's value in one channel.
struct TimingValue {
    const TimingField* field;
    std::uint32_t raw;
    std::uint32_t clocks;
    double ns;
};

// Every timing field of kTimingTables, in table order, at `clockHz`.
std::vector<TimingValue> decodeTimings(const ChannelRegisters& channel, double clockHz);
// The named one of `timings`, or null.
const TimingValue* findTiming(const std::vector<TimingValue>& timings, const char* name);

struct Geometry {
    bool ddr3 = true;
    std::uint32_t busWidth = 0;     // bits; 0 for the reserved code
    std::uint32_t chipSelects = 0;  // SDE_0 + SDE_1
    std::uint32_t rowBits = 0;      // 0 for a reserved code
    std::uint32_t columnBits = 0;   // 0 for a reserved code
    std::uint32_t banks = 8;
    std::uint32_t burstLength = 8;
    std::uint64_t csMiB = 0;        // per chip select
    std::uint64_t totalMiB = 0;
    bool mirror = false;
    bool bankInterleave = false;
    std::uint32_t cs0End = 0;       // MDASP raw
    std::uint64_t cs0EndMiB = 0;    // where CS0's space ends, from address 0 (the DDR starts at 256 MiB)
};
Geometry decodeGeometry(const ChannelRegisters& channel);

// The 6Quad maps its DDR from 256 MiB to the end of the 4 GiB address space:
// 3840 MiB. CS0_END's largest value, 127, ends CS0 there.
constexpr std::uint64_t kDdrStartMiB = 256;
constexpr std::uint64_t kDdrMapEndMiB = 4096;
// Where CS0 must end (from address 0): after its size, or at the map's end.
std::uint64_t cs0EndNeededMiB(const Geometry& g);
// The memory of the chip selects on that lies past the map's end.
std::uint64_t unaddressableMiB(const Geometry& g);

struct Refresh {
    std::uint32_t refSel = 0, refr = 0, refCnt = 0;
    double intervalUs = 0;  // between refresh commands; 0 for the reserved REF_SEL 3
};
Refresh decodeRefresh(const ChannelRegisters& channel, double clockHz);

// An MDSCR write as a DDR3 command.
struct ScrCommand {
    enum Kind { None, PrechargeAll, AutoRefresh, LoadModeRegister, ZqCalibration, ForcedPrechargeAll, Other };
    Kind kind = None;
    bool conReq = false;
    std::uint32_t cs = 0;
    std::uint32_t mr = 0;       // bank address: the mode register's number
    std::uint32_t operand = 0;  // A15..A0
};
ScrCommand decodeScr(std::uint32_t value);

// The decoded fields of a mode register, as "name value" pairs in the
// datasheet's words.
struct ModeField {
    std::string name;
    std::string value;
};
std::vector<ModeField> decodeModeRegister(std::uint32_t mr, std::uint32_t operand);
// MR0's CAS latency and write recovery in clocks, MR1's Rtt_Nom and MR2's
// Rtt_WR in ohms (0 = off), MR2's CWL; 0 for a reserved code.
std::uint32_t mr0CasLatency(std::uint32_t operand);
std::uint32_t mr0WriteRecovery(std::uint32_t operand);
std::uint32_t mr1RttNomOhms(std::uint32_t operand);
std::uint32_t mr2Cwl(std::uint32_t operand);
std::uint32_t mr2RttWrOhms(std::uint32_t operand);
// MPODTCTRL's ODTn_INT_RES in ohms (0 = off).
std::uint32_t odtResistanceOhms(std::uint32_t raw);
// A DDR pad's drive strength and termination in ohms (0 = off).
std::uint32_t padDriveOhms(std::uint32_t value);
std::uint32_t padOdtOhms(std::uint32_t value);

// "MMDC_P0_MDCFG0" for a register of a channel.
std::string channelRegisterName(int channel, const char* reg);

}  // namespace ddr

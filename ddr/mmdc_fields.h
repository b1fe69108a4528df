#pragma once
// The MMDC's fields as the i.MX 6Dual/6Quad reference manual lays them out,
// one table per register, one row per field. The rule that turns a raw value
// into clocks is data too: clocks = raw + plus, or for tRPA the tRP in
// clocks plus the raw bit. Decoding, checking and planning read these tables.
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace ddr {

enum class Counts : std::uint8_t {
    Plus,       // clocks = raw + plus
    AfterTrp,   // clocks = tRP + raw (MDCFG1 tRPA: 0 = tRP, 1 = tRP + 1)
};

struct TimingField {
    const char* name;
    const char* reg;  // MMDC register, short name
    std::uint8_t hi, lo;
    std::int8_t plus;
    Counts counts;
    const char* what;
};

constexpr Counts kPlus = Counts::Plus;

// clang-format off
constexpr TimingField kMdcfg0[] = {
    // name          register  hi  lo plus counts  what
    {"tRFC",         "MDCFG0", 31, 24, 1, kPlus, "refresh command to activate or refresh"},
    {"tXS",          "MDCFG0", 23, 16, 1, kPlus, "exit self refresh to a command not needing the DLL"},
    {"tXP",          "MDCFG0", 15, 13, 1, kPlus, "exit power-down to any command"},
    {"tXPDLL",       "MDCFG0", 12,  9, 1, kPlus, "exit precharge power-down to a command needing the DLL"},
    {"tFAW",         "MDCFG0",  8,  4, 1, kPlus, "four-activate window"},
    {"tCL",          "MDCFG0",  3,  0, 3, kPlus, "CAS read latency"},
};
constexpr TimingField kMdcfg1[] = {
    {"tRCD",         "MDCFG1", 31, 29, 1, kPlus, "activate to read or write"},
    {"tRP",          "MDCFG1", 28, 26, 1, kPlus, "precharge period"},
    {"tRC",          "MDCFG1", 25, 21, 1, kPlus, "activate to activate, same bank"},
    {"tRAS",         "MDCFG1", 20, 16, 1, kPlus, "activate to precharge"},
    {"tRPA",         "MDCFG1", 15, 15, 0, Counts::AfterTrp, "precharge-all period: tRP, or tRP + 1"},
    {"tWR",          "MDCFG1", 11,  9, 1, kPlus, "write recovery"},
    {"tMRD",         "MDCFG1",  8,  5, 1, kPlus, "mode register set to command (the larger of tMRD and tMOD)"},
    {"CWL",          "MDCFG1",  2,  0, 2, kPlus, "CAS write latency"},
};
constexpr TimingField kMdcfg2[] = {
    {"tDLLK",        "MDCFG2", 24, 16, 1, kPlus, "DLL lock"},
    {"tRTP",         "MDCFG2",  8,  6, 1, kPlus, "read to precharge"},
    {"tWTR",         "MDCFG2",  5,  3, 1, kPlus, "write to read"},
    {"tRRD",         "MDCFG2",  2,  0, 1, kPlus, "activate to activate, other bank"},
};
constexpr TimingField kMdpdc[] = {
    {"tCKE",         "MDPDC",  18, 16, 1, kPlus, "CKE minimum pulse width"},
    {"tCKSRX",       "MDPDC",   5,  3, 0, kPlus, "valid clock before self-refresh exit"},
    {"tCKSRE",       "MDPDC",   2,  0, 0, kPlus, "valid clock after self-refresh entry"},
};
constexpr TimingField kMdor[] = {
    {"tXPR",         "MDOR",   23, 16, 1, kPlus, "exit reset (CKE high) to a command"},
};
constexpr TimingField kMdotc[] = {
    {"tAOFPD",       "MDOTC",  29, 27, 1, kPlus, "asynchronous ODT turn-off delay"},
    {"tAONPD",       "MDOTC",  26, 24, 1, kPlus, "asynchronous ODT turn-on delay"},
    {"tANPD",        "MDOTC",  23, 20, 1, kPlus, "ODT to power-down entry latency"},
    {"tAXPD",        "MDOTC",  19, 16, 1, kPlus, "power-down exit to ODT latency"},
    {"tODTLon",      "MDOTC",  14, 12, 0, kPlus, "ODT turn-on latency"},
    {"tODT_idle_off","MDOTC",   8,  4, 0, kPlus, "ODT turn-off after the last read or write"},
};
constexpr TimingField kMdmiscLatencies[] = {
    {"RALAT",        "MDMISC",  8,  6, 0, kPlus, "read additional latency"},
    {"WALAT",        "MDMISC", 17, 16, 0, kPlus, "write additional latency"},
};
// clang-format on

struct TimingTable {
    const TimingField* rows;
    std::size_t count;
};

// Every timing field, register by register.
constexpr TimingTable kTimingTables[] = {
    {kMdcfg0, std::size(kMdcfg0)}, {kMdcfg1, std::size(kMdcfg1)}, {kMdcfg2, std::size(kMdcfg2)},
    {kMdpdc, std::size(kMdpdc)},   {kMdor, std::size(kMdor)},     {kMdotc, std::size(kMdotc)},
    {kMdmiscLatencies, std::size(kMdmiscLatencies)},
};

constexpr std::uint32_t fieldWidth(const TimingField& f) { return f.hi - f.lo + 1u; }
constexpr std::uint32_t fieldMax(const TimingField& f) { return (1u << fieldWidth(f)) - 1u; }
constexpr std::uint32_t rawOf(const TimingField& f, std::uint32_t value) { return (value >> f.lo) & fieldMax(f); }

// The MMDC registers the decode reads, at their reset values (the reference
// manual's MMDC memory map). A register a source never writes holds these:
// a DCD that leaves MDOR alone runs tXPR at 160 clocks, not at 1.
struct ResetValue {
    const char* reg;
    std::uint32_t value;
};
// clang-format off
constexpr ResetValue kMmdcResetValues[] = {
    // register      reset
    {"MDCTL",        0x03110000},
    {"MDPDC",        0x00030012},
    {"MDOTC",        0x12272000},
    {"MDCFG0",       0x323622D3},
    {"MDCFG1",       0xB66D0B63},
    {"MDCFG2",       0x00C70092},
    {"MDMISC",       0x00001600},
    {"MDSCR",        0x00000000},
    {"MDREF",        0x0000C000},
    {"MDRWD",        0x0F9F26D2},
    {"MDOR",         0x009F0E0E},
    {"MDASP",        0x0000003F},
    {"MAPSR",        0x00001007},
    {"MPZQHWCTRL",   0xA1380000},
    {"MPODTCTRL",    0x00000000},
    {"MPRDDLCTL",    0x40404040},
    {"MPWRDLCTL",    0x40404040},
};
// clang-format on

// A plain field (not a timing): register, bits.
struct Field {
    const char* reg;
    std::uint8_t hi, lo;
};
constexpr std::uint32_t rawOf(const Field& f, std::uint32_t value) {
    return (value >> f.lo) & ((1u << (f.hi - f.lo + 1u)) - 1u);
}

// clang-format off
// MDCTL: chip selects, geometry, burst, bus width.
constexpr Field kSde0       = {"MDCTL",  31, 31};
constexpr Field kSde1       = {"MDCTL",  30, 30};
constexpr Field kRow        = {"MDCTL",  26, 24};  // 0 = 11 bits ... 5 = 16 bits
constexpr Field kCol        = {"MDCTL",  22, 20};  // 0 = 9, 1 = 10, 2 = 11, 3 = 8, 4 = 12 bits
constexpr Field kBurst      = {"MDCTL",  19, 19};  // 0 = 4, 1 = 8
constexpr Field kDsiz       = {"MDCTL",  17, 16};  // 0 = 16, 1 = 32, 2 = 64 bits
// MDMISC
constexpr Field kAddrMirror = {"MDMISC", 19, 19};
constexpr Field kBankInterleaveOn = {"MDMISC", 12, 12};
constexpr Field kFourBanks  = {"MDMISC",  5,  5};  // 0 = 8 banks, 1 = 4 banks
constexpr Field kDdrType    = {"MDMISC",  4,  3};  // 0 = DDR3, 1 = LPDDR2
// MDASP
constexpr Field kCs0End     = {"MDASP",   6,  0};  // last address of CS0, in 256 Mb (32 MiB) steps from 0
// MDREF
constexpr Field kRefCnt     = {"MDREF",  31, 16};
constexpr Field kRefSel     = {"MDREF",  15, 14};  // 0 = 64 kHz, 1 = 32 kHz, 2 = REF_CNT DDR clocks
constexpr Field kRefr       = {"MDREF",  13, 11};  // refresh commands per period: raw + 1
// MDSCR
constexpr Field kScrAddress = {"MDSCR",  31, 16};  // the mode register's value (A15..A0)
constexpr Field kConReq     = {"MDSCR",  15, 15};
constexpr Field kWlEn       = {"MDSCR",   9,  9};
constexpr Field kScrCmd     = {"MDSCR",   6,  4};  // 0 none, 1 precharge-all, 2 auto-refresh, 3 MRS, 4 ZQ
constexpr Field kScrCs      = {"MDSCR",   3,  3};
constexpr Field kScrBa      = {"MDSCR",   2,  0};  // the mode register's number
// MPODTCTRL: the controller's termination per byte, and where it is on.
constexpr Field kOdt0Res    = {"MPODTCTRL", 6, 4};  // 0 off, 1 120, 2 60, 3 40, 4 30, 5 24, 6 20, 7 17 ohm
constexpr Field kOdt1Res    = {"MPODTCTRL", 10, 8};
constexpr Field kOdt2Res    = {"MPODTCTRL", 14, 12};
constexpr Field kOdt3Res    = {"MPODTCTRL", 18, 16};
constexpr Field kOdtEnables = {"MPODTCTRL", 3, 0};  // RD_ACT, RD_PAS, WR_ACT, WR_PAS
// MPZQHWCTRL
constexpr Field kZqMode     = {"MPZQHWCTRL", 1, 0};  // 0 off, 1 on exit from self refresh, 2 periodic, 3 both
constexpr Field kZqPeriod   = {"MPZQHWCTRL", 5, 2};  // periodic interval: 2^raw x 1 ms / 2^?, shown raw
// MAPSR
constexpr Field kPowerSaveDisable = {"MAPSR", 0, 0};
constexpr Field kPowerSaveTimer   = {"MAPSR", 15, 8};
// DDR pads (IOMUXC)
constexpr Field kPadDse     = {"PAD", 5, 3};    // drive strength: 240 / raw ohm, 0 = off
constexpr Field kPadOdt     = {"PAD", 10, 8};   // termination: 120 / raw ohm, 0 = off
constexpr Field kPadDdrInput= {"PAD", 17, 17};  // 0 CMOS, 1 differential
constexpr Field kPadDdrSel  = {"PAD", 19, 18};  // GRP_DDR_TYPE: 3 = DDR3
constexpr Field kPadPke     = {"PAD", 12, 12};
// clang-format on

}  // namespace ddr

#pragma once
// The DDR controller's registers and the DDR pads of the i.MX 6Quad/6Dual, by
// name and address: the MMDC's two channels (P0 at physical 0x021B0000, P1 at
// 0x021B4000, the same register map in each) and the IOMUXC's pad control
// registers of the DRAM pads and pad groups. Names are the reference
// manual's: a channel register is MMDC_P0_NAME or MMDC_P1_NAME. The fields
// live with the DDR tool (ddr/mmdc_fields.h); this table knows addresses only.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace ddrregs {

constexpr std::uint32_t kMmdcChannelBase[2] = {0x021B0000u, 0x021B4000u};
constexpr std::uint32_t kMmdcChannelLength = 0x1000u;  // the registers; the block spans 0x4000
constexpr std::uint32_t kIomuxcPhysicalBase = 0x020E0000u;
constexpr std::uint32_t kIomuxcLength = 0x1000u;

struct MmdcRegister {
    const char* name;       // without the channel prefix
    std::uint32_t offset;  // from the channel's base
};

// clang-format off
constexpr MmdcRegister kMmdcRegisters[] = {
    // name            offset   what
    {"MDCTL",          0x000},  // control: chip selects on, rows, columns, burst, bus width
    {"MDPDC",          0x004},  // power-down control
    {"MDOTC",          0x008},  // ODT timing
    {"MDCFG0",         0x00C},  // timing 0: tRFC tXS tXP tXPDLL tFAW tCL
    {"MDCFG1",         0x010},  // timing 1: tRCD tRP tRC tRAS tRPA tWR tMRD tCWL
    {"MDCFG2",         0x014},  // timing 2: tDLLK tRTP tWTR tRRD
    {"MDMISC",         0x018},  // miscellaneous: DDR type, banks, latencies, mirroring
    {"MDSCR",          0x01C},  // special command: mode registers, ZQ, CON_REQ
    {"MDREF",          0x020},  // refresh control
    {"MDRWD",          0x02C},  // read/write command delay
    {"MDOR",           0x030},  // out of reset delays
    {"MDMRR",          0x034},  // MRR data (LPDDR2)
    {"MDCFG3LP",       0x038},  // timing 3 (LPDDR2)
    {"MDMR4",          0x03C},  // MR4 derating (LPDDR2)
    {"MDASP",          0x040},  // address space partition: CS0_END
    {"MAARCR",         0x400},  // arbitration and reordering
    {"MAPSR",          0x404},  // power saving
    {"MAEXIDR0",       0x408},  // exclusive ID monitor 0
    {"MAEXIDR1",       0x40C},  // exclusive ID monitor 1
    {"MADPCR0",        0x410},  // debug and profiling control 0
    {"MADPCR1",        0x414},  // debug and profiling control 1
    {"MADPSR0",        0x418},  // debug and profiling status 0
    {"MADPSR1",        0x41C},
    {"MADPSR2",        0x420},
    {"MADPSR3",        0x424},
    {"MADPSR4",        0x428},
    {"MADPSR5",        0x42C},
    {"MASBS0",         0x430},  // step by step address
    {"MASBS1",         0x434},  // step by step attributes
    {"MAGENP",         0x440},  // general purpose
    {"MPZQHWCTRL",     0x800},  // ZQ hardware control
    {"MPZQSWCTRL",     0x804},  // ZQ software control
    {"MPWLGCR",        0x808},  // write levelling general control
    {"MPWLDECTRL0",    0x80C},  // write levelling delay, bytes 0-1
    {"MPWLDECTRL1",    0x810},  // write levelling delay, bytes 2-3
    {"MPWLDLST",       0x814},  // write levelling delay-line status
    {"MPODTCTRL",      0x818},  // ODT control
    {"MPRDDQBY0DL",    0x81C},  // read DQ delays, byte 0
    {"MPRDDQBY1DL",    0x820},
    {"MPRDDQBY2DL",    0x824},
    {"MPRDDQBY3DL",    0x828},
    {"MPWRDQBY0DL",    0x82C},  // write DQ delays, byte 0
    {"MPWRDQBY1DL",    0x830},
    {"MPWRDQBY2DL",    0x834},
    {"MPWRDQBY3DL",    0x838},
    {"MPDGCTRL0",      0x83C},  // read DQS gating, bytes 0-1
    {"MPDGCTRL1",      0x840},  // read DQS gating, bytes 2-3
    {"MPDGDLST0",      0x844},  // DQS gating delay-line status
    {"MPRDDLCTL",      0x848},  // read delay line, per byte
    {"MPRDDLST",       0x84C},  // read delay-line status
    {"MPWRDLCTL",      0x850},  // write delay line, per byte
    {"MPWRDLST",       0x854},  // write delay-line status
    {"MPSDCTRL",       0x858},  // SDCLK control
    {"MPZQLP2CTL",     0x85C},  // ZQ timings (LPDDR2)
    {"MPRDDLHWCTL",    0x860},  // read delay-line hardware calibration
    {"MPWRDLHWCTL",    0x864},  // write delay-line hardware calibration
    {"MPRDDLHWST0",    0x868},
    {"MPRDDLHWST1",    0x86C},
    {"MPWRDLHWST0",    0x870},
    {"MPWRDLHWST1",    0x874},
    {"MPWLHWERR",      0x878},
    {"MPDGHWST0",      0x87C},
    {"MPDGHWST1",      0x880},
    {"MPDGHWST2",      0x884},
    {"MPDGHWST3",      0x888},
    {"MPPDCMPR1",      0x88C},
    {"MPPDCMPR2",      0x890},
    {"MPSWDAR0",       0x894},
    {"MPSWDRDR0",      0x898},
    {"MPSWDRDR1",      0x89C},
    {"MPSWDRDR2",      0x8A0},
    {"MPSWDRDR3",      0x8A4},
    {"MPSWDRDR4",      0x8A8},
    {"MPSWDRDR5",      0x8AC},
    {"MPSWDRDR6",      0x8B0},
    {"MPSWDRDR7",      0x8B4},
    {"MPMUR0",         0x8B8},  // measure unit: force a delay-line measurement
    {"MPWRCADL",       0x8BC},  // write CA delay line
    {"MPDCCR",         0x8C0},  // duty cycle control
};
// clang-format on

constexpr std::size_t kMmdcRegisterCount = std::size(kMmdcRegisters);

struct PadRegister {
    const char* name;
    std::uint32_t address;
};

// The 6Quad's DDR pads (IOMUXC_SW_PAD_CTL_PAD_DRAM_*) and pad groups
// (IOMUXC_SW_PAD_CTL_GRP_*). The 6DualLite/Solo has other addresses.
// clang-format off
constexpr PadRegister kDdrPads[] = {
    // name                                      address
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDQS5",         0x020E050C},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_DQM5",          0x020E0510},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_DQM4",          0x020E0514},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDQS4",         0x020E0518},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDQS3",         0x020E051C},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_DQM3",          0x020E0520},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDQS2",         0x020E0524},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_DQM2",          0x020E0528},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_CAS",           0x020E056C},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_RAS",           0x020E0578},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_RESET",         0x020E057C},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDCLK_0",       0x020E0588},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDBA2",         0x020E058C},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDCKE0",        0x020E0590},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDCLK_1",       0x020E0594},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDCKE1",        0x020E0598},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDODT0",        0x020E059C},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDODT1",        0x020E05A0},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDQS0",         0x020E05A8},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_DQM0",          0x020E05AC},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDQS1",         0x020E05B0},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_DQM1",          0x020E05B4},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDQS6",         0x020E05B8},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_DQM6",          0x020E05BC},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_SDQS7",         0x020E05C0},
    {"IOMUXC_SW_PAD_CTL_PAD_DRAM_DQM7",          0x020E05C4},
    {"IOMUXC_SW_PAD_CTL_GRP_B7DS",               0x020E0748},
    {"IOMUXC_SW_PAD_CTL_GRP_ADDDS",              0x020E074C},
    {"IOMUXC_SW_PAD_CTL_GRP_DDRMODE_CTL",        0x020E0750},
    {"IOMUXC_SW_PAD_CTL_GRP_DDRPKE",             0x020E0758},
    {"IOMUXC_SW_PAD_CTL_GRP_DDRMODE",            0x020E0774},
    {"IOMUXC_SW_PAD_CTL_GRP_B0DS",               0x020E0784},
    {"IOMUXC_SW_PAD_CTL_GRP_B1DS",               0x020E0788},
    {"IOMUXC_SW_PAD_CTL_GRP_CTLDS",              0x020E078C},
    {"IOMUXC_SW_PAD_CTL_GRP_B2DS",               0x020E0794},
    {"IOMUXC_SW_PAD_CTL_GRP_DDR_TYPE",           0x020E0798},
    {"IOMUXC_SW_PAD_CTL_GRP_B3DS",               0x020E079C},
    {"IOMUXC_SW_PAD_CTL_GRP_B4DS",               0x020E07A0},
    {"IOMUXC_SW_PAD_CTL_GRP_B5DS",               0x020E07A4},
    {"IOMUXC_SW_PAD_CTL_GRP_B6DS",               0x020E07A8},
};
// clang-format on

constexpr std::size_t kDdrPadCount = std::size(kDdrPads);

// The row of the MMDC register with exactly this short name, or
// kMmdcRegisterCount.
constexpr std::size_t mmdcRowOf(std::string_view name) {
    std::size_t row = 0;
    while (row < kMmdcRegisterCount && name != kMmdcRegisters[row].name) ++row;
    return row;
}

// The offset of an MMDC register named in the table; a misspelt name reads
// past the table's end, which a constant expression may not: the build fails.
constexpr std::uint32_t mmdcOffset(std::string_view name) { return kMmdcRegisters[mmdcRowOf(name)].offset; }

constexpr std::size_t padRowOf(std::string_view name) {
    std::size_t row = 0;
    while (row < kDdrPadCount && name != kDdrPads[row].name) ++row;
    return row;
}

constexpr std::uint32_t padAddress(std::string_view name) { return kDdrPads[padRowOf(name)].address; }

}  // namespace ddrregs

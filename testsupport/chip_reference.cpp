/*
 * Computes, from a snapshot of register words and pad rates, the rate and selected input that each
 * numbered clock of a fixed clock tree shows. The tree is the kNodes table: each row names its
 * inputs by name and an Op that combines their rate with a register field or a constant to get its
 * own rate. Evaluation resolves rows on demand, recursing up through parents and storing each
 * row's rate and chosen parent once per State. evaluate visits every row that carries an id and
 * caps its rate to 32 bits. It reports as parent the nearest ancestor that also carries an id, in
 * a vector indexed by id. clockIds lists those ids in ascending order and is built once.
 */
#include "chip_reference.h"

#include <map>
#include <string>

namespace chipref {
namespace {

// How a node's rate follows from its parents and its field.
enum class Op {
    // No register is read; the "osc" row gives 24,000,000 and "dummy" gives 0, so any Mux landing
    // on dummy reads 0 Hz.
    Source,         // a fixed rate (`a` Hz): the oscillators, and the empty "dummy" input
    // Any `a` other than 1 reads the CLK2 rate, and no register is consulted.
    Pad,            // the CLK1 (`a` 1) or CLK2 (`a` 2) pad input, at the state's rate
    // Unlike the gates it reads no field, so it can never switch off.
    Pass,           // passes its parent (the pads' input buffers)
    // The multiplication happens before the halving, so an odd multiplier keeps its half: a parent
    // of 24,000,000 with bits 6:0 = 88 gives 24,000,000 × 88 / 2 = 1,056,000,000.
    PllArm,         // parent × DIV_SELECT (bits 6:0) / 2
    // The masked bits are compared with 1: pll2 masks 1, so bit 0 alone decides; pll3 masks 3, so
    // only 1 gives ×22 while 2 and 3 give ×20. With a 24,000,000 parent, ×22 is 528,000,000 and
    // ×20 is 480,000,000.
    PllTwentyTwo,   // parent × 22 when the DIV_SELECT field (mask `a`) is 1, else × 20
    // A zero DENOM word yields 0 instead of dividing; NUM and DENOM are whole words, not masked.
    // Example: parent 24,000,000, DIV_SELECT 30, NUM 1, DENOM 2 → 720,000,000 + 12,000,000 =
    // 732,000,000.
    PllAudioVideo,  // parent × DIV_SELECT (bits 6:0) + parent × NUM / DENOM (NUM at +0x10, DENOM at +0x20)
    // Byte `a` picks one of four settings that share a word; FRAC 0 gives 0 rather than dividing.
    // Example: parent 528,000,000 with FRAC 24 → 396,000,000, with FRAC 27 → 352,000,000.
    Pfd,            // parent × 18 / FRAC, FRAC bits 5:0 of byte `a`
    // The field value indexes the parents list directly, so a 2-bit field over three inputs gives
    // 0 Hz and no parent for value 3. The reported parent is the selected input, not the first
    // one.
    Mux,            // the parent the field selects; none past the list
    // A field of 0 divides by 1; rounding up means 100 Hz with a field of 2 (÷3) gives 34, not 33.
    Divider,        // parent / (field + 1), rounded up
    // Only the field's low two bits index the table, and every entry is nonzero, so this never
    // divides by zero.
    Table,          // parent / the table's divisor for the field, rounded up (`a`: which table)
    // Both constants come from the row, not from registers: a 480,000,000 parent with a 1, b 4
    // gives 120,000,000; 1,056,000,000 with a 2, b 7 gives 301,714,285.
    Factor,         // parent × `a` / `b`, remainder dropped
    // Any set bit passes the parent's rate unchanged.
    Gate1,          // a one-bit enable: 0 when clear
    // Values 1, 2 and 3 all pass the parent unchanged; only 0 stops it.
    Gate2,          // a two-bit CCGR field: 0 when 0
};

// kAnalog rows read the state's analog words. kCcm and kNoBlock rows both read the ccm words, but
// kNoBlock rows only use ops that read no word.
enum Block { kNoBlock, kCcm, kAnalog };

// Value 3 maps to 1, so pll4_post_div and pll5_post_div pass their parent unchanged for it, as
// they do for 2.
constexpr std::uint32_t kPostDivTable = 1;   // 0 → ÷4, 1 → ÷2, 2 → ÷1, 3: no divisor (÷1)
// tableDivisor picks this table for any table number other than kPostDivTable.
constexpr std::uint32_t kVideoDivTable = 2;  // 0 → ÷1, 1 → ÷2, 2 → ÷1, 3 → ÷4

// One row of the tree: where its register field lives, and how its Op combines that field with the
// parent rates. Parents are referred to by name and resolved to row indices by indexOf at
// evaluation time, so a row may name a parent listed later in the table.
struct Node {
    // indexOf maps names to rows; a repeated name would resolve to its later row.
    const char* name;
    // Only rows with an id are reported by evaluate and capped to 32 bits; the others keep full
    // 64-bit rates and only feed their children.
    std::int32_t id;  // the ClockId in the chip's wiring, kNone for a node of this reading only
    Op op;
    // Selects which word array `offset` indexes.
    Block block;
    // A byte offset; word() divides it by 4, so 0x014 reads word 5.
    std::uint32_t offset;
    // The lowest bit of the field.
    std::uint32_t shift;
    // Bit count of the field; 0 yields an empty mask and so a field of 0, and 32 or more yields
    // the whole shifted word.
    std::uint32_t width;
    // Every op except Mux uses only parents[0]; an empty list means no parent, read as 0 Hz.
    std::vector<const char*> parents;  // a Mux's inputs by field value
    // Meaning depends on the op: fixed rate for Source, pad number for Pad, mask for PllTwentyTwo,
    // byte for Pfd, table number for Table, multiplier for Factor.
    std::uint32_t a;
    // Used only by Factor, as its divisor; every Factor row sets it nonzero.
    std::uint32_t b;
};

// clang-format off
const std::vector<Node> kNodes = {
    // name                    id   op                  block    offset shift width parents                 a, b
    {"pll1_sys",               0, Op::Gate1,        kAnalog, 0x000, 13, 1, {"pll1_bypass"}, 0, 0},
    {"pll2_bus",               1, Op::Gate1,        kAnalog, 0x030, 13, 1, {"pll2_bypass"}, 0, 0},
    {"pll2_pfd0_352m",         2, Op::Pfd,          kAnalog, 0x100,  0, 0, {"pll2_bus"}, 0, 0},
    {"pll2_pfd1_594m",         3, Op::Pfd,          kAnalog, 0x100,  0, 0, {"pll2_bus"}, 1, 0},
    {"pll2_pfd2_396m",         4, Op::Pfd,          kAnalog, 0x100,  0, 0, {"pll2_bus"}, 2, 0},
    {"pll3_usb_otg",           5, Op::Gate1,        kAnalog, 0x010, 13, 1, {"pll3_bypass"}, 0, 0},
    {"pll3_pfd0_720m",         6, Op::Pfd,          kAnalog, 0x0F0,  0, 0, {"pll3_usb_otg"}, 0, 0},
    {"pll3_pfd1_540m",         7, Op::Pfd,          kAnalog, 0x0F0,  0, 0, {"pll3_usb_otg"}, 1, 0},
    {"pll3_pfd2_508m",         8, Op::Pfd,          kAnalog, 0x0F0,  0, 0, {"pll3_usb_otg"}, 2, 0},
    {"pll3_pfd3_454m",         9, Op::Pfd,          kAnalog, 0x0F0,  0, 0, {"pll3_usb_otg"}, 3, 0},
    {"pll4_audio_div",        10, Op::Factor,       kNoBlock, 0x000,  0, 0, {"pll4_post_div"}, 1, 1},
    {"pll5_video_div",        11, Op::Table,        kAnalog, 0x170, 30, 2, {"pll5_post_div"}, kVideoDivTable, 0},
    {"pll3_120m",             12, Op::Factor,       kNoBlock, 0x000,  0, 0, {"pll3_usb_otg"}, 1, 4},
    {"pll3_80m",              13, Op::Factor,       kNoBlock, 0x000,  0, 0, {"pll3_usb_otg"}, 1, 6},
    {"video_27m",             14, Op::Factor,       kNoBlock, 0x000,  0, 0, {"pll3_pfd1_540m"}, 1, 20},
    {"arm",                   20, Op::Divider,      kCcm,    0x010,  0, 3, {"pll1_sw"}, 0, 0},
    {"periph2_clk2",          21, Op::Divider,      kCcm,    0x014,  0, 3, {"periph2_clk2_sel"}, 0, 0},
    {"mmdc_ch1_axi_podf",     22, Op::Divider,      kCcm,    0x014,  3, 3, {"periph2"}, 0, 0},
    {"axi_sel",               23, Op::Mux,          kCcm,    0x014,  6, 2, {"periph", "pll2_pfd2_396m", "periph", "pll3_pfd1_540m"}, 0, 0},
    {"ipg",                   25, Op::Divider,      kCcm,    0x014,  8, 2, {"ahb"}, 0, 0},
    {"ahb",                   26, Op::Divider,      kCcm,    0x014, 10, 3, {"periph"}, 0, 0},
    {"axi",                   27, Op::Divider,      kCcm,    0x014, 16, 3, {"axi_sel"}, 0, 0},
    {"mmdc_ch0_axi_podf",     28, Op::Divider,      kCcm,    0x014, 19, 3, {"periph"}, 0, 0},
    {"periph",                29, Op::Mux,          kCcm,    0x014, 25, 1, {"periph_pre", "periph_clk2"}, 0, 0},
    {"periph2",               30, Op::Mux,          kCcm,    0x014, 26, 1, {"periph2_pre", "periph2_clk2"}, 0, 0},
    {"periph_clk2",           31, Op::Divider,      kCcm,    0x014, 27, 3, {"periph_clk2_sel"}, 0, 0},
    {"gpu2d_axi",             32, Op::Mux,          kCcm,    0x018,  0, 1, {"axi", "ahb"}, 0, 0},
    {"gpu3d_axi",             33, Op::Mux,          kCcm,    0x018,  1, 1, {"axi", "ahb"}, 0, 0},
    {"gpu3d_core_sel",        34, Op::Mux,          kCcm,    0x018,  4, 2, {"mmdc_ch0_axi", "pll3_usb_otg", "pll2_pfd1_594m", "pll2_pfd2_396m"}, 0, 0},
    {"gpu3d_shader_sel",      35, Op::Mux,          kCcm,    0x018,  8, 2, {"mmdc_ch0_axi", "pll3_usb_otg", "pll2_pfd1_594m", "pll3_pfd0_720m"}, 0, 0},
    {"pcie_axi_sel",          36, Op::Mux,          kCcm,    0x018, 10, 1, {"axi", "ahb"}, 0, 0},
    {"vdo_axi_sel",           37, Op::Mux,          kCcm,    0x018, 11, 1, {"axi", "ahb"}, 0, 0},
    {"periph_clk2_sel",       38, Op::Mux,          kCcm,    0x018, 12, 2, {"pll3_usb_otg", "osc", "osc", "dummy"}, 0, 0},
    {"vpu_axi_sel",           39, Op::Mux,          kCcm,    0x018, 14, 2, {"axi", "pll2_pfd2_396m", "pll2_pfd0_352m"}, 0, 0},
    {"gpu2d_core_sel",        40, Op::Mux,          kCcm,    0x018, 16, 2, {"axi", "pll3_usb_otg", "pll2_pfd0_352m", "pll2_pfd2_396m"}, 0, 0},
    {"periph_pre",            41, Op::Mux,          kCcm,    0x018, 18, 2, {"pll2_bus", "pll2_pfd2_396m", "pll2_pfd0_352m", "pll2_198m"}, 0, 0},
    {"periph2_clk2_sel",      42, Op::Mux,          kCcm,    0x018, 20, 1, {"pll3_usb_otg", "pll2_bus"}, 0, 0},
    {"periph2_pre",           43, Op::Mux,          kCcm,    0x018, 21, 2, {"pll2_bus", "pll2_pfd2_396m", "pll2_pfd0_352m", "pll2_198m"}, 0, 0},
    {"gpu2d_core_podf",       44, Op::Divider,      kCcm,    0x018, 23, 3, {"gpu2d_core_sel"}, 0, 0},
    {"gpu3d_core_podf",       45, Op::Divider,      kCcm,    0x018, 26, 3, {"gpu3d_core_sel"}, 0, 0},
    {"gpu3d_shader",          46, Op::Divider,      kCcm,    0x018, 29, 3, {"gpu3d_shader_sel"}, 0, 0},
    {"pll2_198m",             47, Op::Factor,       kNoBlock, 0x000,  0, 0, {"pll2_pfd2_396m"}, 1, 2},
    {"ipg_per",               48, Op::Divider,      kCcm,    0x01C,  0, 6, {"ipg"}, 0, 0},
    {"ssi1_sel",              49, Op::Mux,          kCcm,    0x01C, 10, 2, {"pll3_pfd2_508m", "pll3_pfd3_454m", "pll4_audio_div"}, 0, 0},
    {"ssi2_sel",              50, Op::Mux,          kCcm,    0x01C, 12, 2, {"pll3_pfd2_508m", "pll3_pfd3_454m", "pll4_audio_div"}, 0, 0},
    {"ssi3_sel",              51, Op::Mux,          kCcm,    0x01C, 14, 2, {"pll3_pfd2_508m", "pll3_pfd3_454m", "pll4_audio_div"}, 0, 0},
    {"usdhc1_sel",            52, Op::Mux,          kCcm,    0x01C, 16, 1, {"pll2_pfd2_396m", "pll2_pfd0_352m"}, 0, 0},
    {"usdhc2_sel",            53, Op::Mux,          kCcm,    0x01C, 17, 1, {"pll2_pfd2_396m", "pll2_pfd0_352m"}, 0, 0},
    {"usdhc3_sel",            54, Op::Mux,          kCcm,    0x01C, 18, 1, {"pll2_pfd2_396m", "pll2_pfd0_352m"}, 0, 0},
    {"usdhc4_sel",            55, Op::Mux,          kCcm,    0x01C, 19, 1, {"pll2_pfd2_396m", "pll2_pfd0_352m"}, 0, 0},
    {"eim_podf",              56, Op::Divider,      kCcm,    0x01C, 20, 3, {"eim_sel"}, 0, 0},
    {"eim_slow_podf",         57, Op::Divider,      kCcm,    0x01C, 23, 3, {"eim_slow_sel"}, 0, 0},
    {"eim_sel",               58, Op::Mux,          kCcm,    0x01C, 27, 2, {"pll2_pfd2_396m", "pll3_usb_otg", "axi", "pll2_pfd0_352m"}, 0, 0},
    {"eim_slow_sel",          59, Op::Mux,          kCcm,    0x01C, 29, 2, {"axi", "pll3_usb_otg", "pll2_pfd2_396m", "pll2_pfd0_352m"}, 0, 0},
    {"pll3_60m",              60, Op::Factor,       kNoBlock, 0x000,  0, 0, {"pll3_usb_otg"}, 1, 8},
    {"can_root",              61, Op::Divider,      kCcm,    0x020,  2, 6, {"pll3_60m"}, 0, 0},
    {"ldb_di0_podf",          62, Op::Divider,      kCcm,    0x020, 10, 1, {"ldb_di0_div_3_5"}, 0, 0},
    {"ldb_di1_podf",          63, Op::Divider,      kCcm,    0x020, 11, 1, {"ldb_di1_div_3_5"}, 0, 0},
    {"esai_sel",              64, Op::Mux,          kCcm,    0x020, 19, 2, {"pll4_audio_div", "pll3_pfd2_508m", "pll3_pfd3_454m", "pll3_usb_otg"}, 0, 0},
    {"uart_serial_podf",      65, Op::Divider,      kCcm,    0x024,  0, 6, {"pll3_80m"}, 0, 0},
    {"usdhc1_podf",           66, Op::Divider,      kCcm,    0x024, 11, 3, {"usdhc1_sel"}, 0, 0},
    {"usdhc2_podf",           67, Op::Divider,      kCcm,    0x024, 16, 3, {"usdhc2_sel"}, 0, 0},
    {"usdhc3_podf",           68, Op::Divider,      kCcm,    0x024, 19, 3, {"usdhc3_sel"}, 0, 0},
    {"usdhc4_podf",           69, Op::Divider,      kCcm,    0x024, 22, 3, {"usdhc4_sel"}, 0, 0},
    {"vpu_axi_podf",          70, Op::Divider,      kCcm,    0x024, 25, 3, {"vpu_axi_sel"}, 0, 0},
    {"ssi1_podf",             71, Op::Divider,      kCcm,    0x028,  0, 6, {"ssi1_pred"}, 0, 0},
    {"ssi1_pred",             72, Op::Divider,      kCcm,    0x028,  6, 3, {"ssi1_sel"}, 0, 0},
    {"esai_pred",             73, Op::Divider,      kCcm,    0x028,  9, 3, {"esai_sel"}, 0, 0},
    {"ssi3_podf",             74, Op::Divider,      kCcm,    0x028, 16, 6, {"ssi3_pred"}, 0, 0},
    {"ssi3_pred",             75, Op::Divider,      kCcm,    0x028, 22, 3, {"ssi3_sel"}, 0, 0},
    {"esai_podf",             76, Op::Divider,      kCcm,    0x028, 25, 3, {"esai_pred"}, 0, 0},
    {"ssi2_podf",             77, Op::Divider,      kCcm,    0x02C,  0, 6, {"ssi2_pred"}, 0, 0},
    {"ssi2_pred",             78, Op::Divider,      kCcm,    0x02C,  6, 3, {"ssi2_sel"}, 0, 0},
    {"ldb_di0_sel",           79, Op::Mux,          kCcm,    0x02C,  9, 3, {"pll5_video_div", "pll2_pfd0_352m", "pll2_pfd2_396m", "mmdc_ch1_axi", "pll3_usb_otg"}, 0, 0},
    {"ldb_di1_sel",           80, Op::Mux,          kCcm,    0x02C, 12, 3, {"pll5_video_div", "pll2_pfd0_352m", "pll2_pfd2_396m", "mmdc_ch1_axi", "pll3_usb_otg"}, 0, 0},
    {"enfc_sel",              81, Op::Mux,          kCcm,    0x02C, 16, 2, {"pll2_pfd0_352m", "pll2_bus", "pll3_usb_otg", "pll2_pfd2_396m"}, 0, 0},
    {"enfc_pred",             82, Op::Divider,      kCcm,    0x02C, 18, 3, {"enfc_sel"}, 0, 0},
    {"enfc_podf",             83, Op::Divider,      kCcm,    0x02C, 21, 6, {"enfc_pred"}, 0, 0},
    {"asrc_sel",              84, Op::Mux,          kCcm,    0x030,  7, 2, {"pll4_audio_div", "pll3_pfd2_508m", "pll3_pfd3_454m", "pll3_usb_otg"}, 0, 0},
    {"asrc_podf",             85, Op::Divider,      kCcm,    0x030,  9, 3, {"asrc_pred"}, 0, 0},
    {"asrc_pred",             86, Op::Divider,      kCcm,    0x030, 12, 3, {"asrc_sel"}, 0, 0},
    {"spdif_sel",             87, Op::Mux,          kCcm,    0x030, 20, 2, {"pll4_audio_div", "pll3_pfd2_508m", "pll3_pfd3_454m", "pll3_usb_otg"}, 0, 0},
    {"spdif_podf",            88, Op::Divider,      kCcm,    0x030, 22, 3, {"spdif_pred"}, 0, 0},
    {"spdif_pred",            89, Op::Divider,      kCcm,    0x030, 25, 3, {"spdif_sel"}, 0, 0},
    {"hsi_tx_sel",            90, Op::Mux,          kCcm,    0x030, 28, 1, {"pll3_120m", "pll2_pfd2_396m"}, 0, 0},
    {"hsi_tx_podf",           91, Op::Divider,      kCcm,    0x030, 29, 3, {"hsi_tx_sel"}, 0, 0},
    {"ipu1_di0_sel",          92, Op::Mux,          kCcm,    0x034,  0, 3, {"ipu1_di0_pre", "dummy", "dummy", "ldb_di0", "ldb_di1"}, 0, 0},
    {"ipu1_di0_pre",          93, Op::Divider,      kCcm,    0x034,  3, 3, {"ipu1_di0_pre_sel"}, 0, 0},
    {"ipu1_di0_pre_sel",      94, Op::Mux,          kCcm,    0x034,  6, 3, {"mmdc_ch0_axi", "pll3_usb_otg", "pll5_video_div", "pll2_pfd0_352m", "pll2_pfd2_396m", "pll3_pfd1_540m"}, 0, 0},
    {"ipu1_di1_sel",          95, Op::Mux,          kCcm,    0x034,  9, 3, {"ipu1_di1_pre", "dummy", "dummy", "ldb_di0", "ldb_di1"}, 0, 0},
    {"ipu1_di1_pre",          96, Op::Divider,      kCcm,    0x034, 12, 3, {"ipu1_di1_pre_sel"}, 0, 0},
    {"ipu1_di1_pre_sel",      97, Op::Mux,          kCcm,    0x034, 15, 3, {"mmdc_ch0_axi", "pll3_usb_otg", "pll5_video_div", "pll2_pfd0_352m", "pll2_pfd2_396m", "pll3_pfd1_540m"}, 0, 0},
    {"ipu2_di0_sel",          98, Op::Mux,          kCcm,    0x038,  0, 3, {"ipu2_di0_pre", "dummy", "dummy", "ldb_di0", "ldb_di1"}, 0, 0},
    {"ipu2_di0_pre",          99, Op::Divider,      kCcm,    0x038,  3, 3, {"ipu2_di0_pre_sel"}, 0, 0},
    {"ipu2_di0_pre_sel",     100, Op::Mux,          kCcm,    0x038,  6, 3, {"mmdc_ch0_axi", "pll3_usb_otg", "pll5_video_div", "pll2_pfd0_352m", "pll2_pfd2_396m", "pll3_pfd1_540m"}, 0, 0},
    {"ipu2_di1_sel",         101, Op::Mux,          kCcm,    0x038,  9, 3, {"ipu2_di1_pre", "dummy", "dummy", "ldb_di0", "ldb_di1"}, 0, 0},
    {"ipu2_di1_pre",         102, Op::Divider,      kCcm,    0x038, 12, 3, {"ipu2_di1_pre_sel"}, 0, 0},
    {"ipu2_di1_pre_sel",     103, Op::Mux,          kCcm,    0x038, 15, 3, {"mmdc_ch0_axi", "pll3_usb_otg", "pll5_video_div", "pll2_pfd0_352m", "pll2_pfd2_396m", "pll3_pfd1_540m"}, 0, 0},
    {"ecspi_root",           104, Op::Divider,      kCcm,    0x038, 19, 6, {"pll3_60m"}, 0, 0},
    {"ipu1_sel",             105, Op::Mux,          kCcm,    0x03C,  9, 2, {"mmdc_ch0_axi", "pll2_pfd2_396m", "pll3_120m", "pll3_pfd1_540m"}, 0, 0},
    {"ipu1_podf",            106, Op::Divider,      kCcm,    0x03C, 11, 3, {"ipu1_sel"}, 0, 0},
    {"ipu2_sel",             107, Op::Mux,          kCcm,    0x03C, 14, 2, {"mmdc_ch0_axi", "pll2_pfd2_396m", "pll3_120m", "pll3_pfd1_540m"}, 0, 0},
    {"ipu2_podf",            108, Op::Divider,      kCcm,    0x03C, 16, 3, {"ipu2_sel"}, 0, 0},
    {"apbh_dma",             111, Op::Gate2,        kCcm,    0x068,  4, 2, {"usdhc3"}, 0, 0},
    {"asrc",                 112, Op::Gate2,        kCcm,    0x068,  6, 2, {"asrc_podf"}, 0, 0},
    {"caam_mem",             113, Op::Gate2,        kCcm,    0x068,  8, 2, {"ahb"}, 0, 0},
    {"caam_aclk",            114, Op::Gate2,        kCcm,    0x068, 10, 2, {"ahb"}, 0, 0},
    {"caam_ipg",             115, Op::Gate2,        kCcm,    0x068, 12, 2, {"ipg"}, 0, 0},
    {"can1_ipg",             116, Op::Gate2,        kCcm,    0x068, 14, 2, {"ipg"}, 0, 0},
    {"can1_serial",          117, Op::Gate2,        kCcm,    0x068, 16, 2, {"can_root"}, 0, 0},
    {"can2_ipg",             118, Op::Gate2,        kCcm,    0x068, 18, 2, {"ipg"}, 0, 0},
    {"can2_serial",          119, Op::Gate2,        kCcm,    0x068, 20, 2, {"can_root"}, 0, 0},
    {"dcic1",                121, Op::Gate2,        kCcm,    0x068, 24, 2, {"ipu1_podf"}, 0, 0},
    {"dcic2",                122, Op::Gate2,        kCcm,    0x068, 26, 2, {"ipu2_podf"}, 0, 0},
    {"ecspi1",               124, Op::Gate2,        kCcm,    0x06C,  0, 2, {"ecspi_root"}, 0, 0},
    {"ecspi2",               125, Op::Gate2,        kCcm,    0x06C,  2, 2, {"ecspi_root"}, 0, 0},
    {"ecspi3",               126, Op::Gate2,        kCcm,    0x06C,  4, 2, {"ecspi_root"}, 0, 0},
    {"ecspi4",               127, Op::Gate2,        kCcm,    0x06C,  6, 2, {"ecspi_root"}, 0, 0},
    {"ecspi5",               128, Op::Gate2,        kCcm,    0x06C,  8, 2, {"ecspi_root"}, 0, 0},
    {"enet",                 129, Op::Gate2,        kCcm,    0x06C, 10, 2, {"ipg"}, 0, 0},
    {"epit1",                130, Op::Gate2,        kCcm,    0x06C, 12, 2, {"ipg"}, 0, 0},
    {"epit2",                131, Op::Gate2,        kCcm,    0x06C, 14, 2, {"ipg"}, 0, 0},
    {"esai_extal",           132, Op::Gate2,        kCcm,    0x06C, 16, 2, {"esai_podf"}, 0, 0},
    {"gpt_ipg",              133, Op::Gate2,        kCcm,    0x06C, 20, 2, {"ipg"}, 0, 0},
    {"gpt_ipg_per",          134, Op::Gate2,        kCcm,    0x06C, 22, 2, {"ipg_per"}, 0, 0},
    {"gpu2d_core",           135, Op::Gate2,        kCcm,    0x06C, 24, 2, {"gpu2d_core_podf"}, 0, 0},
    {"gpu3d_core",           136, Op::Gate2,        kCcm,    0x06C, 26, 2, {"gpu3d_core_podf"}, 0, 0},
    {"hdmi_iahb",            137, Op::Gate2,        kCcm,    0x070,  0, 2, {"ahb"}, 0, 0},
    {"hdmi_isfr",            138, Op::Gate2,        kCcm,    0x070,  4, 2, {"mipi_core_cfg"}, 0, 0},
    {"i2c1",                 139, Op::Gate2,        kCcm,    0x070,  6, 2, {"ipg_per"}, 0, 0},
    {"i2c2",                 140, Op::Gate2,        kCcm,    0x070,  8, 2, {"ipg_per"}, 0, 0},
    {"i2c3",                 141, Op::Gate2,        kCcm,    0x070, 10, 2, {"ipg_per"}, 0, 0},
    {"iim",                  142, Op::Gate2,        kCcm,    0x070, 12, 2, {"ipg"}, 0, 0},
    {"enfc",                 143, Op::Gate2,        kCcm,    0x070, 14, 2, {"enfc_podf"}, 0, 0},
    {"vdoa",                 149, Op::Gate2,        kCcm,    0x070, 26, 2, {"vdo_axi"}, 0, 0},
    {"ipu1",                 150, Op::Gate2,        kCcm,    0x074,  0, 2, {"ipu1_podf"}, 0, 0},
    {"ipu1_di0",             151, Op::Gate2,        kCcm,    0x074,  2, 2, {"ipu1_di0_sel"}, 0, 0},
    {"ipu1_di1",             152, Op::Gate2,        kCcm,    0x074,  4, 2, {"ipu1_di1_sel"}, 0, 0},
    {"ipu2",                 153, Op::Gate2,        kCcm,    0x074,  6, 2, {"ipu2_podf"}, 0, 0},
    {"ipu2_di0",             154, Op::Gate2,        kCcm,    0x074,  8, 2, {"ipu2_di0_sel"}, 0, 0},
    {"ipu2_di1",             155, Op::Gate2,        kCcm,    0x074, 10, 2, {"ipu2_di1_sel"}, 0, 0},
    {"ldb_di0",              156, Op::Gate2,        kCcm,    0x074, 12, 2, {"ldb_di0_podf"}, 0, 0},
    {"ldb_di1",              157, Op::Gate2,        kCcm,    0x074, 14, 2, {"ldb_di1_podf"}, 0, 0},
    {"hsi_tx",               158, Op::Gate2,        kCcm,    0x074, 16, 2, {"hsi_tx_podf"}, 0, 0},
    {"mlb",                  159, Op::Gate2,        kCcm,    0x074, 18, 2, {"axi"}, 0, 0},
    {"mmdc_ch0_axi",         160, Op::Gate2,        kCcm,    0x074, 20, 2, {"mmdc_ch0_axi_podf"}, 0, 0},
    {"mmdc_ch1_axi",         161, Op::Gate2,        kCcm,    0x074, 22, 2, {"mmdc_ch1_axi_podf"}, 0, 0},
    {"mmdc_p0_ipg",          162, Op::Gate2,        kCcm,    0x074, 24, 2, {"ipg"}, 0, 0},
    {"ocram",                164, Op::Gate2,        kCcm,    0x074, 28, 2, {"ahb"}, 0, 0},
    {"openvg_axi",           165, Op::Gate2,        kCcm,    0x074, 30, 2, {"axi"}, 0, 0},
    {"pcie_axi",             166, Op::Gate2,        kCcm,    0x078,  0, 2, {"pcie_axi_sel"}, 0, 0},
    {"per1_bch",             168, Op::Gate2,        kCcm,    0x078, 12, 2, {"usdhc3"}, 0, 0},
    {"pwm1",                 170, Op::Gate2,        kCcm,    0x078, 16, 2, {"ipg_per"}, 0, 0},
    {"pwm2",                 171, Op::Gate2,        kCcm,    0x078, 18, 2, {"ipg_per"}, 0, 0},
    {"pwm3",                 172, Op::Gate2,        kCcm,    0x078, 20, 2, {"ipg_per"}, 0, 0},
    {"pwm4",                 173, Op::Gate2,        kCcm,    0x078, 22, 2, {"ipg_per"}, 0, 0},
    {"gpmi_bch_apb",         174, Op::Gate2,        kCcm,    0x078, 24, 2, {"usdhc3"}, 0, 0},
    {"gpmi_bch",             175, Op::Gate2,        kCcm,    0x078, 26, 2, {"usdhc4"}, 0, 0},
    {"gpmi_io",              176, Op::Gate2,        kCcm,    0x078, 28, 2, {"enfc"}, 0, 0},
    {"gpmi_apb",             177, Op::Gate2,        kCcm,    0x078, 30, 2, {"usdhc3"}, 0, 0},
    {"rom",                  178, Op::Gate2,        kCcm,    0x07C,  0, 2, {"ahb"}, 0, 0},
    {"sata",                 179, Op::Gate2,        kCcm,    0x07C,  4, 2, {"ahb"}, 0, 0},
    {"sdma",                 180, Op::Gate2,        kCcm,    0x07C,  6, 2, {"ahb"}, 0, 0},
    {"spba",                 181, Op::Gate2,        kCcm,    0x07C, 12, 2, {"ipg"}, 0, 0},
    {"spdif",                182, Op::Gate2,        kCcm,    0x07C, 14, 2, {"spdif_podf"}, 0, 0},
    {"ssi1",                 183, Op::Gate2,        kCcm,    0x07C, 18, 2, {"ssi1_podf"}, 0, 0},
    {"ssi2",                 184, Op::Gate2,        kCcm,    0x07C, 20, 2, {"ssi2_podf"}, 0, 0},
    {"ssi3",                 185, Op::Gate2,        kCcm,    0x07C, 22, 2, {"ssi3_podf"}, 0, 0},
    {"uart_ipg",             186, Op::Gate2,        kCcm,    0x07C, 24, 2, {"ipg"}, 0, 0},
    {"uart_serial",          187, Op::Gate2,        kCcm,    0x07C, 26, 2, {"uart_serial_podf"}, 0, 0},
    {"usboh3",               188, Op::Gate2,        kCcm,    0x080,  0, 2, {"ipg"}, 0, 0},
    {"usdhc1",               189, Op::Gate2,        kCcm,    0x080,  2, 2, {"usdhc1_podf"}, 0, 0},
    {"usdhc2",               190, Op::Gate2,        kCcm,    0x080,  4, 2, {"usdhc2_podf"}, 0, 0},
    {"usdhc3",               191, Op::Gate2,        kCcm,    0x080,  6, 2, {"usdhc3_podf"}, 0, 0},
    {"usdhc4",               192, Op::Gate2,        kCcm,    0x080,  8, 2, {"usdhc4_podf"}, 0, 0},
    {"eim_slow",             193, Op::Gate2,        kCcm,    0x080, 10, 2, {"eim_slow_podf"}, 0, 0},
    {"vdo_axi",              194, Op::Gate2,        kCcm,    0x080, 12, 2, {"vdo_axi_sel"}, 0, 0},
    {"vpu_axi",              195, Op::Gate2,        kCcm,    0x080, 14, 2, {"vpu_axi_podf"}, 0, 0},
    {"cko1_sel",             196, Op::Mux,          kCcm,    0x060,  0, 4, {"pll3_usb_otg", "pll2_bus", "pll1_sys", "pll5_video_div", "video_27m", "axi", "enfc", "ipu1_di0", "ipu1_di1", "ipu2_di0", "ipu2_di1", "ahb", "ipg", "ipg_per", "ckil", "pll4_audio_div"}, 0, 0},
    {"cko1_podf",            197, Op::Divider,      kCcm,    0x060,  4, 3, {"cko1_sel"}, 0, 0},
    {"cko1",                 198, Op::Gate1,        kCcm,    0x060,  7, 1, {"cko1_podf"}, 0, 0},
    {"cko2_sel",             199, Op::Mux,          kCcm,    0x060, 16, 5, {"mmdc_ch0_axi", "mmdc_ch1_axi", "usdhc4", "usdhc1", "gpu2d_axi", "dummy", "ecspi_root", "gpu3d_axi", "usdhc3", "dummy", "arm", "ipu1", "ipu2", "vdo_axi", "osc", "gpu2d_core", "gpu3d_core", "usdhc2", "ssi1", "ssi2", "ssi3", "gpu3d_shader", "vpu_axi", "can_root", "ldb_di0", "ldb_di1", "esai_extal", "eim_slow", "uart_serial", "spdif", "asrc", "hsi_tx"}, 0, 0},
    {"cko2_podf",            200, Op::Divider,      kCcm,    0x060, 21, 3, {"cko2_sel"}, 0, 0},
    {"cko2",                 201, Op::Gate1,        kCcm,    0x060, 24, 1, {"cko2_podf"}, 0, 0},
    {"cko",                  202, Op::Mux,          kCcm,    0x060,  8, 1, {"cko1", "cko2"}, 0, 0},
    {"step",                 203, Op::Mux,          kCcm,    0x00C,  8, 1, {"osc", "pll2_pfd2_396m"}, 0, 0},
    {"pll1_sw",              204, Op::Mux,          kCcm,    0x00C,  2, 1, {"pll1_sys", "step"}, 0, 0},
    {"pll1_bypass_src",      205, Op::Mux,          kAnalog, 0x000, 14, 2, {"osc", "lvds1_in", "lvds2_in", "dummy"}, 0, 0},
    {"pll2_bypass_src",      206, Op::Mux,          kAnalog, 0x030, 14, 2, {"osc", "lvds1_in", "lvds2_in", "dummy"}, 0, 0},
    {"pll3_bypass_src",      207, Op::Mux,          kAnalog, 0x010, 14, 2, {"osc", "lvds1_in", "lvds2_in", "dummy"}, 0, 0},
    {"pll4_bypass_src",      208, Op::Mux,          kAnalog, 0x070, 14, 2, {"osc", "lvds1_in", "lvds2_in", "dummy"}, 0, 0},
    {"pll5_bypass_src",      209, Op::Mux,          kAnalog, 0x0A0, 14, 2, {"osc", "lvds1_in", "lvds2_in", "dummy"}, 0, 0},
    {"mipi_core_cfg",        210, Op::Gate2,        kCcm,    0x074, 16, 2, {"video_27m"}, 0, 0},
    {"anaclk1",               -1, Op::Pad,          kNoBlock, 0x000,  0, 0, {}, 1, 0},
    {"anaclk2",               -1, Op::Pad,          kNoBlock, 0x000,  0, 0, {}, 2, 0},
    {"ckil",                  -1, Op::Source,       kNoBlock, 0x000,  0, 0, {}, 32768, 0},
    {"dummy",                 -1, Op::Source,       kNoBlock, 0x000,  0, 0, {}, 0, 0},
    {"ldb_di0_div_3_5",       -1, Op::Factor,       kNoBlock, 0x000,  0, 0, {"ldb_di0_sel"}, 2, 7},
    {"ldb_di1_div_3_5",       -1, Op::Factor,       kNoBlock, 0x000,  0, 0, {"ldb_di1_sel"}, 2, 7},
    {"lvds1_in",              -1, Op::Pass,         kNoBlock, 0x000,  0, 0, {"anaclk1"}, 0, 0},
    {"lvds2_in",              -1, Op::Pass,         kNoBlock, 0x000,  0, 0, {"anaclk2"}, 0, 0},
    {"osc",                   -1, Op::Source,       kNoBlock, 0x000,  0, 0, {}, 24000000, 0},
    {"pll1",                  -1, Op::PllArm,       kAnalog, 0x000,  0, 0, {"osc"}, 127, 0},
    {"pll1_bypass",           -1, Op::Mux,          kAnalog, 0x000, 16, 1, {"pll1", "pll1_bypass_src"}, 0, 0},
    {"pll2",                  -1, Op::PllTwentyTwo, kAnalog, 0x030,  0, 0, {"osc"}, 1, 0},
    {"pll2_bypass",           -1, Op::Mux,          kAnalog, 0x030, 16, 1, {"pll2", "pll2_bypass_src"}, 0, 0},
    {"pll3",                  -1, Op::PllTwentyTwo, kAnalog, 0x010,  0, 0, {"osc"}, 3, 0},
    {"pll3_bypass",           -1, Op::Mux,          kAnalog, 0x010, 16, 1, {"pll3", "pll3_bypass_src"}, 0, 0},
    {"pll4",                  -1, Op::PllAudioVideo, kAnalog, 0x070,  0, 0, {"osc"}, 127, 0},
    {"pll4_audio",            -1, Op::Gate1,        kAnalog, 0x070, 13, 1, {"pll4_bypass"}, 0, 0},
    {"pll4_bypass",           -1, Op::Mux,          kAnalog, 0x070, 16, 1, {"pll4", "pll4_bypass_src"}, 0, 0},
    {"pll4_post_div",         -1, Op::Table,        kAnalog, 0x070, 19, 2, {"pll4_audio"}, kPostDivTable, 0},
    {"pll5",                  -1, Op::PllAudioVideo, kAnalog, 0x0A0,  0, 0, {"osc"}, 127, 0},
    {"pll5_bypass",           -1, Op::Mux,          kAnalog, 0x0A0, 16, 1, {"pll5", "pll5_bypass_src"}, 0, 0},
    {"pll5_post_div",         -1, Op::Table,        kAnalog, 0x0A0, 19, 2, {"pll5_video"}, kPostDivTable, 0},
    {"pll5_video",            -1, Op::Gate1,        kAnalog, 0x0A0, 13, 1, {"pll5_bypass"}, 0, 0},
};
// clang-format on

std::uint64_t tableDivisor(std::uint32_t table, std::uint32_t value) {
    // Indexed by the field's low two bits, so every index is in range.
    static const std::uint64_t kPost[4] = {4, 2, 1, 1};
    static const std::uint64_t kVideo[4] = {1, 2, 1, 4};
    return table == kPostDivTable ? kPost[value & 3] : kVideo[value & 3];
}

// Adding divisor − 1 before the integer division makes any remainder round up: 100 over 3 → 102 /
// 3 = 34. The divisor must be nonzero; every caller passes at least 1.
std::uint64_t divideUp(std::uint64_t rate, std::uint64_t divisor) { return (rate + divisor - 1) / divisor; }

// Stores, per row index, the computed rate and chosen parent for one State. Each row is computed
// at most once, on the first rate() or parent() that reaches it.
class Evaluation {
public:
    // Keeps only a reference, so the State must outlive this object; all three vectors are sized
    // to the table and start at 0 or false.
    explicit Evaluation(const State& state)
        : state_(state), rate_(kNodes.size()), parent_(kNodes.size()), done_(kNodes.size()) {}

    // Forces the row to be computed, then returns the stored rate, which for rows with an id is
    // already capped to 32 bits.
    std::uint64_t rate(std::size_t n) {
        settle(n);
        return rate_[n];
    }
    // Returns the row index this row took its rate from, or kNone for a row with no parent or a
    // Mux whose value is past its list.
    std::int32_t parent(std::size_t n) {
        settle(n);
        return parent_[n];
    }

private:
    // `extra` is a byte offset added before dividing by 4, so pll5's denominator at 0x0A0 + 0x20 =
    // 0xC0 reads analog word 48.
    std::uint32_t word(const Node& node, std::uint32_t extra = 0) const {
        const std::size_t i = (node.offset + extra) / 4;
        return node.block == kAnalog ? state_.analog[i] : state_.ccm[i];
    }
    // Builds the mask as (1 << width) − 1, except for width ≥ 32, where that shift would be
    // undefined and 0 − 1 wraps to all ones. Example: ahb at shift 10, width 3 reads bits 12:10.
    std::uint32_t field(const Node& node) const {
        return (word(node) >> node.shift) & ((node.width >= 32 ? 0 : (1u << node.width)) - 1u);
    }
    // A missing parent counts as 0 Hz, so a row with no parent or an unselected Mux produces 0
    // instead of failing.
    std::uint64_t from(std::int32_t n) { return n == kNone ? 0 : rate(static_cast<std::size_t>(n)); }

    // Computes one row, pulling parent rates through from(), which recurses into settle for
    // parents not yet done, then stores the rate and the parent index.
    void settle(std::size_t n) {
        if (done_[n]) return;
        // The row is marked done before recursing, so a row reached again during its own
        // computation returns the stored 0 instead of recursing without end.
        done_[n] = true;
        const Node& node = kNodes[n];
        // The default parent is the first listed; the Mux case replaces it with the selected
        // input.
        std::int32_t p = node.parents.empty() ? kNone : indexOf(node.parents[0]);
        std::uint64_t hz = 0;
        switch (node.op) {
            case Op::Source:
                hz = node.a;
                break;
            case Op::Pad:
                // Any `a` other than 1 reads the second pad's rate.
                hz = node.a == 1 ? state_.padClk1Hz : state_.padClk2Hz;
                break;
            case Op::Pass:
            case Op::Gate1:
            case Op::Gate2:
                // Pass is tested first, so it never reads a field; its width-0 field would read 0
                // and switch it off.
                hz = (node.op == Op::Pass || field(node) != 0) ? from(p) : 0;
                break;
            case Op::PllArm:
                // The multiplier comes from the whole word's low 7 bits, not from field(), so the
                // row's shift and width play no part.
                hz = from(p) * (word(node) & 0x7F) / 2;
                break;
            case Op::PllTwentyTwo:
                hz = from(p) * ((word(node) & node.a) == 1 ? 22 : 20);
                break;
            case Op::PllAudioVideo: {
                const std::uint64_t num = word(node, 0x10);
                const std::uint64_t denom = word(node, 0x20);
                // The second from(p) is only a stored-value lookup; the integer part is exact and
                // only NUM / DENOM is rounded down.
                hz = denom == 0 ? 0 : from(p) * (word(node) & 0x7F) + from(p) * num / denom;
                break;
            }
            case Op::Pfd: {
                // Shifting by 8 × a reaches byte a: for a = 2, FRAC is bits 21:16.
                const std::uint32_t frac = (word(node) >> (8 * node.a)) & 0x3F;
                hz = frac == 0 ? 0 : from(p) * 18 / frac;
                break;
            }
            case Op::Mux: {
                const std::uint32_t value = field(node);
                // A value past the list leaves no parent, which from() turns into 0 Hz.
                p = value < node.parents.size() ? indexOf(node.parents[value]) : kNone;
                hz = from(p);
                break;
            }
            case Op::Divider:
                // The field is widened to 64 bits before adding 1, so a full 32-bit field of all
                // ones divides by 2^32 instead of wrapping to a divisor of 0.
                hz = divideUp(from(p), std::uint64_t{field(node)} + 1);
                break;
            case Op::Table:
                hz = divideUp(from(p), tableDivisor(node.a, field(node)));
                break;
            case Op::Factor:
                // Multiplying before dividing keeps precision; only the final remainder is
                // dropped.
                hz = from(p) * node.a / node.b;
                break;
        }
        // A clock of the wiring holds 32 bits: beyond them it shows 0.
        if (node.id != kNone && hz > 0xFFFFFFFFull) hz = 0;
        // Children read this stored value, so a row zeroed by the cap also feeds 0 to everything
        // below it.
        rate_[n] = hz;
        parent_[n] = p;
    }

    // The name-to-row map is built once, on first use. at() throws std::out_of_range for an
    // unknown name, so a misspelled parent fails on the first evaluation that reaches it.
    static std::int32_t indexOf(const char* name) {
        static const std::map<std::string, std::int32_t> byName = [] {
            std::map<std::string, std::int32_t> m;
            for (std::size_t i = 0; i < kNodes.size(); ++i) m[kNodes[i].name] = static_cast<std::int32_t>(i);
            return m;
        }();
        return byName.at(name);
    }

    // Borrowed, not owned; read by word() and by the Pad case.
    const State& state_;
    // Rates by row index; valid only where done_ is set and the computation has finished.
    std::vector<std::uint64_t> rate_;
    // Chosen parent row by row index, or kNone.
    std::vector<std::int32_t> parent_;
    // Set when a row's computation begins, not when it ends.
    std::vector<bool> done_;
};

}  // namespace

// Collects ids into a map keyed by id, so the list comes out ascending with no duplicates; the
// bool is only a presence mark. It is built once and returned by reference.
const std::vector<std::uint32_t>& clockIds() {
    static const std::vector<std::uint32_t> ids = [] {
        std::map<std::uint32_t, bool> sorted;
        for (const Node& node : kNodes) {
            if (node.id != kNone) sorted[static_cast<std::uint32_t>(node.id)] = true;
        }
        std::vector<std::uint32_t> list;
        for (const auto& entry : sorted) list.push_back(entry.first);
        return list;
    }();
    return ids;
}

// Evaluates one State into one Shown per id from 0 to the largest id; ids with no row, such as 15
// to 19 or 24, keep a default-constructed Shown.
std::vector<Shown> evaluate(const State& state) {
    Evaluation evaluation(state);
    // back() is the largest id because the list is ascending: 210 here, giving 211 entries.
    std::vector<Shown> shown(clockIds().back() + 1);
    for (std::size_t n = 0; n < kNodes.size(); ++n) {
        if (kNodes[n].id == kNone) continue;
        Shown& s = shown[static_cast<std::size_t>(kNodes[n].id)];
        // The cast loses no bits, because settle has already zeroed any rate above 32 bits for
        // rows with an id.
        s.rate = static_cast<std::uint32_t>(evaluation.rate(n));
        std::int32_t up = evaluation.parent(n);
        // Skips parents that carry no id. Example: pll1_sys's parent pll1_bypass has none; with
        // its select bit 0 the walk goes pll1 → osc → no parent, so kNone is shown, while with it
        // 1 the walk stops at pll1_bypass_src, id 205. ldb_di0_podf skips ldb_di0_div_3_5 and
        // shows 79.
        while (up != kNone && kNodes[static_cast<std::size_t>(up)].id == kNone)
            up = evaluation.parent(static_cast<std::size_t>(up));
        // Converts the row index found into that row's id.
        s.parent = up == kNone ? kNone : kNodes[static_cast<std::size_t>(up)].id;
    }
    return shown;
}

}  // namespace chipref

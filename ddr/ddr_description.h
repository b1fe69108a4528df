#pragma once
// A DDR3 part and the board around it, as --plan and --part take them: U-Boot
// SPL's DDR struct initializers (struct mx6_ddr3_cfg, mx6_ddr_sysinfo,
// mx6_mmdc_calibration, mx6dq_iomux_ddr_regs, mx6dq_iomux_grp_regs) or plain
// `KEY VALUE` text with units. Both end in one DdrDescription.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ddr {

struct DdrDescription {
    bool fromUboot = false;
    // The part (mx6_ddr3_cfg).
    std::uint32_t speed = 0;      // MT/s
    std::uint32_t densityGb = 0;  // per chip
    std::uint32_t width = 0;      // bits per chip
    std::uint32_t banks = 8;
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    std::uint32_t pageKb = 0;
    // In units of 10 ps (U-Boot's ns x 100): tRCD, tRP and tAA (U-Boot's one
    // `trcd` sets all three), tRC and tRAS.
    std::uint32_t tRcd = 0, tRp = 0, tAa = 0, tRc = 0, tRas = 0;
    bool extendedTemperature = false;  // SRT
    std::map<std::string, double> jedecOverrides;  // figure name -> ns (tDLLK: clocks)
    // The board (mx6_ddr_sysinfo).
    bool hasBoard = false;
    std::uint32_t dsize = 2;  // 0 16-bit, 1 32-bit, 2 64-bit
    std::uint32_t csDensityGb = 0;
    std::uint32_t chipSelects = 1;
    std::uint32_t cs1Mirror = 0, bankInterleave = 0;
    std::uint32_t rttNom = 0, rttWr = 0;  // U-Boot's codes: 0 off, 1 RZQ/4 (60 ohm), 2 RZQ/2 (120 ohm)
    std::uint32_t ralat = 0, walat = 0, mif3Mode = 0;
    std::uint32_t rstToCke = 0, sdeToRst = 0, pdFastExit = 0;
    std::uint32_t refSel = 0, refr = 0;
    // mx6_mmdc_calibration, by register address, in U-Boot's order.
    bool hasCalibration = false;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> calibration;
    // mx6dq_iomux_ddr_regs and _grp_regs: pad register address -> value.
    std::map<std::uint32_t, std::uint32_t> pads;
};

struct DescriptionResult {
    bool ok = false;
    std::string error;  // one line: "FILE:LINE: problem" or "FILE: problem"
    DdrDescription description;
};

// True for the U-Boot form: the text names one of U-Boot's DDR struct types
// (`struct mx6_ddr3_cfg`, ...). That form is C, which --cpp preprocesses;
// plain KEY VALUE text never goes through the preprocessor.
bool isUbootForm(std::string_view text);

// Reads either form (told from the text, as isUbootForm tells it).
// `use` names the struct variables or the mx6_dram_cfg call to take where a
// file holds several, and gives NAME=VALUE for what the board sets at run
// time; `needBoard` asks for the board's structs too (--plan);
// `preprocessed` says the text came through the C preprocessor.
DescriptionResult readDescription(std::string_view text, std::string_view file, const std::vector<std::string>& use,
                                  bool needBoard, bool preprocessed = false);

}  // namespace ddr

#pragma once
// The U-Boot form of a description: a board file's initializers of U-Boot
// SPL's DDR structs (mx6_ddr3_cfg, mx6_ddr_sysinfo, mx6_mmdc_calibration,
// mx6dq_iomux_ddr_regs, mx6dq_iomux_grp_regs), its plain-constant run-time
// assignments to their fields, and its calls of mx6_dram_cfg and
// mx6dq_dram_iocfg that name the ones it uses.
#include <string>
#include <string_view>
#include <vector>

#include "c_expression.h"
#include "ddr_description.h"

namespace ddr {

// True when the tokens hold `struct T` for one of the five struct types.
bool namesUbootStruct(const std::vector<CToken>& tokens);

// `preprocessed`: the text came through the C preprocessor (--cpp); an #if
// left in a text that did not is refused, never read as both branches.
DescriptionResult readUbootDescription(const CTokens& text, std::string_view file, const std::vector<std::string>& use,
                                       bool needBoard, bool preprocessed);

}  // namespace ddr

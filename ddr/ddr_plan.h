#pragma once
// The DCD writes that set up the DDR pads, the MMDC and the DDR3 devices for
// a part on a board, in the order the boot ROM must make them. For a U-Boot
// description the writes are, value for value, those of U-Boot SPL's mx6
// DDR3 setup for the same structs on the 6Quad (its clock cap at 528 MHz and
// speed cap at 1066 MT/s, its fixed CWL, tRCD = tRP = CL from `trcd`), with
// one difference: a value that does not fit its field is refused, never
// truncated or spilled into the next field.
#include <cstdint>
#include <string>
#include <vector>

#include "ddr_description.h"

namespace ddr {

struct PlannedWrite {
    std::uint32_t address;
    std::uint32_t value;
    std::string comment;
};

struct Plan {
    bool ok = false;
    std::string error;  // the field that overflows: its name, width and the value it needed
    bool badInput = false;  // the error is the description's (a part rated below the clock), not a field's
    double clockHz = 0;
    std::vector<PlannedWrite> writes;
    std::vector<std::string> notes;  // what the plan holds but cannot give (memory past the map's end)
};

// `clockHz` 0: the part's clock (the speed over 2, at most 528 MHz; for U-Boot
// from its capped mem_speed); else that clock, for either form. A part
// rated below the clock is refused (badInput).
Plan planDdr(const DdrDescription& description, double clockHz);

// The plan as DCD text for dcdcompile: one DATA line per write, named.
std::string planDcdText(const Plan& plan, const std::string& source);

}  // namespace ddr

#pragma once
// --check --part: a DDR setup against its part and the DDR3 rules. Each
// finding is one line naming the register, the field, the value in clocks
// and ns, and the figure it breaks.
#include <string>
#include <vector>

#include "ddr_description.h"
#include "ddr_setup.h"

namespace ddr {

std::vector<std::string> checkDdr(const DdrSetup& setup, double clockHz, const DdrDescription& part);

// What holds but a board engineer should know, one line each: memory past
// the 3840 MiB the 6Quad maps.
std::vector<std::string> ddrNotes(const DdrSetup& setup);

}  // namespace ddr

#pragma once
// A second, independent reading of the i.MX 6Quad's clock tree (silicon
// revision 1.1 and later), to hold the chip's wiring against: the tree as the
// chip's clock framework registers it, one row per node, written down from
// the reference manual and the Linux clock driver's rules (its registration
// table, PLL, PFD and divider rules), not from this project's wiring tables.
// It has nodes of its own where the driver splits a clock (a PLL's loop, its
// bypass selector and its enable), and knows which of them are clocks of the
// chip's wiring (by ClockId).
//
// Rates are exact: where the driver's 32-bit arithmetic wraps (a PFD FRAC of
// 1 or 2, a NUM at or above DENOM) this reading gives the exact rate, or 0
// when a clock of the wiring would need more than 32 bits, or has no value
// (DENOM 0, FRAC 0). A gate whose field is 0 gives 0, as the hardware does.
#include <array>
#include <cstdint>
#include <vector>

namespace chipref {

// The registers a state is made of: the CCM block and the analog block,
// word i at offset 4 * i, and the rates fed in on the CLK1 and CLK2 pads.
struct State {
    std::array<std::uint32_t, 1024> ccm{};
    std::array<std::uint32_t, 1024> analog{};
    std::uint32_t padClk1Hz = 0;
    std::uint32_t padClk2Hz = 0;
};

constexpr std::int32_t kNone = -1;

// One clock of the chip's wiring: its rate, and its parent as the nearest
// clock above it that this reading also has (kNone for none).
struct Shown {
    std::uint32_t rate = 0;
    std::int32_t parent = kNone;
};

// The ClockIds of the chip's wiring that this reading has, in ClockId order.
const std::vector<std::uint32_t>& clockIds();
// Each of those clocks in `state`, indexed by ClockId (other entries 0, kNone).
std::vector<Shown> evaluate(const State& state);

}  // namespace chipref

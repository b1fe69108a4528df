#pragma once
// The run that every form of gatewarden shares (Linux, the register image,
// Windows hosts, Windows CE on the board): the CCM block that boardio
// mapped becomes the RegisterWindow base, the clock tree is built over it,
// used, taken down, and only then is the block released. Needs no C or C++
// runtime beyond the clock model, so the Windows CE form, which links none,
// runs the same code.
#include <cstdint>

#include "clock.h"
#include "clock_tree.h"
#include "gate_list.h"

// The exit code of every form when boardio mapped nothing (no register is
// touched then and nothing is released).
constexpr int kExitMapFailed = 1;

// boardio's flag for a plain uncached device mapping, the only one there is.
constexpr std::uint32_t kPlainMapping = 0;

// The gate node of a gate list entry: every id of the list names one.
inline GateClock& gateOf(ClockTree& tree, const GateSetting& setting) {
    return *static_cast<GateClock*>(tree.find(setting.id));
}

// Sets every gate of the list, in list order: thirteen read-and-write pairs.
void applyGateList(ClockTree& tree);

// With `block` the address of the mapped CCM block: sets the base, builds
// the tree, calls `use` with it, destroys the tree, releases `block` (4096
// bytes) through boardio and returns 0. With a null `block`: returns
// kExitMapFailed, and builds, touches and releases nothing.
int runOverBlock(void* block, void (*use)(ClockTree& tree));

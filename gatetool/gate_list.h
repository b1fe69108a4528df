#pragma once
// The thirteen clock gates of the graphics, video and display units that
// gatewarden sets, in the order it sets them.
#include "clock_ids.h"

#include <array>
#include <cstdint>

struct GateSetting {
    ClockId id;
    std::uint32_t state;  // 0 = off, 3 = on
};

extern const std::array<GateSetting, 13> kGateList;

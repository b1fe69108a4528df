#pragma once
// The register image file that the simulation backends of boardio map in
// place of the hardware: the Linux one of gatewarden-sim (boardio_sim.cpp)
// and the simulation boardio.dll for Windows hosts (boardio_sim_dll.cpp).
//
// Register image: exactly 4096 bytes, the CCM block as little-endian 32-bit
// words, file offset 0 = physical 0x020C4000 (so CCGR1, physical
// 0x020C406C, is the word at offset 0x6C). The file is named by the
// environment variable BOARDIO_SIM_FILE and mapped shared, so every
// register write lands in the file. A map request for a physical range
// inside the simulated block maps the same range of the file; any other
// range is refused. The backends build only for little-endian hosts, where
// the mapped words are the file's words.
#include <stdint.h>

namespace boardiosim {

constexpr const char* kImageVariable = "BOARDIO_SIM_FILE";
// The simulated block: the i.MX 6 CCM.
constexpr uint64_t kImagePhysicalBase = 0x020C4000u;
constexpr uint32_t kImageLength = 4096;

}  // namespace boardiosim

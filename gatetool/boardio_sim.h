#pragma once
// Simulation backend of boardio, for gatewarden-sim only: instead of the
// hardware it maps a CCM register image file, so the whole program can run
// from start to exit code on a machine without the board.
//
// Register image: exactly 4096 bytes, the CCM block as little-endian 32-bit
// words, file offset 0 = physical 0x020C4000 (so CCGR1, physical
// 0x020C406C, is the word at offset 0x6C). The file is named by the
// environment variable BOARDIO_SIM_FILE and mapped MAP_SHARED, so every
// register write lands in the file. The backend builds only for
// little-endian hosts, where the mapped words are the file's words.
#include <stdint.h>

namespace boardiosim {

constexpr const char* kImageVariable = "BOARDIO_SIM_FILE";
constexpr uint64_t kImagePhysicalBase = 0x020C4000u;
constexpr uint32_t kImageLength = 4096;

}  // namespace boardiosim

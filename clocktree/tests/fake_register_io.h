#pragma once
// Test stand-in for the register seam: a 4096-byte CCM block in memory and
// a log of every register access. Link register_io_fake instead of
// register_io_hw. The block stands in for whatever the RegisterWindow base
// points at: an access at base + offset reaches word offset / 4 of the
// block, so a test may record any address as the base (reset() records the
// block itself). A second block stands in for the analog block (PLLs and
// PFDs): accesses inside it reach it and are logged as analog. Any other
// access, or one not 4-byte aligned, aborts with a message: the model must
// never make one.
#include <cstdint>
#include <vector>

#include "register_io.h"
#include "register_window.h"

struct RegisterAccess {
    enum Kind { Read, Write } kind;
    std::uint32_t offset;  // address - RegisterWindow::base(), or in the analog block
    std::uint32_t value;   // the word read or written
    bool analog;           // an access to the analog block
};

namespace fakeccm {

// Zeroes both blocks, clears the log and records the block as the window base.
void reset();
// Peek and poke a block word without logging.
std::uint32_t word(std::uint32_t offset);
void setWord(std::uint32_t offset, std::uint32_t value);
// The 4096-byte-aligned backing store of 1024 words.
volatile std::uint32_t* block();
// The analog block: its own 1024 words, reached at their own addresses.
volatile std::uint32_t* analogBlock();
std::uint32_t analogWord(std::uint32_t offset);
void setAnalogWord(std::uint32_t offset, std::uint32_t value);
// Every readRegister/writeRegister since the last reset() or clearLog().
const std::vector<RegisterAccess>& log();
void clearLog();

}  // namespace fakeccm

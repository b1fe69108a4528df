#pragma once
// The one seam through which the clock model reaches the CCM: whole,
// aligned 32-bit reads and writes of a mapped register address.
// register_io.cpp makes them plain volatile accesses; the tests link a
// recording fake in its place and log every access.
#include <cstdint>

std::uint32_t readRegister(std::uintptr_t address);
void writeRegister(std::uintptr_t address, std::uint32_t value);

/*
 * Performs each register access as one volatile 32-bit load or store at the given address.
 */
#include "register_io.h"

std::uint32_t readRegister(std::uintptr_t address) { return *reinterpret_cast<volatile const std::uint32_t*>(address); }

void writeRegister(std::uintptr_t address, std::uint32_t value) {
    *reinterpret_cast<volatile std::uint32_t*>(address) = value;
}

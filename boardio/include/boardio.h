#pragma once
// boardio: the board driver interface through which the board programs
// reach the CCM registers. Plain C types and C linkage, because on the
// Windows CE board the operations come from a driver DLL that exports them
// by ordinal (621 maps, 622 releases) and gatewarden.exe imports them by
// ordinal; on a Linux host one of the backends in boardio/ provides them.
// A program picks its backend when it is linked.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Ordinal 621. Maps `length` bytes at physical address `physical` into the
// process for aligned 32-bit reads and writes that reach the hardware.
// Returns the address of `physical` inside the mapping, or a null pointer
// when nothing was mapped. `flag` is reserved: 0 is the only value accepted
// (a plain uncached device mapping).
void* boardioMap(uint64_t physical, uint32_t length, uint32_t flag);

// Ordinal 622. Releases a mapping made by boardioMap (or by
// boardioMapReadOnly), given the address it returned and the same length.
// Returns 0 on success, non-zero otherwise.
uint32_t boardioRelease(void* address, uint32_t length);

// The operations below are not part of the driver library and are never
// exported from it: they belong to the host side of the binding.

// For programs that only read registers: as boardioMap, with the same SoC
// check, flag and failure text, but the range is mapped for reading only,
// so no write through it can reach the hardware. Every backend provides it:
// /dev/mem and the register image file are opened and mapped read-only;
// in the PE form the mapping that ordinal 621 made is protected read-only
// in the process before it is handed out.
void* boardioMapReadOnly(uint64_t physical, uint32_t length, uint32_t flag);

// Why the last map returned a null pointer, as one line of text without a
// line end, so that a program can name the cause of a failed mapping
// without importing anything beyond the two ordinals. The text lives in a
// static buffer (no heap); each backend records it just before it returns
// null.
const char* boardioLastFailure(void);

#ifdef __cplusplus
}
#endif

#pragma once
// boardio: the board driver interface through which gatewarden reaches the
// CCM registers. Two operations with plain C types and C linkage, because
// on the Windows CE board they come from a driver DLL that exports them by
// ordinal (621 maps, 622 releases) and gatewarden.exe imports them by
// ordinal; on a Linux host one of the backends in this folder provides them.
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

// Ordinal 622. Releases a mapping made by boardioMap, given the address it
// returned and the same length. Returns 0 on success, non-zero otherwise.
uint32_t boardioRelease(void* address, uint32_t length);

#ifdef __cplusplus
}
#endif

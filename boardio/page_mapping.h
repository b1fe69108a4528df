#pragma once
// Shared-memory mapping of a byte range of an open file (/dev/mem, or a
// register image file), as the two Linux backends of boardio need it. mmap
// takes page-aligned file offsets only, so the whole pages that cover the
// range are mapped and the address of the first requested byte is returned.
#include <stdint.h>

// What the mapping allows. ReadOnly pages cannot be written through, and fd
// then needs to be open for reading only.
enum class MappingAccess { ReadWrite, ReadOnly };

// Maps [offset, offset + length) of `fd` (MAP_SHARED, so writes reach the
// file or the device). Returns the address of byte `offset`, or nullptr
// after recording a failure that names `fileName`. The mapping stays valid
// after fd is closed.
void* mapFileRange(int fd, const char* fileName, uint64_t offset, uint32_t length, MappingAccess access);

// Unmaps the pages that mapFileRange mapped for the same address and
// length. Returns 0, or the errno of a failed munmap.
uint32_t unmapFileRange(void* address, uint32_t length);

#pragma once
// Linux backend of boardio for a real i.MX 6Quad board: physical ranges are
// mapped through /dev/mem. A physical address means something only on its
// own SoC, so the backend first reads the SoC identifier from sysfs and
// maps nothing on any other chip. The i.MX 6QuadPlus ("i.MX6QP") is refused
// as well: its CCM sits at the same address, but its clock tree is not the
// one the clock model and gatewarden's gate list describe.
#include <stdint.h>

namespace devmem {

constexpr const char* kSocIdPath = "/sys/devices/soc0/soc_id";
constexpr const char* kMemoryPath = "/dev/mem";
constexpr const char* kImx6QuadSocId = "i.MX6Q";

// The two files the backend opens. The board programs use the fixed paths;
// only the tests, which call the map functions directly, point them elsewhere.
struct Files {
    const char* socId;
    const char* memory;
};

// True when the file at socIdPath reads "i.MX6Q" (one trailing line end
// allowed). Otherwise records a failure that names the path and what it
// read, or why it could not be read.
bool isImx6Quad(const char* socIdPath);

// boardioMap: checks the SoC, then maps the range of files.memory for
// reading and writing (opened O_RDWR | O_SYNC, so the pages are uncached).
void* mapPhysical(const Files& files, uint64_t physical, uint32_t length, uint32_t flag);

// boardioMapReadOnly: the same checks, but files.memory is opened
// O_RDONLY | O_SYNC and the pages are mapped PROT_READ only.
void* mapPhysicalReadOnly(const Files& files, uint64_t physical, uint32_t length, uint32_t flag);

// boardioRelease: unmaps the pages of a mapping made by either map.
uint32_t releasePhysical(void* address, uint32_t length);

}  // namespace devmem

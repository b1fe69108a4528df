// boardio on a Linux i.MX 6Quad board: the /dev/mem backend with its fixed
// sysfs and device paths. Nothing here can be redirected. gatewarden maps
// through boardioMap, clocksummary --live through boardioMapReadOnly.
#include "boardio.h"
#include "boardio_devmem.h"

namespace {

constexpr devmem::Files kBoardFiles{devmem::kSocIdPath, devmem::kMemoryPath};

}  // namespace

extern "C" void* boardioMap(uint64_t physical, uint32_t length, uint32_t flag) {
    return devmem::mapPhysical(kBoardFiles, physical, length, flag);
}

extern "C" void* boardioMapReadOnly(uint64_t physical, uint32_t length, uint32_t flag) {
    return devmem::mapPhysicalReadOnly(kBoardFiles, physical, length, flag);
}

extern "C" uint32_t boardioRelease(void* address, uint32_t length) { return devmem::releasePhysical(address, length); }

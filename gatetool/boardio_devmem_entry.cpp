// boardio for gatewarden on a Linux i.MX 6Quad board: the /dev/mem backend
// with its fixed sysfs and device paths. Nothing here can be redirected.
#include "boardio.h"
#include "boardio_devmem.h"

extern "C" void* boardioMap(uint64_t physical, uint32_t length, uint32_t flag) {
    return devmem::mapPhysical({devmem::kSocIdPath, devmem::kMemoryPath}, physical, length, flag);
}

extern "C" uint32_t boardioRelease(void* address, uint32_t length) { return devmem::releasePhysical(address, length); }

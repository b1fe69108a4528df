// The host side of the PE binding, beside the two ordinals of boardio.dll:
// the failure text and the read-only entry.
#include <windows.h>

#include "boardio.h"

namespace {

const char* gLastFailure = "boardio.dll (ordinal 621) returned no mapping";

}  // namespace

// boardio.dll reports nothing beyond its result: a null address is all the
// program learns, unless the read-only protection below failed.
extern "C" const char* boardioLastFailure(void) { return gLastFailure; }

// boardio.dll has no read-only mapping of its own (ordinal 621 takes only
// the reserved flag 0), so the range it maps is protected read-only in this
// process before the reader gets it: a write through it then faults instead
// of reaching a register. The caching attributes that ordinal 621 gave the
// pages (uncached, for device memory) are kept.
extern "C" void* boardioMapReadOnly(uint64_t physical, uint32_t length, uint32_t flag) {
    gLastFailure = "boardio.dll (ordinal 621) returned no mapping";
    void* address = boardioMap(physical, length, flag);
    if (address == nullptr) return nullptr;
    MEMORY_BASIC_INFORMATION region;
    DWORD previous = 0;
    const bool readOnly =
        VirtualQuery(address, &region, sizeof region) == sizeof region &&
        VirtualProtect(address, length, PAGE_READONLY | (region.Protect & (PAGE_NOCACHE | PAGE_WRITECOMBINE)),
                       &previous) != 0;
    if (readOnly) return address;
    boardioRelease(address, length);
    gLastFailure = "the mapping from boardio.dll (ordinal 621) could not be made read-only";
    return nullptr;
}

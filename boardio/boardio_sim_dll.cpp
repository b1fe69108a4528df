// boardio.dll for Windows hosts: a simulation of the board driver library
// that exports the two operations at the board's ordinals (621 map, 622
// release; see boardio.def) and maps the register image file of
// boardio_sim_file.h instead of the hardware. Reads and writes through the
// returned address reach the file through a shared file mapping, so what
// the program writes is in the file after it ends.
#include <windows.h>

#include <cstdint>

#include "boardio.h"
#include "boardio_sim_file.h"

namespace {

using boardiosim::kImageLength;
using boardiosim::kImagePhysicalBase;
using boardiosim::kImageVariable;

// The one mapping this library hands out at a time.
void* mappedView = nullptr;
void* mappedAddress = nullptr;
std::uint32_t mappedLength = 0;

bool rangeInsideImage(std::uint64_t physical, std::uint32_t length) {
    return length != 0 && physical >= kImagePhysicalBase && physical - kImagePhysicalBase + length <= kImageLength;
}

bool imageFileHasImageLength(HANDLE file) {
    LARGE_INTEGER size;
    return GetFileSizeEx(file, &size) && size.QuadPart == kImageLength;
}

// Maps the whole image file for reading and writing; the view keeps the
// file and the section alive after their handles are closed.
void* mapImageFile(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    void* view = nullptr;
    if (imageFileHasImageLength(file)) {
        HANDLE section = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
        if (section != nullptr) {
            view = MapViewOfFile(section, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, kImageLength);
            CloseHandle(section);
        }
    }
    CloseHandle(file);
    return view;
}

}  // namespace

extern "C" void* boardioMap(uint64_t physical, uint32_t length, uint32_t flag) {
    if (flag != 0 || mappedView != nullptr || !rangeInsideImage(physical, length)) return nullptr;
    char path[MAX_PATH];
    DWORD pathLength = GetEnvironmentVariableA(kImageVariable, path, sizeof path);
    if (pathLength == 0 || pathLength >= sizeof path) return nullptr;
    void* view = mapImageFile(path);
    if (view == nullptr) return nullptr;
    mappedView = view;
    mappedAddress = static_cast<unsigned char*>(view) + (physical - kImagePhysicalBase);
    mappedLength = length;
    return mappedAddress;
}

extern "C" uint32_t boardioRelease(void* address, uint32_t length) {
    if (address == nullptr || address != mappedAddress || length != mappedLength) return 1;
    bool flushed = FlushViewOfFile(mappedView, 0) != 0;
    bool unmapped = UnmapViewOfFile(mappedView) != 0;
    mappedView = mappedAddress = nullptr;
    mappedLength = 0;
    return flushed && unmapped ? 0 : 1;
}

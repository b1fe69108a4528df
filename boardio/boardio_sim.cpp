// Simulation backend of boardio for gatewarden-sim: maps the register image
// file described in boardio_sim_file.h instead of the hardware, so the whole
// program can run from start to exit code on a machine without the board.
#include "boardio.h"
#include "boardio_failure.h"
#include "boardio_sim_file.h"
#include "page_mapping.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the register image holds little-endian words, mapped as they are");

namespace boardiosim {
namespace {

bool insideImage(uint64_t physical, uint32_t length) {
    return physical >= kImagePhysicalBase && length <= kImageLength &&
           physical - kImagePhysicalBase <= kImageLength - length;
}

bool isRegisterImage(int fd, const char* path) {
    struct stat status;
    if (fstat(fd, &status) != 0) {
        boardioRecordFailure("cannot inspect %s: %s", path, std::strerror(errno));
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        boardioRecordFailure("%s is not a regular file; a CCM register image is a 4096-byte file", path);
        return false;
    }
    if (status.st_size != kImageLength) {
        boardioRecordFailure("%s is %lld bytes; a CCM register image is exactly 4096 bytes", path,
                             static_cast<long long>(status.st_size));
        return false;
    }
    return true;
}

// The range of the image file, opened and mapped for `access` only.
void* mapImage(uint64_t physical, uint32_t length, uint32_t flag, MappingAccess access) {
    if (flag != 0) {
        boardioRecordFailure("boardio flag 0x%X is not supported (only 0)", flag);
        return nullptr;
    }
    const char* path = std::getenv(kImageVariable);
    if (path == nullptr || path[0] == '\0') {
        boardioRecordFailure("%s is not set; it names the 4096-byte CCM register image to use", kImageVariable);
        return nullptr;
    }
    if (!insideImage(physical, length)) {
        boardioRecordFailure(
            "physical range 0x%08llX, %u bytes, lies outside the simulated CCM "
            "block (0x%08llX, %u bytes)",
            static_cast<unsigned long long>(physical), length, static_cast<unsigned long long>(kImagePhysicalBase),
            kImageLength);
        return nullptr;
    }
    const int fd = open(path, (access == MappingAccess::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) {
        boardioRecordFailure("cannot open %s: %s", path, std::strerror(errno));
        return nullptr;
    }
    void* address = nullptr;
    if (isRegisterImage(fd, path)) {
        address = mapFileRange(fd, path, physical - kImagePhysicalBase, length, access);
    }
    close(fd);
    return address;
}

}  // namespace
}  // namespace boardiosim

extern "C" void* boardioMap(uint64_t physical, uint32_t length, uint32_t flag) {
    return boardiosim::mapImage(physical, length, flag, MappingAccess::ReadWrite);
}

// The image file opened read-only and its pages mapped PROT_READ: a write
// through the mapping faults instead of reaching the file.
extern "C" void* boardioMapReadOnly(uint64_t physical, uint32_t length, uint32_t flag) {
    return boardiosim::mapImage(physical, length, flag, MappingAccess::ReadOnly);
}

extern "C" uint32_t boardioRelease(void* address, uint32_t length) { return unmapFileRange(address, length); }

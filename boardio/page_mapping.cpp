/*
 * Maps a byte range of an open file by rounding the offset down to a page boundary, mapping the
 * covering pages shared, and returning a pointer to the requested byte. unmapFileRange undoes this
 * by finding the page start from that pointer, so it needs the same length the map was given.
 */
#include "page_mapping.h"

#include "boardio_failure.h"

#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace {

uint64_t pageSize() { return static_cast<uint64_t>(sysconf(_SC_PAGESIZE)); }

int protection(MappingAccess access) { return access == MappingAccess::ReadOnly ? PROT_READ : PROT_READ | PROT_WRITE; }

}  // namespace

void* mapFileRange(int fd, const char* fileName, uint64_t offset, uint32_t length, MappingAccess access) {
    // With 4096-byte pages, offset 0x020C406C gives inPage 0x6C and pageOffset 0x020C4000, and
    // mmap maps 0x6C + length bytes.
    const uint64_t inPage = offset % pageSize();
    const uint64_t pageOffset = offset - inPage;
    // A 32-bit off_t would silently map another address.
    if (pageOffset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
        boardioRecordFailure("offset 0x%llX of %s is beyond this system's mmap offsets",
                             static_cast<unsigned long long>(offset), fileName);
        return nullptr;
    }
    void* pages = mmap(nullptr, static_cast<size_t>(inPage + length), protection(access), MAP_SHARED, fd,
                       static_cast<off_t>(pageOffset));
    if (pages == MAP_FAILED) {
        boardioRecordFailure("cannot map %u bytes at offset 0x%llX of %s: %s", length,
                             static_cast<unsigned long long>(offset), fileName, std::strerror(errno));
        return nullptr;
    }
    return static_cast<char*>(pages) + inPage;
}

uint32_t unmapFileRange(void* address, uint32_t length) {
    // mmap returns page-aligned addresses, so the returned pointer's offset within its page equals
    // the inPage used when mapping.
    const uintptr_t inPage = reinterpret_cast<uintptr_t>(address) % pageSize();
    void* pages = static_cast<char*>(address) - inPage;
    if (munmap(pages, inPage + length) != 0) {
        return static_cast<uint32_t>(errno);
    }
    return 0;
}

#include "boardio_devmem.h"

#include "boardio_failure.h"
#include "page_mapping.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace devmem {
namespace {

// Room for "i.MX6Q" and a good deal more; a longer identifier is shown
// with its first 47 bytes and "...".
constexpr size_t kSocIdRoom = 48;

// Reads up to room - 1 bytes of the file into text, NUL-terminated, and
// tells whether the file holds more. Returns false with errno set when the
// file cannot be read.
bool readSmallFile(const char* path, char* text, size_t room, bool& longer) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    size_t used = 0;
    longer = false;
    for (;;) {
        char spare;
        const bool full = used + 1 == room;
        const ssize_t got = full ? read(fd, &spare, 1) : read(fd, text + used, room - 1 - used);
        if (got < 0) {
            const int readError = errno;
            close(fd);
            errno = readError;
            return false;
        }
        if (got == 0) {
            break;
        }
        if (full) {
            longer = true;
            break;
        }
        used += static_cast<size_t>(got);
    }
    close(fd);
    text[used] = '\0';
    return true;
}

void dropLineEnd(char* text) {
    const size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n') {
        text[length - 1] = '\0';
    }
}

}  // namespace

bool isImx6Quad(const char* socIdPath) {
    char socId[kSocIdRoom];
    bool longer = false;
    if (!readSmallFile(socIdPath, socId, sizeof socId, longer)) {
        boardioRecordFailure(
            "cannot read the SoC identifier %s: %s; this tool maps the registers of an "
            "i.MX 6Quad only",
            socIdPath, std::strerror(errno));
        return false;
    }
    if (!longer) {
        dropLineEnd(socId);
    }
    if (!longer && std::strcmp(socId, kImx6QuadSocId) == 0) {
        return true;
    }
    // Control bytes of the identifier are escaped with the rest of the text.
    boardioRecordFailure("%s reads \"%s%s\", not \"%s\"; this tool maps the registers of an i.MX 6Quad only", socIdPath,
                         socId, longer ? "..." : "", kImx6QuadSocId);
    return false;
}

namespace {

int openFlags(MappingAccess access) {
    return (access == MappingAccess::ReadOnly ? O_RDONLY : O_RDWR) | O_SYNC | O_CLOEXEC;
}

void* mapChecked(const Files& files, uint64_t physical, uint32_t length, uint32_t flag, MappingAccess access) {
    if (flag != 0) {
        boardioRecordFailure("boardio flag 0x%X is not supported (only 0)", flag);
        return nullptr;
    }
    if (!isImx6Quad(files.socId)) {
        return nullptr;
    }
    const int fd = open(files.memory, openFlags(access));
    if (fd < 0) {
        boardioRecordFailure("cannot open %s: %s", files.memory, std::strerror(errno));
        return nullptr;
    }
    void* address = mapFileRange(fd, files.memory, physical, length, access);
    close(fd);
    return address;
}

}  // namespace

void* mapPhysical(const Files& files, uint64_t physical, uint32_t length, uint32_t flag) {
    return mapChecked(files, physical, length, flag, MappingAccess::ReadWrite);
}

void* mapPhysicalReadOnly(const Files& files, uint64_t physical, uint32_t length, uint32_t flag) {
    return mapChecked(files, physical, length, flag, MappingAccess::ReadOnly);
}

uint32_t releasePhysical(void* address, uint32_t length) { return unmapFileRange(address, length); }

}  // namespace devmem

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
// truncated in the message.
constexpr size_t kSocIdRoom = 48;

// Reads up to room - 1 bytes of the file into text, NUL-terminated.
// Returns false with errno set when the file cannot be read.
bool readSmallFile(const char* path, char* text, size_t room) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    size_t used = 0;
    while (used + 1 < room) {
        const ssize_t got = read(fd, text + used, room - 1 - used);
        if (got < 0) {
            const int readError = errno;
            close(fd);
            errno = readError;
            return false;
        }
        if (got == 0) {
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

// The identifier goes into a one-line message: control bytes become '?'.
void makePrintable(char* text) {
    for (char* c = text; *c != '\0'; ++c) {
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) {
            *c = '?';
        }
    }
}

}  // namespace

bool isImx6Quad(const char* socIdPath) {
    char socId[kSocIdRoom];
    if (!readSmallFile(socIdPath, socId, sizeof socId)) {
        boardioRecordFailure(
            "cannot read the SoC identifier %s: %s; this tool maps the CCM of an "
            "i.MX 6Quad only",
            socIdPath, std::strerror(errno));
        return false;
    }
    dropLineEnd(socId);
    if (std::strcmp(socId, kImx6QuadSocId) == 0) {
        return true;
    }
    makePrintable(socId);
    boardioRecordFailure("%s reads \"%s\", not \"%s\"; this tool maps the CCM of an i.MX 6Quad only", socIdPath, socId,
                         kImx6QuadSocId);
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

// Simulation backend of boardio for gatewarden-sim: maps the register image
// file described in boardio_sim_file.h instead of the hardware, so the whole
// program can run from start to exit code on a machine without the board.
//
// Unlike the board's registers, a file can change under the program: the
// image is locked (flock, advisory; shared for a read-only mapping) for as
// long as it is mapped, so two runs on one image take turns, and a file that another process cuts short
// anyway ends the run with one failure line instead of a SIGBUS.
#include "boardio.h"
#include "boardio_failure.h"
#include "boardio_sim_file.h"
#include "page_mapping.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the register image holds little-endian words, mapped as they are");

namespace boardiosim {
namespace {

// How long a run waits for another run's lock on the image before it gives
// up; a run itself takes well under a millisecond.
constexpr int kLockWaitSeconds = 10;
constexpr long kLockPollNanoseconds = 10 * 1000 * 1000;

// The mapping handed out (gatewarden maps once) and what guards it: the
// open image holding the lock, the line for a bus error, and the SIGBUS
// action that was there before.
struct Guard {
    int fd = -1;
    const char* pagesStart = nullptr;
    const char* pagesEnd = nullptr;
    char busErrorLine[kBoardioLineRoom + 1];
    size_t busErrorLength = 0;
    struct sigaction previous;
};
Guard guard;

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

// Takes the lock (shared for a read-only mapping, which writes nothing),
// waiting up to kLockWaitSeconds for a run that writes to finish.
bool lockImage(int fd, const char* path, MappingAccess access) {
    const struct timespec pause = {0, kLockPollNanoseconds};
    const long attempts = kLockWaitSeconds * (1000L * 1000 * 1000 / kLockPollNanoseconds);
    const int kind = access == MappingAccess::ReadOnly ? LOCK_SH : LOCK_EX;
    for (long attempt = 0;; ++attempt) {
        if (flock(fd, kind | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            boardioRecordFailure("cannot lock %s: %s", path, std::strerror(errno));
            return false;
        }
        if (attempt == attempts) break;
        nanosleep(&pause, nullptr);
    }
    boardioRecordFailure(
        "%s is locked by another process (waited %d seconds); the register image takes one run at a time", path,
        kLockWaitSeconds);
    return false;
}

// A SIGBUS inside the mapping means the file was cut short under it: one
// line, exit status 1, as for a failed map. Any other goes to the action
// that was there before, when the faulting access runs again.
void onBusError(int, siginfo_t* info, void*) {
    const char* at = static_cast<const char*>(info->si_addr);
    if (at < guard.pagesStart || at >= guard.pagesEnd) {
        sigaction(SIGBUS, &guard.previous, nullptr);
        return;
    }
    ssize_t ignored = write(STDERR_FILENO, guard.busErrorLine, guard.busErrorLength);
    (void)ignored;
    _exit(1);
}

void guardMapping(void* address, uint32_t length, const char* path) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(address) / page * page;
    guard.pagesStart = reinterpret_cast<const char*>(start);
    guard.pagesEnd = static_cast<const char*>(address) + length;
    guard.busErrorLength = boardioFormatLine(guard.busErrorLine, kBoardioLineRoom,
                                             "gatewarden: cannot access the CCM registers (physical 0x%08llX, %u "
                                             "bytes): %s was cut short while it was mapped; a CCM register image is "
                                             "exactly 4096 bytes",
                                             static_cast<unsigned long long>(kImagePhysicalBase), kImageLength, path);
    guard.busErrorLine[guard.busErrorLength++] = '\n';
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &guard.previous);
}

void unguardMapping() {
    sigaction(SIGBUS, &guard.previous, nullptr);
    guard.pagesStart = guard.pagesEnd = nullptr;
    close(guard.fd);  // and with it the lock
    guard.fd = -1;
}

// The range of the image file, opened, locked and mapped for `access` only.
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
    if (std::strlen(path) > kBoardioLongestPath) {
        boardioRecordFailure("%s names a path of %zu bytes; a path has at most %zu", kImageVariable, std::strlen(path),
                             kBoardioLongestPath);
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
    if (guard.fd >= 0) {
        boardioRecordFailure("%s is mapped already; release it first", path);
        return nullptr;
    }
    // O_NONBLOCK: a FIFO in place of the image must not hold the open.
    const int fd = open(path, (access == MappingAccess::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        boardioRecordFailure("cannot open %s: %s", path, std::strerror(errno));
        return nullptr;
    }
    void* address = nullptr;
    // The size is checked under the lock, where a run that plays by it
    // cannot change it.
    if (lockImage(fd, path, access) && isRegisterImage(fd, path)) {
        address = mapFileRange(fd, path, physical - kImagePhysicalBase, length, access);
    }
    if (address == nullptr) {
        close(fd);
        return nullptr;
    }
    guard.fd = fd;
    guardMapping(address, length, path);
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

extern "C" uint32_t boardioRelease(void* address, uint32_t length) {
    const uint32_t result = unmapFileRange(address, length);
    if (boardiosim::guard.fd >= 0) boardiosim::unguardMapping();
    return result;
}

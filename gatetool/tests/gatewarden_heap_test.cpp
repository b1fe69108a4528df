// gatewarden allocates nothing from the heap. This test program replaces
// the C allocator (which operator new also uses) with counting wrappers
// around glibc's own, and runs gatewarden's code with the real register
// seam and the real boardio backends, so every allocation during a run is
// counted, including any made inside the C library on its behalf. Built
// without the sanitizers only: they replace the allocator themselves.
#include "boardio.h"
#include "boardio_devmem.h"
#include "gatewarden.h"
#include "scratch_folder.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

extern "C" {
// glibc's own allocator entry points: the wrappers below forward to these, so replacing malloc and
// the others by name does not call back into the wrappers.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

// Counting is off outside allocationsDuring, so gtest's own allocations between and around actions
// are not counted.
bool gCounting = false;
unsigned gAllocations = 0;

void count() {
    if (gCounting) {
        ++gAllocations;
    }
}

// Allocations made while `action` runs.
template <typename Action>
unsigned allocationsDuring(Action action) {
    // The counter starts from zero for each action, and counting stops as soon as the action
    // returns, so allocations made while the caller checks the result are left out.
    gAllocations = 0;
    gCounting = true;
    action();
    gCounting = false;
    return gAllocations;
}

}  // namespace

extern "C" {
void* malloc(size_t size) {
    count();
    return __libc_malloc(size);
}
// The parameter is named count_ so it does not hide count(), which is called on the next line.
void* calloc(size_t count_, size_t size) {
    count();
    return __libc_calloc(count_, size);
}
void* realloc(void* block, size_t size) {
    count();
    return __libc_realloc(block, size);
}
void* memalign(size_t alignment, size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
// aligned_alloc and posix_memalign are served by __libc_memalign as well, so each aligned request
// is counted once per call.
void* aligned_alloc(size_t alignment, size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, size_t alignment, size_t size) {
    count();
    *block = __libc_memalign(alignment, size);
    // posix_memalign reports failure through its return value, ENOMEM here when no block came
    // back, rather than through errno.
    return *block == nullptr ? ENOMEM : 0;
}
// Releases are forwarded uncounted: only acquisitions count as allocations.
void free(void* block) { __libc_free(block); }
}

namespace {

TEST(GatewardenHeap, TheCounterSeesAllocations) {
    EXPECT_EQ(allocationsDuring([] {
                  int* volatile kept = new int(1);  // volatile: the pair cannot be elided
                  delete kept;
              }),
              1u);
    // fopen allocates its FILE inside the C library, so this shows that allocations made by libc
    // itself also reach the wrappers.
    EXPECT_GE(allocationsDuring([] { std::fclose(std::fopen("/dev/null", "r")); }), 1u);
}

TEST(GatewardenHeap, ARunOverTheSimulatedBlockAllocatesNothing) {
    ScratchFolder directory;
    const std::string image = directory.path("ccm.bin");
    const std::vector<std::uint8_t> start = randomBytes(11, 4096);
    writeFile(image, start);
    // The run finds its register image through BOARDIO_SIM_FILE; it is unset at the end so later
    // tests start without it.
    setenv("BOARDIO_SIM_FILE", image.c_str(), 1);

    int exitCode = -1;
    EXPECT_EQ(allocationsDuring([&] { exitCode = runGatewarden(); }), 0u);
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(readFile(image), start);  // the run did set gates

    unsetenv("BOARDIO_SIM_FILE");
}

TEST(GatewardenHeap, ADryRunAllocatesNothing) {
    ScratchFolder directory;
    const std::string image = directory.path("ccm.bin");
    writeFile(image, randomBytes(12, 4096));
    setenv("BOARDIO_SIM_FILE", image.c_str(), 1);
    // Buffered text from before is flushed first, so it is not lost to /dev/null once the dry
    // run's table is sent there.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);

    int exitCode = -1;
    const unsigned allocations = allocationsDuring([&] { exitCode = runGatewarden(GatewardenMode::DryRun); });

    // Flushed before restoring, so the run's buffered table goes to /dev/null and not to the
    // restored standard output.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(devNull);
    unsetenv("BOARDIO_SIM_FILE");
    // Checked only after standard output is back, so any failure message from gtest is visible.
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(exitCode, 0);
}

TEST(GatewardenHeap, AFailedRunAllocatesNothing) {
    // With no image named the map fails; the run's failure line goes to standard error, sent to
    // /dev/null here, so the count covers the error path.
    unsetenv("BOARDIO_SIM_FILE");
    const int saved = dup(STDERR_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDERR_FILENO);

    int exitCode = 0;
    const unsigned allocations = allocationsDuring([&] { exitCode = runGatewarden(); });

    dup2(saved, STDERR_FILENO);
    close(saved);
    close(devNull);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(exitCode, kExitMapFailed);
}

TEST(GatewardenHeap, TheDevMemBackendAllocatesNothing) {
    ScratchFolder directory;
    const std::string socId = directory.path("soc_id");
    const std::string memory = directory.path("mem");
    // 8192 zero bytes cover the mapped range from 0x1000 to 0x2000.
    writeFile(memory, std::vector<std::uint8_t>(8192, 0));
    const std::string missing = directory.path("missing");
    // An i.MX6Q identifier maps and releases, while i.MX6DL is refused by the SoC check, so both
    // paths are counted.
    for (const char* contents : {"i.MX6Q\n", "i.MX6DL\n"}) {
        SCOPED_TRACE(contents);
        writeTextFile(socId, contents);
        EXPECT_EQ(allocationsDuring([&] {
                      void* address = devmem::mapPhysical({socId.c_str(), memory.c_str()}, 0x1000, 4096, 0);
                      if (address != nullptr) {
                          devmem::releasePhysical(address, 4096);
                      }
                  }),
                  0u);
    }
    // A missing identifier file fails before the memory file is opened.
    EXPECT_EQ(allocationsDuring([&] { devmem::mapPhysical({missing.c_str(), memory.c_str()}, 0x1000, 4096, 0); }), 0u);
    EXPECT_EQ(allocationsDuring([&] { devmem::mapPhysical({socId.c_str(), missing.c_str()}, 0x1000, 4096, 0); }), 0u);
}

}  // namespace

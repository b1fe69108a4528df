#include "fake_register_io.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::uint32_t kWordCount = kCcmLength / 4;
// Room for the log of a long test without reallocating while a test runs,
// so tests that count heap allocations around a run see none from here.
constexpr std::size_t kReservedLogEntries = 1u << 16;

alignas(4096) volatile std::uint32_t gBlock[kWordCount];

std::vector<RegisterAccess>& logStore() {
    static std::vector<RegisterAccess> entries;
    return entries;
}

void requireBlockWord(std::uintptr_t offset, const char* what) {
    if (offset >= kCcmLength || offset % 4 != 0) {
        std::fprintf(stderr, "fake CCM: %s at offset 0x%llx is outside the 4096-byte register block or unaligned\n",
                     what, static_cast<unsigned long long>(offset));
        std::abort();
    }
}

std::uint32_t blockOffset(std::uintptr_t address, const char* what) {
    const std::uintptr_t offset = address - RegisterWindow::base();
    requireBlockWord(offset, what);
    return static_cast<std::uint32_t>(offset);
}

}  // namespace

std::uint32_t readRegister(std::uintptr_t address) {
    const std::uint32_t offset = blockOffset(address, "register read");
    const std::uint32_t value = gBlock[offset / 4];
    logStore().push_back({RegisterAccess::Read, offset, value});
    return value;
}

void writeRegister(std::uintptr_t address, std::uint32_t value) {
    const std::uint32_t offset = blockOffset(address, "register write");
    gBlock[offset / 4] = value;
    logStore().push_back({RegisterAccess::Write, offset, value});
}

namespace fakeccm {

void reset() {
    for (std::uint32_t i = 0; i < kWordCount; ++i) gBlock[i] = 0;
    logStore().clear();
    logStore().reserve(kReservedLogEntries);
    RegisterWindow::setBase(gBlock);
}

std::uint32_t word(std::uint32_t offset) {
    requireBlockWord(offset, "word()");
    return gBlock[offset / 4];
}

void setWord(std::uint32_t offset, std::uint32_t value) {
    requireBlockWord(offset, "setWord()");
    gBlock[offset / 4] = value;
}

volatile std::uint32_t* block() { return gBlock; }

const std::vector<RegisterAccess>& log() { return logStore(); }

void clearLog() { logStore().clear(); }

}  // namespace fakeccm

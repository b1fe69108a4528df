/*
 * Fakes readRegister and writeRegister over two static word arrays and records each access in a
 * shared log. An address inside the analog array reaches that array. Any other address is taken as
 * an offset from RegisterWindow::base() into the main array. Offsets out of range or not multiples
 * of 4 abort. fakeccm::reset() should run first so the base points at the main array and the log
 * is empty.
 */
#include "fake_register_io.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::uint32_t kWordCount = kCcmLength / 4;
// Room for the log of a long test without reallocating while a test runs,
// so tests that count heap allocations around a run see none from here.
constexpr std::size_t kReservedLogEntries = 1u << 16;

alignas(4096) volatile std::uint32_t gBlock[kWordCount];
alignas(4096) volatile std::uint32_t gAnalog[kWordCount];

// A function-local static, so the log exists before the first register call, whatever the order of
// static initialization.
std::vector<RegisterAccess>& logStore() {
    static std::vector<RegisterAccess> entries;
    return entries;
}

void requireBlockWord(std::uintptr_t offset, const char* what) {
    // This one unsigned compare also catches addresses below the base, because the subtraction in
    // blockOffset wraps to a huge offset.
    if (offset >= kCcmLength || offset % 4 != 0) {
        std::fprintf(stderr, "fake CCM: %s at offset 0x%llx is outside the 4096-byte register block or unaligned\n",
                     what, static_cast<unsigned long long>(offset));
        std::abort();
    }
}

// The offset of an address inside the analog block, or -1.
std::int64_t analogOffset(std::uintptr_t address) {
    const auto start = reinterpret_cast<std::uintptr_t>(gAnalog);
    // This is checked before the window base, so an address in the analog array is logged as
    // analog even if it also lies near the base. An unaligned analog address aborts here instead
    // of falling through.
    if (address < start || address - start >= kCcmLength) return -1;
    requireBlockWord(address - start, "analog access");
    return static_cast<std::int64_t>(address - start);
}

std::uint32_t blockOffset(std::uintptr_t address, const char* what) {
    // With base 0x1000 and address 0xFFC, the offset wraps far above kCcmLength and
    // requireBlockWord aborts.
    const std::uintptr_t offset = address - RegisterWindow::base();
    requireBlockWord(offset, what);
    return static_cast<std::uint32_t>(offset);
}

}  // namespace

std::uint32_t readRegister(std::uintptr_t address) {
    const std::int64_t analog = analogOffset(address);
    if (analog >= 0) {
        const std::uint32_t value = gAnalog[analog / 4];
        logStore().push_back({RegisterAccess::Read, static_cast<std::uint32_t>(analog), value, true});
        return value;
    }
    const std::uint32_t offset = blockOffset(address, "register read");
    const std::uint32_t value = gBlock[offset / 4];
    logStore().push_back({RegisterAccess::Read, offset, value, false});
    return value;
}

void writeRegister(std::uintptr_t address, std::uint32_t value) {
    const std::int64_t analog = analogOffset(address);
    if (analog >= 0) {
        gAnalog[analog / 4] = value;
        logStore().push_back({RegisterAccess::Write, static_cast<std::uint32_t>(analog), value, true});
        return;
    }
    const std::uint32_t offset = blockOffset(address, "register write");
    gBlock[offset / 4] = value;
    logStore().push_back({RegisterAccess::Write, offset, value, false});
}

namespace fakeccm {

void reset() {
    for (std::uint32_t i = 0; i < kWordCount; ++i) gBlock[i] = gAnalog[i] = 0;
    logStore().clear();
    // Reserving after clear() keeps capacity for kReservedLogEntries, so logging allocates nothing
    // until a test exceeds that.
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

volatile std::uint32_t* analogBlock() { return gAnalog; }

std::uint32_t analogWord(std::uint32_t offset) {
    requireBlockWord(offset, "analogWord()");
    return gAnalog[offset / 4];
}

void setAnalogWord(std::uint32_t offset, std::uint32_t value) {
    requireBlockWord(offset, "setAnalogWord()");
    gAnalog[offset / 4] = value;
}

const std::vector<RegisterAccess>& log() { return logStore(); }

// Unlike reset(), this leaves both arrays and the window base as they are.
void clearLog() { logStore().clear(); }

}  // namespace fakeccm

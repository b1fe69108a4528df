#include "gatewarden.h"

#include "boardio.h"
#include "ccm_registers.h"
#include "clock.h"
#include "clock_tree.h"
#include "gate_list.h"
#include "gate_run.h"
#include "register_window.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

void writeToStandardError(const char* text, size_t length) {
    while (length > 0) {
        const ssize_t written = write(STDERR_FILENO, text, length);
        if (written <= 0) {
            return;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
}

// One line, whatever the length of the failure text (it may name a long
// path); built from pieces, as nothing comes from the heap.
void reportMapFailure() {
    char prefix[96];
    const int length = std::snprintf(
        prefix, sizeof prefix,
        "gatewarden: cannot map the CCM registers (physical 0x%08X, %u bytes): ", kCcmPhysicalBase, kCcmLength);
    if (length > 0) writeToStandardError(prefix, static_cast<size_t>(length));
    const char* failure = boardioLastFailure();
    writeToStandardError(failure, std::strlen(failure));
    writeToStandardError("\n", 1);
}

const char* registerName(std::uint32_t offset) {
    for (const ccm::Register& entry : ccm::kRegisters) {
        if (entry.offset == offset) return entry.name;
    }
    return "?";
}

const char* stateName(std::uint32_t state) { return state == 0 ? "off" : "on"; }

// One line of the dry run, formatted on the stack: standard output is
// unbuffered, so printing takes nothing from the heap.
void printLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

void printLine(const char* format, ...) {
    char line[160];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    std::fputs(line, stdout);
}

// What a run would do to each gate of the list, read from the registers as
// they are: the field holds `now`, the run writes the list's state.
void printGateList(ClockTree& tree) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    printLine("Dry run: the thirteen gate settings of a run, against the CCM registers as they are now.\n");
    printLine("Nothing is written.\n");
    printLine("step  gate              register      bits   now      target\n");
    unsigned changes = 0;
    unsigned step = 0;
    for (const GateSetting& setting : kGateList) {
        GateClock& gate = gateOf(tree, setting);
        const std::uint32_t offset = static_cast<std::uint32_t>(gate.registerAddress() - RegisterWindow::base());
        const std::uint32_t now = gate.gateState();
        if (now != setting.state) ++changes;
        printLine("%4u  %-16s  %-6s(0x%02X)  %2u:%-2u  %u %-3s -> %u %s%s\n", ++step, gate.label(),
                  registerName(offset), static_cast<unsigned>(offset), static_cast<unsigned>(gate.shift() + 1),
                  static_cast<unsigned>(gate.shift()), static_cast<unsigned>(now), stateName(now),
                  static_cast<unsigned>(setting.state), stateName(setting.state),
                  now == setting.state ? "  (as it is)" : "");
    }
    printLine("%u of %u gate fields would change.\n", changes, static_cast<unsigned>(kGateList.size()));
}

// A block that boardio did not map is reported on one line; the run over
// it (gate_run.h) then touches nothing.
int runOverMapped(void* block, void (*use)(ClockTree& tree)) {
    if (block == nullptr) reportMapFailure();
    return runOverBlock(block, use);
}

}  // namespace

int runGatewarden(GatewardenMode mode) {
    if (mode == GatewardenMode::DryRun) {
        return runOverMapped(boardioMapReadOnly(kCcmPhysicalBase, kCcmLength, kPlainMapping), printGateList);
    }
    return runOverMapped(boardioMap(kCcmPhysicalBase, kCcmLength, kPlainMapping), applyGateList);
}

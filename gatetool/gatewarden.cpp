#include "gatewarden.h"

#include "boardio.h"
#include "clock.h"
#include "clock_tree.h"
#include "gate_list.h"
#include "register_window.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t kPlainMapping = 0;

void applyGateList(ClockTree& tree) {
    for (const GateSetting& setting : kGateList) {
        // Every id of the list names a gate node.
        static_cast<GateClock*>(tree.find(setting.id))->setGateState(setting.state);
    }
}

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

}  // namespace

int runGatewarden() {
    void* block = boardioMap(kCcmPhysicalBase, kCcmLength, kPlainMapping);
    if (block == nullptr) {
        reportMapFailure();
        return kExitMapFailed;
    }
    // Every register-backed node computes its register address from the
    // base when it is built, so the base is set before the tree exists.
    RegisterWindow::setBase(block);
    {
        ClockTree tree;
        applyGateList(tree);
    }
    // The tree is gone before the block it points into is released.
    boardioRelease(reinterpret_cast<void*>(RegisterWindow::base()), kCcmLength);
    return 0;
}

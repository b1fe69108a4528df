#include "gate_run.h"

#include "boardio.h"
#include "register_window.h"

void applyGateList(ClockTree& tree) {
    for (const GateSetting& setting : kGateList) {
        gateOf(tree, setting).setGateState(setting.state);
    }
}

int runOverBlock(void* block, void (*use)(ClockTree& tree)) {
    if (block == nullptr) return kExitMapFailed;
    // Every register-backed node computes its register address from the
    // base when it is built, so the base is set before the tree exists.
    RegisterWindow::setBase(block);
    {
        ClockTree tree;
        use(tree);
    }
    // The tree is gone before the block it points into is released.
    boardioRelease(reinterpret_cast<void*>(RegisterWindow::base()), kCcmLength);
    return 0;
}

#pragma once
// gatewarden's run: map the CCM block through boardio, build the clock
// tree over it, set the thirteen gates of the gate list, take the tree
// down, release the mapping. Returns the process exit code: 0 after a
// completed run, kExitMapFailed when boardio mapped nothing (then one line
// naming the cause goes to standard error and no register is touched).
// Allocates nothing from the heap.
#include "gate_run.h"

enum class GatewardenMode {
    SetGates,
    // Maps the block read-only and prints, for each step of the gate list,
    // the gate, its register and field, the state it holds now and the state
    // a run writes; writes no register.
    DryRun,
};

int runGatewarden(GatewardenMode mode = GatewardenMode::SetGates);

// gatewarden.exe for Windows CE on the board: the run of every form, over
// the CCM block that boardio.dll (ordinal 621) maps. It has no console and
// no arguments: it prints nothing and ends with 0 after the thirteen gates
// are set, or with kExitMapFailed, having touched nothing, when boardio.dll
// mapped nothing.
#include "boardio.h"
#include "gate_run.h"
#include "register_window.h"

int main() { return runOverBlock(boardioMap(kCcmPhysicalBase, kCcmLength, kPlainMapping), applyGateList); }

// gatewarden (and gatewarden-sim, gatewarden.exe): sets the thirteen clock
// gates. Only the first argument can be an option, and only one of those
// below; every other argument is ignored, so every caller that passes
// arguments still gets the gates set.
#include <cstdio>
#include <cstring>

#include "board_tools_version.h"
#include "gatewarden.h"

namespace {

// GATEWARDEN_PROGRAM names the program the text is for (gatewarden or
// gatewarden-sim).
const char kVersion[] = GATEWARDEN_PROGRAM " " BOARD_TOOLS_VERSION "\n";

const char kHelp[] = "Usage: " GATEWARDEN_PROGRAM
                     " [--dry-run | --help | --version]\n"
                     "Sets thirteen clock gates of the i.MX 6Quad clock controller (CCM,\n"
                     "physical 0x020C4000) through its clock-tree model: GPU2D and GPU3D off;\n"
                     "IPU1 and its DI0 on, IPU1 DI1, IPU2 and its DI0/DI1 off, LDB DI0 on, LDB\n"
                     "DI1 and OpenVG off; VDOA and VPU off. Every other bit is written back as\n"
                     "read. It prints nothing and exits with 0.\n"
#ifdef GATEWARDEN_SIMULATION
                     "This form works on the 4096-byte CCM register image file named by the\n"
                     "environment variable BOARDIO_SIM_FILE instead of the hardware.\n"
#endif
                     "\n"
                     "Options, recognised only as the first argument:\n"
                     "  --dry-run  map the registers read-only and print the thirteen gate\n"
                     "             settings (step, gate, register, field bits, state now and\n"
                     "             the state a run writes); nothing is written\n"
                     "  --help     show this text; nothing is mapped\n"
                     "  --version  show the version; nothing is mapped\n"
                     "Other arguments are ignored.\n"
                     "\n"
                     "Exit status: 0 done, 1 the CCM registers could not be mapped (one line on\n"
                     "standard error names the cause; no register is touched), or what it\n"
                     "prints could not be written to standard output.\n";

// What the program prints (--help, --version, the --dry-run table) that does
// not reach standard output (a full disk, /dev/full) ends the run with 1, the
// status of every failure, never with 0. A run that sets the gates prints
// nothing, so this never changes its status.
constexpr int kExitOutputLost = 1;

int finishOutput(int status) {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
    // Named as the map failure names it, whichever form runs.
    std::fputs("gatewarden: cannot write to standard output\n", stderr);
    return kExitOutputLost;
}

bool firstArgumentIs(int argc, char* argv[], const char* option) {
    return argc >= 2 && std::strcmp(argv[1], option) == 0;
}

// Unbuffered, so that printing takes no buffer from the heap.
int print(const char* text) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::fputs(text, stdout);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (firstArgumentIs(argc, argv, "--help") || firstArgumentIs(argc, argv, "-h")) return finishOutput(print(kHelp));
    if (firstArgumentIs(argc, argv, "--version")) return finishOutput(print(kVersion));
    if (firstArgumentIs(argc, argv, "--dry-run")) return finishOutput(runGatewarden(GatewardenMode::DryRun));
    return finishOutput(runGatewarden(GatewardenMode::SetGates));
}

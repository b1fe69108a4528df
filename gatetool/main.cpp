// gatewarden (and gatewarden-sim, gatewarden.exe): sets the thirteen clock
// gates. Any argument other than a leading --help or --version is ignored,
// so every caller that passes arguments still gets the gates set.
#include <cstdio>
#include <cstring>

#include "board_tools_version.h"
#include "gatewarden.h"

namespace {

// GATEWARDEN_PROGRAM names the program the text is for (gatewarden or
// gatewarden-sim); the version line stays in the binary, where `strings`
// shows it.
const char kVersionLine[] = BOARD_TOOLS_VERSION_LINE(GATEWARDEN_PROGRAM);

const char kHelp[] = "Usage: " GATEWARDEN_PROGRAM
                     "\n"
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
                     "  --help     show this text and exit (only as the first argument)\n"
                     "  --version  show the version and exit (only as the first argument)\n"
                     "Other arguments are ignored.\n"
                     "\n"
                     "Exit status: 0 done, 1 the CCM registers could not be mapped (one line on\n"
                     "standard error names the cause; no register is touched).\n";

// Unbuffered, so that printing takes no buffer from the heap.
int printAndExit(const char* text) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::fputs(text, stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        return printAndExit(kHelp);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) return printAndExit(kVersionLine);
    return runGatewarden();
}

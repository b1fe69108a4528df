// bootsmith <nb0> <dcd>: writes a DCD file into the boot header of an nb0 image.
#include <cstdio>
#include <cstring>

#include "board_tools_version.h"
#include "bootsmith_run.h"
#include "stdio_files.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

const char kHelp[] =
    "Usage: bootsmith <nb0> <dcd>\n"
    "Writes the DCD file <dcd> (the address/value pairs of one write-data\n"
    "command, both words big-endian) into the boot header at the start of the\n"
    "nb0 image <nb0>, in place. An image with an IVT at offset 0 or 0x400 gets\n"
    "its DCD block replaced; an image without one gets a new 1080-byte header.\n"
    "Only the first 4096 bytes of the image are read and written; on every\n"
    "refusal the image is left unchanged.\n"
    "\n"
    "  --help     show this text (only as the only argument)\n"
    "  --version  show the version (only as the only argument)\n"
    "\n"
    "Exit status: 0 after a patch or create, 1 on every refusal and failure.\n";

// --help and --version count only as the one argument, so that every
// two-argument command line keeps its meaning.
bool isOnlyArgument(int argc, char* argv[], const char* option) {
    return argc == 2 && std::strcmp(argv[1], option) == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (isOnlyArgument(argc, argv, "--help") || isOnlyArgument(argc, argv, "-h")) {
        std::fputs(kHelp, stdout);
        return kExitSuccess;
    }
    if (isOnlyArgument(argc, argv, "--version")) {
        std::fputs(BOARD_TOOLS_VERSION_LINE("bootsmith"), stdout);
        return kExitSuccess;
    }
#ifdef _WIN32
    // The messages carry their own \r\n: a text-mode stdout would make it \r\r\n.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    StdioFiles files;
    StdoutSink console;
    return runBootsmith(argc, argv, files, console);
}

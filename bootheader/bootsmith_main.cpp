// bootsmith <nb0> <dcd>: writes a DCD file into the boot header of an nb0 image.
#include "bootsmith_run.h"
#include "stdio_files.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

int main(int argc, char* argv[]) {
#ifdef _WIN32
    // The messages carry their own \r\n: a text-mode stdout would make it \r\r\n.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    StdioFiles files;
    StdoutSink console;
    return runBootsmith(argc, argv, files, console);
}

// bootsmith <nb0> <dcd>: writes a DCD file into the boot header of an nb0 image.
#include "bootsmith_run.h"
#include "host_files.h"
#include "stdio_files.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

namespace {

int bootsmith(int argc, char* argv[]) {
    StdioFiles files;
    StdoutSink console;
    return runBootsmith(argc, argv, files, console);
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t* argv[]) {
    // The messages carry their own \r\n: a text-mode stdout would make it \r\r\n.
    _setmode(_fileno(stdout), _O_BINARY);
    return runWithUtf8Arguments(argc, argv, bootsmith);
}
#else
int main(int argc, char* argv[]) { return bootsmith(argc, argv); }
#endif

// bootsmith <nb0> <dcd>: writes a DCD file into the boot header of an nb0 image.
#include <cstdio>
#include <exception>
#include <new>

#include "bootsmith_run.h"
#include "host_files.h"
#include "printable_text.h"
#include "stdio_files.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// What the C++ library throws (std::bad_alloc, above all) ends the run with
// one line in bootsmith's style and exit status 1, never with an abort.
int bootsmith(int argc, char* argv[]) {
    try {
        StdioFiles files;
        StdoutSink console;
        return runBootsmith(argc, argv, files, console);
    } catch (const std::bad_alloc&) {
        std::fputs("Could not alloc memory\r\n", stdout);
    } catch (const std::exception& error) {
        std::fputs("Failed: ", stdout);
        writePrintable(stdout, error.what());
        std::fputs("\r\n", stdout);
    }
    return kExitFailure;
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

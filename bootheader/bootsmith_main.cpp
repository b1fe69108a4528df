// bootsmith <nb0> <dcd>: writes a DCD file into the boot header of an nb0 image.
#include "bootsmith_run.h"
#include "stdio_files.h"

int main(int argc, char* argv[]) {
  StdioFiles files;
  StdoutSink console;
  return runBootsmith(argc, argv, files, console);
}

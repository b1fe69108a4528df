// The process entry of gatewarden.exe for Windows CE, in place of a C
// runtime's startup: the loader has mapped the image, applied its base
// relocations and bound its imports (boardio.dll, ordinals 621 and 622),
// and calls this with a thread stack. Whatever it passes in r0-r3 is not
// read. There are no static constructors to run (every global of the
// program is constant-initialised) and no heap to set up; main's result is
// returned from the entry, which ends the process with it as exit code.
int main();

extern "C" int processEntry() { return main(); }

// In the PE form boardio is boardio.dll, bound by ordinal, which reports
// nothing beyond its result: a null address is all the program learns.
#include "boardio.h"

extern "C" const char* boardioLastFailure(void) { return "boardio.dll (ordinal 621) returned no mapping"; }

// In the PE form boardio is boardio.dll, bound by ordinal, which reports
// nothing beyond its result: a null address is all gatewarden learns.
#include "boardio_failure.h"

const char* boardioLastFailure() { return "boardio.dll (ordinal 621) returned no mapping"; }

#include "gatewarden.h"

// gatewarden takes no arguments: whatever the command line holds is ignored.
int main(int, char**) { return runGatewarden(); }

/*
 * Converts the Wiring choice to and from its two spellings, "silicon" and "spec", and gives each
 * choice a title line that points to the other.
 */
#include "wiring.h"

const char* wiringName(Wiring wiring) { return wiring == Wiring::Silicon ? "silicon" : "spec"; }

// The match is exact and case-sensitive; any other name returns false and leaves `wiring`
// unchanged.
bool parseWiring(const std::string& name, Wiring& wiring) {
    if (name == "silicon")
        wiring = Wiring::Silicon;
    else if (name == "spec")
        wiring = Wiring::Spec;
    else
        return false;
    return true;
}

const char* wiringTitle(Wiring wiring) {
    return wiring == Wiring::Silicon
               ? "Wiring: silicon, the i.MX 6Quad's own (--wiring=spec shows the clock model's table)"
               : "Wiring: spec, the clock model's table (--wiring=silicon shows the i.MX 6Quad's own)";
}

/*
 * Names and parses the two wirings, gives the title line for each, and decides which CCM registers
 * a wiring reads: the clock model's registers in both wirings, plus CCOSR and CCSR in the silicon
 * wiring.
 */
#include "wiring.h"

const char* wiringName(Wiring wiring) { return wiring == Wiring::Silicon ? "silicon" : "model"; }

// On false, wiring is left untouched.
bool parseWiring(const std::string& name, Wiring& wiring) {
    if (name == "silicon")
        wiring = Wiring::Silicon;
    else if (name == "model")
        wiring = Wiring::Model;
    else
        return false;
    return true;
}

const char* wiringTitle(Wiring wiring) {
    return wiring == Wiring::Silicon
               ? "Wiring: silicon, the i.MX 6Quad's own (--wiring=model shows the clock model's table)"
               : "Wiring: model, the clock model's table (--wiring=silicon shows the i.MX 6Quad's own)";
}

bool readInWiring(const ccm::Register& r, Wiring wiring) {
    if (ccm::readByClockModel(r)) return true;
    // Only CCM-block registers are added, and they are matched by offset against the table rows
    // named CCOSR and CCSR.
    if (wiring != Wiring::Silicon || r.block != ccm::Block::Ccm) return false;
    return r.offset == ccm::kRegisters[ccm::rowOf("CCOSR")].offset ||
           r.offset == ccm::kRegisters[ccm::rowOf("CCSR")].offset;
}

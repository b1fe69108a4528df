// libFuzzer target: a DDR description (--part, --plan) as any file, in both
// forms (KEY VALUE text and U-Boot's board files: struct initializers with C
// constant expressions, run-time assignments, the mx6_dram_cfg call). Reading it never
// crashes; a refusal names the file; a description read for
// --plan is planned; a plan made from the plain form holds its own part's
// check, as `ddrsummary --check --part` of a plan's DCD must.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ddr_check.h"
#include "ddr_description.h"
#include "ddr_plan.h"
#include "ddr_setup.h"
#include "text_encoding.h"

namespace {

[[noreturn]] void broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "ddr_description_fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

// "FILE: problem" or "FILE:LINE: problem"; FILE is the one a line marker
// named, where the text has one, so it may be any name.
void checkRefusal(const ddr::DescriptionResult& read) {
    if (read.error.find(": ") == std::string::npos) broken("a refusal that names no file", read.error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Decoded as ddrsummary decodes a description file (a mark, UTF-16).
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string text, problem;
    if (!decodeText(bytes, textEncodingOf(bytes), text, problem)) return 0;
    // Read as a plain or U-Boot description, and as the preprocessor's output
    // of a board file (C integer expressions, run-time assignments, calls
    // that name the structs, #if refused without --cpp) with a value given.
    const std::vector<std::string> use = {"width=64", "mem.rowaddr=14"};
    for (const bool forPlan : {false, true}) {
        const ddr::DescriptionResult asC = ddr::readDescription(text, "board.c", use, forPlan, true);
        if (!asC.ok) checkRefusal(asC);
        const ddr::DescriptionResult read = ddr::readDescription(text, "part.txt", {}, forPlan);
        if (!read.ok) {
            checkRefusal(read);
            continue;
        }
        if (!forPlan) continue;
        const ddr::Plan plan = ddr::planDdr(read.description, 0);
        if (!plan.ok) {
            if (plan.error.empty() || plan.error.find('\n') != std::string::npos) broken("a plan refusal", plan.error);
            continue;
        }
        // A U-Boot description carries the board's own choices (refresh,
        // Rtt, latencies, a geometry that may not make the density), which
        // the plan writes as U-Boot's code does and the check may rightly
        // find fault with; a plain description leaves every choice to the
        // plan, whose DCD must then hold.
        if (read.description.fromUboot) continue;
        std::vector<DcdWrite> writes;
        for (const ddr::PlannedWrite& w : plan.writes) writes.push_back({w.address, w.value, 4, DcdOperation::Write});
        const std::vector<std::string> findings = ddr::checkDdr(ddr::collectDdrSetup(writes), plan.clockHz,
                                                                read.description);
        if (!findings.empty()) broken("a plan that fails its own part's check", findings.front());
    }
    return 0;
}

#pragma once
// clocksummary --plan LABEL=RATE: the question read from its words, the plan
// made over one register source, and the plan written as a tree, tsv, json
// or DCD text. The clock explorer asks the same way (explorer_plan) and gets
// the same JSON.
#include <string>
#include <vector>

#include "clock_planner.h"
#include "clock_summary.h"
#include "rate_limits.h"
#include "register_source.h"

// The question as the command line gives it.
struct PlanRequest {
    std::vector<std::string> targets;    // "LABEL=RATE", RATE in Hz or with kHz / MHz
    std::vector<std::string> allowMove;  // label patterns (shell wildcards, any letter case)
    bool allowPll = false;
    wiring::PadRates pads;  // --pad-clk1, --pad-clk2
};

enum PlanExitStatus : int {
    kPlanMet = 0,      // every target at its rate exactly
    kPlanMissed = 1,   // a target only approximated, or held back by a clock that would move or a limit
    kPlanTrouble = 2,  // bad input, or a source that cannot be read
};

// Reads the request against the labels of `view`. Returns the problem, one
// line without line end, naming the word at fault ("unknown clock label
// ... (nearest: ...)", a rate that is no number, a fixed clock); empty when
// `question` is filled.
std::string readPlanQuestion(const PlanRequest& request, const ClockView& view, PlanQuestion& question);

// Plans the request over `source` and writes the plan in `format` (tree,
// tsv, json or dcd). `sourceName` names the source in the plan. Returns the
// exit status; on kPlanTrouble `problem` says why and nothing is written.
// Notes (why a target is not met, in the DCD form; PLLs that lock again) go
// to `notes`, one line each without line end.
int runPlan(const RegisterSet& source, const std::string& sourceName, Wiring wiring, const LimitSet& limits,
            const PlanRequest& request, SummaryFormat format, const LineSink& out, std::string& problem,
            std::vector<std::string>& notes);

// The shape of the plan's JSON, its "schema_version" member: raised when a
// field changes meaning or goes; a new optional field keeps it.
constexpr std::uint32_t kPlanJsonSchemaVersion = 1;

// The plan in each form.
void writePlanTree(const Plan& plan, const ClockView& view, const std::string& sourceName, const LineSink& out);
void writePlanTsv(const Plan& plan, const ClockView& view, const LineSink& out);
void writePlanJson(const Plan& plan, const ClockView& view, const std::string& sourceName, const LineSink& out);

#pragma once
// The explorer's data for the page, as JSON documents: the fixed structure
// (registers and their clock fields) once, and the state after every edit
// (the summary rows, register values and what differs from the source).
#include <string>

#include "explorer_session.h"

namespace explorer {

// {"registers": [{"name", "offset", "block": "ccm" or "analog"}...],
//  "fields": [{"register": row, "shift", "width",
//              "clock": id (null for an analog field), "name": analog field name or null,
//              "kind": code, "inputs": [[field value, clock id]...]}...],
//              (an input that is no clock: [field value, null, its name])
//  "kinds": [kind name by ClockKind code], "analog": true,
//  "wiring": the wiring shown, "wirings": every wiring's name,
//  "limits": [[clock id, floor, ceiling]...] (the rated limits),
//  "settable": [clock id...]: the clocks the planner can set a rate on
//  without PLL changes (a selector, divider or gate on the path),
//  "maxRegisterFileBytes": the largest register file that is not a boot image,
//  "probeBytes": how much of a file's start tells whether it is a boot image}
std::string structureJson(const ExplorerSession& session);

// {"source": name, (null below: a register the registers do not know)
//  "rows": clocksummary's --format=json output for the edited registers,
//  "values": [edited value per register row], "sourceValues": [...],
//  "fieldValues": [value of each field of the structure, in its order],
//  "changes": [{"register": row, "before", "after", "otherBits",
//               "fields": [[field index, before, after]...]}...],
//  "moved": [[clock id, source rate, source parent or null, source gate]...],
//  "nominal": [clock id of a nominal source...], "rateNotes": [...],
//  "editNotes": [analog registers the edits started from running values...],
//  "findings": [{"clock", "running", "message"}...]: the rated limits and PLL
//  ranges against the edited registers, on the chip's wiring,
//  "undo", "redo": whether there is a step to undo or redo,
//  "undoText", "redoText": what that step did ("open ccm-sample.bin"), or "",
//  "wiring": the wiring shown (an undo step may change it),
//  "baseline": null, or {"name", "diff": the clocks that differ between the
//  baseline and the edited registers, clocksummary --diff --format=json}}
std::string stateJson(const ExplorerSession& session);

// What opening a file gave: {"error": clocksummary's error line or "",
// "notes": [clocksummary's notes on the file...]}.
std::string openAnswerJson(const std::string& errorLine, const std::vector<std::string>& notes);

// The page's plan question (explorer_plan): `targets` and `allowMove` hold
// one LABEL=RATE or one pattern a line. The plan's JSON, the same as
// clocksummary --plan ... --format=json gives over the edited registers; or
// {"error": clocksummary's line} when the question cannot be planned.
std::string planAnswerJson(const ExplorerSession& session, const std::string& targets, const std::string& allowMove,
                           bool allowPll);

// The same question applied (ExplorerSession::applyPlan): the plan's JSON, or
// {"error": clocksummary's line} with nothing changed.
std::string applyPlanAnswerJson(ExplorerSession& session, const std::string& targets, const std::string& allowMove,
                                bool allowPll);

// The edits merged into the board's DCD text in `bytes` (the file `name`),
// as clocksummary --format=dcd --update FILE gives them (dcd_update.h):
// {"text": the merged text, "changed": write lines given a new value,
// "added": writes added}, or {"error": clocksummary's line} for a file that
// is no DCD text (a binary DCD or a boot image: decompile it first).
std::string updateDcdAnswerJson(const ExplorerSession& session, const std::string& name, std::string_view bytes);

}  // namespace explorer

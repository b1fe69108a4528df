/*
 * Builds the JSON documents the explorer page reads from an ExplorerSession by joining strings. It
 * makes a structure document once (registers, fields, kind names, wirings, rated limits, settable
 * clocks), a state document after each edit, and small answers to open, plan, apply-plan and
 * DCD-merge requests. The helpers jsonArray, registerArray and optionalNumber turn vectors,
 * register rows and unknown values into arrays and null. Every string goes through jsonQuoted.
 * Plan and apply share planRequestOf and planAnswer, so both answers have the same shape. The DCD
 * merge checks the file before updateDcdText runs.
 */
#include "explorer_view.h"

#include "ccm_registers.h"
#include "clock_planner.h"
#include "dcd_update.h"
#include "json_text.h"
#include "printable_text.h"
#include "source_file.h"

namespace explorer {

namespace {

// Every id, code, offset and rate goes out as plain decimal digits through this helper.
std::string number(std::uint32_t value) { return std::to_string(value); }

constexpr const char* kOscillatorName = "OSC (24 MHz oscillator)";
constexpr const char* kCkilName = "CKIL (32.768 kHz oscillator)";

// Joins write(item) with commas inside brackets, so an empty vector gives "[]". write must return
// text that is already valid JSON, because nothing here quotes or escapes it.
template <typename Item, typename Write>
std::string jsonArray(const std::vector<Item>& items, Write write) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) out += ",";
        out += write(items[i]);
    }
    return out + "]";
}

// An unknown value becomes null rather than being dropped, so each array keeps one slot per
// register or field and its index still matches the structure document.
std::string optionalNumber(const std::optional<std::uint32_t>& value) { return value ? number(*value) : "null"; }

std::string fieldJson(const RegisterField& field) {
    // An input that is no clock of the tree (the oscillator) goes out as
    // null with its name.
    std::string inputs = jsonArray(field.inputs, [](const std::pair<std::uint32_t, ClockId>& input) {
        // Only the two oscillator ids get the [value, null, name] form. Any other input keeps
        // [value, clock id], so the page can tell a tree clock from an outside source.
        if (input.second == wiring::kOscillator || input.second == wiring::kCkil)
            return "[" + number(input.first) + ",null," +
                   jsonQuoted(input.second == wiring::kCkil ? kCkilName : kOscillatorName) + "]";
        return "[" + number(input.first) + "," + number(input.second) + "]";
    });
    // A field with no clock (kNoClock) is written with "clock": null and its quoted name. A clock
    // field gets "name": null. Exactly one of the two is non-null.
    const bool ofClock = field.clock != wiring::kNoClock;
    return "{\"register\":" + number(static_cast<std::uint32_t>(field.registerRow)) +
           ",\"shift\":" + number(field.shift) + ",\"width\":" + number(field.width) +
           ",\"clock\":" + (ofClock ? number(field.clock) : "null") +
           ",\"name\":" + (ofClock ? "null" : jsonQuoted(field.name)) +
           ",\"kind\":" + number(static_cast<std::uint32_t>(field.kind)) + ",\"inputs\":" + inputs + "}";
}

// {"clock": id, "running": true when it breaks the plan, "message": text}
std::string findingJson(const LimitFinding& finding) {
    return "{\"clock\":" + number(finding.clock) + ",\"running\":" + (finding.running ? "true" : "false") +
           ",\"message\":" + jsonQuoted(finding.message) + "}";
}

std::string changeJson(const RegisterChange& change) {
    // Each entry is [index into session.fields(), value before or null when the source did not
    // know it, value after].
    std::string fields = jsonArray(change.fields, [](const FieldChange& field) {
        return "[" + number(static_cast<std::uint32_t>(field.field)) + "," + optionalNumber(field.before) + "," +
               number(field.after) + "]";
    });
    return "{\"register\":" + number(static_cast<std::uint32_t>(change.registerRow)) +
           ",\"before\":" + optionalNumber(change.before) + ",\"after\":" + number(change.after) +
           ",\"otherBits\":" + number(change.otherBits) + ",\"fields\":" + fields + "}";
}

std::string clockChangeJson(const ClockChange& change) {
    // No parent (kNoClock) is written as null, so ids stay numeric and the page need not know the
    // sentinel's value.
    return "[" + number(change.clock) + "," + number(change.rate) + "," +
           (change.parent != wiring::kNoClock ? number(change.parent) : "null") + "," + number(change.gate) + "]";
}

// Calls value(row) for rows 0 to kRegisterCount - 1 in order, so array index equals register row,
// the same indexing as the structure's "registers" array.
template <typename Value>
std::string registerArray(Value value) {
    std::string out = "[";
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        if (row != 0) out += ",";
        out += value(row);
    }
    return out + "]";
}

// The rated limits: [[clock id, floor, ceiling]...].
std::string limitsJson() {
    // Copies the fixed kRatedLimits table into a vector only so that jsonArray, which takes a
    // vector, can write it.
    std::vector<RateLimit> rows(std::begin(kRatedLimits), std::end(kRatedLimits));
    return jsonArray(rows, [](const RateLimit& limit) {
        return "[" + number(limit.clock) + "," + number(limit.minHz) + "," + number(limit.maxHz) + "]";
    });
}

// null without a baseline; else {"name", "diff": clocksummary --diff
// BASELINE EDITED --format=json}
std::string baselineJson(const ExplorerSession& session) {
    if (!session.hasBaseline()) return "null";
    return "{\"name\":" + jsonQuoted(session.baselineName()) + ",\"diff\":" + session.baselineDiffJson() + "}";
}

// The clocks that get a "Set rate" box: the planner decides which it can set.
std::string settableJson(const ExplorerSession& session) {
    std::string ids = "[";
    // Walks the clocks in the view's order and keeps those isFixedClock rejects. A size above 1
    // means something already follows the "[", so a comma is needed.
    for (ClockId id : session.view().ids()) {
        if (isFixedClock(session.view(), id, false)) continue;
        if (ids.size() > 1) ids += ",";
        ids += number(id);
    }
    return ids + "]";
}

}  // namespace

std::string structureJson(const ExplorerSession& session) {
    // Entry i describes register row i, the same row numbers that "fields", "values" and "changes"
    // use.
    const std::string registers = registerArray([](std::size_t row) {
        return "{\"name\":" + jsonQuoted(ccm::kRegisters[row].name) +
               ",\"offset\":" + number(ccm::kRegisters[row].offset) +
               ",\"block\":" + (ccm::kRegisters[row].block == ccm::Block::Analog ? "\"analog\"" : "\"ccm\"") + "}";
    });
    std::string kinds = "[";
    // Writes names for codes 0 through ClockKind::Gate, so array index equals the kind code that
    // fieldJson writes. This depends on Gate being the highest code.
    for (std::uint32_t code = 0; code <= static_cast<std::uint32_t>(ClockKind::Gate); ++code) {
        if (code != 0) kinds += ",";
        kinds += jsonQuoted(kindName(static_cast<ClockKind>(code)));
    }
    kinds += "]";
    // Lists both wiring names, whichever one the session shows.
    const std::string wirings =
        "[" + jsonQuoted(wiringName(Wiring::Silicon)) + "," + jsonQuoted(wiringName(Wiring::Model)) + "]";
    // "analog" is always true here. The two byte limits come from kRegisterFileMaxBytes and
    // kProbeBytes, so the page applies the same sizes as the session.
    return "{\"registers\":" + registers + ",\"fields\":" + jsonArray(session.fields(), fieldJson) +
           ",\"kinds\":" + kinds + ",\"wiring\":" + jsonQuoted(wiringName(session.wiring())) +
           ",\"wirings\":" + wirings + ",\"limits\":" + limitsJson() + ",\"settable\":" + settableJson(session) +
           ",\"analog\":true,\"maxRegisterFileBytes\":" + std::to_string(kRegisterFileMaxBytes) +
           ",\"probeBytes\":" + std::to_string(kProbeBytes) + "}";
}

std::string stateJson(const ExplorerSession& session) {
    // writeSummary hands over the JSON summary line by line, and the lines are joined as written.
    // "rows" is therefore clocksummary's own JSON text, placed unquoted.
    std::string rows;
    SummaryOptions options;
    options.format = SummaryFormat::Json;
    session.writeSummary(options, [&rows](const std::string& line) { rows += line; });
    const std::string values =
        registerArray([&](std::size_t row) { return optionalNumber(session.registerValue(row)); });
    const std::string sourceValues =
        registerArray([&](std::size_t row) { return optionalNumber(session.sourceRegisterValue(row)); });
    const std::string fieldValues = jsonArray(
        session.fields(), [&](const RegisterField& field) { return optionalNumber(session.fieldValue(field)); });
    std::string nominal = "[";
    // Walks every clock id from 0 to kClockCount - 1 rather than the view's ids, keeping those the
    // session marks nominal. The same comma test as settableJson applies.
    for (ClockId id = 0; id < kClockCount; ++id) {
        if (!session.isNominal(id)) continue;
        if (nominal.size() > 1) nominal += ",";
        nominal += number(id);
    }
    nominal += "]";
    // rows and baselineJson's diff are inserted raw because they are already JSON. Every other
    // string member goes through jsonQuoted.
    return "{\"source\":" + jsonQuoted(session.sourceName()) + ",\"rows\":" + rows + ",\"values\":" + values +
           ",\"fieldValues\":" + fieldValues + ",\"sourceValues\":" + sourceValues +
           ",\"changes\":" + jsonArray(session.changes(), changeJson) +
           ",\"moved\":" + jsonArray(session.clockChanges(), clockChangeJson) + ",\"nominal\":" + nominal +
           ",\"rateNotes\":" + jsonArray(session.rateNotes(), jsonQuoted) +
           ",\"editNotes\":" + jsonArray(session.editNotes(), jsonQuoted) +
           ",\"findings\":" + jsonArray(session.limitFindings(), findingJson) +
           ",\"undo\":" + (session.canUndo() ? "true" : "false") +
           ",\"redo\":" + (session.canRedo() ? "true" : "false") + ",\"undoText\":" + jsonQuoted(session.undoText()) +
           ",\"redoText\":" + jsonQuoted(session.redoText()) +
           ",\"wiring\":" + jsonQuoted(wiringName(session.wiring())) + ",\"baseline\":" + baselineJson(session) + "}";
}

std::string openAnswerJson(const std::string& errorLine, const std::vector<std::string>& notes) {
    // An empty error line still goes out as a quoted string, not null.
    return "{\"error\":" + jsonQuoted(errorLine) + ",\"notes\":" + jsonArray(notes, jsonQuoted) + "}";
}

namespace {

// The non-empty lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text) {
    // Splits on '\n' and strips one trailing '\r', so CRLF text gives the same lines. The loop
    // runs while start <= size so that a last line with no newline is read. For example,
    // "A\r\n\nB" gives "A" and "B". Empty text gives no lines.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Both texts hold one entry per line, so blank lines in the page's boxes are ignored.
PlanRequest planRequestOf(const std::string& targets, const std::string& allowMove, bool allowPll) {
    PlanRequest request;
    request.targets = linesOf(targets);
    request.allowMove = linesOf(allowMove);
    request.allowPll = allowPll;
    return request;
}

// The plan's JSON, or for a question clocksummary refuses its error line.
std::string planAnswer(int status, const std::string& json, const std::string& problem) {
    // Only kPlanTrouble becomes an error object, with a trailing newline and clocksummary's
    // "clocksummary: --plan: " prefix. Any other status returns the plan's JSON unchanged.
    if (status == kPlanTrouble) return "{\"error\": " + jsonQuoted("clocksummary: --plan: " + problem) + "}\n";
    return json;
}

}  // namespace

std::string planAnswerJson(const ExplorerSession& session, const std::string& targets, const std::string& allowMove,
                           bool allowPll) {
    std::string json;
    std::string problem;
    // plan works on a const session and changes nothing. applyPlanAnswerJson below calls applyPlan
    // on a mutable session instead.
    const int status = session.plan(planRequestOf(targets, allowMove, allowPll), json, problem);
    return planAnswer(status, json, problem);
}

std::string applyPlanAnswerJson(ExplorerSession& session, const std::string& targets, const std::string& allowMove,
                                bool allowPll) {
    std::string json;
    std::string problem;
    const int status = session.applyPlan(planRequestOf(targets, allowMove, allowPll), json, problem);
    return planAnswer(status, json, problem);
}

// The page cannot run the C preprocessor: a board file with #include lines
// only is merged with them left as they are (dcd_update.h); one that needs
// more, or whose lines need what the includes define, is refused with the
// command line that merges it.
std::string updateDcdAnswerJson(const ExplorerSession& session, const std::string& name, std::string_view bytes) {
    // Both the file name and the problem pass through printableText before quoting, so control
    // bytes in a name cannot reach the page's error text.
    const auto error = [&name](const std::string& problem) {
        return "{\"error\":" + jsonQuoted("clocksummary: " + printableText(name) + ": " + printableText(problem)) + "}";
    };
    const bool directives = dcdTextNeedsPreprocessor(bytes);
    // The file's own problems are checked first. Only a file with preprocessor directives is then
    // checked for needing more than #include lines.
    std::string problem = dcdUpdateFileProblem(name, bytes, BareNumbers::Decimal, directives);
    if (problem.empty() && directives) problem = includesOnlyProblem(name, bytes);
    if (!problem.empty()) return error(problem);
    DcdUpdateOptions options;
    // The include lines are collected every time but passed only when directives were found.
    // options points at this local, which lives until updateDcdText returns.
    const DcdPreprocessing includes = includesLeftOut(bytes);
    if (directives) options.preprocessing = &includes;
    // The session's DCD text is reduced to its writes, and those are merged into the board text.
    const DcdUpdate update = updateDcdText(bytes, dcdDiffWrites(session.dcdText()), options);
    if (!update.problem.empty()) {
        // The hint to run the merge with --cpp is added only for a file with directives, where the
        // failure may come from what the unread include files define.
        const std::string hint =
            "; the page reads the file without its #include files (it cannot run the C "
            "preprocessor): merge it with clocksummary --cpp [-I DIR] --format=dcd --update " +
            name + " --plan LABEL=RATE";
        return error(update.problem + (directives ? hint : ""));
    }
    // "changed" and "added" are counts from the merge, written as numbers next to the merged text.
    return "{\"text\":" + jsonQuoted(update.text) + ",\"changed\":" + std::to_string(update.changed) +
           ",\"added\":" + std::to_string(update.added) + "}";
}

}  // namespace explorer

/*
 * Turns the plan request into a PlanQuestion and prints the finished Plan. readPlanQuestion
 * resolves each LABEL=RATE against the clock labels without regard to case. It checks rates, fixed
 * clocks, repeats and --allow-move patterns, and returns the first problem as text. runPlan builds
 * a summary of the unchanged source to name clocks, hands the question to planClocks, then writes
 * the plan as an aligned tree, TSV, JSON, or a DCD diff from source to planned registers. Its
 * return value tells trouble, every target met, or some missed. Shared helpers render bit ranges,
 * field values, signed misses and ppm the same way in every format.
 */
#include "plan_report.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

#include "clock_filter.h"
#include "column_text.h"
#include "json_text.h"
#include "number_text.h"
#include "printable_text.h"
#include "summary_diff.h"
#include "summary_source.h"

namespace {

// The number of suggestions an unknown label gets.
constexpr std::size_t kNearestLabels = 3;

std::string decimal(std::uint64_t value) { return std::to_string(value); }

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Edits between two labels, any letter case.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // A single-row Levenshtein table. row[j] holds the previous row until it is overwritten, and
    // diagonal carries the old row[j-1]. For example "USDHC_CLK" against "usdhc3_clk" is 1,
    // because letters compare upper-cased.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (upper(a[i - 1]) == upper(b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Distance 0 means the labels are equal up to case. The first match in ids order wins, and
// kNoClock means none.
ClockId clockOfLabel(const ClockView& view, const std::string& label) {
    for (ClockId id : view.ids()) {
        if (editDistance(view.label(id), label) == 0 && std::string(view.label(id)).size() == label.size()) return id;
    }
    return wiring::kNoClock;
}

// Every clock is ranked by edit distance. stable_sort keeps ids order among equal distances, so
// ties resolve the same way on every run. The result lists at most kNearestLabels labels,
// comma-separated.
std::string nearestLabels(const ClockView& view, const std::string& label) {
    std::vector<std::pair<std::size_t, ClockId>> ranked;
    for (ClockId id : view.ids()) ranked.emplace_back(editDistance(view.label(id), label), id);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (std::size_t i = 0; i < kNearestLabels && i < ranked.size(); ++i)
        text += (i == 0 ? "" : ", ") + std::string(view.label(ranked[i].second));
    return text;
}

std::string bitsText(std::uint32_t shift, std::uint32_t width) {
    // Width 1 gives "[5]"; shift 8 with width 4 gives "[11:8]", highest bit first.
    return width == 1 ? "[" + decimal(shift) + "]" : "[" + decimal(shift + width - 1) + ":" + decimal(shift) + "]";
}

// An unknown before-value prints "?". Whole 32-bit words print in hex through hex32, and narrower
// fields print in decimal.
std::string fieldValueText(const PlanFieldChange& f, bool known, std::uint32_t value) {
    if (!known) return "?";
    return f.width >= 32 ? hex32(value) : decimal(value);
}

// Three decimals, then trailing zeros and a bare point are trimmed: 10.500 becomes "10.5", and
// 0.000 becomes "0." and then "0".
std::string ppmText(double ppm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ppm);
    std::string s = text;
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

std::uint32_t missHz(const PlanTargetResult& t) {
    // The smaller rate is subtracted from the larger, so the unsigned difference cannot wrap.
    return t.reached > t.requested ? t.reached - t.requested : t.requested - t.reached;
}

// "+1200 Hz" for a rate over the one asked, "-1200 Hz" under it, "0 Hz".
std::string signedMiss(const PlanTargetResult& t) {
    // The result is only the signed number; callers append " Hz" in the tree and leave it bare in
    // TSV.
    if (t.reached == t.requested) return "0";
    return (t.reached > t.requested ? "+" : "-") + decimal(missHz(t));
}

// These are the obstacle names written to JSON; a value outside the four cases gives "?".
const char* obstacleName(PlanObstacle o) {
    switch (o) {
        case PlanObstacle::Unreachable:
            return "unreachable";
        case PlanObstacle::WouldMove:
            return "would-move";
        case PlanObstacle::BreaksLimit:
            return "breaks-limit";
        case PlanObstacle::SharedField:
            return "shared-field";
    }
    return "?";
}

// Gives, for example, "REG FIELD [11:8] ? -> 3". The after-value always counts as known, and only
// the before-value can be "?".
std::string fieldLine(const PlanFieldChange& f) {
    return std::string(ccm::kRegisters[f.registerRow].name) + " " + f.field + " " + bitsText(f.shift, f.width) + " " +
           fieldValueText(f, f.beforeKnown, f.before) + " -> " + fieldValueText(f, true, f.after);
}

// A non-gate gives "-"; a gate at 0 gives "0 off", and any other value gives, for example, "3 on".
std::string gateText(const ClockState& s) {
    if (!s.isGate) return "-";
    return decimal(s.gate) + (s.gate == 0 ? " off" : " on");
}

std::string parentText(const ClockView& view, ClockId parent) {
    return parent != wiring::kNoClock ? view.label(parent) : "none";
}

// Why a clock moves: a target, below one, or allowed by --allow-move.
std::string moveRole(const Plan& plan, const ClockView& view, const PlanMove& m) {
    // The order matters: a target is named as such even if it is also allowed, and --allow-move
    // outranks being below a target. The walk up the parents names the nearest target above.
    for (const PlanTargetResult& t : plan.targets) {
        if (t.clock == m.clock) return "target";
    }
    if (m.allowed) return "allowed";
    for (ClockId up = view.parent(m.clock); up != wiring::kNoClock; up = view.parent(up)) {
        for (const PlanTargetResult& t : plan.targets) {
            if (t.clock == up) return std::string("below ") + view.label(up);
        }
    }
    return "on a target's path";
}

std::string jsonState(const ClockState& s) {
    // The parent is given as a clock id, or null for none; gate is null for clocks that are not
    // gates.
    return "{\"rate\": " + decimal(s.rate) + ", \"parent\": " + (s.parent != wiring::kNoClock ? decimal(s.parent) : "null") +
           ", \"gate\": " + (s.isGate ? decimal(s.gate) : "null") + "}";
}

// The plan's registers as the DCD names them: "the plan (LABEL=RATE ...)".
std::string planName(const Plan& plan, const ClockView& view) {
    // For example "the plan (USDHC3_CLK=198000000)", with the requested rates in Hz, in target
    // order.
    std::string text = "the plan (";
    for (std::size_t i = 0; i < plan.targets.size(); ++i)
        text += (i == 0 ? "" : " ") + std::string(view.label(plan.targets[i].clock)) + "=" +
                decimal(plan.targets[i].requested);
    return text + ")";
}

}  // namespace

std::string readPlanQuestion(const PlanRequest& request, const ClockView& view, PlanQuestion& question) {
    // The question is reset first, so on a returned problem it may hold only the targets read so
    // far. An empty string means success.
    question = PlanQuestion{};
    question.allowPll = request.allowPll;
    question.pads = request.pads;
    for (const std::string& word : request.targets) {
        // rfind takes the last '=', so everything before it is the label. An '=' at position 0
        // leaves no label and is refused.
        const std::size_t equals = word.rfind('=');
        if (equals == std::string::npos || equals == 0)
            return "\"" + printableText(word) + "\" is not LABEL=RATE (e.g. USDHC3_CLK=198MHz)";
        const std::string label = word.substr(0, equals);
        const std::string rateText = word.substr(equals + 1);
        const ClockId id = clockOfLabel(view, label);
        if (id == wiring::kNoClock)
            return "unknown clock label \"" + printableText(label) + "\" (nearest: " + nearestLabels(view, label) + ")";
        // The rate text goes to parseRateText as is, including an empty text after a trailing '='.
        const std::optional<std::uint32_t> rate = parseRateText(rateText);
        if (!rate) {
            // A leading '-' only picks a clearer message; any failed parse is refused.
            const bool negative = !rateText.empty() && rateText[0] == '-';
            return std::string(view.label(id)) + ": the rate \"" + printableText(rateText) + "\" is " +
                   (negative ? "negative" : "not a rate") +
                   ": Hz, kHz or MHz, a whole number of Hz up to 4294967295 (decimals allowed: 11.2896MHz)";
        }
        // The --allow-pll hint is added only when the flag was not given and the clock would not
        // be fixed with it.
        if (isFixedClock(view, id, request.allowPll)) {
            return std::string(view.label(id)) + " is a fixed clock: no selector, divider or gate on its path" +
                   (request.allowPll || isFixedClock(view, id, true)
                        ? ""
                        : " (--allow-pll lets the planner set PLL_AUDIO, PLL_VIDEO and the PFDs)");
        }
        // A clock may be a target once; "usdhc3_clk=1" and "USDHC3_CLK=2" both resolve to the same
        // clock.
        for (const PlanTarget& t : question.targets) {
            if (t.clock == id) return std::string(view.label(id)) + " is asked for twice";
        }
        question.targets.push_back({id, *rate});
    }
    // Each pattern must match at least one label, so a mistyped pattern is reported, not silently
    // ignored.
    for (const std::string& pattern : request.allowMove) {
        bool matched = false;
        for (ClockId id : view.ids()) matched = matched || labelMatches(pattern, view.label(id));
        if (!matched) return "--allow-move \"" + printableText(pattern) + "\" matches no clock label";
        question.allowMove.push_back(pattern);
    }
    // Checked last, so a bad --allow-move pattern is reported even without targets.
    if (question.targets.empty()) return "no target: --plan LABEL=RATE";
    return "";
}

void writePlanTree(const Plan& plan, const ClockView& view, const std::string& sourceName, const LineSink& out) {
    out("Plan over " + printableText(sourceName) + " (" + wiringName(view.wiring()) + " wiring): " +
        (plan.exact() ? "every target exact" : "not every target met") + "\n");
    // Columns are as wide as the longest target label, and never narrower than the header word.
    std::size_t width = std::string("target").size();
    for (const PlanTargetResult& t : plan.targets) width = std::max(width, std::string(view.label(t.clock)).size());
    out(" " + padRight("target", width) + "  " + padLeft("requested", 10) + "  " + padLeft("reached", 10) +
        "  error\n");
    for (const PlanTargetResult& t : plan.targets) {
        out(" " + padRight(view.label(t.clock), width) + "  " + padLeft(decimal(t.requested), 10) + "  " +
            padLeft(decimal(t.reached), 10) + "  " + signedMiss(t) + " Hz" +
            (t.requested == 0 ? "" : " (" + ppmText(planErrorPpm(t.requested, t.reached)) + " ppm)") + "\n");
    }
    out("Fields changed: " + decimal(plan.fields.size()) + "\n");
    for (const PlanFieldChange& f : plan.fields) out(" " + fieldLine(f) + "\n");
    out("Clocks that move: " + decimal(plan.moved.size()) + "\n");
    if (!plan.moved.empty()) {
        std::size_t labelWidth = std::string("clock").size();
        for (const PlanMove& m : plan.moved) labelWidth = std::max(labelWidth, std::string(view.label(m.clock)).size());
        const std::string header = " " + padRight("clock", labelWidth) + "  " + padLeft("rate before", 11) + "  " +
                                   padLeft("rate after", 11) + "  why";
        out(header + "\n");
        for (const PlanMove& m : plan.moved) {
            std::string line = " " + padRight(view.label(m.clock), labelWidth) + "  " +
                               padLeft(decimal(m.before.rate), 11) + "  " + padLeft(decimal(m.after.rate), 11) + "  " +
                               moveRole(plan, view, m);
            // Parent and gate changes are appended only when they differ, so a plain rate change
            // prints one short line.
            if (m.before.parent != m.after.parent)
                line += "; parent " + parentText(view, m.before.parent) + " -> " + parentText(view, m.after.parent);
            if (m.before.gate != m.after.gate) line += "; gate " + gateText(m.before) + " -> " + gateText(m.after);
            out(line + "\n");
        }
    }
    for (const std::string& note : plan.limitNotes) out("Limit: " + note + "\n");
    for (const std::string& note : plan.notes) out("Note: " + note + "\n");
    for (const PlanReason& r : plan.reasons) out("Not met: " + r.message + "\n");
}

void writePlanTsv(const Plan& plan, const ClockView& view, const LineSink& out) {
    // There are nine tab-separated columns for every row kind, and "-" marks a column that does
    // not apply to that row.
    out("row\tlabel\tregister\tbits\tbefore\tafter\terror_hz\terror_ppm\tnote\n");
    for (const PlanTargetResult& t : plan.targets) {
        out("target\t" + std::string(view.label(t.clock)) + "\t-\t-\t" + decimal(t.requested) + "\t" +
            decimal(t.reached) + "\t" + signedMiss(t) + "\t" +
            (t.requested == 0 ? "-" : ppmText(planErrorPpm(t.requested, t.reached))) + "\t-\n");
    }
    for (const PlanFieldChange& f : plan.fields) {
        out("field\t" + f.field + "\t" + ccm::kRegisters[f.registerRow].name + "\t" + bitsText(f.shift, f.width) +
            "\t" + fieldValueText(f, f.beforeKnown, f.before) + "\t" + fieldValueText(f, true, f.after) + "\t-\t-\t-\n");
    }
    for (const PlanMove& m : plan.moved) {
        out("moved\t" + std::string(view.label(m.clock)) + "\t-\t-\t" + decimal(m.before.rate) + "\t" +
            decimal(m.after.rate) + "\t-\t-\t" + moveRole(plan, view, m) + "\n");
    }
    // Limit notes, notes and not-met reasons put their text in the last column only.
    for (const std::string& note : plan.limitNotes) out("limit\t-\t-\t-\t-\t-\t-\t-\t" + note + "\n");
    for (const std::string& note : plan.notes) out("note\t-\t-\t-\t-\t-\t-\t-\t" + note + "\n");
    for (const PlanReason& r : plan.reasons) {
        out("not-met\t" + std::string(view.label(r.target)) + "\t-\t-\t-\t-\t-\t-\t" + r.message + "\n");
    }
}

void writePlanJson(const Plan& plan, const ClockView& view, const std::string& sourceName, const LineSink& out) {
    // The JSON is written by hand. Each element is prefixed with "\n" or ",\n", so no comma
    // trails; an empty array closes on its own line as "[]".
    out("{\n");
    out("  \"schema_version\": " + decimal(kPlanJsonSchemaVersion) + ",\n");
    out("  \"source\": " + jsonQuoted(sourceName) + ",\n");
    out("  \"wiring\": " + jsonQuoted(wiringName(view.wiring())) + ",\n");
    out(std::string("  \"exact\": ") + (plan.exact() ? "true" : "false") + ",\n");
    out("  \"targets\": [");
    for (std::size_t i = 0; i < plan.targets.size(); ++i) {
        const PlanTargetResult& t = plan.targets[i];
        out(std::string(i == 0 ? "\n" : ",\n") + "    {\"id\": " + decimal(t.clock) +
            ", \"label\": " + jsonQuoted(view.label(t.clock)) + ", \"requested\": " + decimal(t.requested) +
            ", \"reached\": " + decimal(t.reached) + ", \"error_hz\": " +
            (t.reached < t.requested ? "-" : "") + decimal(missHz(t)) +
            (t.requested == 0 ? "" : ", \"error_ppm\": " + ppmText(planErrorPpm(t.requested, t.reached))) + "}");
    }
    out(plan.targets.empty() ? "],\n" : "\n  ],\n");
    out("  \"fields\": [");
    for (std::size_t i = 0; i < plan.fields.size(); ++i) {
        const PlanFieldChange& f = plan.fields[i];
        out(std::string(i == 0 ? "\n" : ",\n") + "    {\"register\": " +
            jsonQuoted(ccm::kRegisters[f.registerRow].name) + ", \"field\": " + jsonQuoted(f.field) +
            ", \"shift\": " + decimal(f.shift) + ", \"width\": " + decimal(f.width) +
            ", \"before\": " + (f.beforeKnown ? decimal(f.before) : "null") + ", \"after\": " + decimal(f.after) +
            "}");
    }
    out(plan.fields.empty() ? "],\n" : "\n  ],\n");
    out("  \"moved\": [");
    for (std::size_t i = 0; i < plan.moved.size(); ++i) {
        const PlanMove& m = plan.moved[i];
        out(std::string(i == 0 ? "\n" : ",\n") + "    {\"id\": " + decimal(m.clock) +
            ", \"label\": " + jsonQuoted(view.label(m.clock)) + ", \"why\": " + jsonQuoted(moveRole(plan, view, m)) +
            ", \"before\": " + jsonState(m.before) + ", \"after\": " + jsonState(m.after) + "}");
    }
    out(plan.moved.empty() ? "],\n" : "\n  ],\n");
    out("  \"limit_notes\": [");
    for (std::size_t i = 0; i < plan.limitNotes.size(); ++i)
        out(std::string(i == 0 ? "" : ", ") + jsonQuoted(plan.limitNotes[i]));
    out("],\n");
    out("  \"notes\": [");
    for (std::size_t i = 0; i < plan.notes.size(); ++i)
        out(std::string(i == 0 ? "" : ", ") + jsonQuoted(plan.notes[i]));
    out("],\n");
    out("  \"not_met\": [");
    for (std::size_t i = 0; i < plan.reasons.size(); ++i) {
        const PlanReason& r = plan.reasons[i];
        out(std::string(i == 0 ? "\n" : ",\n") + "    {\"target\": " + jsonQuoted(view.label(r.target)) +
            ", \"obstacle\": " + jsonQuoted(obstacleName(r.obstacle)) + ", \"clock\": " +
            (r.clock != wiring::kNoClock ? jsonQuoted(view.label(r.clock)) : "null") +
            ", \"message\": " + jsonQuoted(r.message) + "}");
    }
    out(plan.reasons.empty() ? "]\n" : "\n  ]\n");
    out("}\n");
}

int runPlan(const RegisterSet& source, const std::string& sourceName, Wiring wiring, const LimitSet& limits,
            const PlanRequest& request, SummaryFormat format, const LineSink& out, std::string& problem,
            std::vector<std::string>& notes) {
    // Labels are resolved against a summary of the unplanned source, and the same view names
    // clocks in every format below.
    auto registers = std::make_unique<RegisterSet>(source);
    const SummarySource summary(*registers, wiring, request.pads);
    PlanQuestion question;
    problem = readPlanQuestion(request, summary.view(), question);
    // A question that cannot be read returns kPlanTrouble with problem set, and nothing is
    // written.
    if (!problem.empty()) return kPlanTrouble;
    const Plan plan = planClocks(source, wiring, limits, question);
    const ClockView& view = summary.view();
    switch (format) {
        case SummaryFormat::Tsv:
            writePlanTsv(plan, view, out);
            break;
        case SummaryFormat::Json:
            writePlanJson(plan, view, sourceName, out);
            break;
        case SummaryFormat::Dcd:
            // In DCD form the output is only the register diff. Reasons, notes and one warning per
            // relocked PLL go to notes instead, so the DCD text stays free of them.
            writeDcdDiff(source, *plan.planned, sourceName, planName(plan, view), wiring, out);
            for (const PlanReason& r : plan.reasons) notes.push_back(r.message);
            for (const std::string& note : plan.notes) notes.push_back(note);
            for (const std::string& name : relockedPlls(source, *plan.planned)) {
                notes.push_back(name +
                                " changes: a DCD cannot wait for the PLL to lock again, so the clocks on it may run "
                                "unlocked for the first microseconds");
            }
            break;
        default:
            writePlanTree(plan, view, sourceName, out);
            break;
    }
    // kPlanMet only when every target is exact; any miss, even with a valid plan written, gives
    // kPlanMissed.
    return plan.exact() ? kPlanMet : kPlanMissed;
}

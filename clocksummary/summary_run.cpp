/*
 * Drives a clocksummary run from its arguments. Help, version and the label list are answered at
 * once; any other request builds a Run, which checks the --clock patterns and --limits, loads the
 * base, then loads each file source over it or maps the board's blocks for --live, builds one
 * summary per source and shows a single output. The output is picked in this order: --diff over
 * the first two sources (a tree, tsv or json diff, or DCD text), then --plan, then --check, then
 * the summary of the first source. Run owns the live mappings and releases them when it is
 * destroyed. --update wraps a Run whose output is collected and merged into the board's DCD text.
 */
#include "summary_run.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "clock_filter.h"
#include "command_line.h"
#include "dcd_update.h"
#include "number_text.h"
#include "plan_report.h"
#include "printable_text.h"
#include "rate_limits.h"
#include "register_source.h"
#include "source_file.h"
#include "summary_command_line.h"
#include "summary_diff.h"
#include "summary_loading.h"
#include "summary_source.h"
#include "summary_update.h"

namespace summary_run {
namespace {

// What a summary of a DCD shows, said above the tree and the dot graph.
std::string dcdTitle(const CommandLine& command, const std::string& name) {
    // Picks its wording by the same three cases as baseDescription; for example, a base of
    // board.snap gives "Registers of board.snap".
    const std::string registers = command.base == "reset"  ? "Registers after reset"
                                  : command.base == "zero" ? "Registers from zero"
                                                           : "Registers of " + command.base;
    // The whole title is escaped once, since the base path, the analog path and the source name
    // all come from the command line.
    return printableText(registers +
                         (command.analogPath.empty() ? "" : " with the analog block of " + command.analogPath) +
                         " and the DCD writes of " + name + "; what the boot ROM sets up by itself is not included");
}

// Every --clock pattern must match some label of the wiring shown. Labels
// are fixed: a view built anywhere has them, and building one reads no
// register.
bool patternsMatch(const CommandLine& command, const Messages& messages) {
    // With no patterns there is nothing to check, and no view is built.
    if (command.options.clockPatterns.empty()) return true;
    ClockTree tree;
    const ClockView view(tree, nullptr, command.options.wiring);
    for (const std::string& pattern : command.options.clockPatterns) {
        bool matched = false;
        // A pattern passes as soon as any label matches; the first pattern that matches none ends
        // the check, so a later bad pattern is not reported in the same run.
        for (ClockId id : view.ids()) matched = matched || labelMatches(pattern, view.label(id));
        if (!matched) {
            messages.error("--clock", "\"" + printableText(pattern) + "\" matches no clock label");
            return false;
        }
    }
    return true;
}

// The labels of the wiring shown, in ClockId order, one a line: what
// --clock patterns and --plan labels are matched against.
void listClockLabels(Wiring wiring, const LineSink& out) {
    ClockTree tree;
    const ClockView view(tree, nullptr, wiring);
    for (ClockId id : view.ids()) out(std::string(view.label(id)) + "\n");
}

class Run {
public:
    // trouble_ is the status for a source that cannot be read, loaded or mapped: kExitTrouble for
    // a diff, a check or a plan, kExitSourceError for a plain summary.
    Run(const CommandLine& command, const BoardAccess& board, const LineSink& out, const LineSink& err)
        : command_(command),
          board_(board),
          out_(out),
          messages_(err),
          trouble_(command.diff || command.check || !command.plan.targets.empty() ? kExitTrouble
                                                                                  : kExitSourceError) {}
    // Runs on every return from run(); releaseLive skips the null mappings of file sources and of
    // live sources that were never mapped.
    ~Run() {
        for (LoadedSource& source : sources_) releaseLive(board_, source);
    }

    int run() {
        // Patterns and limits are checked before any file is read, and their failure is bad usage;
        // a base that fails to load ends the run with trouble_.
        if (!patternsMatch(command_, messages_)) return kExitUsage;
        if (!loadLimits()) return kExitUsage;
        auto base = std::make_unique<RegisterSet>();
        if (!loadBase(command_, *base, messages_)) return trouble_;
        // One LoadedSource per argument, at the same index; a live source keeps no registers until
        // build() needs them.
        sources_.resize(command_.sources.size());
        bool baseUsed = false;
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            const SourceArgument& argument = command_.sources[i];
            LoadedSource& source = sources_[i];
            source.name = argument.name();
            if (argument.live) continue;
            // The first file that fails ends the run with the status loadFileSource gives back.
            if (const std::optional<int> done =
                    loadFileSource(argument, *base, baseDescription(command_), command_, source, messages_, trouble_))
                return *done;
            baseUsed = baseUsed || formTakesBase(source.form);
        }
        // An explicit --base that no source reads is refused rather than silently ignored.
        if (command_.baseGiven && !baseUsed) {
            messages_.error("--base", "no source takes a base: a register snapshot and --live give every register");
            return kExitUsage;
        }
        // The board is mapped only after every file has loaded, so a bad file ends the run before
        // the board is touched; a source with no registers here is a --live one.
        for (LoadedSource& source : sources_) {
            if (!source.registers && !mapLive(board_, source, messages_)) return trouble_;
        }
        for (LoadedSource& source : sources_) build(source);
        // Notes are written only after every summary is built, grouped by source in argument
        // order.
        for (const LoadedSource& source : sources_) {
            for (const std::string& note : source.summary->sources().notes()) messages_.note(source.name, note);
            for (const std::string& note : padInputNotes(source.summary->view())) messages_.note(source.name, note);
        }
        return command_.diff ? showDiff() : showSummary();
    }

private:
    void build(LoadedSource& source) {
        // A file source's summary reads its in-memory registers.
        if (source.registers) {
            source.summary =
                std::make_unique<SummarySource>(*source.registers, command_.options.wiring, command_.options.pads);
            return;
        }
        // A live summary reads the mapped memory directly; the registers are copied into a
        // RegisterSet only for the DCD form or a plan, since writeDcdDiff and runPlan read a
        // RegisterSet.
        source.summary = std::make_unique<SummarySource>(source.ccmMapping, liveAnalogWindow(source),
                                                         command_.options.wiring, command_.options.pads);
        if (command_.options.format == SummaryFormat::Dcd || !command_.plan.targets.empty())
            source.registers = readLiveRegisters(source);
    }

    // --limits FILE over the rated table: every error of the file as
    // FILE:LINE, then bad usage.
    bool loadLimits() {
        if (command_.limitsPath.empty()) return true;
        std::string text;
        std::string problem;
        if (!readLimitsFile(command_.limitsPath, text, problem)) {
            messages_.error(command_.limitsPath, problem);
            return false;
        }
        ClockTree tree;
        const ClockView labels(tree, nullptr, command_.options.wiring);
        std::vector<LimitsFileError> errors;
        // The labels come from a view with no registers, so the limits are matched against the
        // wiring shown without reading the board.
        readLimitsText(text, labels, limits_, errors);
        for (const LimitsFileError& e : errors)
            messages_.error(command_.limitsPath + ":" + std::to_string(e.line), e.problem);
        return errors.empty();
    }

    std::vector<LimitFinding> findingsOf(const LoadedSource& source) const {
        return checkLimits(source.summary->view(), source.summary->sources(), limits_);
    }

    // --check: each violation on standard output, what does not run as a note.
    int showCheck() {
        // --check looks at the first source alone.
        const LoadedSource& source = sources_.front();
        const std::vector<LimitFinding> findings = findingsOf(source);
        for (const LimitFinding& f : findings) {
            if (f.running)
                out_(f.message + "\n");
            else
                messages_.note(source.name, f.message + " (not running)");
        }
        // The status counts violations through violationCount over all findings, whatever was
        // printed above.
        return violationCount(findings) == 0 ? kExitOk : kExitLimitBroken;
    }

    // In the chip's wiring every form marks the clocks over their limits in
    // the tree and counts them in a note; the PLL findings are notes.
    void noteFindings(const LoadedSource& source, SummaryOptions& options) {
        // In other wirings no clock is marked and no finding is noted.
        if (options.wiring != Wiring::Silicon) return;
        std::vector<std::string> over;
        // One mark per ClockId, where 0 means unmarked; a clock over a limit whose maxHz is
        // 528000000 gets the mark 528000000.
        options.limitMarks.assign(source.summary->view().end(), 0);
        for (const LimitFinding& f : findingsOf(source)) {
            if (f.kind == FindingKind::OverLimit || f.kind == FindingKind::UnderLimit) {
                const RateLimit* limit = limits_.limitOf(f.clock);
                options.limitMarks[f.clock] = f.kind == FindingKind::OverLimit ? limit->maxHz : limit->minHz;
                over.push_back(source.summary->view().label(f.clock));
            } else {
                messages_.note(source.name, f.message);
            }
        }
        if (over.empty()) return;
        std::string list;
        // Joins the labels with ", "; labels A and B give "A, B".
        for (const std::string& label : over) list += (list.empty() ? "" : ", ") + label;
        messages_.note(source.name, countText(over.size(), "clock is", "clocks are") +
                                        " outside their limits: " + list + " (clocksummary --check says why)");
    }

    // --plan: the plan over the one source, in the form asked for.
    int showPlan() {
        const LoadedSource& source = sources_.front();
        std::string problem;
        std::vector<std::string> notes;
        // runPlan writes the plan to out_ itself, and its status is returned unchanged.
        const int status = runPlan(*source.registers, source.name, command_.options.wiring, limits_, command_.plan,
                                   command_.options.format, out_, problem, notes);
        if (status == kPlanTrouble) messages_.error("--plan", problem);
        for (const std::string& note : notes) messages_.note(source.name, note);
        return status;
    }

    int showSummary() {
        // A plan takes precedence over --check, and --check over the summary.
        if (!command_.plan.targets.empty()) return showPlan();
        if (command_.check) return showCheck();
        const LoadedSource& source = sources_.front();
        SummaryOptions options = command_.options;
        // Only a file source read as a DCD gets this title; a live source keeps the Snapshot form
        // and never does.
        if (source.registers && isDcd(source.form)) options.title = dcdTitle(command_, source.name);
        noteFindings(source, options);
        writeSummary(source.summary->view(), options, out_);
        return kExitOk;
    }

    int showDiff() {
        const LoadedSource& a = sources_[0];
        const LoadedSource& b = sources_[1];
        bool differ = false;
        // Both register sets exist here: file sources always have them, and build() read them for
        // live sources because the format is DCD.
        if (command_.options.format == SummaryFormat::Dcd) {
            // The plan is B: refused while it breaks a limit on the chip,
            // whichever wiring the summary shows, unless forced.
            const SummarySource chip(*b.registers, Wiring::Silicon, command_.options.pads);
            std::vector<std::string> violations;
            for (const LimitFinding& f : checkLimits(chip.view(), chip.sources(), limits_)) {
                // Only findings on running clocks block the DCD.
                if (f.running) violations.push_back(f.message);
            }
            // A DCD with no write changes nothing, whatever state the board
            // is in: made first, shown only when it may go out.
            std::string text;
            // The text is collected, not written, so it can be held back when it is refused.
            const bool writes = writeDcdDiff(*a.registers, *b.registers, a.name, b.name, command_.options.wiring,
                                             [&text](const std::string& line) { text += line; }, violations);
            // Refused only when there is a write, a limit is broken and --force was not given; the
            // status is trouble_, which is kExitTrouble in a diff.
            if (writes && !violations.empty() && !command_.force) {
                for (const std::string& v : violations) messages_.error(b.name, v);
                messages_.error(b.name,
                                "the DCD is not written: " + countText(violations.size(), "limit is", "limits are") +
                                    " broken in it (--force writes it with a comment on each)");
                return trouble_;
            }
            // Comes after the refusal, so a DCD that is not written gets no relock notes.
            for (const std::string& name : relockedPlls(*a.registers, *b.registers)) {
                messages_.note(b.name, name +
                                           " changes: a DCD cannot wait for the PLL to lock again, so the clocks "
                                           "on it may run unlocked for the first microseconds");
            }
            if (writes) {
                out_(text);
            } else {  // nothing is written: no violation to carry
                // With no write, the DCD is produced again without the violations, so its text
                // carries no violation comments; the collected text is dropped.
                writeDcdDiff(*a.registers, *b.registers, a.name, b.name, command_.options.wiring, out_);
            }
            differ = writes;
            // Noted whether or not the DCD has writes.
            noteRegistersBDoesNotGive(a, b);
        } else {
            differ = writeDiff(a.summary->view(), b.summary->view(), command_.options, out_);
        }
        // kExitDiffers reports the result of a diff that succeeded, and both forms use it.
        return differ ? kExitDiffers : kExitOk;
    }

    // The DCD text cannot make a register unknown again: what A gives and B
    // does not stays as A has it.
    void noteRegistersBDoesNotGive(const LoadedSource& a, const LoadedSource& b) const {
        // The names come in register table order, and the note lists them in that order.
        const std::vector<std::string> names = registersOnlyBeforeGives(*a.registers, *b.registers);
        if (names.empty()) return;
        std::string list;
        for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
        // Chooses the singular or the plural wording: one name gives "it as it is" and "value".
        const bool one = names.size() == 1;
        messages_.note(b.name, "gives no value for " + list + ", which " + a.name + " gives: the DCD leaves " +
                                   (one ? "it as it is" : "them as they are") +
                                   ", so a board or image taken from A keeps A's " + (one ? "value" : "values") +
                                   " there");
    }

    const CommandLine& command_;
    const BoardAccess& board_;
    const LineSink& out_;
    Messages messages_;
    int trouble_;
    std::vector<LoadedSource> sources_;
    LimitSet limits_;
};

// --update DCDTEXT: the run's DCD text, merged into the board's DCD text
// (dcd_update.h). The board's file is checked before the run, and nothing
// is printed when the run or the merge fails.
int runUpdate(const CommandLine& command, const BoardAccess& board, const LineSink& out, const LineSink& err) {
    const Messages messages(err);
    UpdateBoard boardFile;
    // The board's DCD file is read before the run, and a failure returns its status with nothing
    // run.
    if (const std::optional<int> done = readUpdateBoard(command, messages, boardFile)) return *done;
    std::string diffText;
    // Run keeps its sinks by reference: the one for the DCD text must outlive it.
    const LineSink collect = [&diffText](const std::string& line) { diffText += line; };
    Run run(command, board, collect, err);
    const int status = run.run();
    // When the run put out no text there is nothing to merge, and the run's own status is
    // returned.
    if (diffText.empty()) return status;
    // Only the writes parsed back out of the collected text are merged.
    const DcdUpdate update = mergeIntoBoard(command, boardFile, dcdDiffWrites(diffText));
    if (!update.problem.empty()) {
        messages.error(command.updatePath, update.problem);
        // A failed merge is bad usage, and nothing goes to standard output.
        return kExitUsage;
    }
    // Only the merged text is printed, never the run's own DCD text.
    out(update.text);
    return status;
}

}  // namespace
}  // namespace summary_run

int runClockSummary(const std::vector<std::string>& args, const BoardAccess& board, const LineSink& out,
                    const LineSink& err) {
    using namespace summary_run;
    CommandLine command;
    const std::string problem = parseCommandLine(args, command);
    // A parse problem ends the run before any file or the board is touched.
    if (!problem.empty()) {
        err(std::string(kProgram) + ": " + problem + " (see clocksummary --help)\n");
        return kExitUsage;
    }
    // Help, version and the label list need no source and no board.
    if (command.help) {
        out(clockSummaryUsage());
        return kExitOk;
    }
    if (command.version) {
        out(versionText(kProgram));
        return kExitOk;
    }
    if (command.listClocks) {
        listClockLabels(command.options.wiring, out);
        return kExitOk;
    }
    const bool live = std::any_of(command.sources.begin(), command.sources.end(),
                                  [](const SourceArgument& source) { return source.live; });
    // A board without access is refused only when some source is --live.
    if (live && board.unavailable != nullptr) {
        err(std::string(kProgram) + ": " + board.unavailable + "\n");
        return kExitUsage;
    }
    // --update takes the whole run over, collecting the run's output instead of printing it.
    if (!command.updatePath.empty()) return runUpdate(command, board, out, err);
    Run run(command, board, out, err);
    return run.run();
}

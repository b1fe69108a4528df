/*
 * Merges a plan's or a --diff's clock writes into a board's DCD text while keeping every other
 * byte of it. readBoard compiles the text, or the preprocessor's output for it, and ties each
 * command to the 0-based line of the board's own text that makes it. updateDcdText builds a Merge
 * from that reading and the text's physical lines, then handles each write in turn: in place
 * through mergeIntoChange, or as new lines through mergeAsNew. mergedText writes the edits out,
 * and readBackProblem reads the result again and refuses it unless it gives the planned effects.
 * The helpers at the end classify files that cannot be merged and blank #include lines for a
 * reader without a preprocessor.
 */
#include "dcd_update.h"

#include <map>
#include <memory>

#include "ccm_registers.h"
#include "dcd_text.h"
#include "dcd_text_lines.h"
#include "dcd_update_effect.h"
#include "dcd_update_layout.h"
#include "register_names.h"
#include "register_source.h"
#include "source_file.h"
#include "text_encoding.h"

using namespace dcd_update;

namespace {

// Stands for "no line" or "no index" in lineOf, firstMmdc, the gaps and the search results.
constexpr std::size_t kNone = std::string_view::npos;
// The byte order mark prefix: it is stripped before reading and put back on the merged text.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool isDataKeyword(std::string_view word) {
    if (word.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        // Clearing bit 0x20 turns an ASCII lowercase letter into its capital, so "data" and "Data"
        // match as well: 'd' (0x64) becomes 'D' (0x44).
        if ((word[i] & ~0x20) != "DATA"[i]) return false;
    }
    return true;
}

bool inCcmBlock(std::uint32_t address) {
    // Subtracting the base instead of adding the length to it keeps the test from overflowing near
    // the top of the 32-bit space.
    return address >= kCcmPhysicalBase && address - kCcmPhysicalBase < kCcmLength;
}

bool inAnalogBlock(std::uint32_t address) {
    return address >= ccm::kAnalogPhysicalBase && address - ccm::kAnalogPhysicalBase < ccm::kAnalogLength;
}

bool sameBlock(std::uint32_t a, std::uint32_t b) {
    return (inCcmBlock(a) && inCcmBlock(b)) || (inAnalogBlock(a) && inAnalogBlock(b));
}

std::string registerName(std::uint32_t address) {
    const std::string name = regnames::registerNameAt(address);
    // Falls back to the hex address when the register has no name.
    return name.empty() ? hex32(address) : name;
}

std::string lineText(std::size_t line) { return "line " + std::to_string(line + 1); }

// The board's commands, and for each the 0-based line of the board's own
// text that makes it (kNone: an included file or a macro elsewhere).
struct BoardReading {
    std::vector<DcdTextCommand> commands;
    std::vector<std::size_t> lineOf;
    // Empty when the text was read; otherwise it says why, and commands and lineOf stay empty.
    std::string problem;
};

std::string firstError(const DcdCompileResult& compiled) {
    // Called only when errors is not empty.
    const DcdTextMessage& first = compiled.errors.front();
    const std::string where = first.line == 0      ? ""
                              : first.file.empty() ? lineText(first.line - 1) + ": "
                                                   : first.file + ":" + std::to_string(first.line) + ": ";
    return where + first.text;
}

DcdCompileResult compileBlock(std::string_view text, BareNumbers bare) {
    DcdTextOptions options;
    options.bareNumbers = bare;
    options.form = DcdOutputForm::Block;  // SET_BIT, CLR_BIT, the checks and NOP read as they are
    return compileDcdText(text, options);
}

// The line markers of the C preprocessor in text given as written: its lines
// are not the file's own.
bool holdsLineMarkers(std::string_view text) {
    // The reader reports each line's file and line number, and these follow the preprocessor's
    // markers.
    DcdTextLineReader reader(text);
    DcdTextLine line;
    std::uint64_t expected = 1;
    while (reader.next(line)) {
        // A file name, or a number below the next expected one (1, 2, then 1 again), can only come
        // from a marker.
        if (!line.file.empty() || line.line < expected) return true;
        expected = line.line + 1;
    }
    return false;
}

BoardReading readBoard(std::string_view text, const DcdUpdateOptions& options) {
    BoardReading reading;
    const DcdPreprocessing* cpp = options.preprocessing;
    // With a preprocessor, the commands come from its output, and its markers tell which commands
    // come from the board file.
    const DcdCompileResult compiled = compileBlock(cpp != nullptr ? std::string_view(cpp->output) : text, options.bare);
    if (!compiled.errors.empty()) {
        reading.problem = firstError(compiled);
        return reading;
    }
    // Without a preprocessor the edited lines must be the file's own, so marked text is refused:
    // its line numbers would point elsewhere.
    if (cpp == nullptr && holdsLineMarkers(text)) {
        reading.problem = "holds line markers of the C preprocessor: merge into the board's DCD text as written";
        return reading;
    }
    reading.commands = compiled.commands;
    for (const DcdTextCommand& command : compiled.commands) {
        // A command counts as the board file's own when it has no file (text as written) or the
        // file its markers give the board file.
        const bool own = cpp == nullptr ? command.file.empty() : command.file == cpp->file;
        reading.lineOf.push_back(own && command.line > 0 ? command.line - 1 : kNone);
    }
    return reading;
}

// Added lines take the first line end the text uses, such as CRLF, and "\n" when no line has one.
std::string lineEndOf(const std::vector<PhysicalLine>& lines) {
    for (const PhysicalLine& line : lines) {
        if (!line.end.empty()) return std::string(line.end);
    }
    return "\n";
}

// A comment's words inside "/* */": a "*/" in them would end it early.
std::string commentWords(std::string words) {
    for (std::size_t at = words.find("*/"); at != std::string::npos; at = words.find("*/", at))
        words.insert(at + 1, " ");
    return words;
}

// The merge being built: the text's layout, and the edits decided so far.
struct Merge {
    std::string_view text;
    // Held by reference: the Merge must not outlive the options given to updateDcdText.
    const DcdUpdateOptions& options;
    BoardReading board;
    std::vector<PhysicalLine> lines;
    std::vector<LineLayout> layout;
    std::string end;
    std::size_t firstMmdc = kNone;                   // index of the first command to the MMDC
    std::map<std::size_t, std::uint32_t> newValues;  // by line: the value field's new value
    // Gap i lies before physical line i, and gap lines.size() is the end of the text; several
    // writes at one gap are kept in the order they were added.
    std::map<std::size_t, std::string> added;        // by gap: the lines put there
    DcdUpdate result;
};

std::size_t commandsOnLine(const Merge& merge, std::size_t line) {
    std::size_t count = 0;
    // More than one command on a line means a value field edited in place could belong to any of
    // them.
    for (std::size_t l : merge.board.lineOf) count += l == line ? 1 : 0;
    return count;
}

// Why the write of command k cannot take a new value in place; empty when it
// can: a DATA 4 line of the text's own whose value field is the number
// written, alone on its line and outside every conditional.
std::string whyNotInPlace(const Merge& merge, std::size_t k) {
    const DcdTextCommand& command = merge.board.commands[k];
    const std::size_t line = merge.board.lineOf[k];
    // registerAt is called here only for the alias it reports.
    Alias alias = Alias::Direct;
    registerAt(command.address, alias);
    if (command.form != DcdCommandForm::Write)
        return std::string(dcdCommandKeyword(command.form)) + " there stays as it is";
    if (alias != Alias::Direct) return "it writes the register's set, clear or toggle alias, which stays as it is";
    if (line == kNone) return "the merge edits this file only";
    // The depth after the line before gives the conditional nesting at the start of this line.
    if (line > 0 && merge.layout[line - 1].depthAfter > 0) return "it lies under a conditional (#if), left as it is";
    const std::vector<FieldSpan>& fields = merge.layout[line].fields;
    const std::string_view text = merge.lines[line].text;
    // The value field spans are byte offsets into the physical line's text.
    const auto field = [&](std::size_t i) { return text.substr(fields[i].begin, fields[i].end - fields[i].begin); };
    const bool plain = fields.size() == 4 && isDataKeyword(field(0)) && commandsOnLine(merge, line) == 1;
    const ParsedNumber value = plain ? parseNumber32(field(3), merge.options.bare) : ParsedNumber{};
    // The value field must parse on its own and equal the compiled value; a macro or an expression
    // fails one of these, and the line then stays as it is.
    if (!plain || value.problem != NumberProblem::None || value.value != command.value)
        return "its value is not written there as a number (a macro), left as it is";
    return {};
}

void addLines(Merge& merge, std::size_t gap, const std::string& note, const DcdClockWrite& write) {
    std::string& at = merge.added[gap];
    // Appends, so a second write into the same gap goes after the first one's two lines.
    at += "/* added by clocksummary --update, " + commentWords(note) + " */" + merge.end;
    // Each added write is two lines, the comment and a DATA 4 line in hex, both ending like the
    // text's own lines.
    at += "DATA 4 " + hex32(write.address) + " " + hex32(write.value) + merge.end;
    ++merge.result.added;
}

// The last command that changes the write's register, or kNone.
std::size_t lastChange(const Merge& merge, std::uint32_t address) {
    std::size_t last = kNone;
    for (std::size_t k = 0; k < merge.board.commands.size(); ++k) {
        Alias alias = Alias::Direct;
        const DcdTextCommand& command = merge.board.commands[k];
        // The register is compared through registerAt, so a write to a set, clear or toggle alias
        // counts as a change to its base register.
        if (changesRegister(command) && registerAt(command.address, alias) == address) last = k;
    }
    return last;
}

// `line`: where the text sets the register (kNone: outside the file, or not
// at all).
std::string ddrOrderProblem(const Merge& merge, const DcdClockWrite& write, std::size_t line) {
    // Called only when the text has an MMDC command, so firstMmdc indexes the reading.
    const std::size_t mmdcLine = merge.board.lineOf[merge.firstMmdc];
    const std::string mmdc = mmdcLine == kNone ? "in an included file" : "at " + lineText(mmdcLine);
    if (line == kNone)
        return registerName(write.address) + " moves the DDR clock, and the MMDC setup starts " + mmdc +
               ": put a write of " + registerName(write.address) + " = " + hex32(write.value) +
               " before the MMDC setup by hand";
    return registerName(write.address) + " (" + lineText(line) + ") moves the DDR clock, but the MMDC setup starts " +
           mmdc +
           ": the plan's value there would change the DDR clock after the MMDC is set up; move the clock writes "
           "before the MMDC setup and merge again";
}

// A write to a register the text changes (command k): in place, or on a line
// of its own after that command's line.
bool mergeIntoChange(Merge& merge, const DcdClockWrite& write, std::size_t k, bool movesDdr) {
    const std::size_t line = merge.board.lineOf[k];
    // A DDR-moving write whose register last changes after the MMDC setup starts cannot be merged
    // at that change without moving the clock under a configured MMDC.
    if (movesDdr && merge.firstMmdc != kNone && k > merge.firstMmdc) {
        merge.result.problem = ddrOrderProblem(merge, write, line);
        return false;
    }
    const std::string why = whyNotInPlace(merge, k);
    if (why.empty()) {
        // The value field is replaced in mergedText; only the field's bytes change.
        merge.newValues[line] = write.value;
        ++merge.result.changed;
        return true;
    }
    // Set from an included file: at the text's end, which comes after it.
    const std::size_t gap = line != kNone ? freeGapAfter(merge.layout, line) : movesDdr ? kNone : merge.lines.size();
    const std::size_t mmdcGap = merge.firstMmdc == kNone ? kNone : merge.board.lineOf[merge.firstMmdc];
    // Gap g lies before line g, so a gap equal to the MMDC line still comes before the MMDC setup,
    // and only a larger one is too late.
    if (gap == kNone || (movesDdr && mmdcGap != kNone && gap > mmdcGap)) {
        merge.result.problem = registerName(write.address) + " is set " +
                               (line == kNone ? std::string("outside this file") : "at " + lineText(line)) + ", but " +
                               why + ", and no line of its own after it can take the plan's write" +
                               (movesDdr ? " before the MMDC setup" : "") + ": set " + registerName(write.address) +
                               " to " + hex32(write.value) + " there by hand";
        return false;
    }
    const std::string where = line == kNone ? "an included file" : lineText(line);
    addLines(merge, gap, "as " + where + " sets " + registerName(write.address) + ", but " + why + ": " + write.comment,
             write);
    return true;
}

// A write to a register the text does not change: after the last command to
// the same block (before the MMDC setup when it moves the DDR clock).
bool mergeAsNew(Merge& merge, const DcdClockWrite& write, bool movesDdr) {
    // Only a DDR-moving write in a text with MMDC commands has to go before them.
    const bool beforeMmdc = movesDdr && merge.firstMmdc != kNone;
    const std::size_t mmdcLine = beforeMmdc ? merge.board.lineOf[merge.firstMmdc] : kNone;
    // When the first MMDC command comes from an included file, no gap of this file is known to
    // come before it.
    if (beforeMmdc && mmdcLine == kNone) {
        merge.result.problem = ddrOrderProblem(merge, write, kNone);
        return false;
    }
    std::size_t gap = kNone;
    const std::size_t limit = beforeMmdc ? merge.firstMmdc : merge.board.commands.size();
    // Counts down from limit - 1 to 0, so the last own command to the same block is found first;
    // commands from other files are skipped because they have no line.
    for (std::size_t k = limit; k-- > 0;) {
        if (merge.board.lineOf[k] == kNone || !sameBlock(merge.board.commands[k].address, write.address)) continue;
        gap = freeGapAfter(merge.layout, merge.board.lineOf[k]);
        break;
    }
    // With no own command to the block, a write that does not need to precede the MMDC goes at the
    // end.
    if (gap == kNone && !beforeMmdc) gap = merge.lines.size();
    // A gap after the MMDC line, or none at all, gives way to a free gap just before that line.
    if (beforeMmdc && (gap == kNone || gap > mmdcLine)) gap = freeGapBefore(merge.layout, mmdcLine);
    if (gap == kNone) {
        merge.result.problem = registerName(write.address) +
                               " moves the DDR clock, and no line of its own before the "
                               "MMDC setup (" +
                               lineText(mmdcLine) + ") can take it: add a line there by hand";
        return false;
    }
    addLines(merge, gap, "as this DCD did not set it: " + write.comment, write);
    return true;
}

std::string mergedText(const Merge& merge) {
    std::string text;
    // Runs to lines.size() inclusive, so lines added at the end, gap lines.size(), are written
    // too.
    for (std::size_t i = 0; i <= merge.lines.size(); ++i) {
        const auto added = merge.added.find(i);
        if (added != merge.added.end()) {
            // When the line before has no line end (a last line without one), one is added so the
            // inserted lines start on a line of their own.
            if (i > 0 && merge.lines[i - 1].end.empty()) text += merge.end;
            text += added->second;
        }
        if (i == merge.lines.size()) break;
        const PhysicalLine& line = merge.lines[i];
        std::string own(line.text);
        const auto value = merge.newValues.find(i);
        if (value != merge.newValues.end()) {
            // Only lines whose value field whyNotInPlace accepted are in newValues, so field 3 is
            // there.
            const FieldSpan span = merge.layout[i].fields[3];
            own.replace(span.begin, span.end - span.begin, hex32(value->second));
        }
        text += own + std::string(line.end);
    }
    return text;
}

// The merged text read as the board's text was read: the writes' registers
// must hold the writes' values, every other register what the board's text
// gives it, and a write that moves the DDR clock must come before the MMDC.
std::string readBackProblem(const Merge& merge, const std::string& merged, const std::vector<DcdClockWrite>& writes,
                            const std::vector<bool>& movesDdr) {
    DcdPreprocessing again;
    DcdUpdateOptions options = merge.options;
    // With a preprocessor, the merged raw text is run through it again, the same way as the board
    // file, and read from that output.
    if (const DcdPreprocessing* cpp = merge.options.preprocessing) {
        std::string problem;
        if (!cpp->rerun(merged, again.output, again.file, problem))
            return "the merged text does not go through the preprocessor: " + problem;
        options.preprocessing = &again;
    }
    const BoardReading reading = readBoard(merged, options);
    if (!reading.problem.empty()) return "the merged text does not read back: " + reading.problem;
    // The expected effects are the board text's effects with each write's value over its register;
    // registers the plan does not touch must keep what the board's text gives them.
    const Effects expected = withWrites(effectsOf(merge.board.commands), writes);
    const Effects got = effectsOf(reading.commands);
    for (const auto& [address, effect] : expected) {
        const auto found = got.find(address);
        if (found == got.end() || found->second != effect)
            return "the merged text does not read back as the plan: " + registerName(address) + " is not " +
                   (effect.written ? hex32(effect.value) : std::string("as the board's text leaves it"));
    }
    // Every expected register was found, so a larger map means the merged text changes a register
    // that neither the text nor the plan did.
    if (got.size() != expected.size())
        return "the merged text does not read back as the plan: it changes more registers";
    std::size_t firstMmdc = kNone;
    for (std::size_t k = 0; k < reading.commands.size() && firstMmdc == kNone; ++k)
        if (isMmdcAddress(reading.commands[k].address)) firstMmdc = k;
    for (std::size_t i = 0; i < writes.size() && firstMmdc != kNone; ++i) {
        // movesDdr[i] is false for writes the text already gave, so those are not checked against
        // the MMDC order.
        for (std::size_t k = firstMmdc; k < reading.commands.size() && movesDdr[i]; ++k) {
            Alias alias = Alias::Direct;
            if (changesRegister(reading.commands[k]) &&
                registerAt(reading.commands[k].address, alias) == writes[i].address)
                return registerName(writes[i].address) +
                       " moves the DDR clock, but the merged text changes it after the MMDC setup starts";
        }
    }
    return {};
}

}  // namespace

std::vector<DcdClockWrite> dcdDiffWrites(std::string_view diffText) {
    std::vector<DcdClockWrite> writes;
    const std::vector<PhysicalLine> lines = physicalLines(diffText);
    // '#' starts a comment in this text, so the comment after the value stays outside the four
    // fields.
    const std::vector<LineLayout> layout = layOut(lines, HashLines::Comments);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view text = lines[i].text;
        const std::vector<FieldSpan>& spans = layout[i].fields;
        if (spans.size() != 4) continue;
        const auto field = [&](std::size_t k) { return text.substr(spans[k].begin, spans[k].end - spans[k].begin); };
        const ParsedNumber address = parseNumber32(field(2));
        const ParsedNumber value = parseNumber32(field(3));
        // Only "DATA 4 ADDRESS VALUE" lines whose address and value both parse are writes; any
        // other line is passed over.
        if (!isDataKeyword(field(0)) || field(1) != "4" || address.problem != NumberProblem::None ||
            value.problem != NumberProblem::None)
            continue;
        std::string comment;
        const std::size_t hash = text.find('#', spans[3].end);
        if (hash != std::string_view::npos) {
            const std::string_view rest = text.substr(hash + 1);
            // Drops a single space after '#', so "# comment" gives "comment".
            comment = std::string(rest.substr(rest.empty() || rest[0] != ' ' ? 0 : 1));
        }
        writes.push_back({address.value, value.value, comment});
    }
    return writes;
}

DcdUpdate updateDcdText(std::string_view boardText, const std::vector<DcdClockWrite>& writes,
                        const DcdUpdateOptions& options) {
    const bool marked = boardText.substr(0, kUtf8Mark.size()) == kUtf8Mark;
    // The aggregate fields are, in order: text, options, board, lines, layout, end, firstMmdc,
    // newValues, added and result.
    Merge merge{marked ? boardText.substr(kUtf8Mark.size()) : boardText, options, {}, {}, {}, {}, kNone, {}, {}, {}};
    merge.board = readBoard(merge.text, options);
    if (!merge.board.problem.empty()) {
        merge.result.problem = merge.board.problem;
        return merge.result;
    }
    merge.lines = physicalLines(merge.text);
    // With a preprocessor, '#' lines are directives and must stay as they are; without one, '#'
    // starts a comment.
    merge.layout = layOut(merge.lines, options.preprocessing != nullptr ? HashLines::Directives : HashLines::Comments);
    merge.end = lineEndOf(merge.lines);
    for (std::size_t k = 0; k < merge.board.commands.size() && merge.firstMmdc == kNone; ++k)
        if (isMmdcAddress(merge.board.commands[k].address)) merge.firstMmdc = k;
    const Effects effects = effectsOf(merge.board.commands);
    std::vector<bool> movesDdr = ddrClockWrites(merge.board.commands, writes);
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const DcdClockWrite& write = writes[i];
        const auto effect = effects.find(write.address);
        // A register the text already writes with this value, and leaves that way, needs nothing;
        // this is why a second merge of the same writes changes nothing.
        if (effect != effects.end() && effect->second == RegisterEffect{true, write.value, {}}) {
            movesDdr[i] = false;  // the text gives it already, where it does: nothing is merged
            continue;
        }
        const std::size_t k = lastChange(merge, write.address);
        const bool merged =
            k == kNone ? mergeAsNew(merge, write, movesDdr[i]) : mergeIntoChange(merge, write, k, movesDdr[i]);
        // A refusal gives no text and zero counts, even when earlier writes had been placed.
        if (!merged) return {{}, merge.result.problem, 0, 0};
    }
    const std::string text = mergedText(merge);
    const std::string problem = readBackProblem(merge, text, writes, movesDdr);
    if (!problem.empty()) return {{}, problem, 0, 0};
    // The mark stripped at the start is put back in front of the merged text.
    merge.result.text = (marked ? std::string(kUtf8Mark) : std::string()) + text;
    return merge.result;
}

DcdUpdate updateDcdText(std::string_view boardText, const std::vector<DcdClockWrite>& writes, BareNumbers bare) {
    DcdUpdateOptions options;
    options.bare = bare;
    return updateDcdText(boardText, writes, options);
}

bool dcdTextNeedsPreprocessor(std::string_view text) {
    if (text.substr(0, kUtf8Mark.size()) == kUtf8Mark) text.remove_prefix(kUtf8Mark.size());
    DcdTextLineReader reader(text);
    DcdTextLine line;
    while (reader.next(line)) {
        if (line.kind == DcdLineKind::Directive) return true;
    }
    return false;
}

std::string dcdUpdateFileProblem(std::string_view name, std::string_view bytes, BareNumbers bare, bool preprocessing) {
    const TextEncoding encoding = textEncodingOf(bytes);
    // Every UTF-16 form is refused, since edits are made on the bytes.
    if (encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be ||
        encoding == TextEncoding::Utf16WithoutMark)
        return "DCD text in UTF-16: --update edits the file byte for byte, in ASCII or UTF-8; save it as UTF-8 first "
               "(iconv -f UTF-16 -t UTF-8)";
    const std::string file_(name);
    const std::string_view text = encoding == TextEncoding::Utf8WithMark ? bytes.substr(kUtf8Mark.size()) : bytes;
    // Text that looks like DCD is checked as a merge would read it; with --cpp, directives are
    // allowed and nothing more is checked here.
    if (text.find('\0') == std::string_view::npos && looksLikeDcdText(text)) {
        if (preprocessing) return {};
        if (dcdTextNeedsPreprocessor(text))
            return "holds C preprocessor lines (#include, #ifdef): merge into it as written with --cpp (and -I DIR, "
                   "-D NAME as the board's build gives them): clocksummary --cpp --format=dcd --update " +
                   file_ + " --plan LABEL=RATE";
        // Empty when the text reads without a problem, so updateDcdText will take it.
        return readBoard(text, DcdUpdateOptions{bare, nullptr}).problem;
    }
    auto registers = std::make_unique<RegisterSet>();
    // Anything else is loaded as a source file only to find its form for the message.
    loadZeroBase(*registers);
    SourceFile file;
    SourceError error;
    if (!loadSourceFile(bytes, bytes.size(), *registers, file, error)) {
        // A text reader's own refusal (a NUL byte) already says "not text".
        if (error.problem.rfind("not text:", 0) == 0) return error.problem;
        return "not DCD text: " + error.problem;
    }
    switch (file.form) {
        case SourceForm::BinaryDcd:
            return "a binary DCD: --update merges into DCD text; decompile it first: dcdcompile --decompile " + file_ +
                   " > " + file_ + ".txt";
        case SourceForm::Image:
            return "a boot image: --update merges into DCD text; decompile its DCD first (dcdcompile --decompile)";
        default:
            return std::string(sourceFormName(file.form)) + ", not DCD text: --update merges into a board's DCD text";
    }
}

namespace {

// The text with each directive line emptied (its line end kept), so that
// the lines keep their numbers; the first directive other than #include in
// `other`.
std::string withoutDirectives(std::string_view text, std::string& other) {
    const bool marked = text.substr(0, kUtf8Mark.size()) == kUtf8Mark;
    if (marked) text.remove_prefix(kUtf8Mark.size());
    std::vector<bool> directive;
    DcdTextLineReader reader(text);
    DcdTextLine line;
    while (reader.next(line)) {
        // Only the file's own directives are blanked; lines from other files do not belong to its
        // physical lines.
        if (line.kind != DcdLineKind::Directive || !line.file.empty()) continue;
        // Only the first directive other than #include and #include_next is kept, with its line.
        if (line.text != "#include" && line.text != "#include_next" && other.empty())
            other = lineText(line.line - 1) + ": " + line.text;
        // directive is indexed by the 0-based line and grows as far as the highest directive line
        // seen.
        if (directive.size() < line.line) directive.resize(line.line, false);
        directive[line.line - 1] = true;
    }
    std::string out;
    const std::vector<PhysicalLine> lines = physicalLines(text);
    // A blanked line keeps its line end, so each command keeps its line number; the mark stripped
    // above is not put back.
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += (i < directive.size() && directive[i] ? std::string() : std::string(lines[i].text)) +
               std::string(lines[i].end);
    return out;
}

}  // namespace

std::string includesOnlyProblem(std::string_view name, std::string_view text) {
    std::string other;
    const std::string blanked = withoutDirectives(text, other);
    // Blanking the directives can leave line markers, which the page cannot read either.
    if (other.empty() && !holdsLineMarkers(blanked)) return {};
    return (other.empty() ? std::string("holds line markers of the C preprocessor")
                          : other + " needs the C preprocessor") +
           ", which the page cannot run: merge it with clocksummary --cpp [-I DIR] [-D NAME] --format=dcd --update " +
           std::string(name) + " --plan LABEL=RATE";
}

DcdPreprocessing includesLeftOut(std::string_view text) {
    DcdPreprocessing reading;
    std::string other;
    reading.output = withoutDirectives(text, other);
    reading.rerun = [](const std::string& raw, std::string& output, std::string& file, std::string&) {
        std::string ignored;
        output = withoutDirectives(raw, ignored);
        // An empty file name matches the commands of blanked text, which have no file, so
        // readBoard takes them as the board file's own.
        file.clear();
        // Blanking never fails, so the problem output is never set.
        return true;
    };
    return reading;
}

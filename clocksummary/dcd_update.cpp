#include "dcd_update.h"

#include <memory>
#include <set>

#include "ccm_registers.h"
#include "dcd_text.h"
#include "dcd_text_lines.h"
#include "register_source.h"
#include "source_file.h"

namespace {

// The columns of one field of a physical line.
struct FieldSpan {
    std::size_t begin;
    std::size_t end;
};

// The fields of one physical line as the DCD text reader takes them ("#"
// and "//" end the line, "/* */" is left out, also across lines), with
// their columns, so that one of them can be replaced in place.
std::vector<FieldSpan> fieldSpans(std::string_view line, bool& inComment) {
    std::vector<FieldSpan> spans;
    std::size_t start = std::string_view::npos;
    const auto endField = [&](std::size_t at) {
        if (start != std::string_view::npos) spans.push_back({start, at});
        start = std::string_view::npos;
    };
    std::size_t i = 0;
    while (i < line.size()) {
        if (inComment) {
            const std::size_t close = line.find("*/", i);
            if (close == std::string_view::npos) return spans;
            inComment = false;
            i = close + 2;
            continue;
        }
        const char c = line[i];
        const bool slash = c == '/' && i + 1 < line.size();
        if (c == '#' || (slash && line[i + 1] == '/')) break;
        if (slash && line[i + 1] == '*') {
            endField(i);
            inComment = true;
            i += 2;
            continue;
        }
        if (isDcdFieldSeparator(c))
            endField(i);
        else if (start == std::string_view::npos)
            start = i;
        ++i;
    }
    endField(i);
    return spans;
}

bool isDataKeyword(std::string_view word) {
    if (word.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        if ((word[i] & ~0x20) != "DATA"[i]) return false;
    }
    return true;
}

bool inClockBlocks(std::uint32_t address) {
    return (address >= kCcmPhysicalBase && address - kCcmPhysicalBase < kCcmLength) ||
           (address >= ccm::kAnalogPhysicalBase && address - ccm::kAnalogPhysicalBase < ccm::kAnalogLength);
}

// A physical line: its text and its line end ("\n", "\r\n" or none).
struct PhysicalLine {
    std::string_view text;
    std::string_view end;
};

std::vector<PhysicalLine> physicalLines(std::string_view text) {
    std::vector<PhysicalLine> lines;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        if (newline == std::string_view::npos) {
            lines.push_back({text, {}});
            break;
        }
        std::size_t cut = newline;
        if (cut > 0 && text[cut - 1] == '\r') --cut;
        lines.push_back({text.substr(0, cut), text.substr(cut, newline + 1 - cut)});
        text.remove_prefix(newline + 1);
    }
    return lines;
}

// What the merge cannot take: errors of the DCD text reader, and line
// markers (preprocessed text, whose lines are not the file's own).
std::string readerProblem(std::string_view text, BareNumbers bare) {
    DcdTextOptions options;
    options.bareNumbers = bare;
    const DcdCompileResult compiled = compileDcdText(text, options);
    if (!compiled.errors.empty()) {
        const DcdTextMessage& first = compiled.errors.front();
        return (first.line == 0 ? "" : "line " + std::to_string(first.line) + ": ") + first.text;
    }
    DcdTextLineReader reader(text);
    DcdTextLine line;
    std::uint64_t expected = 1;
    while (reader.next(line)) {
        if (!line.file.empty() || line.line < expected)
            return "holds line markers of the C preprocessor: merge into the board's DCD text as written";
        expected = line.line + 1;
    }
    return {};
}

std::string lineEndOf(const std::vector<PhysicalLine>& lines) {
    for (const PhysicalLine& line : lines) {
        if (!line.end.empty()) return std::string(line.end);
    }
    return "\n";
}

}  // namespace

std::vector<DcdClockWrite> dcdDiffWrites(std::string_view diffText) {
    std::vector<DcdClockWrite> writes;
    for (const PhysicalLine& line : physicalLines(diffText)) {
        bool inComment = false;
        const std::vector<FieldSpan> spans = fieldSpans(line.text, inComment);
        if (spans.size() != 4) continue;
        const auto field = [&](std::size_t i) {
            return line.text.substr(spans[i].begin, spans[i].end - spans[i].begin);
        };
        const ParsedNumber address = parseNumber32(field(2));
        const ParsedNumber value = parseNumber32(field(3));
        if (!isDataKeyword(field(0)) || field(1) != "4" || address.problem != NumberProblem::None ||
            value.problem != NumberProblem::None)
            continue;
        std::string comment;
        const std::size_t hash = line.text.find('#', spans[3].end);
        if (hash != std::string_view::npos) {
            const std::string_view rest = line.text.substr(hash + 1);
            comment = std::string(rest.substr(rest.empty() || rest[0] != ' ' ? 0 : 1));
        }
        writes.push_back({address.value, value.value, comment});
    }
    return writes;
}

DcdUpdate updateDcdText(std::string_view boardText, const std::vector<DcdClockWrite>& writes, BareNumbers bare) {
    DcdUpdate update;
    update.problem = readerProblem(boardText, bare);
    if (!update.problem.empty()) return update;

    const std::vector<PhysicalLine> lines = physicalLines(boardText);
    std::vector<std::string> out;
    out.reserve(lines.size());
    std::set<std::uint32_t> setByText;
    std::size_t lastClockWrite = lines.size();  // none
    bool inComment = false;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const PhysicalLine& line = lines[index];
        std::string text(line.text);
        const std::vector<FieldSpan> spans = fieldSpans(line.text, inComment);
        const auto field = [&](std::size_t i) {
            return line.text.substr(spans[i].begin, spans[i].end - spans[i].begin);
        };
        if (spans.size() == 4 && isDataKeyword(field(0)) && parseNumber32(field(1), bare).value == 4) {
            const ParsedNumber address = parseNumber32(field(2), bare);
            const ParsedNumber value = parseNumber32(field(3), bare);
            if (inClockBlocks(address.value)) lastClockWrite = index;
            setByText.insert(address.value);
            for (const DcdClockWrite& write : writes) {
                if (write.address != address.value || write.value == value.value) continue;
                text.replace(spans[3].begin, spans[3].end - spans[3].begin, hex32(write.value));
                ++update.changed;
            }
        }
        out.push_back(text + std::string(line.end));
    }

    // Registers the text does not set: after its last clock write, or at its end.
    const std::string end = lineEndOf(lines);
    std::string added;
    for (const DcdClockWrite& write : writes) {
        if (setByText.count(write.address) != 0) continue;
        added += "# added by clocksummary --update, as this DCD did not set it: " + write.comment + end;
        added += "DATA 4 " + hex32(write.address) + " " + hex32(write.value) + end;
        ++update.added;
    }
    std::size_t at = lastClockWrite == lines.size() ? out.size() : lastClockWrite + 1;
    if (!added.empty() && at > 0 && lines[at - 1].end.empty()) out[at - 1] += end;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i == at) update.text += added;
        update.text += out[i];
    }
    if (at == out.size()) update.text += added;
    return update;
}

std::string dcdUpdateFileProblem(std::string_view name, std::string_view bytes, BareNumbers bare) {
    if (bytes.find('\0') == std::string_view::npos && looksLikeDcdText(bytes)) return readerProblem(bytes, bare);
    auto registers = std::make_unique<RegisterSet>();
    loadZeroBase(*registers);
    SourceFile file;
    SourceError error;
    const std::string file_(name);
    if (!loadSourceFile(bytes, bytes.size(), *registers, file, error)) return "not DCD text: " + error.problem;
    switch (file.form) {
        case SourceForm::BinaryDcd:
            return "a binary DCD: --update merges into DCD text; decompile it first: dcdcompile --decompile " + file_ +
                   " > " + file_ + ".txt";
        case SourceForm::Image:
            return "a boot image: --update merges into DCD text; decompile its DCD first (dcdcompile --decompile)";
        case SourceForm::DcdText:
            return "DCD text in UTF-16: --update edits ASCII or UTF-8 DCD text; convert it first";
        default:
            return std::string(sourceFormName(file.form)) + ", not DCD text: --update merges into a board's DCD text";
    }
}

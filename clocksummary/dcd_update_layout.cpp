#include "dcd_update_layout.h"

#include "dcd_text_lines.h"

namespace dcd_update {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The directive word of a line that starts with "#" ("if", "endif", ...).
std::string_view directiveWord(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;
    // A line without a leading "#" gives an empty word, which matches no directive.
    if (i == line.size() || line[i] != '#') return {};
    ++i;
    while (i < line.size() && isBlank(line[i])) ++i;
    const std::size_t begin = i;
    while (i < line.size() && ((line[i] >= 'a' && line[i] <= 'z') || line[i] == '_')) ++i;
    return line.substr(begin, i - begin);
}

bool opensConditional(std::string_view word) { return word == "if" || word == "ifdef" || word == "ifndef"; }

// The fields of one physical line outside comments, with their columns;
// `inComment` carries a "/* */" comment from line to line. A directive
// line has no fields, but its comments count. A "#" after the start of a
// line passes through the preprocessor and then starts a comment for the
// DCD text reader, as it does in DCD text.
std::vector<FieldSpan> fieldSpans(std::string_view line, bool directive, bool& inComment) {
    std::vector<FieldSpan> spans;
    std::size_t start = std::string_view::npos;
    // On a directive line the field is dropped, but `start` is still reset.
    const auto endField = [&](std::size_t at) {
        if (start != std::string_view::npos && !directive) spans.push_back({start, at});
        start = std::string_view::npos;
    };
    std::size_t i = 0;
    while (i < line.size()) {
        if (inComment) {
            const std::size_t close = line.find("*/", i);
            // The comment runs past the line end, so `inComment` stays set for the next line.
            if (close == std::string_view::npos) return spans;
            inComment = false;
            i = close + 2;
            continue;
        }
        const char c = line[i];
        // A "/" as the last character is field text.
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
    // Closes a field that ran to the line end, or up to a "#" or "//".
    endField(i);
    return spans;
}

}  // namespace

std::vector<PhysicalLine> physicalLines(std::string_view text) {
    std::vector<PhysicalLine> lines;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        // The last line without a line end gets an empty `end`. Text ending in "\n" adds no empty
        // line after it.
        if (newline == std::string_view::npos) {
            lines.push_back({text, {}});
            break;
        }
        std::size_t cut = newline;
        // For "ab\r\n", the text is "ab" and the end is "\r\n".
        if (cut > 0 && text[cut - 1] == '\r') --cut;
        lines.push_back({text.substr(0, cut), text.substr(cut, newline + 1 - cut)});
        text.remove_prefix(newline + 1);
    }
    return lines;
}

std::vector<LineLayout> layOut(const std::vector<PhysicalLine>& lines, HashLines hash) {
    std::vector<LineLayout> layout(lines.size());
    bool inComment = false;
    bool continued = false;
    std::size_t depth = 0;
    bool directiveRuns = false;  // a directive continued onto this line
    for (std::size_t i = 0; i < lines.size(); ++i) {
        LineLayout& line = layout[i];
        const std::string_view text = lines[i].text;
        const std::size_t first = text.find_first_not_of(" \t");
        // A "#" starts a directive only at a line's own start. It does not count inside a carried
        // comment or on a joined line.
        const bool hashFirst = !inComment && !continued && first != std::string_view::npos && text[first] == '#';
        line.directive = hash == HashLines::Directives && (directiveRuns || hashFirst);
        const std::string_view word = hashFirst ? directiveWord(text) : std::string_view{};
        // Continued lines of a directive are not counted again. An "endif" at depth 0 is ignored,
        // so the depth cannot wrap.
        if (line.directive && !directiveRuns) {
            if (opensConditional(word)) ++depth;
            if (word == "endif" && depth > 0) --depth;
        }
        line.fields = fieldSpans(text, line.directive, inComment);
        line.endsInComment = inComment;
        // Only the raw last character is checked, even when that character lies inside a comment.
        line.continues = !text.empty() && text.back() == '\\';
        line.depthAfter = depth;
        continued = line.continues;
        directiveRuns = line.directive && line.continues;
    }
    return layout;
}

bool isFreeGap(const std::vector<LineLayout>& layout, std::size_t gap) {
    // Gap 0 has no line above it.
    if (gap == 0) return true;
    const LineLayout& before = layout[gap - 1];
    return !before.endsInComment && !before.continues && before.depthAfter == 0;
}

std::size_t freeGapAfter(const std::vector<LineLayout>& layout, std::size_t line) {
    for (std::size_t gap = line + 1; gap <= layout.size(); ++gap) {
        if (isFreeGap(layout, gap)) return gap;
    }
    // The result is npos when no later gap is free, for example inside an unclosed "#if".
    return std::string_view::npos;
}

std::size_t freeGapBefore(const std::vector<LineLayout>& layout, std::size_t line) {
    // The post-decrement visits each gap from `line` down to 0 and stops without wrapping.
    for (std::size_t gap = line + 1; gap-- > 0;) {
        if (isFreeGap(layout, gap)) return gap;
    }
    return std::string_view::npos;
}

}  // namespace dcd_update

#include "dcd_text_lines.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_';
}

std::string_view skipBlanks(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size() && isBlank(text[begin])) ++begin;
    return text.substr(begin);
}

std::string_view leadingWord(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && isWordChar(text[end])) ++end;
    return text.substr(0, end);
}

// The C preprocessor's directives. In DCD text "#" otherwise starts a
// comment, so a directive counts only when the word follows the "#" directly
// ("#include"), or, for an include, when a file name in <> or "" follows it.
constexpr std::string_view kDirectives[] = {
    "include", "include_next", "import", "define", "undef", "if",    "ifdef",  "ifndef",
    "elif",    "else",         "endif",  "error",  "warning", "pragma", "ident",
};

bool isDirectiveWord(std::string_view word) {
    for (std::string_view directive : kDirectives)
        if (word == directive) return true;
    return false;
}

// "#include" for "#include <x.h>", "# include \"x.h\"" and the like; empty
// when the "#" starts an ordinary comment.
std::string directiveAfterHash(std::string_view afterHash) {
    const std::string_view word = leadingWord(afterHash);
    if (!word.empty() && isDirectiveWord(word)) {
        const std::string_view after = afterHash.substr(word.size());
        if (after.empty() || isBlank(after[0]) || after[0] == '<' || after[0] == '"' || after[0] == '(')
            return "#" + std::string(word);
        return "";
    }
    const std::string_view spaced = skipBlanks(afterHash);
    const std::string_view spacedWord = leadingWord(spaced);
    if (spacedWord == "include" || spacedWord == "include_next") {
        const std::string_view after = skipBlanks(spaced.substr(spacedWord.size()));
        if (!after.empty() && (after[0] == '<' || after[0] == '"')) return "#" + std::string(spacedWord);
    }
    return "";
}

// The byte a one-letter C escape stands for ("\\n" is a line feed); -1 for a
// letter that is no escape, which then stands for itself.
int simpleEscape(char letter) {
    constexpr struct {
        char letter;
        char byte;
    } kEscapes[] = {
        {'n', '\n'}, {'t', '\t'}, {'r', '\r'}, {'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'v', '\v'}, {'e', '\x1b'},
    };
    for (const auto& escape : kEscapes)
        if (escape.letter == letter) return static_cast<unsigned char>(escape.byte);
    return -1;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A quoted file name as the preprocessor writes it, with the C escapes
// decoded: \n and the other letters, \\, \", up to three octal digits and
// \x with hex digits (one byte). Returns false when the closing quote is
// missing.
bool readQuotedName(std::string_view text, std::string& name) {
    name.clear();
    std::size_t i = 1;  // text[0] is the opening quote
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') return true;
        if (c != '\\' || i + 1 >= text.size()) {
            name += c;
            ++i;
            continue;
        }
        const char next = text[i + 1];
        unsigned value = 0;
        std::size_t digits = 0;
        if (next >= '0' && next <= '7') {
            while (digits < 3 && i + 1 + digits < text.size() && text[i + 1 + digits] >= '0' &&
                   text[i + 1 + digits] <= '7') {
                value = value * 8 + static_cast<unsigned>(text[i + 1 + digits] - '0');
                ++digits;
            }
            name += static_cast<char>(value & 0xFF);
            i += 1 + digits;
        } else if (next == 'x' && i + 2 < text.size() && hexDigit(text[i + 2]) >= 0) {
            for (digits = 0; i + 2 + digits < text.size() && hexDigit(text[i + 2 + digits]) >= 0; ++digits)
                value = (value * 16 + static_cast<unsigned>(hexDigit(text[i + 2 + digits]))) & 0xFF;
            name += static_cast<char>(value);
            i += 2 + digits;
        } else {
            const int escaped = simpleEscape(next);
            name += escaped >= 0 ? static_cast<char>(escaped) : next;
            i += 2;
        }
    }
    return false;
}

enum class MarkerResult { NotAMarker, Marker, BadMarker };

}  // namespace

bool isDcdFieldSeparator(char c) { return isBlank(c) || c == ','; }

// "# N \"FILE\" FLAGS" and "#line N [\"FILE\"]". A "#" line whose first word
// starts with a digit or a sign and is followed by a quoted name is a marker
// even when the number is bad: that is reported, never read as a comment.
static MarkerResult readLineMarker(std::string_view afterHash, std::string& file, std::uint64_t& line,
                                   std::string& problem) {
    std::string_view text = afterHash;
    const bool lineForm = leadingWord(text) == "line" && text.size() > 4 && isBlank(text[4]);
    if (lineForm) text.remove_prefix(4);
    text = skipBlanks(text);
    std::size_t end = 0;
    while (end < text.size() && !isBlank(text[end]) && text[end] != '"') ++end;
    const std::string_view number = text.substr(0, end);
    if (number.empty() || !(isDigit(number[0]) || number[0] == '-' || number[0] == '+')) {
        if (!lineForm) return MarkerResult::NotAMarker;
        problem = "#line needs a line number";
        return MarkerResult::BadMarker;
    }
    const std::string_view after = skipBlanks(text.substr(end));
    const bool named = !after.empty() && after[0] == '"';
    if (!lineForm && !named) return MarkerResult::NotAMarker;  // "# 4 writes to the DDR": a comment
    std::uint64_t value = 0;
    const std::from_chars_result parsed = std::from_chars(number.data(), number.data() + number.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != number.data() + number.size()) {
        problem = "line marker: '" + std::string(number) + "' is not a line number";
        return MarkerResult::BadMarker;
    }
    if (named) {
        std::string name;
        if (!readQuotedName(after, name)) {
            problem = "line marker: the file name has no closing quote";
            return MarkerResult::BadMarker;
        }
        file = name;
    } else if (!after.empty()) {
        problem = "#line: the file name must be in double quotes";
        return MarkerResult::BadMarker;
    } else if (value == 0) {
        // Lines count from 1; only the preprocessor's own "# 0 \"FILE\"" names
        // line 0, and always with its file.
        problem = "#line 0: a line number starts at 1";
        return MarkerResult::BadMarker;
    }
    line = value;
    return MarkerResult::Marker;
}

bool DcdTextLineReader::stripComments(std::string_view physical, std::string& fields) {
    fields.clear();
    bool content = false;
    std::size_t i = 0;
    while (i < physical.size()) {
        if (inComment_) {
            const std::size_t close = physical.find("*/", i);
            if (close == std::string_view::npos) break;
            inComment_ = false;
            fields += ' ';
            i = close + 2;
            continue;
        }
        const char c = physical[i];
        if (c == '#' || (c == '/' && i + 1 < physical.size() && physical[i + 1] == '/')) break;
        if (c == '/' && i + 1 < physical.size() && physical[i + 1] == '*') {
            inComment_ = true;
            commentFile_ = file_;
            commentLine_ = nextLine_;
            i += 2;
            continue;
        }
        if (!isBlank(c)) content = true;
        fields += c;
        ++i;
    }
    return content;
}

bool DcdTextLineReader::next(DcdTextLine& out) {
    while (!atEnd_) {
        if (rest_.empty()) {
            atEnd_ = true;
            if (!inComment_) return false;
            inComment_ = false;
            out = {DcdLineKind::Problem, commentFile_, commentLine_, "unterminated /* comment: no */ follows it"};
            return true;
        }
        const std::size_t newline = rest_.find('\n');
        const std::string_view physical = rest_.substr(0, newline);
        const std::string_view trimmed = skipBlanks(physical);
        const bool hashLine = !inComment_ && !trimmed.empty() && trimmed[0] == '#';
        std::string problem;
        std::string markedFile = file_;
        std::uint64_t markedLine = 0;
        const MarkerResult marker =
            hashLine ? readLineMarker(trimmed.substr(1), markedFile, markedLine, problem) : MarkerResult::NotAMarker;
        if (marker != MarkerResult::Marker && nextLine_ == 0) {
            // A line under "# 0 \"FILE\"" would be line 0, which no message
            // can name; the preprocessor's own "# 0" markers are followed
            // by another marker at once. Reported where the markers began;
            // the line is read again as line 1.
            out = {DcdLineKind::Problem, markerRunFile_, markerRunLine_,
                   "line marker: line 0 is followed by a line of the text (a line number starts at 1)"};
            nextLine_ = 1;
            return true;
        }
        rest_.remove_prefix(newline == std::string_view::npos ? rest_.size() : newline + 1);

        out.file = file_;
        out.line = nextLine_;
        const bool lastLine = nextLine_ == std::numeric_limits<std::uint64_t>::max();
        if (marker == MarkerResult::Marker) {
            if (!inMarkerRun_) {
                markerRunFile_ = file_;
                markerRunLine_ = nextLine_;
            }
            inMarkerRun_ = true;
            file_ = markedFile;
            nextLine_ = markedLine;
            continue;
        }
        inMarkerRun_ = false;
        if (hashLine) {
            if (marker == MarkerResult::BadMarker) {
                if (!lastLine) ++nextLine_;
                out.kind = DcdLineKind::Problem;
                out.text = problem;
                return true;
            }
            const std::string directive = directiveAfterHash(trimmed.substr(1));
            if (!directive.empty()) {
                if (!lastLine) ++nextLine_;
                out.kind = DcdLineKind::Directive;
                out.text = directive;
                return true;
            }
        }
        const bool content = stripComments(physical, out.text);
        if (!lastLine) ++nextLine_;
        if (content) {
            out.kind = DcdLineKind::Fields;
            return true;
        }
    }
    return false;
}

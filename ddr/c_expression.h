#pragma once
// The C a board file's DDR setup is written in, as far as the DDR tool reads
// it: the text as C tokens (comments gone, line markers followed), and
// integer constant expressions over them with U-Boot's i.MX 6 DDR and pad
// vocabulary (DDR_TYPE_*, PAD_CTL_*, BIT(n)) as facts of the tool.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ddr {

struct CToken {
    std::string text;
    std::string file;  // from a line marker; empty: the file given
    std::uint64_t line = 0;
};

struct CTokens {
    std::vector<CToken> tokens;
    // A directive left in the text (#if, #define, #include: the text was not
    // preprocessed) or a line the reader could not take: its place and words.
    std::vector<CToken> directives;
    std::string problem;  // "LINE: what" of a bad line marker or comment; empty when none
    std::uint64_t problemLine = 0;
};

// The text's C tokens. A word runs over letters, digits, '_' and '.' (so
// `mem.width` and `0x30UL` are one token each); every other character not
// blank is a token of its own, save the two-character operators << >> <= >=
// == != && ||.
CTokens cTokens(std::string_view text);

// A name the expression does not know itself: `inst.field` of another
// initializer, or a file's own constant. Returns the value, or nothing.
using NameLookup = std::function<std::optional<std::int64_t>(const std::string& name)>;

struct ExpressionResult {
    bool ok = false;
    std::int64_t value = 0;
    std::string problem;     // why not, naming the token
    std::string unknownName; // the name no one knew, where that was the problem
    std::size_t end = 0;     // the token after the expression
};

// Evaluates the integer constant expression starting at tokens[begin] and
// ending before the first `,` `;` or `}` outside parentheses (or at `end`):
// numbers (decimal, hex, octal; U and L suffixes), + - * / % << >> & | ^ ~
// ! < > <= >= == != && || ?: and parentheses, casts to integer types and
// sizeof of them (as on 32-bit ARM), the vocabulary and what `lookup` knows.
// Every step is range-checked: a division by zero, a shift past 63 bits or a
// value outside 64 signed bits is a problem, never undefined behaviour.
ExpressionResult evaluateExpression(const std::vector<CToken>& tokens, std::size_t begin, std::size_t end,
                                    const NameLookup& lookup);

// U-Boot's i.MX 6 names for DDR and pad-control values, as the tool knows
// them (its headers are not needed): DDR_TYPE_DDR3 0, PAD_CTL_DSE_40ohm
// 0x30, ...; nothing for a name it does not know.
std::optional<std::int64_t> vocabularyValue(std::string_view name);

}  // namespace ddr

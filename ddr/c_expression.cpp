/*
 * Turns board-file text into C tokens and evaluates integer constant expressions over a range of
 * them. cTokens takes lines from DcdTextLineReader and keeps directives and the first reader
 * problem apart. It splits every other line into words, two-character operators and single
 * characters. evaluateExpression first finds where the value ends, then runs Parser, a recursive
 * descent from conditional through ten binary levels to unary and primary. Names resolve first
 * through the built-in vocabulary and then through the caller's lookup. Only the first failure is
 * kept: once one is set, parsing winds down returning 0, so the message names the first bad token.
 */
#include "c_expression.h"

#include <cctype>
#include <iterator>

#include "dcd_text_lines.h"

namespace ddr {
namespace {

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Any of these at the current position is taken as one token. There is no "->", so "-" and ">"
// stay separate, and "?" and ":" are always single.
constexpr std::string_view kTwoCharOperators[] = {"<<", ">>", "<=", ">=", "==", "!=", "&&", "||"};

// U-Boot's i.MX 6 vocabulary for the DDR structs and the DDR pads
// (mx6-ddr.h's enum, iomux-v3.h's i.MX 6 pad-control bits).
struct Word {
    const char* name;
    std::int64_t value;
};
// clang-format off
constexpr Word kVocabulary[] = {
    // name                    value
    {"DDR_TYPE_DDR3",          0},
    {"DDR_TYPE_LPDDR2",        1},
    {"PAD_CTL_HYS",            1 << 16},
    {"PAD_CTL_PKE",            1 << 12},
    {"PAD_CTL_PUE",            1 << 13 | 1 << 12},
    {"PAD_CTL_PUS_100K_DOWN",  0 << 14 | 1 << 13 | 1 << 12},
    {"PAD_CTL_PUS_47K_UP",     1 << 14 | 1 << 13 | 1 << 12},
    {"PAD_CTL_PUS_100K_UP",    2 << 14 | 1 << 13 | 1 << 12},
    {"PAD_CTL_PUS_22K_UP",     3 << 14 | 1 << 13 | 1 << 12},
    {"PAD_CTL_ODE",            1 << 11},
    {"PAD_CTL_SPEED_LOW",      0 << 6},
    {"PAD_CTL_SPEED_MED",      2 << 6},
    {"PAD_CTL_SPEED_HIGH",     3 << 6},
    {"PAD_CTL_DSE_DISABLE",    0 << 3},
    {"PAD_CTL_DSE_240ohm",     1 << 3},
    {"PAD_CTL_DSE_120ohm",     2 << 3},
    {"PAD_CTL_DSE_80ohm",      3 << 3},
    {"PAD_CTL_DSE_60ohm",      4 << 3},
    {"PAD_CTL_DSE_48ohm",      5 << 3},
    {"PAD_CTL_DSE_40ohm",      6 << 3},
    {"PAD_CTL_DSE_34ohm",      7 << 3},
    {"PAD_CTL_DSE_260ohm",     1 << 3},
    {"PAD_CTL_DSE_130ohm",     2 << 3},
    {"PAD_CTL_DSE_88ohm",      3 << 3},
    {"PAD_CTL_DSE_65ohm",      4 << 3},
    {"PAD_CTL_DSE_52ohm",      5 << 3},
    {"PAD_CTL_DSE_43ohm",      6 << 3},
    {"PAD_CTL_DSE_37ohm",      7 << 3},
    {"PAD_CTL_SRE_SLOW",       0},
    {"PAD_CTL_SRE_FAST",       1},
};

// The integer types a cast or sizeof may name, as 32-bit ARM lays them out.
struct IntegerType {
    const char* name;
    unsigned bits;
    bool isSigned;
};
// size_t, uintptr_t, ulong and uint are 32 bits here. So (ulong)0x100000000 truncates to 0, and
// sizeof(size_t) is 4.
constexpr IntegerType kIntegerTypes[] = {
    {"u8", 8, false},   {"u16", 16, false},  {"u32", 32, false},  {"u64", 64, false},
    {"s8", 8, true},    {"s16", 16, true},   {"s32", 32, true},   {"s64", 64, true},
    {"uint8_t", 8, false}, {"uint16_t", 16, false}, {"uint32_t", 32, false}, {"uint64_t", 64, false},
    {"int8_t", 8, true},   {"int16_t", 16, true},   {"int32_t", 32, true},   {"int64_t", 64, true},
    {"size_t", 32, false}, {"uintptr_t", 32, false}, {"ulong", 32, false},   {"uint", 32, false},
    {"bool", 8, false},
};
// clang-format on

const IntegerType* integerTypeNamed(std::string_view name) {
    // Exact, case-sensitive match over the table; the first entry with the name is returned.
    for (const IntegerType& t : kIntegerTypes)
        if (name == t.name) return &t;
    return nullptr;
}

// After "(", one of these words marks a cast or a sizeof type rather than a parenthesised value.
// Every name in kIntegerTypes counts as well.
bool isTypeKeyword(std::string_view w) {
    return w == "unsigned" || w == "signed" || w == "int" || w == "long" || w == "short" || w == "char" ||
           w == "const" || w == "volatile" || integerTypeNamed(w) != nullptr;
}

// A number token: decimal, 0x hex or 0 octal, with U/L suffixes.
bool parseInteger(std::string text, std::uint64_t& value) {
    // U and L suffixes are stripped in any number and mix, so 0x30UL and 10lu both parse. "0"
    // alone is decimal. "0x" alone falls to the octal branch and fails on 'x'. "08" fails because
    // 8 is not below base 8. A token holding '.', such as 1.5, fails on the dot. The overflow test
    // rejects any step where value * base + digit would pass UINT64_MAX.
    while (!text.empty() && (text.back() == 'u' || text.back() == 'U' || text.back() == 'l' || text.back() == 'L'))
        text.pop_back();
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    unsigned base = 10;
    std::size_t i = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) base = 16, i = 2;
    else if (text.size() > 1 && text[0] == '0') base = 8, i = 1;
    value = 0;
    for (; i < text.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        unsigned digit = 0;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else return false;
        if (digit >= base) return false;
        if (value > (UINT64_MAX - digit) / base) return false;
        value = value * base + digit;
    }
    return true;
}

// Recursive descent over C's precedence levels; values as int64.
struct Parser {
    // Parsing runs over t[pos, end), where end is exclusive. problem holds only the first failure.
    // unknownName is set only when that first failure is a name neither the vocabulary nor lookup
    // knew.
    const std::vector<CToken>& t;
    std::size_t pos, end;
    const NameLookup& lookup;
    std::string problem;
    std::string unknownName;

    bool at(std::string_view s) const { return pos < end && t[pos].text == s; }
    bool failed() const { return !problem.empty(); }
    // fail returns 0 so a caller can return its result as a value; a later message never replaces
    // the first.
    std::int64_t fail(const std::string& why) {
        if (problem.empty()) problem = why;
        return 0;
    }
    std::string here() const { return pos < end ? "'" + t[pos].text + "'" : "the end of the value"; }

    // The low bits are kept, and sign-extended for a signed type. (s8)0xFF gives u = 0xFF with the
    // top bit set, which ORs with ~0xFF to give -1. (u16)-1 gives 65535. A 64-bit type returns the
    // int64 unchanged, so (u64)-1 stays -1.
    std::int64_t truncated(std::int64_t v, const IntegerType& type) {
        if (type.bits == 64) return v;
        const std::uint64_t mask = (1ull << type.bits) - 1;
        std::uint64_t u = static_cast<std::uint64_t>(v) & mask;
        if (type.isSigned && (u >> (type.bits - 1)) != 0) return static_cast<std::int64_t>(u | ~mask);
        return static_cast<std::int64_t>(u);
    }

    // `( type )`: the integer type a cast or sizeof names; the words as C
    // combines them (unsigned long, short int, ...).
    bool typeName(IntegerType& type) {
        // The type words are scanned ahead without moving pos, and pos advances only once ")"
        // closes them. So "(u16 x)" returns false and is left for the parenthesised-value path.
        // "long" once gives 32 bits and twice gives 64. A table name such as u16 replaces every
        // other word. "unsigned" wins the sign, and plain char is unsigned while "signed char" is
        // signed. For example, "(unsigned long long)" is 64-bit unsigned, and "(short)" is 16-bit
        // signed.
        std::size_t p = pos + 1;
        if (!at("(") || p >= end || !isTypeKeyword(t[p].text)) return false;
        bool isUnsigned = false, isSigned = false;
        unsigned bits = 32, longs = 0;
        const IntegerType* named = nullptr;
        for (; p < end && isTypeKeyword(t[p].text); ++p) {
            const std::string& w = t[p].text;
            if (w == "unsigned") isUnsigned = true;
            else if (w == "signed") isSigned = true;
            else if (w == "short") bits = 16;
            else if (w == "char") bits = 8;
            else if (w == "long") bits = ++longs >= 2 ? 64 : 32;
            else if (const IntegerType* n = integerTypeNamed(w)) named = n;
        }
        if (p >= end || t[p].text != ")") return false;
        type = named != nullptr ? *named : IntegerType{"", bits, !isUnsigned && (isSigned || bits != 8)};
        pos = p + 1;
        return true;
    }

    std::int64_t primary() {
        if (failed()) return 0;
        if (pos >= end) return fail("a value is missing");
        if (at("(")) {
            IntegerType type{};
            // A cast applies to the next unary expression only. So (u8)0x1FF + 1 is 255 + 1 = 256,
            // and (u8)-1 is 255.
            if (typeName(type)) return truncated(unary(), type);
            ++pos;
            const std::int64_t v = conditional();
            if (!at(")")) return fail("expected ')' before " + here());
            ++pos;
            return v;
        }
        const CToken& token = t[pos];
        // sizeof needs a parenthesised integer type and gives its bytes from the bit count:
        // sizeof(u64) is 8, and sizeof(long) is 4.
        if (token.text == "sizeof") {
            ++pos;
            IntegerType type{};
            if (!typeName(type)) return fail("sizeof takes an integer type here, not " + here());
            return type.bits / 8;
        }
        std::uint64_t number = 0;
        if (std::isdigit(static_cast<unsigned char>(token.text[0]))) {
            if (!parseInteger(token.text, number)) return fail("'" + token.text + "' is not a number");
            // A literal above INT64_MAX, such as 0xFFFFFFFFFFFFFFFF, is refused rather than
            // wrapped to a negative value.
            if (number > static_cast<std::uint64_t>(INT64_MAX)) return fail("'" + token.text + "' is over 63 bits");
            ++pos;
            return static_cast<std::int64_t>(number);
        }
        // BIT(n) is evaluated directly rather than looked up, and n may be any expression. Only 0
        // to 62 is accepted, so 1 << n stays positive. BIT not followed by "(" is treated as an
        // ordinary name.
        if (token.text == "BIT" && pos + 1 < end && t[pos + 1].text == "(") {
            pos += 2;
            const std::int64_t n = conditional();
            if (!at(")")) return fail("expected ')' after BIT(" + std::to_string(n));
            ++pos;
            if (n < 0 || n > 62) return fail("BIT(" + std::to_string(n) + ") is past 62");
            return std::int64_t{1} << n;
        }
        // Words include dotted names such as inst.field. The vocabulary is tried before lookup, so
        // lookup can never give a PAD_CTL_* or DDR_TYPE_* name another value.
        if (isWordChar(token.text[0])) {
            if (const std::optional<std::int64_t> v = vocabularyValue(token.text)) return ++pos, *v;
            if (lookup)
                if (const std::optional<std::int64_t> v = lookup(token.text)) return ++pos, *v;
            if (problem.empty()) unknownName = token.text;
            return fail("'" + token.text + "' is no constant the tool knows");
        }
        return fail("expected a value, found " + here());
    }

    std::int64_t unary() {
        if (failed()) return 0;
        // Unary operators recurse, so - - 5 is -(-5) = 5. Negating INT64_MIN is the one negation
        // that does not fit, so it fails. ~ works on all 64 bits, so ~0 is -1, not 0xFFFFFFFF, and
        // ! gives 1 or 0.
        if (at("-")) {
            ++pos;
            const std::int64_t v = unary();
            return v == INT64_MIN ? fail("the value overflows 64 bits at '-'") : -v;
        }
        if (at("+")) return ++pos, unary();
        if (at("~")) return ++pos, ~unary();
        if (at("!")) return ++pos, unary() == 0 ? 1 : 0;
        return primary();
    }

    std::int64_t binary(int level) {
        // Level 0 is ||, and level 9 is * / %. Each level takes its operands from the next tighter
        // one and loops, so operators of one level group from the left: 10 - 3 - 2 is (10 - 3) - 2
        // = 5. Tokens are compared whole, so "<" never matches a "<<" token.
        if (level > 9) return unary();
        std::int64_t left = binary(level + 1);
        static const std::vector<std::vector<std::string_view>> kLevels = {
            {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<", ">", "<=", ">="}, {"<<", ">>"}, {"+", "-"},
            {"*", "/", "%"}};
        while (!failed() && pos < end) {
            std::string_view op;
            for (std::string_view o : kLevels[static_cast<std::size_t>(level)])
                if (at(o)) op = o;
            if (op.empty()) break;
            ++pos;
            const std::int64_t right = binary(level + 1);
            if (failed()) return 0;
            left = apply(op, left, right);
        }
        return left;
    }

    std::int64_t apply(std::string_view op, std::int64_t a, std::int64_t b) {
        std::int64_t r = 0;
        // The compiler builtins report signed overflow instead of wrapping, so INT64_MAX + 1
        // fails. Division truncates toward zero: -7 / 2 is -3 and -7 % 2 is -1. INT64_MIN / -1 is
        // the one quotient that does not fit.
        if (op == "+" || op == "-" || op == "*") {
            const bool overflow = op == "+"   ? __builtin_add_overflow(a, b, &r)
                                  : op == "-" ? __builtin_sub_overflow(a, b, &r)
                                              : __builtin_mul_overflow(a, b, &r);
            return overflow ? fail("the value overflows 64 bits at '" + std::string(op) + "'") : r;
        }
        if (op == "/" || op == "%") {
            if (b == 0) return fail("a division by zero");
            if (a == INT64_MIN && b == -1) return fail("the value overflows 64 bits at '/'");
            return op == "/" ? a / b : a % b;
        }
        if (op == "<<" || op == ">>") {
            // The shift count must be 0 to 63. A left shift refuses a negative operand and any
            // shift that would move a set bit into bit 63. 1 << 62 passes because 1 >> 1 is 0,
            // while 1 << 63 and 3 << 62 fail.
            if (b < 0 || b > 63) return fail("a shift by " + std::to_string(b) + " bits");
            if (op == ">>") return a >> b;
            if (a < 0 || (b > 0 && (static_cast<std::uint64_t>(a) >> (63 - b)) != 0))
                return fail("the value overflows 64 bits at '<<'");
            return a << b;
        }
        if (op == "&") return a & b;
        if (op == "|") return a | b;
        if (op == "^") return a ^ b;
        if (op == "==") return a == b;
        if (op == "!=") return a != b;
        if (op == "<") return a < b;
        if (op == ">") return a > b;
        if (op == "<=") return a <= b;
        if (op == ">=") return a >= b;
        // Both operands of && and || were already evaluated before apply, so a failure on the
        // right side fails the expression even when the left side alone decides it.
        if (op == "&&") return a != 0 && b != 0;
        return a != 0 || b != 0;  // ||
    }

    std::int64_t conditional() {
        // ?: groups to the right, so in a ? b : c ? d : e the part after the first ':' is one
        // whole conditional. Both branches are parsed and evaluated, so an error in the branch not
        // chosen still fails.
        const std::int64_t c = binary(0);
        if (failed() || !at("?")) return c;
        ++pos;
        const std::int64_t yes = conditional();
        if (!at(":")) return fail("expected ':' in ?:, found " + here());
        ++pos;
        const std::int64_t no = conditional();
        return c != 0 ? yes : no;
    }
};

}  // namespace

// Only the first Problem line is kept, with its line number; later ones are skipped. Directive
// lines are stored whole, not split into tokens. Each token carries the file and line of the line
// it came from, so "x = 0x30UL;" gives x, =, 0x30UL and ;.
CTokens cTokens(std::string_view text) {
    CTokens out;
    DcdTextLineReader reader(text);
    DcdTextLine line;
    while (reader.next(line)) {
        if (line.kind == DcdLineKind::Problem) {
            if (out.problem.empty()) out.problem = line.text, out.problemLine = line.line;
            continue;
        }
        if (line.kind == DcdLineKind::Directive) {
            out.directives.push_back({line.text, line.file, line.line});
            continue;
        }
        const std::string& s = line.text;
        for (std::size_t i = 0; i < s.size();) {
            if (std::isspace(static_cast<unsigned char>(s[i]))) {
                ++i;
            } else if (isWordChar(s[i])) {
                std::size_t j = i;
                while (j < s.size() && (isWordChar(s[j]) || s[j] == '.')) ++j;
                out.tokens.push_back({s.substr(i, j - i), line.file, line.line});
                i = j;
            } else {
                // Near the end of a line, compare looks at a remainder shorter than two
                // characters, which equals no operator, so the last character stays a single
                // token.
                std::size_t length = 1;
                for (std::string_view op : kTwoCharOperators)
                    if (s.compare(i, 2, op) == 0) length = 2;
                out.tokens.push_back({s.substr(i, length), line.file, line.line});
                i += length;
            }
        }
    }
    return out;
}

ExpressionResult evaluateExpression(const std::vector<CToken>& tokens, std::size_t begin, std::size_t end,
                                    const NameLookup& lookup) {
    // The value ends at the first , ; or } outside parentheses.
    std::size_t stop = begin;
    // depth counts open parentheses. A ")" at depth 0 does not end the value but is left to the
    // parser, which reports it as unexpected. So "1, 2" stops at the comma, while "(1, 2)" passes
    // it. result.end is set even on failure, so a caller can step past the value.
    for (int depth = 0; stop < end; ++stop) {
        const std::string& s = tokens[stop].text;
        if (s == "(") ++depth;
        else if (s == ")" && depth > 0) --depth;
        else if (depth == 0 && (s == "," || s == ";" || s == "}")) break;
    }
    ExpressionResult result;
    result.end = stop;
    if (stop == begin) {
        result.problem = "a value is missing";
        return result;
    }
    Parser parser{tokens, begin, stop, lookup, {}, {}};
    const std::int64_t value = parser.conditional();
    // The whole range must be consumed. For example, "1 2" parses 1, stops at "2", and gives
    // "unexpected '2'".
    if (parser.problem.empty() && parser.pos != stop) parser.problem = "unexpected " + parser.here();
    if (!parser.problem.empty()) {
        result.problem = parser.problem;
        result.unknownName = parser.unknownName;
        return result;
    }
    result.ok = true;
    result.value = value;
    return result;
}

std::optional<std::int64_t> vocabularyValue(std::string_view name) {
    // Some names share a value: PAD_CTL_DSE_260ohm and PAD_CTL_DSE_240ohm are both 1 << 3, that is
    // 8.
    for (const Word& w : kVocabulary)
        if (name == w.name) return w.value;
    return std::nullopt;
}

}  // namespace ddr

#include "explorer_search.h"

#include <cctype>
#include <cstdint>
#include <limits>

#include "clock_filter.h"
#include "json_text.h"

namespace explorer {

namespace {

enum class Comparison { Equal, Less, LessOrEqual, Greater, GreaterOrEqual };

// A rate as the query gives it: digits / 10^fractionDigits × 10^unitExponent Hz.
struct Amount {
    std::uint64_t digits = 0;
    unsigned fractionDigits = 0;
    unsigned unitExponent = 0;
    bool hasUnit = false;
};

struct Unit {
    const char* name;  // in lower case
    unsigned exponent;
};

constexpr Unit kUnits[] = {
    // name    Hz = value × 10^exponent
    {"hz",     0},
    {"khz",    3},
    {"mhz",    6},
    {"ghz",    9},
};

// At most 19 digits fit a 64-bit word whatever they are; with at most 9
// decimals a rate (under 2^32 Hz) scaled by 10^9 still fits one.
constexpr unsigned kMaxDigits = 19;
constexpr unsigned kMaxFractionDigits = 9;

// What the search box reads as a rate, in words for the line that says what
// it did not understand.
constexpr const char* kRateForms = "a rate is 90MHz, >100MHz, 100-200MHz or 198MHz\u00B11%";

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

void skipBlanks(std::string_view& text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
}

bool take(std::string_view& text, std::string_view word) {
    if (!startsWith(text, word)) return false;
    text.remove_prefix(word.size());
    return true;
}

// Takes a comparison off the front of `text`; false when there is none.
bool takeComparison(std::string_view& text, Comparison& comparison) {
    struct Sign {
        const char* text;
        Comparison comparison;
    };
    // two-character signs first
    constexpr Sign kSigns[] = {{">=", Comparison::GreaterOrEqual}, {"<=", Comparison::LessOrEqual},
                               {">", Comparison::Greater},         {"<", Comparison::Less},
                               {"=", Comparison::Equal}};
    for (const Sign& sign : kSigns) {
        if (take(text, sign.text)) {
            comparison = sign.comparison;
            return true;
        }
    }
    return false;
}

// "not understood: "~198MHz" (a rate is ...)": the part from where reading stopped.
std::string notUnderstood(std::string_view rest) {
    return "not understood: \"" + std::string(trimmed(rest)) + "\" (" + kRateForms + ")";
}

// Reads "digits[,ddd...][.digits]" off the front of `text` into `amount`: a
// comma between groups of three digits is a thousands separator
// ("99,000 kHz"). An empty string on success, else what is wrong.
std::string readNumber(std::string_view& text, Amount& amount) {
    unsigned count = 0;
    bool point = false;
    while (!text.empty()) {
        const char c = text.front();
        if (c == '.' && !point) {
            point = true;
        } else if (c == ',' && !point && count > 0 && text.size() >= 4 && isDigit(text[1]) && isDigit(text[2]) &&
                   isDigit(text[3]) && (text.size() == 4 || !isDigit(text[4]))) {
            // a separator: the three digits follow
        } else if (isDigit(c)) {
            if (++count > kMaxDigits) return "too many digits for a rate";
            amount.digits = amount.digits * 10 + static_cast<std::uint64_t>(c - '0');
            if (point) ++amount.fractionDigits;
        } else {
            break;
        }
        text.remove_prefix(1);
    }
    if (count == 0) return "a rate needs a number, e.g. >100 MHz";
    if (amount.fractionDigits > kMaxFractionDigits) return "a rate has at most 9 decimals";
    return "";
}

// Reads an optional unit (Hz, kHz, MHz, GHz in any letter case) off the front.
std::string readUnit(std::string_view& text, Amount& amount) {
    skipBlanks(text);
    std::size_t end = 0;
    while (end < text.size() && isLetter(text[end])) ++end;
    if (end == 0) return "";
    const std::string unit = lowered(text.substr(0, end));
    for (const Unit& known : kUnits) {
        if (unit == known.name) {
            amount.unitExponent = known.exponent;
            amount.hasUnit = true;
            text.remove_prefix(end);
            return "";
        }
    }
    return "unknown unit \"" + unit + "\" (Hz, kHz, MHz or GHz)";
}

std::string readAmount(std::string_view& text, Amount& amount) {
    skipBlanks(text);
    std::string problem = readNumber(text, amount);
    if (problem.empty()) problem = readUnit(text, amount);
    return problem;
}

std::uint64_t powerOfTen(unsigned exponent) {
    std::uint64_t value = 1;
    while (exponent-- > 0) value *= 10;
    return value;
}

// rate × 10^fractionDigits against digits × 10^unitExponent, with the
// larger scale taken off both sides; a right side too large for 64 bits is
// over every rate.
bool rateFits(std::uint32_t hz, Comparison comparison, const Amount& amount) {
    std::uint64_t left = hz;
    std::uint64_t right = amount.digits;
    if (amount.fractionDigits > amount.unitExponent) {
        left *= powerOfTen(amount.fractionDigits - amount.unitExponent);  // at most 10^9
    } else {
        const std::uint64_t scale = powerOfTen(amount.unitExponent - amount.fractionDigits);
        right = right > std::numeric_limits<std::uint64_t>::max() / scale ? std::numeric_limits<std::uint64_t>::max()
                                                                          : right * scale;
    }
    switch (comparison) {
        case Comparison::Equal: return left == right;
        case Comparison::Less: return left < right;
        case Comparison::LessOrEqual: return left <= right;
        case Comparison::Greater: return left > right;
        case Comparison::GreaterOrEqual: return left >= right;
    }
    return false;
}

long double hzOf(const Amount& amount) {
    return static_cast<long double>(amount.digits) * powerOfTen(amount.unitExponent) /
           static_cast<long double>(powerOfTen(amount.fractionDigits));
}

// What a rate query asks: one comparison, a range with both ends included
// ("100-200MHz", the unit of the upper end also the lower's when it has
// none), or a rate with a tolerance in percent ("198MHz±1%", "198MHz+-1%").
struct RateCondition {
    enum class Kind { Compare, Range, Tolerance } kind = Kind::Compare;
    Comparison comparison = Comparison::Equal;
    Amount value;  // Compare: the rate; Range: the lower end; Tolerance: the centre
    Amount upper;  // Range: the upper end; Tolerance: the percent
    bool compared = false;

    bool fits(std::uint32_t hz) const {
        switch (kind) {
            case Kind::Compare: return rateFits(hz, comparison, value);
            case Kind::Range:
                return rateFits(hz, Comparison::GreaterOrEqual, value) && rateFits(hz, Comparison::LessOrEqual, upper);
            case Kind::Tolerance: {
                const long double centre = hzOf(value);
                const long double spread = centre * hzOf(upper) / 100;
                return hz >= centre - spread && hz <= centre + spread;
            }
        }
        return false;
    }
};

// Reads the whole query as a rate condition; an empty string on success.
std::string readCondition(std::string_view text, RateCondition& condition) {
    condition.compared = takeComparison(text, condition.comparison);
    std::string problem = readAmount(text, condition.value);
    if (!problem.empty()) return problem;
    skipBlanks(text);
    if (text.empty()) return "";
    if (condition.compared) return notUnderstood(text);
    if (take(text, "-")) {
        condition.kind = RateCondition::Kind::Range;
        problem = readAmount(text, condition.upper);
        if (!problem.empty()) return problem;
        if (!condition.value.hasUnit) condition.value.unitExponent = condition.upper.unitExponent;
    } else if (take(text, "\u00B1") || take(text, "+-") || take(text, "+/-")) {
        condition.kind = RateCondition::Kind::Tolerance;
        skipBlanks(text);
        problem = readNumber(text, condition.upper);
        if (!problem.empty()) return problem;
        skipBlanks(text);
        if (!take(text, "%")) return notUnderstood(text.empty() ? "±" : text);
    } else {
        return notUnderstood(text);
    }
    skipBlanks(text);
    return text.empty() ? "" : notUnderstood(text);
}

// A query that can only be meant as a rate: a comparison, a digit or a
// decimal point first, or a sign no label has.
bool startsLikeARate(std::string_view query) {
    const char c = query.front();
    return isDigit(c) || c == '<' || c == '>' || c == '=' || c == '.' || c == '~';
}

bool hasWildcard(std::string_view text) { return text.find_first_of("*?[") != std::string_view::npos; }

bool labelHas(std::string_view label, const std::string& piece) {
    return lowered(label).find(piece) != std::string::npos;
}

}  // namespace

SearchResult searchClocks(const ClockView& view, std::string_view query) {
    SearchResult result;
    query = trimmed(query);
    if (query.empty()) return result;

    RateCondition condition;
    const std::string problem = readCondition(query, condition);
    result.byRate = problem.empty();
    // A bare whole number finds the labels that hold it too ("2": PLL2).
    const bool bareNumber = result.byRate && !condition.compared && condition.kind == RateCondition::Kind::Compare &&
                            !condition.value.hasUnit && query.find_first_of(".,") == std::string_view::npos;
    const bool labelToo = !result.byRate || bareNumber;
    const std::string piece = lowered(query);
    const bool pattern = hasWildcard(query);
    for (ClockId id : view.ids()) {
        const bool rateMatch = result.byRate && condition.fits(view.rate(id));
        const bool labelMatch =
            labelToo && (pattern ? labelMatches(query, view.label(id)) : labelHas(view.label(id), piece));
        if (rateMatch || labelMatch) result.clocks.push_back(id);
    }
    // What starts as a rate and is none, and names no label either, gets
    // the line that says which part was not understood.
    if (!result.byRate && result.clocks.empty() && startsLikeARate(query)) {
        result.problem = query.front() == '~' ? notUnderstood("~") : problem;
    }
    return result;
}

std::string searchJson(const SearchResult& result) {
    std::string clocks;
    for (ClockId id : result.clocks) clocks += (clocks.empty() ? "" : ",") + std::to_string(id);
    return "{\"clocks\":[" + clocks + "],\"byRate\":" + (result.byRate ? "true" : "false") +
           ",\"problem\":" + jsonQuoted(result.problem) + "}";
}

}  // namespace explorer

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
struct RateQuery {
    Comparison comparison = Comparison::Equal;
    std::uint64_t digits = 0;
    unsigned fractionDigits = 0;
    unsigned unitExponent = 0;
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
        if (!startsWith(text, sign.text)) continue;
        text.remove_prefix(std::string_view(sign.text).size());
        comparison = sign.comparison;
        return true;
    }
    return false;
}

// Reads "digits[.digits][ ]unit" into `rate`; `hasUnit` says whether a unit
// was given. An empty string on success, else what is wrong.
std::string readRate(std::string_view text, RateQuery& rate, bool& hasUnit) {
    text = trimmed(text);
    std::size_t at = 0;
    unsigned count = 0;
    bool point = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        if (++count > kMaxDigits) return "too many digits for a rate";
        rate.digits = rate.digits * 10 + static_cast<std::uint64_t>(c - '0');
        if (point) ++rate.fractionDigits;
    }
    if (count == 0) return "a rate needs a number, e.g. >100 MHz";
    if (rate.fractionDigits > kMaxFractionDigits) return "a rate has at most 9 decimals";
    const std::string unit = lowered(trimmed(text.substr(at)));
    hasUnit = !unit.empty();
    if (!hasUnit) return "";
    for (const Unit& known : kUnits) {
        if (unit == known.name) {
            rate.unitExponent = known.exponent;
            return "";
        }
    }
    return "unknown unit \"" + unit + "\" (Hz, kHz, MHz or GHz)";
}

std::uint64_t powerOfTen(unsigned exponent) {
    std::uint64_t value = 1;
    while (exponent-- > 0) value *= 10;
    return value;
}

// rate × 10^fractionDigits against digits × 10^unitExponent, with the
// larger scale taken off both sides; a right side too large for 64 bits is
// over every rate.
bool rateFits(std::uint32_t hz, const RateQuery& query) {
    std::uint64_t left = hz;
    std::uint64_t right = query.digits;
    if (query.fractionDigits > query.unitExponent) {
        left *= powerOfTen(query.fractionDigits - query.unitExponent);  // at most 10^9
    } else {
        const std::uint64_t scale = powerOfTen(query.unitExponent - query.fractionDigits);
        right = right > std::numeric_limits<std::uint64_t>::max() / scale ? std::numeric_limits<std::uint64_t>::max()
                                                                          : right * scale;
    }
    switch (query.comparison) {
        case Comparison::Equal: return left == right;
        case Comparison::Less: return left < right;
        case Comparison::LessOrEqual: return left <= right;
        case Comparison::Greater: return left > right;
        case Comparison::GreaterOrEqual: return left >= right;
    }
    return false;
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

    RateQuery rate;
    std::string_view rest = query;
    const bool compared = takeComparison(rest, rate.comparison);
    bool hasUnit = false;
    const std::string problem = readRate(rest, rate, hasUnit);
    const bool bareNumber = !compared && !hasUnit && problem.empty() && rate.fractionDigits == 0 &&
                            query.find('.') == std::string_view::npos;
    result.byRate = problem.empty() && (compared || hasUnit || bareNumber);
    if (compared && !problem.empty()) {
        result.problem = problem;
        return result;
    }
    // A number followed by something that is no unit ("2 sel") is a label.
    const bool labelToo = !result.byRate || bareNumber;
    const std::string piece = lowered(query);
    const bool pattern = hasWildcard(query);
    for (ClockId id : view.ids()) {
        const bool rateMatch = result.byRate && rateFits(view.rate(id), rate);
        const bool labelMatch =
            labelToo && (pattern ? labelMatches(query, view.label(id)) : labelHas(view.label(id), piece));
        if (rateMatch || labelMatch) result.clocks.push_back(id);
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

/*
 * Parses and formats the 32-bit numbers of the text formats. parseNumber32 strips a 0x or 0X
 * prefix to pick base 16, and otherwise reads bare digits in the base the caller chose. It leaves
 * both the digit check and the range check to std::from_chars. hex32 writes a value back in fixed
 * width.
 */
#include "number_text.h"

#include <charconv>
#include <cstdio>
#include <system_error>

bool hasHexPrefix(std::string_view text) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

ParsedNumber parseNumber32(std::string_view text) { return parseNumber32(text, BareNumbers::Decimal); }

ParsedNumber parseNumber32(std::string_view text, BareNumbers bare) {
    int base = bare == BareNumbers::Hex ? 16 : 10;
    if (hasHexPrefix(text)) {
        base = 16;
        text.remove_prefix(2);
    }
    ParsedNumber parsed;
    // "0x" alone is empty after the prefix is removed and keeps the default NotANumber.
    if (text.empty()) return parsed;
    // from_chars takes no prefix and, for an unsigned type, no sign; it stops
    // at the first character that is no digit of the base.
    const char* const end = text.data() + text.size();
    const std::from_chars_result result = std::from_chars(text.data(), end, parsed.value, base);
    // "-1" finds no digit and is NotANumber. "4294967296" is all digits with ptr at the end, so it
    // is Over32Bits.
    if (result.ec == std::errc::invalid_argument || result.ptr != end) {
        parsed.problem = NumberProblem::NotANumber;
    } else if (result.ec == std::errc::result_out_of_range) {
        parsed.problem = NumberProblem::Over32Bits;
    } else {
        parsed.problem = NumberProblem::None;
    }
    if (parsed.problem != NumberProblem::None) parsed.value = 0;
    return parsed;
}

std::string hex32(std::uint32_t value) {
    // Eleven bytes hold "0x", eight digits and the terminator; a 32-bit value never needs more
    // than eight hex digits.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

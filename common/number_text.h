#pragma once
// Numbers in the tools' text formats (DCD text, register settings): hex with
// a 0x or 0X prefix, otherwise decimal, where leading zeros do not make a
// number octal. No sign, no spaces, no suffix; at most 32 bits.
#include <cstdint>
#include <string>
#include <string_view>

enum class NumberProblem {
    None,
    NotANumber,  // empty, a bare prefix, or a character that is no digit of its base
    Over32Bits,  // only digits, but the value needs more than 32 bits
};

struct ParsedNumber {
    NumberProblem problem = NumberProblem::NotANumber;
    std::uint32_t value = 0;  // meaningful only when problem is None
};

// Reads all of `text` as one number. A stray character wins over the size:
// "99999999999z" is not a number rather than over 32 bits.
ParsedNumber parseNumber32(std::string_view text);

// How a number without 0x is read: decimal (this project's text formats) or
// hex (as U-Boot's mkimage reads its image configuration files).
enum class BareNumbers { Decimal, Hex };
ParsedNumber parseNumber32(std::string_view text, BareNumbers bare);

// True when `text` starts with 0x or 0X.
bool hasHexPrefix(std::string_view text);

// A 32-bit word as the text formats write addresses and register values:
// "0x" and eight upper-case hex digits, e.g. 0x020C4014.
std::string hex32(std::uint32_t value);

// The number reader of the text formats, against a table of what it accepts
// and what it refuses, and why.
#include "number_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    std::string text;
    NumberProblem problem;
    std::uint32_t value;
};

TEST(NumberText, AcceptsHexAndDecimalUpTo32BitsAndSaysWhyItRefuses) {
    const Case cases[] = {
        // Decimal, leading zeros not octal.
        {"0", NumberProblem::None, 0},
        {"42", NumberProblem::None, 42},
        {"010", NumberProblem::None, 10},
        {"0009", NumberProblem::None, 9},
        {"4294967295", NumberProblem::None, 0xFFFFFFFF},
        {"000000000000000000000004294967295", NumberProblem::None, 0xFFFFFFFF},
        // Hex with either prefix and digits in either case.
        {"0x0", NumberProblem::None, 0},
        {"0x020C4068", NumberProblem::None, 0x020C4068},
        {"0XfFfFfFfF", NumberProblem::None, 0xFFFFFFFF},
        {"0x000000000000000000000001", NumberProblem::None, 1},
        // More than 32 bits.
        {"4294967296", NumberProblem::Over32Bits, 0},
        {"0x100000000", NumberProblem::Over32Bits, 0},
        {"0x1FFFFFFFF", NumberProblem::Over32Bits, 0},
        {"99999999999999999999999999999", NumberProblem::Over32Bits, 0},
        // Not a number: nothing, a bare prefix, a sign, spaces, another base
        // or notation, digits of the wrong base, anything after the digits.
        {"", NumberProblem::NotANumber, 0},
        {"0x", NumberProblem::NotANumber, 0},
        {"0X", NumberProblem::NotANumber, 0},
        {"x10", NumberProblem::NotANumber, 0},
        {"-1", NumberProblem::NotANumber, 0},
        {"+1", NumberProblem::NotANumber, 0},
        {"0x-1", NumberProblem::NotANumber, 0},
        {"0x+1", NumberProblem::NotANumber, 0},
        {" 1", NumberProblem::NotANumber, 0},
        {"1 ", NumberProblem::NotANumber, 0},
        {"0b101", NumberProblem::NotANumber, 0},
        {"1.0", NumberProblem::NotANumber, 0},
        {"1_000", NumberProblem::NotANumber, 0},
        {"12ab", NumberProblem::NotANumber, 0},
        {"0x1G", NumberProblem::NotANumber, 0},
        {"0x0x5", NumberProblem::NotANumber, 0},
        {"10u", NumberProblem::NotANumber, 0},
        {"\xEF\xBC\x91", NumberProblem::NotANumber, 0},  // FULLWIDTH DIGIT ONE
        {std::string("1\0"
                     "2",
                     3),
         NumberProblem::NotANumber, 0},
        // A stray character wins over the size.
        {"99999999999z", NumberProblem::NotANumber, 0},
        {"0x1FFFFFFFFg", NumberProblem::NotANumber, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        const ParsedNumber parsed = parseNumber32(c.text);
        EXPECT_EQ(parsed.problem, c.problem);
        EXPECT_EQ(parsed.value, c.value);
    }
}

TEST(NumberText, ReadsOnlyTheGivenCharacters) {
    const std::string line = "0x12345";
    EXPECT_EQ(parseNumber32(std::string_view(line).substr(0, 4)).value, 0x12u);
    EXPECT_EQ(parseNumber32(std::string_view(line).substr(0, 2)).problem, NumberProblem::NotANumber);
}

}  // namespace

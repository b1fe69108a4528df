// JSON strings: every input gives a string that a strict JSON reader takes
// and reads back as the input, with bytes that are not UTF-8 as U+FFFD.
#include "json_text.h"

#include <gtest/gtest.h>

#include <string>

#include "json_reader.h"

namespace {

struct Case {
    const char* name;
    std::string text;
    std::string quoted;
    std::string readBack;  // what a JSON reader makes of it
};

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

TEST(JsonText, EscapesWhatJsonNeedsAndReplacesWhatIsNotUtf8) {
    const Case cases[] = {
        {"plain", "GPU2D_CLK", R"("GPU2D_CLK")", "GPU2D_CLK"},
        {"empty", "", R"("")", ""},
        {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")", R"(a"b\c)"},
        {"newline and tab", "a\nb\tc", R"("a\nb\tc")", "a\nb\tc"},
        {"other control bytes", std::string("\0\x01\r\x1F", 4), R"("\u0000\u0001\u000D\u001F")",
         std::string("\0\x01\r\x1F", 4)},
        {"DEL", "a\x7F", R"("a\u007F")", "a\x7F"},
        {"slash and space kept", "/ ~", R"("/ ~")", "/ ~"},
        {"UTF-8 of 2, 3 and 4 bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x8C",
         "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x8C\"", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x8C"},
        {"highest code point", "\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\"", "\xF4\x8F\xBF\xBF"},
        {"stray bytes", "a\xFF-\x80", R"("a\uFFFD-\uFFFD")", "a" + kReplacement + "-" + kReplacement},
        {"overlong", "\xC0\xAF\xE0\x80\xAF", R"("\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD")",
         kReplacement + kReplacement + kReplacement + kReplacement + kReplacement},
        {"surrogate", "\xED\xA0\x80", R"("\uFFFD\uFFFD\uFFFD")", kReplacement + kReplacement + kReplacement},
        {"past U+10FFFF", "\xF4\x90\x80\x80", R"("\uFFFD\uFFFD\uFFFD\uFFFD")",
         kReplacement + kReplacement + kReplacement + kReplacement},
        {"cut short at the end", "x\xE2\x82", R"("x\uFFFD\uFFFD")", "x" + kReplacement + kReplacement},
        {"cut short by a quote", "\xE2\"", R"("\uFFFD\"")", kReplacement + "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string quoted = jsonQuoted(c.text);
        EXPECT_EQ(quoted, c.quoted);
        JsonValue value;
        std::string problem;
        ASSERT_TRUE(parseJson(quoted, value, problem)) << problem;
        EXPECT_EQ(value.type, JsonValue::Type::String);
        EXPECT_EQ(value.text, c.readBack);
    }
}

// The reader above is the judge of validity, so it must refuse what is not
// UTF-8 and what is not escaped.
TEST(JsonText, TheReaderRefusesRawBytesThatJsonForbids) {
    for (const std::string& document :
         {std::string("\"\xFF\""), std::string("\"\xC0\xAF\""), std::string("\"\xED\xA0\x80\""),
          std::string("\"\xE2\x82\""), std::string("\"\x01\"")}) {
        JsonValue value;
        std::string problem;
        EXPECT_FALSE(parseJson(document, value, problem)) << document;
    }
}

TEST(JsonText, EveryByteValueGivesValidJson) {
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const std::string text = "<" + std::string(1, static_cast<char>(byte)) + ">";
        JsonValue value;
        std::string problem;
        EXPECT_TRUE(parseJson(jsonQuoted(text), value, problem)) << problem;
    }
}

}  // namespace

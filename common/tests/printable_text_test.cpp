// Text from inputs in messages: control characters escaped, the rest kept.
#include "printable_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Each case gives the input and the text expected back: control bytes become a lowercase \xNN
// escape, one per byte even within a multibyte sequence, while backslashes, other bytes and the
// empty string pass through unchanged.
TEST(PrintableText, EscapesControlCharactersAndKeepsEverythingElse) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"board.dcd", "board.dcd"},
        {"a\0b"s, "a\\x00b"},
        {"\x1b[2Jcleared", "\\x1b[2Jcleared"},
        {"line\nsplit\r", "line\\x0asplit\\x0d"},
        {"tab\tdel\x7f", "tab\\x09del\\x7f"},
        {"C1 \xc2\x9b"
         "31m",
         "C1 \\xc2\\x9b31m"},
        {"\xc2\xa0 \xd0\x9f\xd1\x80\xd0\xb8 \xe5\x9b\xbe", "\xc2\xa0 \xd0\x9f\xd1\x80\xd0\xb8 \xe5\x9b\xbe"},
        {"C:\\boards\\x.dcd", "C:\\boards\\x.dcd"},
        {"\xc2", "\xc2"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // The string form and the stream form must agree byte for byte, so each case is checked
        // through both.
        EXPECT_EQ(printableText(c.text), c.shown);

        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        writePrintable(stream, c.text);
        std::rewind(stream);
        // The buffer has room for 8 bytes beyond the expected text, so extra bytes written to the
        // stream make the result longer instead of being cut off; the resize keeps only what fread
        // returned.
        std::string written(c.shown.size() + 8, '\0');
        written.resize(std::fread(written.data(), 1, written.size(), stream));
        std::fclose(stream);
        EXPECT_EQ(written, c.shown);
    }
}

}  // namespace

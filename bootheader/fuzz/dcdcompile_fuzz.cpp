// Fuzz target: the dcdcompile text parser over any text. Besides not
// crashing, the result must be consistent: errors and bytes never both; every
// message is one line; bytes that compiled go through --decompile and back to
// the same bytes. For plain text (no block comment, comma, or line starting
// with "#", which may be a line marker or a preprocessor line) also: the bytes
// hold one 8-byte pair per DATA line, counted here without the parser's code,
// and every message points at a line of the file, in line order.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dcd_text.h"
#include "text_encoding.h"

namespace {

void require(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "dcdcompile_fuzz: broken: %s\n", rule);
    std::abort();
}

// Lines whose first word, before any "#" or "//" comment, is DATA in any
// letter case.
std::size_t dataLines(std::string_view text, std::uint64_t& lineCount) {
    std::size_t count = 0;
    lineCount = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        ++lineCount;
        std::string_view line = text.substr(pos, end - pos);
        line = line.substr(0, std::min(line.find('#'), line.find("//")));
        std::size_t word = 0;
        while (word < line.size() && std::isspace(static_cast<unsigned char>(line[word]))) ++word;
        std::size_t wordEnd = word;
        while (wordEnd < line.size() && !std::isspace(static_cast<unsigned char>(line[wordEnd]))) ++wordEnd;
        std::string first(line.substr(word, wordEnd - word));
        for (char& c : first) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (first == "DATA") ++count;
        pos = end + 1;
    }
    return count;
}

// Text the plain line model above describes: no block comment, no comma
// between fields, no line whose first word starts with "#".
bool isPlainText(std::string_view text) {
    if (text.find("/*") != std::string_view::npos || text.find(',') != std::string_view::npos) return false;
    bool lineStart = true;
    for (char c : text) {
        if (c == '\n') {
            lineStart = true;
        } else if (lineStart && c == '#') {
            return false;
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            lineStart = false;
        }
    }
    return true;
}

void checkLines(const std::vector<DcdTextMessage>& messages, std::uint64_t lineCount, bool wholeFileAllowed,
                bool plain) {
    std::uint64_t previous = 0;
    for (const DcdTextMessage& message : messages) {
        require(!message.text.empty() && message.text.find('\n') == std::string::npos, "each message is one line");
        if (!plain) continue;
        require(message.line >= (wholeFileAllowed ? 0u : 1u) && message.line <= lineCount,
                "messages name a line of the file");
        require(message.line >= previous, "messages in line order");
        previous = message.line;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // As dcdcompile reads a file: text with a byte order mark (UTF-8, UTF-16)
    // is the text it holds; what cannot be such text is refused in one line.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string decoded;
    std::string problem;
    if (!decodeText(bytes, textEncodingOf(bytes), decoded, problem)) {
        require(!problem.empty() && problem.find('\n') == std::string::npos, "a refused encoding is one line");
        return 0;
    }
    const std::string_view text(decoded);
    const DcdCompileResult result = compileDcdText(text);

    std::uint64_t lineCount = 0;
    const std::size_t pairs = dataLines(text, lineCount);
    const bool plain = isPlainText(text);
    checkLines(result.errors, lineCount, false, plain);
    checkLines(result.notes, lineCount, false, plain);
    checkLines(result.warnings, lineCount, true, plain);
    if (!result.errors.empty()) {
        require(result.bytes.empty(), "no bytes when there are errors");
        require(result.warnings.empty(), "no size warning when there are errors");
        return 0;
    }
    require(!plain || result.bytes.size() == pairs * kDcdPairSize, "one 8-byte pair per DATA line");
    require(result.warnings.empty() == (result.bytes.size() <= kDcdPayloadWarnBytes),
            "a warning exactly when the DCD is over 1760 bytes");

    const DcdDecompileResult back = decompileDcd(result.bytes.data(), result.bytes.size());
    require(back.errors.empty(), "compiled bytes always decompile");
    const DcdCompileResult again = compileDcdText(back.text);
    require(again.errors.empty() && again.bytes == result.bytes, "text -> bytes -> text -> the same bytes");
    return 0;
}

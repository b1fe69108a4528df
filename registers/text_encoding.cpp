/*
 * Decides how a file's bytes are encoded and turns them into UTF-8 text without the byte order
 * mark. textEncodingOf reads the encoding from a leading mark; if there is none, it checks for
 * zero bytes alternating with ASCII text. decodeText takes that encoding as given:
 * decodeByEncoding copies plain or UTF-8 bytes, converts marked UTF-16 through decodeUtf16 and
 * appendUtf8, and refuses UTF-16 without a mark. firstNulByte then scans the result, and
 * nulByteProblem words the refusal.
 */
#include "text_encoding.h"

#include <cstdint>
#include <optional>

const char kUtf16WithoutMarkProblem[] =
    "not text: UTF-16 without a byte order mark (save it as UTF-8, or as UTF-16 with its byte order mark)";

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// substr clips to the bytes there are, so input shorter than the mark, empty input included, never
// matches.
bool startsWith(std::string_view bytes, std::string_view mark) { return bytes.substr(0, mark.size()) == mark; }

bool isAsciiText(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7F); }

// Every character one ASCII text byte beside a 0 byte, on the side that
// `lowFirst` says.
bool looksLikeUtf16(std::string_view bytes, bool lowFirst) {
    const std::size_t pairs = bytes.size() / 2;
    // The count rounds down, so a trailing odd byte is never looked at; fewer than two characters
    // (under 4 bytes) never count as UTF-16.
    if (pairs < 2) return false;
    for (std::size_t i = 0; i < pairs; ++i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        // For example "A\0B\0" with lowFirst gives low 'A' and high 0 for each pair, so it passes;
        // read the other way, 'A' is a nonzero high byte and fails.
        const unsigned char low = lowFirst ? first : second;
        const unsigned char high = lowFirst ? second : first;
        if (high != 0 || !isAsciiText(low)) return false;
    }
    return true;
}

// Worked example: 0xE9 becomes 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void appendUtf8(std::uint32_t code, std::string& text) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// `units` follows a mark of `markBytes` bytes: a problem names its byte
// counted from the start of the file, as a hex editor shows it.
bool decodeUtf16(std::string_view units, std::size_t markBytes, bool littleEndian, std::string& text,
                 std::string& problem) {
    // Refused before any unit is decoded, so `text` is left untouched and the problem names no
    // byte.
    if (units.size() % 2 != 0) {
        problem = "not text: UTF-16 with an odd number of bytes";
        return false;
    }
    const auto unitAt = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(units[2 * i]);
        const auto b = static_cast<unsigned char>(units[2 * i + 1]);
        // Little-endian bytes 3D D8 give 0xD83D; big-endian reads the same two bytes as 0x3DD8.
        return static_cast<std::uint32_t>(littleEndian ? a | b << 8 : b | a << 8);
    };
    const std::size_t count = units.size() / 2;
    text.clear();
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t unit = unitAt(i);
        // A high surrogate joins only with a low one right after it: 0xD83D then 0xDE00 gives
        // 0x10000 + 0xF400 + 0x200 = 0x1F600, and the pair's second unit is skipped.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count && unitAt(i + 1) >= 0xDC00 && unitAt(i + 1) < 0xE000) {
            appendUtf8(0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00), text);
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            // Reached for a lone low surrogate, or a high one at the end or not followed by a low
            // one; after FF FE, unit i=2 is byte 2 + 4 = 6.
            problem = "not text: UTF-16 with half a surrogate pair at byte " + std::to_string(markBytes + 2 * i);
            return false;
        } else {
            appendUtf8(unit, text);
        }
    }
    return true;
}

}  // namespace

TextEncoding textEncodingOf(std::string_view bytes) {
    if (startsWith(bytes, kUtf8Mark)) return TextEncoding::Utf8WithMark;
    if (startsWith(bytes, kUtf16LeMark)) return TextEncoding::Utf16Le;
    if (startsWith(bytes, kUtf16BeMark)) return TextEncoding::Utf16Be;
    // Marks are tested first, so a marked UTF-16 file is never reported as unmarked.
    if (looksLikeUtf16(bytes, true) || looksLikeUtf16(bytes, false)) return TextEncoding::Utf16WithoutMark;
    return TextEncoding::Plain;
}

namespace {

bool decodeByEncoding(std::string_view bytes, TextEncoding encoding, std::string& text, std::string& problem) {
    switch (encoding) {
        case TextEncoding::Plain:
            // Plain bytes are not checked as UTF-8 here.
            text = std::string(bytes);
            return true;
        case TextEncoding::Utf8WithMark:
            text = std::string(bytes.substr(kUtf8Mark.size()));
            return true;
        case TextEncoding::Utf16Le:
            return decodeUtf16(bytes.substr(kUtf16LeMark.size()), kUtf16LeMark.size(), true, text, problem);
        case TextEncoding::Utf16Be:
            return decodeUtf16(bytes.substr(kUtf16BeMark.size()), kUtf16BeMark.size(), false, text, problem);
        case TextEncoding::Utf16WithoutMark:
            // Breaks to the refusal below.
            break;
    }
    problem = kUtf16WithoutMarkProblem;
    return false;
}

}  // namespace

std::optional<NulByte> firstNulByte(std::string_view text) {
    const std::size_t at = text.find('\0');
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t lineStart = text.rfind('\n', at);
    NulByte nul;
    nul.column = lineStart == std::string_view::npos ? at + 1 : at - lineStart;
    for (std::size_t i = 0; i < at; ++i) nul.line += text[i] == '\n' ? 1 : 0;
    return nul;
}

std::string nulByteProblem(const NulByte& nul) {
    return "not text: a NUL byte (0x00) at line " + std::to_string(nul.line) + ", column " +
           std::to_string(nul.column) + " (text holds none: save the file as text, without NUL bytes)";
}

bool decodeText(std::string_view bytes, TextEncoding encoding, std::string& text, std::string& problem) {
    // The NUL search runs on the decoded text, so line and column count UTF-8 bytes after the
    // mark; a UTF-16 zero unit becomes one 0 byte and is caught here.
    if (!decodeByEncoding(bytes, encoding, text, problem)) return false;
    if (const std::optional<NulByte> nul = firstNulByte(text)) {
        problem = nulByteProblem(*nul);
        return false;
    }
    return true;
}

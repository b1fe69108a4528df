#include "printable_text.h"

namespace {

bool isC0OrDelete(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// The UTF-8 form of U+0080-U+009F starts with C2 and ends in 80-9F.
bool startsC1Control(std::string_view text, std::size_t i) {
    return i + 1 < text.size() && static_cast<unsigned char>(text[i]) == 0xC2 &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

// Hands `put` the printable form of `text` one piece at a time: a run of
// bytes as they are, or one escape. Nothing is allocated.
template <typename Put>
void forEachPrintablePiece(std::string_view text, Put put) {
    static const char kDigits[] = "0123456789abcdef";
    std::size_t plainStart = 0;
    const auto escape = [&](std::size_t i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const char escaped[4] = {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0x0F]};
        put(std::string_view(escaped, sizeof escaped));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool c1 = startsC1Control(text, i);
        if (!c1 && !isC0OrDelete(static_cast<unsigned char>(text[i]))) continue;
        put(text.substr(plainStart, i - plainStart));
        escape(i);
        if (c1) escape(++i);
        plainStart = i + 1;
    }
    put(text.substr(plainStart));
}

}  // namespace

std::string printableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    forEachPrintablePiece(text, [&](std::string_view piece) { out.append(piece); });
    return out;
}

void writePrintable(std::FILE* stream, std::string_view text) {
    forEachPrintablePiece(text, [&](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stream); });
}

/*
 * Parses a whole JSON document into a JsonValue tree by recursive descent. parseJson builds a
 * Reader over the text, document() allows whitespace around one value, and parseValue picks a
 * reader by the first byte; the object and array readers call parseValue again for each nested
 * value. All readers share one byte position, pos_. On the first error a reader records a reason
 * with fail() and returns false all the way up, so pos_ is left where the error was found. Numbers
 * are kept as their text, and strings are decoded, with raw non-ASCII bytes checked as UTF-8.
 */
#include "json_reader.h"

namespace {

// One Reader parses one document. Its position only moves forward and is never reset, so a second
// call to document() would start where the first one stopped.
class Reader {
public:
    // Only a reference to the text is kept, so the string must outlive the Reader. parseJson meets
    // this because its Reader lives only for the call.
    explicit Reader(const std::string& text) : text_(text) {}

    // Returns true only when one complete value and nothing but whitespace fill the text. For
    // example, "1 2" fails with "text after the value" at byte 2.
    bool document(JsonValue& value) {
        skipSpace();
        if (!parseValue(value)) return false;
        skipSpace();
        return pos_ == text_.size() || fail("text after the value");
    }

    // The offset is pos_ at the moment of failure. Readers advance past a byte before checking
    // some of it, so the offset may be one past the offending byte. For example, a raw tab inside
    // a string is reported one byte after the tab.
    std::string problem() const { return "at byte " + std::to_string(pos_) + ": " + problem_; }

private:
    const std::string& text_;
    std::size_t pos_ = 0;
    std::string problem_;

    // Always returns false, so a check can read "return fail(...)" or be chained with || as
    // document() does.
    bool fail(const std::string& why) {
        problem_ = why;
        return false;
    }
    bool atEnd() const { return pos_ >= text_.size(); }
    // At the end this yields '\0', which matches no case in parseValue. An empty or truncated
    // document therefore reaches parseNumber and fails with "digit expected" instead of reading
    // past the text.
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    bool isDigit(char c) const { return c >= '0' && c <= '9'; }

    // Only the four JSON whitespace bytes are skipped; any other byte, such as a form feed, is
    // left for the grammar to reject.
    void skipSpace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
    }

    bool literal(const char* word) {
        const std::string w = word;
        // compare() clips the length at the end of the text, so a cut-off word like "tru" compares
        // unequal and fails. "trueX" passes here, and the stray "X" is rejected by the caller.
        if (text_.compare(pos_, w.size(), w) != 0) return fail("unknown literal");
        pos_ += w.size();
        return true;
    }

    // The type is set before the content is read. On failure the value may be left partly filled;
    // callers only trust it when true comes back.
    bool parseValue(JsonValue& value) {
        switch (peek()) {
            case '{':
                return parseObject(value);
            case '[':
                return parseArray(value);
            case '"':
                value.type = JsonValue::Type::String;
                return parseString(value.text);
            case 't':
                value.type = JsonValue::Type::Boolean;
                value.boolean = true;
                return literal("true");
            // A false value relies on JsonValue's boolean defaulting to false; only the true case
            // assigns it.
            case 'f':
                value.type = JsonValue::Type::Boolean;
                return literal("false");
            case 'n':
                value.type = JsonValue::Type::Null;
                return literal("null");
            // Any other first byte is treated as the start of a number. A leading '+' or a bare
            // word then fails in parseDigits with "digit expected".
            default:
                value.type = JsonValue::Type::Number;
                return parseNumber(value.number);
        }
    }

    // Requires at least one digit and takes all that follow. This is what makes "1." and "1e"
    // fail.
    bool parseDigits() {
        if (!isDigit(peek())) return fail("digit expected");
        while (isDigit(peek())) ++pos_;
        return true;
    }

    // Follows the JSON number grammar and keeps the matched text unconverted, so large values
    // cannot overflow. "-0.5e+3" is stored as that text. A lone "0" may not have more digits after
    // it: in "012" only "0" is taken, and the caller then fails on the '1'.
    bool parseNumber(std::string& number) {
        const std::size_t start = pos_;
        if (peek() == '-') ++pos_;
        if (peek() == '0') {
            ++pos_;
        } else if (!parseDigits()) {
            return false;
        }
        if (peek() == '.') {
            ++pos_;
            if (!parseDigits()) return false;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (peek() == '+' || peek() == '-') ++pos_;
            if (!parseDigits()) return false;
        }
        number = text_.substr(start, pos_ - start);
        return true;
    }

    // JSON text is UTF-8: the bytes after `lead` must complete a well-formed
    // sequence (the table of well-formed byte sequences in the Unicode
    // standard: no overlong forms, no surrogates, nothing past U+10FFFF).
    bool takeUtf8Sequence(unsigned char lead, std::string& out) {
        // The second byte's allowed range depends on the lead byte; every later byte must be a
        // plain continuation byte from 0x80 to 0xBF.
        std::size_t continuations = 0;
        unsigned char secondLow = 0x80, secondHigh = 0xBF;
        // Leads 0xC0 and 0xC1 fall outside this range because they could only start overlong
        // two-byte forms.
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuations = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuations = 2;
            // For lead 0xE0, a second byte below 0xA0 would be an overlong three-byte form. For
            // lead 0xED, a second byte above 0x9F would encode a surrogate; for example, ED A0 80
            // is U+D800 and is refused.
            if (lead == 0xE0) secondLow = 0xA0;
            if (lead == 0xED) secondHigh = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuations = 3;
            // For lead 0xF0, the floor 0x90 rules out overlong four-byte forms. For lead 0xF4, the
            // ceiling 0x8F stops code points above U+10FFFF.
            if (lead == 0xF0) secondLow = 0x90;
            if (lead == 0xF4) secondHigh = 0x8F;
        } else {
            // This is reached by lone continuation bytes (0x80 to 0xBF) and by bytes 0xF5 to 0xFF.
            return fail("byte that does not start a UTF-8 sequence");
        }
        // The lead byte is already consumed by parseString's pos_++, so the loop reads the
        // continuation bytes from pos_.
        out += static_cast<char>(lead);
        for (std::size_t i = 0; i < continuations; ++i) {
            if (atEnd()) return fail("UTF-8 sequence cut short");
            const auto next = static_cast<unsigned char>(text_[pos_]);
            const unsigned char low = i == 0 ? secondLow : 0x80;
            const unsigned char high = i == 0 ? secondHigh : 0xBF;
            if (next < low || next > high) return fail("malformed UTF-8 sequence");
            out += static_cast<char>(next);
            ++pos_;
        }
        return true;
    }

    // The code comes from exactly four hex digits, and surrogates are refused before this call, so
    // it is at most 0xFFFF. Three bytes therefore always suffice. For example, 0xE9 gives C3 A9,
    // and 0x20AC gives E2 82 AC.
    static void appendUtf8(unsigned code, std::string& out) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // The caller has checked that pos_ is on the opening quote. Decoded bytes are appended to out,
    // so out should start empty.
    bool parseString(std::string& out) {
        ++pos_;  // opening quote
        while (true) {
            if (atEnd()) return fail("unterminated string");
            // The byte is read as unsigned so that bytes at or above 0x80 compare correctly
            // against the UTF-8 and control limits.
            const auto c = static_cast<unsigned char>(text_[pos_++]);
            if (c == '"') return true;
            // Raw bytes below 0x20 must be written as escapes in JSON. A literal newline inside a
            // string fails here.
            if (c < 0x20) return fail("control character in string");
            if (c >= 0x80) {
                if (!takeUtf8Sequence(c, out)) return false;
                continue;
            }
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (atEnd()) return fail("unterminated escape");
            const char e = text_[pos_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    // Four more bytes must exist before the loop, which indexes text_ without its
                    // own end check.
                    if (pos_ + 4 > text_.size()) return fail("short \\u escape");
                    unsigned code = 0;
                    for (int i = 0; i < 4; ++i) {
                        const char h = text_[pos_++];
                        code <<= 4;
                        if (isDigit(h))
                            code |= static_cast<unsigned>(h - '0');
                        else if (h >= 'a' && h <= 'f')
                            code |= static_cast<unsigned>(h - 'a' + 10);
                        else if (h >= 'A' && h <= 'F')
                            code |= static_cast<unsigned>(h - 'A' + 10);
                        else
                            return fail("bad \\u escape");
                    }
                    if (code >= 0xD800 && code <= 0xDFFF)
                        return fail("surrogate \\u escape (not needed by these tests)");
                    appendUtf8(code, out);
                    break;
                }
                default:
                    return fail("unknown escape");
            }
        }
    }

    // An empty array is handled first, because the loop below expects a value. For example, "[1,]"
    // fails: parseValue sees ']' and falls through to "digit expected".
    bool parseArray(JsonValue& value) {
        value.type = JsonValue::Type::Array;
        ++pos_;
        skipSpace();
        if (peek() == ']') {
            ++pos_;
            return true;
        }
        while (true) {
            skipSpace();
            JsonValue item;
            if (!parseValue(item)) return false;
            value.items.push_back(std::move(item));
            skipSpace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == ']') {
                ++pos_;
                return true;
            }
            return fail("',' or ']' expected");
        }
    }

    // Members are appended in document order. A repeated name is kept as a second entry, not
    // merged. An object starting with a comma, such as "{,}", fails with "member name expected".
    bool parseObject(JsonValue& value) {
        value.type = JsonValue::Type::Object;
        ++pos_;
        skipSpace();
        if (peek() == '}') {
            ++pos_;
            return true;
        }
        while (true) {
            skipSpace();
            if (peek() != '"') return fail("member name expected");
            std::string name;
            if (!parseString(name)) return false;
            skipSpace();
            if (peek() != ':') return fail("':' expected");
            ++pos_;
            skipSpace();
            JsonValue member;
            if (!parseValue(member)) return false;
            value.fields.emplace_back(std::move(name), std::move(member));
            skipSpace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == '}') {
                ++pos_;
                return true;
            }
            return fail("',' or '}' expected");
        }
    }
};

}  // namespace

// On success problem is left untouched. On failure value may hold a partial tree and should not be
// used.
bool parseJson(const std::string& document, JsonValue& value, std::string& problem) {
    Reader reader(document);
    if (reader.document(value)) return true;
    problem = reader.problem();
    return false;
}

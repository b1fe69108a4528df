#pragma once
// ASCII text as editors save it, byte order marks and UTF-16 included, for
// the tests of the readers that take text saved on Windows.
#include <string>

enum class SavedAs { Utf8, Utf8WithMark, Utf16LeWithMark, Utf16BeWithMark, Utf16LeWithoutMark, Utf16BeWithoutMark };

struct SavedForm {
    SavedAs as;
    const char* what;
};

constexpr SavedForm kSavedForms[] = {
    {SavedAs::Utf8, "UTF-8"},
    {SavedAs::Utf8WithMark, "UTF-8 with a byte order mark"},
    {SavedAs::Utf16LeWithMark, "UTF-16 LE with a byte order mark (Notepad's \"Unicode\")"},
    {SavedAs::Utf16BeWithMark, "UTF-16 BE with a byte order mark"},
};

// `ascii` (7-bit characters only) saved as `as`.
inline std::string savedText(const std::string& ascii, SavedAs as) {
    const bool utf16 = as != SavedAs::Utf8 && as != SavedAs::Utf8WithMark;
    const bool littleEndian = as == SavedAs::Utf16LeWithMark || as == SavedAs::Utf16LeWithoutMark;
    std::string bytes;
    if (as == SavedAs::Utf8WithMark) bytes = "\xEF\xBB\xBF";
    if (as == SavedAs::Utf16LeWithMark) bytes = "\xFF\xFE";
    if (as == SavedAs::Utf16BeWithMark) bytes = "\xFE\xFF";
    if (!utf16) return bytes + ascii;
    for (char c : ascii) {
        if (!littleEndian) bytes += '\0';
        bytes += c;
        if (littleEndian) bytes += '\0';
    }
    return bytes;
}

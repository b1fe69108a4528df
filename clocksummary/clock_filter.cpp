#include "clock_filter.h"

#include <cstddef>

namespace {

char folded(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Matches one character against the set that starts after a '[' at `p`. Sets
// `end` to the position after its closing ']'; false when there is none (the
// '[' is then an ordinary character). A ']' first in the set belongs to it.
bool setMatches(std::string_view pattern, std::size_t p, char c, bool& matched, std::size_t& end) {
    bool negated = false;
    if (p < pattern.size() && (pattern[p] == '!' || pattern[p] == '^')) {
        negated = true;
        ++p;
    }
    bool found = false;
    std::size_t q = p;
    do {
        if (q >= pattern.size()) return false;
        const char low = pattern[q];
        char high = low;
        if (q + 2 < pattern.size() && pattern[q + 1] == '-' && pattern[q + 2] != ']') {
            high = pattern[q + 2];
            q += 2;
        }
        if (folded(low) <= folded(c) && folded(c) <= folded(high)) found = true;
        ++q;
    } while (q < pattern.size() && pattern[q] != ']');
    if (q >= pattern.size()) return false;
    end = q + 1;
    matched = found != negated;
    return true;
}

}  // namespace

// Walks pattern and label together; on a mismatch after a '*', the '*'
// takes one more character of the label and the walk resumes after it.
bool labelMatches(std::string_view pattern, std::string_view label) {
    std::size_t p = 0;
    std::size_t l = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starL = 0;
    while (l < label.size()) {
        bool advanced = false;
        if (p < pattern.size()) {
            const char c = pattern[p];
            if (c == '*') {
                starP = ++p;
                starL = l;
                continue;
            }
            if (c == '?') {
                ++p, ++l;
                advanced = true;
            } else if (c == '[') {
                bool matched = false;
                std::size_t end = 0;
                if (setMatches(pattern, p + 1, label[l], matched, end)) {
                    if (matched) {
                        p = end, ++l;
                        advanced = true;
                    }
                } else if (label[l] == '[') {
                    ++p, ++l;
                    advanced = true;
                }
            } else {
                const char literal = (c == '\\' && p + 1 < pattern.size()) ? pattern[p + 1] : c;
                if (folded(literal) == folded(label[l])) {
                    p += (c == '\\' && p + 1 < pattern.size()) ? 2 : 1;
                    ++l;
                    advanced = true;
                }
            }
        }
        if (advanced) continue;
        if (starP == std::string_view::npos) return false;
        p = starP;
        l = ++starL;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

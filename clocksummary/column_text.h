#pragma once
// Text padded to a column's width, for the aligned tree and diff tables.
#include <cstddef>
#include <string>

inline std::string padRight(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

inline std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

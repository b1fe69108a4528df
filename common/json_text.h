#pragma once
// JSON text that the tools write.
#include <string>
#include <string_view>

// `text` as a JSON string, quotes included: quote and backslash escaped,
// newline and tab as \n and \t, the other control characters and DEL (0x7F)
// as \u00XX; well-formed UTF-8 kept as it is, and every byte that is not part
// of a well-formed UTF-8 sequence (a file name may hold any) as \uFFFD, so
// the result is always valid JSON.
std::string jsonQuoted(std::string_view text);

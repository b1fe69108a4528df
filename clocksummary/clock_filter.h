#pragma once
// --clock PATTERN: shell-style wildcards over clock labels, in any letter
// case. `*` matches any run of characters, `?` any one, `[...]` one of a set
// (`a-z` ranges, `!` or `^` first negates), `\` takes the next character as
// it is.
#include <string_view>

bool labelMatches(std::string_view pattern, std::string_view label);

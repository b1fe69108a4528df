#pragma once
// A strict JSON reader for the tests: accepts exactly the JSON grammar
// (objects, arrays, strings with escapes, numbers, true/false/null) in
// well-formed UTF-8 and refuses anything else, so a test can both validate
// and read the output. \u escapes of surrogates (pairs) are refused: the
// tools never write them.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct JsonValue {
    enum class Type { Null, Boolean, Number, String, Array, Object } type = Type::Null;
    bool boolean = false;
    std::string number;  // the number's text as written
    std::string text;    // a string's value, escapes resolved
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> fields;  // in document order
};

// Parses the whole document; on failure returns false with the byte offset
// and the reason in `problem`.
bool parseJson(const std::string& document, JsonValue& value, std::string& problem);

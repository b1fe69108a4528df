#pragma once
// The tab-separated fields of one line of clocksummary --format=tsv, its
// line end dropped.
#include <string>
#include <vector>

inline std::vector<std::string> tsvFields(const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == '\t')
            out.emplace_back();
        else if (c != '\n')
            out.back() += c;
    }
    return out;
}

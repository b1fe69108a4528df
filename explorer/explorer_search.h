#pragma once
// The page's search box: a clock label pattern or a rate. A rate is a number
// with an optional unit (Hz, kHz, MHz, GHz; Hz when none), commas allowed
// between groups of three digits ("99,000 kHz"), and either a comparison in
// front (>, >=, <, <=, =): "90 MHz", "90000000", ">100MHz", "<=11.2896 MHz";
// or a range with both ends included: "100-200MHz", "100 - 200 MHz"; or a
// tolerance in percent: "198MHz±1%", "198MHz+-1%". A bare whole number finds
// both the clocks at that rate in Hz and the labels that contain it ("2"
// finds PLL2). Anything else is a label: shell-style wildcards when it has *,
// ? or [ (clocksummary --clock's patterns), otherwise a piece of the label,
// in any letter case. A query that starts as a rate (a digit, a comparison,
// "~") but is none, and names no label, gets a problem that says which part
// was not understood.
#include <string>
#include <string_view>
#include <vector>

#include "clock_summary.h"

namespace explorer {

struct SearchResult {
    std::vector<ClockId> clocks;  // in id order
    bool byRate = false;          // the query was read as a rate
    std::string problem;          // why a query that starts like a rate is none; empty when it was read
};

SearchResult searchClocks(const ClockView& view, std::string_view query);

// {"clocks": [id...], "byRate": bool, "problem": text}
std::string searchJson(const SearchResult& result);

}  // namespace explorer

#pragma once
// ddrsummary's output forms over a decoded DDR setup: tree (a datasheet-like
// listing, the default), tsv (one row per value) and json.
#include <string>

#include "ddr_setup.h"

namespace ddr {

enum class ReportForm { Tree, Tsv, Json };

struct ReportInput {
    const DdrSetup& setup;
    double clockHz;
    std::string clockFrom;  // "MMDC_CH0_AXI", "--clock"
    std::string source;     // the file's name, or "--live"
};

std::string formatReport(const ReportInput& input, ReportForm form);

constexpr int kSchemaVersion = 1;

}  // namespace ddr

// Fuzz target: the clock model and the summary formats over any CCM register
// snapshot. The input's bytes are the start of the 4096-byte snapshot (the
// rest is zero), read through the snapshot reader into a heap block of
// exactly 4096 bytes, so any register read outside the CCM block is caught.
// Every clock's rate, parent and gate state, as the model reports them and as
// the tsv rows print them, must equal the independent reference model's.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "clock_summary.h"
#include "reference_model.h"
#include "register_source.h"
#include "tsv_fields.h"

namespace {

void require(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "clocksummary_snapshot_fuzz: broken: %s\n", rule);
    std::abort();
}

std::string idText(std::int32_t id) { return id == reference::kNone ? "-" : std::to_string(id); }

void checkTsv(ClockTree& tree, const reference::Snapshot& ccm) {
    std::vector<std::string> lines;
    writeTsv(tree, [&](const std::string& line) { lines.push_back(line); });
    require(lines.size() == 1 + reference::kNodeCount, "tsv: a header and one row per clock");
    for (std::uint32_t id = 0; id < reference::kNodeCount; ++id) {
        const std::vector<std::string> row = tsvFields(lines[1 + id]);
        const bool gate = reference::node(id).kind == reference::Kind::Gate;
        require(row.size() == 6 && row[0] == std::to_string(id), "tsv rows in ClockId order");
        require(row[3] == std::to_string(reference::rate(id, ccm)), "tsv rate as the reference model's");
        require(row[4] == idText(reference::parent(id, ccm)), "tsv parent as the reference model's");
        require(row[5] == (gate ? std::to_string(reference::gateState(id, ccm)) : "-"),
                "tsv gate as the reference model's");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(kCcmLength, '\0');
    std::copy(data, data + std::min<std::size_t>(size, kCcmLength), bytes.begin());
    auto block = std::make_unique<CcmRegisterBlock>();
    require(readSnapshot(bytes, *block), "a 4096-byte snapshot is read");
    reference::Snapshot ccm{};
    for (std::size_t i = 0; i < ccm.size(); ++i) ccm[i] = block->words[i];

    RegisterWindow::setBase(block->words);
    ClockTree tree;
    checkTsv(tree, ccm);
    // The other formats, chosen by the input so that each run stays short.
    const SummaryFormat formats[] = {SummaryFormat::Tree, SummaryFormat::Json, SummaryFormat::Dot};
    SummaryOptions options;
    options.format = formats[size % 3];
    options.enabledOnly = (size / 3) % 2 == 1;
    std::size_t lines = 0;
    writeSummary(tree, options, [&](const std::string& line) {
        require(!line.empty() && line.back() == '\n', "output comes in whole lines");
        ++lines;
    });
    require(lines > 0, "every format prints something");
    return 0;
}

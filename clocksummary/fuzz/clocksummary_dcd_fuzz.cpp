// Fuzz target: DCD text as a register source. Any bytes are read as DCD text
// (dcdcompile's language). Text that compiles gives the same registers three
// ways: as text, as the binary DCD file dcdcompile makes of it, and as a boot
// image whose header carries that file, as bootsmith creates one; those
// registers equal the fuzz target's own reading of the writes
// (dcd_model.h) over the reset base; and the summary over them prints every
// clock as the reference model evaluates it with the twelve source rates the
// summary took from the analog registers. Text that does not compile is
// refused with one line naming a line of it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "boot_header.h"
#include "clock_summary.h"
#include "dcd_model.h"
#include "dcd_source.h"
#include "dcd_text.h"
#include "reference_model.h"
#include "summary_source.h"
#include "tsv_fields.h"

namespace {

void require(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "clocksummary_dcd_fuzz: broken: %s\n", rule);
    std::abort();
}

std::unique_ptr<RegisterSet> applied(const DcdReading& reading) {
    require(reading.ok, "compiled DCD text reads in every form");
    auto registers = std::make_unique<RegisterSet>();
    loadResetBase(*registers);
    applyDcdWrites(reading.writes, *registers);
    return registers;
}

bool sameRegisters(const RegisterSet& a, const RegisterSet& b) {
    return std::equal(std::begin(a.ccm.words), std::end(a.ccm.words), std::begin(b.ccm.words)) &&
           std::equal(std::begin(a.analog.words), std::end(a.analog.words), std::begin(b.analog.words)) &&
           a.known == b.known;
}

// An image as bootsmith creates one around a DCD file: the created header,
// the payload at 0x438, the image's code from 0x1000.
std::string imageAround(const std::vector<std::uint8_t>& payload) {
    std::string image(8192, '\0');
    BootCode bootCode{};
    const CreatedHeader header =
        buildHeader(bootCode, static_cast<std::uint32_t>(image.size()), static_cast<std::uint32_t>(payload.size()));
    std::copy(header.begin(), header.end(), image.begin());
    std::copy(payload.begin(), payload.end(), image.begin() + kCreatedHeaderSize);
    return image;
}

void checkAgainstModel(const std::vector<std::uint8_t>& payload, const RegisterSet& registers) {
    auto base = std::make_unique<RegisterSet>();
    loadResetBase(*base);
    dcdmodel::Blocks model;
    std::copy(std::begin(base->ccm.words), std::end(base->ccm.words), model.ccm.begin());
    for (std::size_t at = 0; at + 8 <= payload.size(); at += 8) {
        const auto be32 = [&](std::size_t i) {
            return std::uint32_t{payload[i]} << 24 | std::uint32_t{payload[i + 1]} << 16 |
                   std::uint32_t{payload[i + 2]} << 8 | std::uint32_t{payload[i + 3]};
        };
        dcdmodel::write(model, be32(at), be32(at + 4), 4, dcdmodel::Operation::Write);
    }
    require(std::equal(model.ccm.begin(), model.ccm.end(), std::begin(registers.ccm.words)),
            "the CCM words are those the writes leave");
    require(std::equal(model.analog.begin(), model.analog.end(), std::begin(registers.analog.words)),
            "the analog words are those the writes leave");
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        const ccm::Register& r = ccm::kRegisters[row];
        const bool known = r.block == ccm::Block::Ccm || std::find(model.knownAnalog.begin(), model.knownAnalog.end(),
                                                                   r.offset) != model.knownAnalog.end();
        require(registers.known[row] == known, "the analog registers written whole are known, no other");
    }
}

void checkSummary(RegisterSet& registers) {
    const SummarySource source(registers, Wiring::Model);  // the reference model wires the clocks as the table does
    reference::SourceRates rates{};
    for (ClockId id = 0; id < kSourceCount; ++id) rates[id] = source.sources().rate(id);
    reference::Snapshot ccm{};
    std::copy(std::begin(registers.ccm.words), std::end(registers.ccm.words), ccm.begin());
    std::vector<std::string> lines;
    SummaryOptions options;
    options.format = SummaryFormat::Tsv;
    writeSummary(source.view(), options, [&](const std::string& line) { lines.push_back(line); });
    require(lines.size() == 1 + reference::kNodeCount, "tsv: a header and one row per clock");
    for (std::uint32_t id = 0; id < reference::kNodeCount; ++id) {
        const std::vector<std::string> row = tsvFields(lines[1 + id]);
        require(row.size() == 6 && row[3] == std::to_string(reference::rate(id, ccm, rates)),
                "every rate is the reference model's with the measured sources");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const DcdReading reading = readDcdText(text);
    const DcdCompileResult compiled = compileDcdText(text);
    if (!reading.ok) {
        require(!compiled.errors.empty(), "DCD text is refused only when dcdcompile refuses it");
        require(!reading.error.problem.empty() && reading.error.problem.find('\n') == std::string::npos,
                "a refusal is one line");
        // A line under a "# 0" marker is refused, so every refusal names a line.
        require(reading.error.line >= 1, "a refusal names a line");
        return 0;
    }
    if (!compiled.errors.empty()) {
        // Set, clear, check and no-op commands need a whole DCD block; the
        // pairs that bootsmith takes hold writes only.
        DcdTextOptions block;
        block.form = DcdOutputForm::Block;
        require(compileDcdText(text, block).errors.empty(), "DCD text that is read compiles, as pairs or as a block");
        return 0;
    }

    const auto fromText = applied(reading);
    const std::string binary(compiled.bytes.begin(), compiled.bytes.end());
    require(sameRegisters(*fromText, *applied(readBinaryDcd(binary))), "text and binary DCD agree");
    if (compiled.bytes.size() <= kCreatedDcdMaxSize) {
        const std::string image = imageAround(compiled.bytes);
        require(sameRegisters(*fromText, *applied(readImageDcd(std::string_view(image).substr(0, 4096), image.size()))),
                "text and boot image agree");
    }
    checkAgainstModel(compiled.bytes, *fromText);
    checkSummary(*fromText);
    return 0;
}

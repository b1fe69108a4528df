// Fuzz target: boot images as a register source. Any bytes are the start of
// an image's boot area (the file is as long as the input, at least 4096
// bytes). An image whose DCD bootinspect can walk gives the registers that
// the fuzz target's own reading of its write-data pairs (dcd_model.h, with
// their widths and their write, clear-bits and set-bits forms) leaves over
// the reset base, and the summary over them prints every row; one it cannot
// walk is refused with one of bootinspect's problems, on one printable line.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "boot_inspect.h"
#include "clock_summary.h"
#include "dcd_model.h"
#include "source_file.h"
#include "summary_source.h"

namespace {

void require(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "clocksummary_image_fuzz: broken: %s\n", rule);
    std::abort();
}

dcdmodel::Operation operationOf(const DcdCommand& command) {
    if (!commandMaskFlag(command)) return dcdmodel::Operation::Write;
    return commandSetFlag(command) ? dcdmodel::Operation::Set : dcdmodel::Operation::Clear;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(std::max<std::size_t>(size, kCcmLength + 1), '\0');
    std::copy(data, data + size, bytes.begin());
    const std::string_view bootArea = std::string_view(bytes).substr(0, kCcmLength);

    auto registers = std::make_unique<RegisterSet>();
    loadResetBase(*registers);
    SourceFile file;
    SourceError error;
    const bool ok = loadSourceFile(bootArea, bytes.size(), *registers, file, error);
    require(file.form == SourceForm::Image, "a large file that is not text is a boot image");

    const InspectResult inspected =
        inspectBootArea(reinterpret_cast<const std::uint8_t*>(bytes.data()), kCcmLength, bytes.size());
    if (!ok) {
        require(error.problem.find('\n') == std::string::npos && !error.problem.empty(), "a refusal is one line");
        const bool isAProblem = std::any_of(inspected.problems.begin(), inspected.problems.end(),
                                            [&](const Problem& p) { return error.problem.rfind(p.message, 0) == 0; });
        // Text padded with NUL bytes that reads as no boot image is refused as
        // every text reader refuses a NUL byte.
        const bool isNulText = error.problem.rfind("not text: a NUL byte", 0) == 0;
        require(isAProblem || isNulText, "a refusal is one of bootinspect's problems, or the NUL byte's");
        return 0;
    }

    auto base = std::make_unique<RegisterSet>();
    loadResetBase(*base);
    dcdmodel::Blocks model;
    std::copy(std::begin(base->ccm.words), std::end(base->ccm.words), model.ccm.begin());
    if (inspected.dcd) {
        for (const DcdCommand& command : inspected.dcd->commands) {
            if (command.kind != CommandKind::WriteData) continue;
            for (const AddressValuePair& pair : command.pairs)
                dcdmodel::write(model, pair.address, pair.value, commandWidth(command), operationOf(command));
        }
    }
    require(std::equal(model.ccm.begin(), model.ccm.end(), std::begin(registers->ccm.words)),
            "the CCM words are those the DCD's writes leave");
    require(std::equal(model.analog.begin(), model.analog.end(), std::begin(registers->analog.words)),
            "the analog words are those the DCD's writes leave");

    const SummarySource source(*registers, Wiring::Model);
    SummaryOptions options;
    options.format = size % 2 == 0 ? SummaryFormat::Tree : SummaryFormat::Tsv;
    std::size_t lines = 0;
    writeSummary(source.view(), options, [&](const std::string& line) {
        require(!line.empty() && line.back() == '\n', "output comes in whole lines");
        ++lines;
    });
    require(lines > 196, "every clock is printed");
    return 0;
}

#include "summary_loading.h"

#include <algorithm>

#include "file_read.h"
#include "number_text.h"
#include "register_io.h"
#include "source_file.h"
#include "text_encoding.h"

namespace summary_run {
namespace {

// A register file read whole: none that a board engineer writes comes near
// the limit, and /dev/zero or a huge file is refused before memory runs out.
FileReadResult readWholeRegisterFile(const std::string& path) {
    FileReadOptions options;
    options.sizeLimit = kRegisterFileMaxBytes;
    return readFile(path, options);
}

// The bytes that decide a file's form (source_file.h): the boot area of a
// boot image, else the whole file. A file over kRegisterFileMaxBytes is
// refused from its size before a byte of it is read, whatever its form; of
// a boot image within it only the boot area is read. A file given as an
// image (--form=image) is read by its boot area alone whatever its size: an
// nb0 of a whole OS is far over the limit. A pipe, which cannot be
// measured, is read whole. On failure returns false with the reason.
bool readSourceBytes(const std::string& path, std::string& bytes, std::uint64_t& fileSize, std::string& problem,
                     GivenForm given = GivenForm::Auto) {
    if (given != GivenForm::Auto && !givenFormReadsBootArea(given)) {
        FileReadResult read = readWholeRegisterFile(path);
        if (!read.ok()) {
            problem = registerFileReadProblem(read);
            return false;
        }
        bytes = std::move(read.bytes);
        fileSize = read.fileSize;
        return true;
    }
    FileReadOptions start;
    start.firstBytes = kProbeBytes;
    start.sizeLimit = givenFormReadsBootArea(given) ? FileReadOptions::kNoSizeLimit : kRegisterFileMaxBytes;
    FileReadResult read = readFile(path, start);
    if (read.failure == FileReadFailure::Measure) read = readWholeRegisterFile(path);
    if (!read.ok()) {
        problem = registerFileReadProblem(read);
        return false;
    }
    if (givenFormReadsBootArea(given) || isBootImageByItsStart(read.bytes, read.fileSize)) {
        read.bytes.resize(std::min<std::size_t>(read.bytes.size(), kCcmLength));
    } else if (read.bytes.size() != read.fileSize) {
        read = readWholeRegisterFile(path);
        if (!read.ok()) {
            problem = registerFileReadProblem(read);
            return false;
        }
    }
    bytes = std::move(read.bytes);
    fileSize = read.fileSize;
    return true;
}

// The analog block's 4096 bytes into `registers`, every analog register then
// known.
bool loadAnalogBytes(const std::string& name, std::string_view bytes, RegisterSet& registers,
                     const Messages& messages) {
    SourceError error;
    if (loadAnalogBlock(bytes, registers, error)) return true;
    messages.error(name, error);
    return false;
}

// The notes a DCD source gets: where its writes went.
void noteDcdEffect(const std::string& name, const SourceFile& file, const std::string& base, const Messages& messages) {
    const DcdEffect& e = file.dcd;
    const std::size_t total = e.ccm + e.analog + e.elsewhere + e.misaligned;
    messages.note(name, countText(total, "DCD write", "DCD writes") + ": " + std::to_string(e.ccm) +
                            " to the CCM and " + std::to_string(e.analog) + " to the analog block, applied over " +
                            base + "; " + std::to_string(e.elsewhere) +
                            " to other addresses (memory controller, pads) left out");
    if (e.misaligned != 0)
        messages.note(name, countText(e.misaligned, "write", "writes") +
                                " at an address that is not a multiple of its width left out");
    for (const std::string& reg : e.unread) {
        const ccm::Register& r = ccm::kRegisters[ccm::rowOf(reg)];
        const std::string written = "the DCD writes " + reg + " (" + hex32(kCcmPhysicalBase + r.offset) + ")";
        if (readInWiring(r, Wiring::Silicon) && reg == "CCSR")
            messages.note(name, written + ", the ARM's clock switch: the chip's wiring shows it in STEP and PLL1_SW, "
                                          "the model's wiring has no clock that reads it");
        else if (readInWiring(r, Wiring::Silicon))
            messages.note(name, written + ", the clock outputs' register: the chip's wiring shows it in CKO1, CKO2 "
                                          "and CLKO1, the model's wiring has no clock that reads it");
        else
            messages.note(name, written + ", which no clock of the tree reads: its value is kept, no rate shows it");
    }
    // A DCD of another i.MX: said once, the run goes on as for any DCD.
    if (const std::string other = anotherChipNote(e); !other.empty()) messages.note(name, other);
    for (const std::string& reg : e.unknown)
        messages.note(name,
                      "the DCD changes part of " + reg +
                          ", whose earlier value no source gives: it stays unknown, and the rates from it nominal");
}

// Loads the bytes that decide (readSourceBytes) over the base in `registers`,
// with clocksummary's error or notes for the file.
bool loadSourceBytes(const std::string& name, std::string_view bytes, std::uint64_t fileSize,
                     const std::string& baseText, RegisterSet& registers, SourceForm& form, const Messages& messages,
                     GivenForm given = GivenForm::Auto, const DcdTextOptions& dcdText = {}) {
    SourceFile file;
    SourceError error;
    if (!loadSourceFile(bytes, fileSize, registers, file, error, given, dcdText)) {
        messages.error(name, error);
        return false;
    }
    form = file.form;
    for (const SourceError& note : file.notes) messages.note(name, note);
    if (isDcd(file.form)) noteDcdEffect(name, file, baseText, messages);
    return true;
}

// --cpp: the text of a source through the C preprocessor. Returns the
// exit status to end with, or nothing when `bytes` holds its output.
std::optional<int> preprocessSource(const std::string& path, const CommandLine& command, std::string& bytes,
                                    std::uint64_t& fileSize, const Messages& messages) {
    PreprocessorRequest request = command.cppOptions.request;
    request.file = path;
    PreprocessorLimits limits = command.cppOptions.limits;
    limits.outputBytes = kPreprocessedTextMaxBytes;
    limits.program = kProgram;
    const PreprocessorResult run = runPreprocessor(request, limits);
    for (const std::string& line : preprocessorMessageLines(run)) messages.relay(line);
    if (run.status == PreprocessorStatus::Done) {
        bytes = run.output;
        fileSize = bytes.size();
        return std::nullopt;
    }
    if (preprocessorDidNotRun(run.status)) {
        messages.error("--cpp", run.problem);
        return kExitUsage;
    }
    messages.error(path, preprocessorProblem(run, limits));
    return kExitSourceError;
}

}  // namespace

// A limits file as text, read as every text file is: bounded by its own
// size limit, its byte order mark decoded, UTF-16 without one refused.
bool readLimitsFile(const std::string& path, std::string& text, std::string& problem) {
    FileReadOptions options;
    options.sizeLimit = kLimitsFileMaxBytes;
    const FileReadResult read = readFile(path, options);
    if (read.failure == FileReadFailure::TooLarge) {
        problem = "too large: a limits file may have at most " + std::to_string(kLimitsFileMaxBytes) + " bytes";
        return false;
    }
    if (!read.ok()) {
        problem = registerFileReadProblem(read);
        return false;
    }
    return decodeText(read.bytes, textEncodingOf(read.bytes), text, problem);
}

bool readWholeFile(const std::string& path, std::string& bytes, std::string& problem) {
    FileReadResult read = readWholeRegisterFile(path);
    if (!read.ok()) {
        problem = registerFileReadProblem(read);
        return false;
    }
    bytes = std::move(read.bytes);
    return true;
}

std::string baseDescription(const CommandLine& command) {
    std::string text = command.base == "reset"  ? "the CCM's reset values"
                       : command.base == "zero" ? "all-zero CCM registers"
                                                : command.base;
    if (!command.analogPath.empty()) text += " with the analog block of " + command.analogPath;
    return text;
}

bool loadBase(const CommandLine& command, RegisterSet& base, const Messages& messages) {
    if (command.base == "zero") {
        loadZeroBase(base);
    } else {
        loadResetBase(base);
    }
    if (command.base != "reset" && command.base != "zero") {
        std::string bytes;
        std::uint64_t fileSize = 0;
        std::string problem;
        if (!readSourceBytes(command.base, bytes, fileSize, problem, command.baseForm)) {
            messages.error(command.base, problem);
            return false;
        }
        SourceFile file;
        SourceError error;
        if (!loadSourceFile(bytes, fileSize, base, file, error, command.baseForm)) {
            messages.error(command.base, error);
            return false;
        }
        if (file.form != SourceForm::Settings && file.form != SourceForm::Snapshot) {
            messages.error(command.base, std::string("--base takes a register snapshot or settings text, not ") +
                                             sourceFormName(file.form));
            return false;
        }
    }
    if (!command.analogPath.empty()) {
        std::string bytes;
        std::string problem;
        if (!readWholeFile(command.analogPath, bytes, problem)) {
            messages.error(command.analogPath, problem);
            return false;
        }
        if (command.analogForm == GivenForm::Settings) {
            SourceFile file;
            SourceError error;
            if (!loadSourceFile(bytes, bytes.size(), base, file, error, GivenForm::Settings)) {
                messages.error(command.analogPath, error);
                return false;
            }
        } else if (!loadAnalogBytes(command.analogPath, bytes, base, messages)) {
            return false;
        }
    }
    return true;
}

bool isDcd(SourceForm form) {
    return form == SourceForm::DcdText || form == SourceForm::BinaryDcd || form == SourceForm::Image;
}

std::string countText(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::optional<int> loadFileSource(const SourceArgument& argument, const RegisterSet& base, const std::string& baseText,
                                  const CommandLine& command, LoadedSource& source, const Messages& messages,
                                  int trouble) {
    std::string bytes;
    std::uint64_t fileSize = 0;
    std::string problem;
    if (!readSourceBytes(argument.path, bytes, fileSize, problem, argument.form)) {
        messages.error(argument.path, problem);
        return trouble;
    }
    // Text only: a boot image or binary DCD given beside a .cfg stays as it is.
    // The preprocessor's output is text whatever its line markers hold (a
    // file name with a control byte is written into them raw): its form is
    // told by its first keyword, never by its bytes.
    GivenForm form = argument.form;
    if (command.cpp && bytes.size() == fileSize && preprocessorReadsText(bytes)) {
        if (const std::optional<int> done = preprocessSource(argument.path, command, bytes, fileSize, messages)) {
            return *done == kExitUsage ? kExitUsage : trouble;
        }
        if (form == GivenForm::Auto) form = looksLikeDcdText(bytes) ? GivenForm::DcdText : GivenForm::Settings;
    }
    source.registers = std::make_unique<RegisterSet>(base);
    if (!loadSourceBytes(argument.path, bytes, fileSize, baseText, *source.registers, source.form, messages, form,
                         command.dcdText))
        return trouble;
    return std::nullopt;
}

void releaseLive(const BoardAccess& board, LoadedSource& source) {
    if (source.analogMapping != nullptr) board.release(source.analogMapping, ccm::kAnalogLength);
    if (source.ccmMapping != nullptr) board.release(source.ccmMapping, kCcmLength);
    source.analogMapping = source.ccmMapping = nullptr;
}

bool mapLive(const BoardAccess& board, LoadedSource& source, const Messages& messages) {
    source.ccmMapping = board.map(kCcmPhysicalBase, kCcmLength, 0);
    if (source.ccmMapping == nullptr) {
        messages.error(kLiveName, std::string("cannot map the CCM registers (physical 0x020C4000, 4096 bytes): ") +
                                      board.lastFailure());
        return false;
    }
    source.analogMapping = board.map(ccm::kAnalogPhysicalBase, ccm::kAnalogLength, 0);
    if (source.analogMapping == nullptr) {
        messages.error(kLiveName, std::string("cannot map the analog registers (physical 0x020C8000, 4096 bytes): ") +
                                      board.lastFailure());
        releaseLive(board, source);
        return false;
    }
    return true;
}

AnalogWindow liveAnalogWindow(const LoadedSource& source) {
    AnalogWindow window;
    window.base = reinterpret_cast<std::uintptr_t>(source.analogMapping);
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row)
        window.known[row] = ccm::kRegisters[row].block == ccm::Block::Analog;
    return window;
}

std::unique_ptr<RegisterSet> readLiveRegisters(const LoadedSource& source) {
    auto registers = std::make_unique<RegisterSet>();
    loadZeroBase(*registers);
    for (std::size_t row = 0; row < ccm::kRegisterCount; ++row) {
        const ccm::Register& r = ccm::kRegisters[row];
        const void* block = r.block == ccm::Block::Ccm ? source.ccmMapping : source.analogMapping;
        registers->word(row) = readRegister(reinterpret_cast<std::uintptr_t>(block) + r.offset);
        registers->known.set(row);
    }
    return registers;
}

}  // namespace summary_run

bool loadRegisterFileBytes(const std::string& name, std::string_view bytes, std::uint64_t fileSize,
                           const std::string& baseText, RegisterSet& registers, const LineSink& err) {
    const summary_run::Messages messages(err);
    // The page has no --form: a file that starts as a boot image is read by
    // its boot area whatever its size (as --form=image reads it), any other
    // file over the limit is refused from its size.
    if (bytes.size() >= kProbeBytes && isBootImageByItsStart(bytes.substr(0, kProbeBytes), fileSize)) {
        bytes = bytes.substr(0, kCcmLength);
    } else if (fileSize > kRegisterFileMaxBytes) {
        messages.error(name, registerFileTooLargeProblem());
        return false;
    }
    SourceForm form = SourceForm::Settings;
    return summary_run::loadSourceBytes(name, bytes, fileSize, baseText, registers, form, messages);
}

bool loadAnalogBlockBytes(const std::string& name, std::string_view bytes, std::uint64_t fileSize,
                          RegisterSet& registers, const LineSink& err) {
    const summary_run::Messages messages(err);
    if (fileSize > kRegisterFileMaxBytes) {
        messages.error(name, registerFileTooLargeProblem());
        return false;
    }
    return summary_run::loadAnalogBytes(name, bytes, registers, messages);
}

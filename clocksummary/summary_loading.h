#pragma once
// Loading clocksummary's register sources: the files (read with a size
// limit, or by the boot area of a boot image), the base under settings text
// and DCDs (--base, --analog), the C preprocessor for --cpp, and the board's
// own blocks for --live. Errors and notes go out through Messages as the
// program prints them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "printable_text.h"
#include "summary_command_line.h"
#include "summary_run.h"
#include "summary_source.h"

namespace summary_run {

// A run's messages: errors end it, notes do not.
class Messages {
public:
    explicit Messages(const LineSink& err) : err_(err) {}

    // The problem goes through the escaping too: it may name other files
    // (--base, --analog) or quote the file's words, and escaping is the same
    // whether done once or twice.
    void error(const std::string& where, const std::string& problem) const {
        err_(std::string(kProgram) + ": " + printableText(where) + ": " + printableText(problem) + "\n");
    }
    void error(const std::string& where, const SourceError& e) const { error(atLine(where, e), e.problem); }
    void note(const std::string& where, const SourceError& n) const { note(atLine(where, n), n.problem); }
    void note(const std::string& where, const std::string& text) const { error(where, "note: " + text); }
    // Lines another program printed, each with its control bytes escaped.
    void relay(const std::string& lines) const {
        std::size_t pos = 0;
        while (pos < lines.size()) {
            std::size_t end = lines.find('\n', pos);
            if (end == std::string::npos) end = lines.size();
            err_(printableText(std::string_view(lines).substr(pos, end - pos)) + "\n");
            pos = end + 1;
        }
    }

private:
    // FILE:LINE, or FILE alone for what is about the whole file (line 0);
    // FILE is the one a line marker named, where the text has one.
    static std::string atLine(const std::string& where, const SourceError& e) {
        const std::string& file = e.file.empty() ? where : e.file;
        return e.line != 0 ? file + ":" + std::to_string(e.line) : file;
    }

    const LineSink& err_;
};

// One register source, loaded: its registers in memory (files) or the board's
// mappings (--live), and the summary built over them.
struct LoadedSource {
    std::string name;
    SourceForm form = SourceForm::Snapshot;
    std::unique_ptr<RegisterSet> registers;  // files, and --live for --format=dcd
    void* ccmMapping = nullptr;              // --live
    void* analogMapping = nullptr;
    std::unique_ptr<SummarySource> summary;
};

bool isDcd(SourceForm form);

std::string countText(std::size_t count, const char* one, const char* many);

// A file other than a register source (--limits, --analog) read whole, up to
// the register files' limit. On failure returns false with the reason.
bool readWholeFile(const std::string& path, std::string& bytes, std::string& problem);
// A limits file's text: its own size limit, a byte order mark or UTF-16 decoded.
bool readLimitsFile(const std::string& path, std::string& text, std::string& problem);

// What the registers under settings text and DCDs are, in words for the
// notes and the title.
std::string baseDescription(const CommandLine& command);

// The base under file sources: --base, then --analog over it.
bool loadBase(const CommandLine& command, RegisterSet& base, const Messages& messages);

// Loads a file source over `base` (through the C preprocessor with --cpp);
// on failure returns the exit status to end with, `trouble` when the file
// cannot be read or used.
std::optional<int> loadFileSource(const SourceArgument& argument, const RegisterSet& base, const std::string& baseText,
                                  const CommandLine& command, LoadedSource& source, const Messages& messages,
                                  int trouble);

// The board's CCM and analog blocks through boardio's read-only mapping.
// The summary only reads them.
bool mapLive(const BoardAccess& board, LoadedSource& source, const Messages& messages);
// Releases what mapLive mapped, if anything.
void releaseLive(const BoardAccess& board, LoadedSource& source);
// The mapped analog block as the summary reads it: every analog register known.
AnalogWindow liveAnalogWindow(const LoadedSource& source);
// The registers of the register table as the board has them now, for the
// DCD form and the planner.
std::unique_ptr<RegisterSet> readLiveRegisters(const LoadedSource& source);

}  // namespace summary_run

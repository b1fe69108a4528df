/*
 * Reads the board's file for --update and merges the run's DCD writes into it. readUpdateBoard
 * refuses a path that is also standard output, reads the whole file and checks it with
 * dcdUpdateFileProblem; with --cpp it runs the preprocessor once over the file and keeps the
 * output, the file its first line marker names, and a rerun callback. mergeIntoBoard hands the
 * text, the writes and that preprocessing to updateDcdText, which can call the callback on merged
 * text. The callback holds the CommandLine by reference, so the command must outlive the board's
 * preprocessing.
 */
#include "summary_update.h"

#include <filesystem>
#include <system_error>

#include "dcd_text.h"
#include "dcd_text_lines.h"
#include "host_files.h"
#include "preprocessor.h"
#include "temporary_file.h"

namespace summary_run {
namespace {

// The file the first line marker of the preprocessor's output names: the
// file given to it, as its markers write that name.
std::string markedFile(const std::string& output) {
    // "# 0 \"FILE\"" (newer preprocessors) or "# 1 \"FILE\"": read as line 1.
    const std::string first = output.substr(0, output.find('\n'));
    const std::size_t name = first.find('"');
    if (first.rfind("# ", 0) != 0 || name == std::string::npos) return {};
    // Rebuilt as a line-1 marker and a NOP line, so the DCD text reader decodes the quoted name,
    // escapes included, as it decodes any marker and reports it as the NOP line's file: `# 0
    // "a.cfg"` becomes `# 1 "a.cfg"` and then NOP, giving a.cfg. Output that does not open with a
    // marker gives an empty name.
    const std::string marker = "# 1 " + first.substr(name) + "\nNOP\n";
    DcdTextLineReader reader(marker);
    DcdTextLine line;
    return reader.next(line) ? line.file : std::string();
}

// Both preprocessor runs take their limits from here, so the rerun is held to the same output cap
// and program name as the first run; the user's other limits are kept.
PreprocessorLimits limitsOf(const CommandLine& command) {
    PreprocessorLimits limits = command.cppOptions.limits;
    limits.outputBytes = kPreprocessedTextMaxBytes;
    limits.program = kProgram;
    return limits;
}

// The merged raw text through the preprocessor, as the board's file went:
// written beside the board's file, so that its quoted includes are found
// where the board's are; in the temporary folder when that folder takes no
// file, with the board's folder searched first for includes.
bool rerunPreprocessor(const CommandLine& command, const std::string& raw, std::string& output, std::string& file,
                       std::string& problem) {
    PreprocessorRequest request = command.cppOptions.request;
    TemporaryFile merged;
    std::string besideProblem;
    // The first try writes beside the board's file. If that fails, the file goes in the temporary
    // folder under the board's file name, and the board's folder (or "." when the path has none)
    // is put first among the include folders.
    if (!merged.create(command.updatePath, "merged", besideProblem)) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
        const std::filesystem::path board = pathFromUtf8(command.updatePath);
        if (error || !merged.create(utf8FromPath(folder / board.filename()), "merged", problem)) {
            problem = "cannot write the merged text to read it back: " + besideProblem;
            return false;
        }
        const std::string boardFolder = utf8FromPath(board.parent_path());
        request.includes.insert(request.includes.begin(), boardFolder.empty() ? "." : boardFolder);
    }
    // A short write or a failed close refuses the rerun, since the preprocessor would then read
    // partial text.
    if (std::fwrite(raw.data(), 1, raw.size(), merged.stream()) != raw.size() || !merged.close()) {
        problem = "cannot write the merged text to read it back: " + merged.path();
        return false;
    }
    request.file = merged.path();
    const PreprocessorLimits limits = limitsOf(command);
    const PreprocessorResult run = runPreprocessor(request, limits);
    if (run.status != PreprocessorStatus::Done) {
        const std::vector<std::string> lines = preprocessorMessageLines(run);
        // The first message line the preprocessor gave, or a problem built from the run and its
        // limits when it gave none.
        problem = lines.empty() ? preprocessorProblem(run, limits) : lines.front();
        return false;
    }
    output = run.output;
    file = markedFile(output);
    return true;
}

std::optional<int> preprocessBoard(const CommandLine& command, const Messages& messages, UpdateBoard& board) {
    PreprocessorRequest request = command.cppOptions.request;
    request.file = command.updatePath;
    const PreprocessorLimits limits = limitsOf(command);
    const PreprocessorResult run = runPreprocessor(request, limits);
    // Every message line is relayed, even when the run succeeds.
    for (const std::string& line : preprocessorMessageLines(run)) messages.relay(line);
    // A preprocessor that could not be run at all is blamed on --cpp; one that ran and failed is
    // blamed on the board's file.
    if (preprocessorDidNotRun(run.status)) {
        messages.error("--cpp", run.problem);
        return kExitUsage;
    }
    if (run.status != PreprocessorStatus::Done) {
        messages.error(command.updatePath, preprocessorProblem(run, limits));
        return kExitUsage;
    }
    board.preprocessing = std::make_unique<DcdPreprocessing>();
    board.preprocessing->output = run.output;
    board.preprocessing->file = markedFile(run.output);
    // Captures `command` by reference: the callback must not be called after the CommandLine is
    // gone.
    board.preprocessing->rerun = [&command](const std::string& raw, std::string& output, std::string& file,
                                            std::string& problem) {
        return rerunPreprocessor(command, raw, output, file, problem);
    };
    return std::nullopt;
}

}  // namespace

std::optional<int> readUpdateBoard(const CommandLine& command, const Messages& messages, UpdateBoard& board) {
    if (isStandardOutput(command.updatePath)) {
        messages.error(command.updatePath,
                       "is standard output too, and the merge reads it: write the merged text to another file and "
                       "move it over afterwards (a shell's > empties the file before clocksummary starts)");
        return kExitUsage;
    }
    std::string problem;
    // The file's content is checked only when it was read; otherwise `problem` already holds the
    // read error.
    if (readWholeFile(command.updatePath, board.text, problem))
        problem = dcdUpdateFileProblem(command.updatePath, board.text, command.dcdText.bareNumbers, command.cpp);
    if (!problem.empty()) {
        messages.error(command.updatePath, problem);
        return kExitUsage;
    }
    if (command.cpp) return preprocessBoard(command, messages, board);
    return std::nullopt;
}

DcdUpdate mergeIntoBoard(const CommandLine& command, const UpdateBoard& board,
                         const std::vector<DcdClockWrite>& writes) {
    DcdUpdateOptions options;
    options.bare = command.dcdText.bareNumbers;
    // Null without --cpp, and then the text is merged as written.
    options.preprocessing = board.preprocessing.get();
    return updateDcdText(board.text, writes, options);
}

}  // namespace summary_run

/*
 * Stores each preprocessor option's value in the shared options: paths and definitions go into the
 * request, limits are parsed into `limits`. A later check then reports the first of these options
 * that was given without --cpp.
 */
#include "preprocessor_options.h"

std::string takePreprocessorOption(PreprocessorOption option, const char* value, PreprocessorOptions& options) {
    switch (option) {
        case PreprocessorOption::IncludeFolder: options.request.includes.push_back(value); return "";
        case PreprocessorOption::Define: options.request.defines.push_back(value); return "";
        case PreprocessorOption::ForcedInclude: options.request.forcedIncludes.push_back(value); return "";
        case PreprocessorOption::TimeLimit:
        case PreprocessorOption::MemoryLimit: {
            const std::string problem = option == PreprocessorOption::TimeLimit
                                            ? parsePreprocessorSeconds(value, options.limits)
                                            : parsePreprocessorMebibytes(value, options.limits);
            // Only a value that parsed flags the limits as given. A refused value leaves the flag
            // unchanged.
            if (problem.empty()) options.limitsGiven = true;
            return problem;
        }
    }
    return "";
}

std::string preprocessorOptionsWithoutCpp(const PreprocessorOptions& options) {
    const PreprocessorRequest& r = options.request;
    // If either list is non-empty, -I is named when there are includes, otherwise -D. For example,
    // with only a define given, the message is "-D applies to --cpp only".
    if (!(r.includes.empty() && r.defines.empty()))
        return std::string("-") + (r.includes.empty() ? "D" : "I") + " applies to --cpp only";
    if (!r.forcedIncludes.empty()) return "--include applies to --cpp only";
    if (options.limitsGiven) return "--cpp-time-limit and --cpp-memory-limit apply to --cpp only";
    return "";
}

#pragma once
// The C preprocessor's options as every host tool takes them beside --cpp:
// -I DIR, -D NAME[=VALUE], --include FILE, --cpp-time-limit=SECONDS and
// --cpp-memory-limit=MIB, with the one rule that each applies to --cpp only.
#include <string>

#include "preprocessor.h"

enum class PreprocessorOption {
    IncludeFolder,  // -I DIR
    Define,         // -D NAME[=VALUE]
    ForcedInclude,  // --include FILE (cpp -include)
    TimeLimit,      // --cpp-time-limit=SECONDS
    MemoryLimit,    // --cpp-memory-limit=MIB
};

struct PreprocessorOptions {
    PreprocessorRequest request;  // its `file` is left for the tool to fill in
    PreprocessorLimits limits;
    bool limitsGiven = false;
};

// Takes one option's value; returns the problem, empty when the value is good.
std::string takePreprocessorOption(PreprocessorOption option, const char* value, PreprocessorOptions& options);

// Without --cpp: the first option given that only --cpp uses ("-I applies to
// --cpp only", ...), empty when none is given.
std::string preprocessorOptionsWithoutCpp(const PreprocessorOptions& options);

#pragma once
// A board's image configuration (.cfg) read from a U-Boot source tree as
// U-Boot's own build preprocesses it: the tree's include/ and
// arch/arm/include/ folders, the .cfg's own folder, <asm/arch/...> as the
// part's arch-* folder, __ASSEMBLY__ defined, include/linux/kconfig.h read
// first (IS_ENABLED and the other macros over CONFIG_ options), and, where
// the tree is not configured (no include/config.h, as in a fresh clone), an
// empty configuration: empty <config.h> and <generated/autoconf.h>, and the
// part's CONFIG_MX6* macro defined in their place.
//
// The build makes asm/arch a link inside the tree when it is configured; a
// fresh clone has none, and the tree is the user's, so nothing is written
// into it. The link (and the empty config.h) go into a folder of the tool's
// own under the temporary folder, which is searched first and removed when
// the run ends (also when a signal stops it). Only where U-Boot keeps things
// is known here; nothing of U-Boot is read but the headers the .cfg includes.
#include <string>
#include <vector>

struct PreprocessorRequest;

// One row per part: where U-Boot keeps its headers under
// arch/arm/include/asm/, and the macro its configuration defines.
struct UbootPart {
    const char* name;         // as the tools name the part
    const char* archFolder;   // arch/arm/include/asm/<archFolder>, seen as asm/arch
    const char* configMacro;  // defined when the tree has no include/config.h
};

constexpr UbootPart kUbootParts[] = {
    // name          arch folder   configuration macro
    {"i.MX 6Quad",   "arch-mx6",   "CONFIG_MX6Q"},
};

// The part the tools describe (there is no choice of part yet).
inline constexpr const UbootPart& kUbootDefaultPart = kUbootParts[0];

// The folders of a tree that --uboot reads, relative to the tree.
constexpr const char* kUbootIncludeFolder = "include";
constexpr const char* kUbootArchIncludeFolder = "arch/arm/include";
constexpr const char* kUbootConfigHeader = "include/config.h";
constexpr const char* kUbootKconfigHeader = "include/linux/kconfig.h";

// Empty when `tree` looks like a U-Boot source tree for `part` (a folder
// with include/ and the part's arch/arm/include/asm/arch-* folder); else
// the problem, naming the tree and what it lacks.
std::string ubootTreeProblem(const std::string& tree, const UbootPart& part = kUbootDefaultPart);

// The folder of the tool's own that stands in for what the build would make
// in the tree: `folder`/asm/arch (a link to the part's arch-* folder) and,
// for a tree that is not configured, an empty `folder`/config.h and
// `folder`/generated/autoconf.h.
struct UbootScratch {
    std::string folder;
    bool emptyConfig = false;  // config.h and generated/autoconf.h made: the tree has none
    bool kconfig = false;      // the tree has include/linux/kconfig.h (a tree before 2014 has none)
    // Every path made, in the order to remove them (entries before their folders).
    std::vector<std::string> madePaths;
};

// The request for `file` read from `scratch.folder`'s tree: in this order,
// -I scratch, the tree's include/ and arch/arm/include/, the file's own
// folder, then the request's own -I; -D __ASSEMBLY__, the part's macro
// where the tree is not configured, then the request's own -D; the tree's
// include/linux/kconfig.h where it has one, then the request's --include
// files as given.
PreprocessorRequest ubootPreprocessorRequest(const PreprocessorRequest& given, const std::string& tree,
                                             const UbootScratch& scratch, const UbootPart& part = kUbootDefaultPart);

// Makes the scratch folder for `tree` under the system's temporary folder
// ($TMPDIR, else /tmp), its name starting with `program`. False with
// `problem` set when it cannot; what was made is then removed again.
bool makeUbootScratch(const std::string& tree, const std::string& program, UbootScratch& scratch,
                      std::string& problem, const UbootPart& part = kUbootDefaultPart);

// Removes what makeUbootScratch made; safe to call twice.
void removeUbootScratch(UbootScratch& scratch);

// The preprocessor's line markers name the headers it read through the
// scratch folder's asm/arch link; these are named again by their place in
// the tree (arch/arm/include/asm/arch-*), so messages point at files that
// stay after the run.
std::string ubootMarkersNamedInTree(const std::string& output, const std::string& tree, const UbootScratch& scratch,
                                    const UbootPart& part = kUbootDefaultPart);

// The same for the preprocessor's messages ("In file included from ...",
// "FILE:LINE:COLUMN: error: ..."), which name files as they are.
std::string ubootMessagesNamedInTree(const std::string& messages, const std::string& tree,
                                     const UbootScratch& scratch, const UbootPart& part = kUbootDefaultPart);

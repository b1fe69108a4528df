/*
 * Checks that a folder is a U-Boot source tree for a part, builds the preprocessor request that
 * reads a board .cfg through that tree, and renames scratch-folder paths in the preprocessor's
 * output and messages back to their place in the tree. On POSIX, makeUbootScratch makes a mkdtemp
 * folder holding asm/arch as a symlink to the part's absolute arch folder, plus empty config.h and
 * generated/autoconf.h when the tree has no include/config.h. The UbootScratch it fills drives
 * ubootPreprocessorRequest and both renamers. removeUbootScratch walks madePaths front to back. On
 * Windows and Emscripten builds, making the scratch folder always fails.
 */
#include "uboot_tree.h"

#include <string_view>

#include "host_files.h"
#include "preprocessor.h"
#include "printable_text.h"

namespace {

// `tree`/`relative`, without doubling a '/' the user ended the tree with.
std::string inTree(const std::string& tree, const std::string& relative) {
    // An empty tree yields `relative` alone; "u-boot/" and "u-boot" with "include" both give
    // "u-boot/include".
    if (tree.empty() || tree.back() == '/') return tree + relative;
    return tree + "/" + relative;
}

std::string partArchFolder(const UbootPart& part) {
    return std::string(kUbootArchIncludeFolder) + "/asm/" + part.archFolder;
}

// The folder a file is in, as the preprocessor would name it ("." for a
// bare name).
std::string folderOf(const std::string& file) {
    const std::size_t slash = file.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // "/x.cfg" gives "/", "a/b.cfg" gives "a", and "b.cfg" gives ".".
    if (slash == 0) return "/";
    return file.substr(0, slash);
}

// A file name as the preprocessor writes it between the quotes of a line
// marker: a backslash and a double quote escaped, every other byte raw.
std::string markerQuoted(const std::string& name) {
    std::string quoted;
    for (char c : name) {
        // A name such as a"b becomes a\"b.
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted;
}

}  // namespace

std::string ubootTreeProblem(const std::string& tree, const UbootPart& part) {
    // The escaped name is made first so that every message shows control characters escaped; the
    // checks then report only the first thing missing: the folder, then include/, then the part's
    // arch folder.
    const std::string shown = printableText(tree);
    if (tree.empty()) return "--uboot needs the folder of a U-Boot source tree";
    if (!isFolder(tree)) return "--uboot " + shown + ": not a folder";
    if (!isFolder(inTree(tree, kUbootIncludeFolder)))
        return "--uboot " + shown + ": not a U-Boot source tree: no " + kUbootIncludeFolder + "/ in it";
    if (!isFolder(inTree(tree, partArchFolder(part))))
        return "--uboot " + shown + ": not a U-Boot source tree for the " + part.name + ": no " +
               partArchFolder(part) + "/ in it";
    return "";
}

PreprocessorRequest ubootPreprocessorRequest(const PreprocessorRequest& given, const std::string& tree,
                                             const UbootScratch& scratch, const UbootPart& part) {
    PreprocessorRequest request;
    request.file = given.file;
    // Scratch comes first, so its config.h, generated/autoconf.h and asm/arch are found before the
    // tree's own (a configured tree's asm/arch may point at another part); the request's own -I
    // folders are searched last.
    request.includes = {scratch.folder, inTree(tree, kUbootIncludeFolder), inTree(tree, kUbootArchIncludeFolder),
                        folderOf(given.file)};
    request.includes.insert(request.includes.end(), given.includes.begin(), given.includes.end());
    request.defines = {"__ASSEMBLY__"};
    if (scratch.emptyConfig) request.defines.push_back(part.configMacro);
    request.defines.insert(request.defines.end(), given.defines.begin(), given.defines.end());
    // kconfig.h is forced in ahead of the request's own --include files, so they see its macros.
    if (scratch.kconfig) request.forcedIncludes.push_back(inTree(tree, kUbootKconfigHeader));
    request.forcedIncludes.insert(request.forcedIncludes.end(), given.forcedIncludes.begin(),
                                  given.forcedIncludes.end());
    return request;
}

std::string ubootMarkersNamedInTree(const std::string& output, const std::string& tree, const UbootScratch& scratch,
                                    const UbootPart& part) {
    // Both ends start at the opening quote and are escaped as in a marker, so only a name that
    // begins with the scratch folder matches; "/tmp/t-uboot-ab12/asm/arch/gates.h" becomes
    // TREE/arch/arm/include/asm/arch-mx6/gates.h.
    const std::string from = "\"" + markerQuoted(scratch.folder + "/asm/arch/");
    const std::string to = "\"" + markerQuoted(inTree(tree, partArchFolder(part)) + "/");
    std::string named;
    named.reserve(output.size());
    std::size_t pos = 0;
    while (pos < output.size()) {
        std::size_t end = output.find('\n', pos);
        // `end` sits just past the newline; a last line without one runs to the end of the output.
        end = end == std::string::npos ? output.size() : end + 1;
        const std::string_view line(output.data() + pos, end - pos);
        // A line marker: "# LINE "NAME"" and flags; the name follows the number.
        const std::size_t quote = line.find('"');
        // Only lines starting "# " with a name beginning at their first quote are rewritten, and
        // once per line; compare gives nonzero for a line shorter than `from`.
        if (line.size() > 2 && line[0] == '#' && line[1] == ' ' && quote != std::string_view::npos &&
            line.compare(quote, from.size(), from) == 0) {
            named.append(line.substr(0, quote));
            named.append(to);
            named.append(line.substr(quote + from.size()));
        } else {
            // Other lines, including the file's own text, are copied unchanged even if they name
            // the scratch folder.
            named.append(line);
        }
        pos = end;
    }
    return named;
}

std::string ubootMessagesNamedInTree(const std::string& messages, const std::string& tree,
                                     const UbootScratch& scratch, const UbootPart& part) {
    // Messages carry names unquoted, so every occurrence anywhere in the text is replaced.
    const std::string from = scratch.folder + "/asm/arch/";
    const std::string to = inTree(tree, partArchFolder(part)) + "/";
    std::string named;
    std::size_t pos = 0;
    // The search resumes past each match, so the replacement text is never scanned again.
    for (std::size_t at; (at = messages.find(from, pos)) != std::string::npos; pos = at + from.size()) {
        named.append(messages, pos, at - pos);
        named.append(to);
    }
    // Appends the tail after the last match, or the whole text when nothing matched; empty
    // messages give an empty result.
    named.append(messages, pos, std::string::npos);
    return named;
}

#if defined(_WIN32) || defined(__EMSCRIPTEN__)

// These builds run no preprocessor (see preprocessor.h), so they never need
// the folder.
bool makeUbootScratch(const std::string&, const std::string&, UbootScratch&, std::string& problem, const UbootPart&) {
    problem = "no C preprocessor: this build does not run one";
    return false;
}

void removeUbootScratch(UbootScratch& scratch) { scratch.madePaths.clear(); }

#else

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

// The tree's folder from the root: the link must hold wherever the
// preprocessor stands.
bool absolutePath(const std::string& path, std::string& absolute) {
    if (!path.empty() && path[0] == '/') {
        absolute = path;
        return true;
    }
    std::string here(4096, '\0');
    // The buffer doubles on ERANGE from 4096 bytes; after a failure at 2 MiB, or on any other
    // errno, the function gives up.
    while (getcwd(here.data(), here.size()) == nullptr) {
        if (errno != ERANGE || here.size() > (1u << 20)) return false;
        here.resize(here.size() * 2);
    }
    here.resize(std::strlen(here.c_str()));
    absolute = inTree(here, path);
    return true;
}

// A folder or an empty file in the scratch folder, noted first in the
// paths to remove, so that it goes before the folder it is in.
bool makeFolder(const std::string& path, UbootScratch& scratch) {
    if (mkdir(path.c_str(), 0700) != 0) return false;
    // Inserting at the front makes each path go before the folder it was made in.
    scratch.madePaths.insert(scratch.madePaths.begin(), path);
    return true;
}

bool makeEmptyFile(const std::string& path, UbootScratch& scratch) {
    // O_EXCL with O_NOFOLLOW makes the call fail if anything, a symlink included, already stands
    // at the path.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    scratch.madePaths.insert(scratch.madePaths.begin(), path);
    return true;
}

std::string temporaryFolder() {
    const char* set = std::getenv("TMPDIR");
    // A relative TMPDIR is ignored in favour of /tmp.
    return set != nullptr && set[0] == '/' ? set : "/tmp";
}

}  // namespace

bool makeUbootScratch(const std::string& tree, const std::string& program, UbootScratch& scratch,
                      std::string& problem, const UbootPart& part) {
    // Resetting first means a failure before mkdtemp leaves madePaths empty, so nothing is
    // removed.
    scratch = UbootScratch{};
    std::string arch;
    // The link target must be absolute because it is resolved from the scratch folder: from /w,
    // tree "u-boot" gives /w/u-boot/arch/arm/include/asm/arch-mx6.
    if (!absolutePath(inTree(tree, partArchFolder(part)), arch)) {
        problem = "cannot name the current folder: " + std::string(std::strerror(errno));
        return false;
    }
    std::string pattern = inTree(temporaryFolder(), program + "-uboot-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        problem = "cannot make a temporary folder for --uboot in " + printableText(temporaryFolder()) + ": " +
                  std::strerror(errno);
        return false;
    }
    scratch.folder = pattern;
    // The folder itself stays last, since every later path is inserted in front of it.
    // Unconfigured, the order ends as autoconf.h, generated, config.h, asm/arch, asm, folder.
    scratch.madePaths.push_back(scratch.folder);
    const std::string asmFolder = scratch.folder + "/asm";
    const std::string link = asmFolder + "/arch";
    bool made = makeFolder(asmFolder, scratch) && symlink(arch.c_str(), link.c_str()) == 0;
    if (made) scratch.madePaths.insert(scratch.madePaths.begin(), link);
    // A configured tree keeps its own config.h; the empty ones are made only when it has none.
    if (made && access(inTree(tree, kUbootConfigHeader).c_str(), F_OK) != 0) {
        made = makeEmptyFile(scratch.folder + "/config.h", scratch) &&
               makeFolder(scratch.folder + "/generated", scratch) &&
               makeEmptyFile(scratch.folder + "/generated/autoconf.h", scratch);
        scratch.emptyConfig = made;
    }
    scratch.kconfig = access(inTree(tree, kUbootKconfigHeader).c_str(), F_OK) == 0;
    if (!made) {
        // errno still holds the failing call's error, because removeUbootScratch runs only after
        // strerror has been read.
        problem = "cannot make " + printableText(scratch.folder) + " for --uboot: " + std::strerror(errno);
        removeUbootScratch(scratch);
        return false;
    }
    return true;
}

void removeUbootScratch(UbootScratch& scratch) {
    for (const std::string& path : scratch.madePaths) {
        // unlink removes files and the link, not its target; when it fails the path is taken to be
        // a folder. A second call finds the list empty and does nothing.
        if (unlink(path.c_str()) != 0) rmdir(path.c_str());
    }
    scratch.madePaths.clear();
}

#endif

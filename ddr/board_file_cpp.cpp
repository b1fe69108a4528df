/*
 * Builds the text to hand the C preprocessor for a U-Boot board file, finds the headers it names
 * that no folder holds, and writes both into a temporary folder. boardFileSource puts the SPL
 * macros and a line marker before the file's text. It then walks the #include lines of the file,
 * and of any quoted-form header found beside it, collecting the names it cannot resolve. A
 * TemporaryFolder is created first. writeBoardFileSource then writes board.c and an empty file for
 * each collected name under headers/, and the folder's destructor removes it all.
 */
#include "board_file_cpp.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "file_read.h"

namespace ddr {
namespace {

namespace fs = std::filesystem;

// What U-Boot's build gives an SPL's files: the SPL build switched on, and
// IS_ENABLED(CONFIG_X) 1 where CONFIG_X is defined as 1, else 0 (a defined
// option expands to "1", which pastes into a name that expands to a comma
// and so moves the 1 into the second place), CONFIG_IS_ENABLED(X) asking
// for CONFIG_SPL_X as the SPL build does.
constexpr const char* kSplPrelude =
    "#define CONFIG_SPL_BUILD 1\n"
    "#define CONFIG_XPL_BUILD 1\n"
    "#define DDRSUMMARY_COMMA_WHEN_1 ,\n"
    "#define DDRSUMMARY_SECOND(first, second, ...) second\n"
    "#define DDRSUMMARY_ONE_IF_COMMA(text) DDRSUMMARY_SECOND(text 1, 0, 0)\n"
    "#define DDRSUMMARY_IS_ONE(value) DDRSUMMARY_ONE_IF_COMMA(DDRSUMMARY_COMMA_WHEN_##value)\n"
    "#define IS_ENABLED(option) DDRSUMMARY_IS_ONE(option)\n"
    "#define CONFIG_IS_ENABLED(option) IS_ENABLED(CONFIG_SPL_##option)\n";

// The name in a C string literal, as a line marker takes it.
std::string quoted(const std::string& name) {
    // Quote, backslash, control bytes and DEL become three-digit octal escapes, so a newline in
    // the name becomes \012. Bytes from 0x80 up pass unchanged, so a UTF-8 name keeps its bytes.
    std::string out = "\"";
    for (unsigned char c : name) {
        if (c == '"' || c == '\\' || c < 0x20 || c == 0x7F) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

struct Include {
    std::string header;
    bool quotedForm;
};

// The #include lines of a text: the header and its form.
std::vector<Include> includesOf(const std::string& text) {
    std::vector<Include> out;
    // Each pass takes one line. When no newline is left, find gives npos, min clamps it to the
    // size, and start steps past the end, which ends the loop. A line counts when its first
    // non-blank is '#' and the next word starts with "include". The header then runs from the
    // first < or " to the matching > or ". For example, "#  include <a.h>" yields a.h in angle
    // form. A line with no closing delimiter is skipped, and #if blocks and comments are not
    // considered.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t hash = line.find_first_not_of(" \t");
        if (hash == std::string::npos || line[hash] != '#') continue;
        const std::size_t word = line.find_first_not_of(" \t", hash + 1);
        if (word == std::string::npos || line.compare(word, 7, "include") != 0) continue;
        const std::size_t open = line.find_first_of("<\"", word + 7);
        if (open == std::string::npos) continue;
        const std::size_t close = line.find(line[open] == '<' ? '>' : '"', open + 1);
        if (close == std::string::npos) continue;
        out.push_back({line.substr(open + 1, close - open - 1), line[open] == '"'});
    }
    return out;
}

// A header name a stand-in may be made for: relative, without "..".
bool safeHeaderName(const std::string& name) {
    // An empty name, an absolute path, or a path with a root name (such as a drive) or a root
    // directory is refused. So is any name with a ".." element. Such names are never collected, so
    // no file is written for them.
    const fs::path p = fs::u8path(name);
    if (name.empty() || p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    for (const fs::path& part : p)
        if (part == "..") return false;
    return true;
}

}  // namespace

BoardFileSource boardFileSource(const std::string& text, const std::string& path,
                                const std::vector<std::string>& includes, std::size_t maxFiles, std::size_t maxBytes) {
    BoardFileSource out;
    out.text = std::string(kSplPrelude) + "# 1 " + quoted(path) + "\n" + text;
    if (out.text.back() != '\n') out.text += '\n';
    // read holds every header path already taken, so a header included twice, or two headers
    // including each other, is read once. missing is a set, so each name appears once in the
    // result, in sorted order.
    std::set<std::string> missing, read;
    struct Pending {
        std::string text;
        fs::path folder;
    };
    // A work list, taken from the back, that starts with the board file's text and folder. Each
    // entry carries its own folder so that its quoted includes are searched relative to it.
    std::vector<Pending> queue = {{text, fs::u8path(path).parent_path()}};
    while (!queue.empty()) {
        const Pending file = std::move(queue.back());
        queue.pop_back();
        for (const Include& inc : includesOf(file.text)) {
            std::vector<fs::path> places;
            // A quoted include looks first in the including file's folder, then in each -I folder
            // in order. An angle include looks only in the -I folders. The first folder holding a
            // regular file wins, and an error from is_regular_file counts as not found.
            if (inc.quotedForm) places.push_back(file.folder);
            for (const std::string& dir : includes) places.push_back(fs::u8path(dir));
            std::error_code error;
            fs::path found;
            for (const fs::path& place : places)
                if (found.empty() && fs::is_regular_file(place / fs::u8path(inc.header), error))
                    found = place / fs::u8path(inc.header);
            if (found.empty()) {
                if (safeHeaderName(inc.header)) missing.insert(inc.header);
                continue;
            }
            // A header beside the board file may include U-Boot's in turn.
            if (!inc.quotedForm || read.size() >= maxFiles || !read.insert(found.u8string()).second) continue;
            FileReadOptions options;
            options.sizeLimit = maxBytes;
            FileReadResult header = readFile(found.u8string(), options);
            if (header.ok()) queue.push_back({std::move(header.bytes), found.parent_path()});
        }
    }
    out.missing.assign(missing.begin(), missing.end());
    return out;
}

TemporaryFolder::~TemporaryFolder() {
    // An object whose create never succeeded has an empty path_ and removes nothing. Errors while
    // removing are ignored.
    if (path_.empty()) return;
    std::error_code error;
    fs::remove_all(fs::u8path(path_), error);
}

bool TemporaryFolder::create(std::string& problem) {
#ifdef _WIN32
    problem = "no temporary folder for the C preprocessor on Windows";
    return false;
#else
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) {
        problem = "no temporary folder: " + error.message();
        return false;
    }
    // mkdtemp replaces the six X's in place with a unique suffix and creates the folder. That is
    // why name is a writable std::string buffer and path_ is taken from it afterwards.
    std::string name = (base / "ddrsummary-cpp-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) {
        problem = "cannot make a folder in " + base.string();
        return false;
    }
    path_ = name;
    return true;
#endif
}

bool writeBoardFileSource(const BoardFileSource& source, const std::string& folder, std::string& file,
                          std::string& problem) {
    const fs::path root = fs::u8path(folder);
    // Parent folders are created with errors ignored; a failure there shows up when the stream
    // cannot open. An existing file is truncated. Success is read from the stream state after
    // close, which catches both open and write failures, and problem is set on failure.
    const auto write = [&](const fs::path& at, const std::string& bytes) {
        std::error_code error;
        fs::create_directories(at.parent_path(), error);
        std::ofstream out(at, std::ios::binary | std::ios::trunc);
        out << bytes;
        out.close();
        if (!out) problem = "cannot write " + at.u8string();
        return static_cast<bool>(out);
    };
    // file is set before the write, so it names board.c even when the write fails. The first file
    // that cannot be written stops the loop, and files written before it remain.
    file = (root / "board.c").u8string();
    if (!write(root / "board.c", source.text)) return false;
    for (const std::string& header : source.missing)
        if (!write(root / "headers" / fs::u8path(header), "")) return false;
    return true;
}

}  // namespace ddr

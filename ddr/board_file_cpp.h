#pragma once
// A U-Boot board file made ready for the C preprocessor without U-Boot's
// headers: what U-Boot's build gives every file of an SPL (CONFIG_SPL_BUILD,
// IS_ENABLED, CONFIG_IS_ENABLED) first, then a line marker that names the
// file, then its text; and the headers it (or a header of its own folder it
// includes) names that neither its folder nor an -I folder holds, each of
// which the preprocessor then reads as an empty file. The DDR structs need
// nothing from those headers: their names are the tool's own vocabulary.
#include <cstddef>
#include <string>
#include <vector>

namespace ddr {

struct BoardFileSource {
    std::string text;                  // the C source to preprocess
    std::vector<std::string> missing;  // header names to stand in as empty files, relative, no ".."
};

// `text`: the file's decoded text; `path`: its name as given; `includes`:
// the -I folders. Local headers are read (at most `maxFiles`, each up to
// `maxBytes`) only to find what they include.
BoardFileSource boardFileSource(const std::string& text, const std::string& path,
                                const std::vector<std::string>& includes, std::size_t maxFiles = 64,
                                std::size_t maxBytes = 1 << 20);

// A folder of this process's own in the system's temporary folder (made
// with mode 0700), removed with everything in it when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder() = default;
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    bool create(std::string& problem);
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Writes `source` into `folder` as the file to preprocess (its path comes
// back in `file`) and an empty stand-in for each missing header under
// folder/headers (the folder to give the preprocessor last with -I).
bool writeBoardFileSource(const BoardFileSource& source, const std::string& folder, std::string& file,
                          std::string& problem);

}  // namespace ddr

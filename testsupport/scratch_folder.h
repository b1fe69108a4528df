#pragma once
// A scratch folder for tests that work on real files: a fresh folder under
// the system's temporary folder ($TMPDIR, else /tmp), made with a unique
// name and removed with everything in it when the object goes.
#include <filesystem>
#include <string>
#include <string_view>

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // The path of `name` inside the folder ("" gives the folder with a
    // trailing slash).
    std::string path(const std::string& name) const { return root_.string() + "/" + name; }
    // Writes `bytes` to a file of that name in the folder, replacing any;
    // returns its path.
    std::string write(const std::string& name, std::string_view bytes) const;

private:
    std::filesystem::path root_;
};

// Makes a Unix socket file at `path` (bound, then closed: the file stays,
// and opening it fails as it does for any socket). False when the path is
// too long for a socket address or binding fails.
bool makeUnixSocket(const std::string& path);

/*
 * Creates the unique scratch folder with mkdtemp, stores it in root_ for path and write to build
 * on, and deletes the whole tree in the destructor while ignoring errors; it also makes socket
 * files.
 */
#include "scratch_folder.h"

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

ScratchFolder::ScratchFolder() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    // mkdtemp fills in the six X's in place, so the pattern must be a writable string; /tmp stands
    // in when the temporary folder cannot be found.
    std::string pattern = ((ec ? std::filesystem::path("/tmp") : base) / "board-tools-test-XXXXXX").string();
    // Without a folder of its own a test would write into a shared one;
    // nothing can go on.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror(("cannot create a scratch folder " + pattern).c_str());
        std::abort();
    }
    root_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // Uses the error_code overload so the destructor never throws.
    std::filesystem::remove_all(root_, ignored);
}

std::string ScratchFolder::write(const std::string& name, std::string_view bytes) const {
    const std::string file = path(name);
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

bool makeUnixSocket(const std::string& path) {
    sockaddr_un address{};
    // The copy includes the terminating null, so the path must be strictly shorter than sun_path.
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    if (descriptor < 0) return false;
    const bool bound = bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // Closing leaves the bound socket file in place.
    close(descriptor);
    return bound;
}

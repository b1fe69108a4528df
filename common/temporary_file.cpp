#include "temporary_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "host_files.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Names are tried until one is free; only a file already there (a left-over,
// a planted link) makes a name unusable, and 100 such in a row are no chance.
constexpr int kAttempts = 100;

std::string randomPart() {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 generator = [] {
        std::seed_seq seeds{static_cast<std::uint64_t>(std::random_device{}()),
                            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
        return std::mt19937_64(seeds);
    }();
    std::string part(12, 'x');
    for (char& c : part) c = kAlphabet[generator() % (sizeof kAlphabet - 1)];
    return part;
}

#ifdef _WIN32
// CREATE_NEW fails when anything of that name exists, a link included.
std::FILE* createNew(const fs::path& path, bool& exists, std::string& problem) {
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        problem = std::system_category().message(static_cast<int>(error));
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        problem = std::strerror(errno);
        return nullptr;
    }
    std::FILE* stream = _fdopen(descriptor, "wb");
    if (stream == nullptr) {
        problem = std::strerror(errno);
        _close(descriptor);
    }
    return stream;
}
#else
// O_EXCL fails when anything of that name exists, a dangling link included;
// O_NOFOLLOW says so twice.
std::FILE* createNew(const fs::path& path, bool& exists, std::string& problem) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        exists = errno == EEXIST;
        problem = std::strerror(errno);
        return nullptr;
    }
    std::FILE* stream = fdopen(descriptor, "wb");
    if (stream == nullptr) {
        problem = std::strerror(errno);
        close(descriptor);
    }
    return stream;
}
#endif

}  // namespace

TemporaryFile::~TemporaryFile() {
    close();
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove(pathFromUtf8(path_), ignored);
}

bool TemporaryFile::create(const std::string& target, const std::string& tag, std::string& problem) {
    const fs::path targetPath = pathFromUtf8(target);
    const std::string prefix = "." + utf8FromPath(targetPath.filename()) + "." + tag + "-";
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const fs::path candidate = targetPath.parent_path() / pathFromUtf8(prefix + randomPart());
        bool exists = false;
        stream_ = createNew(candidate, exists, problem);
        if (stream_ != nullptr) {
            path_ = utf8FromPath(candidate);
            return true;
        }
        if (!exists) return false;
    }
    problem = "every name tried was taken";
    return false;
}

#ifdef _WIN32
// Windows files have no owner or mode bits to carry over.
bool TemporaryFile::takeModeAndOwnerOf(const std::string&, std::string&) { return true; }
#else
bool TemporaryFile::takeModeAndOwnerOf(const std::string& target, std::string& problem) {
    struct stat status;
    if (stat(target.c_str(), &status) != 0) return true;
    const int descriptor = fileno(stream_);
    // The owner first: changing it clears the set-user-ID and set-group-ID
    // bits, which the mode then sets again. Someone else's file keeps at
    // least its group when this user belongs to it; otherwise the new file
    // is this user's, as any file they write.
    if (fchown(descriptor, status.st_uid, status.st_gid) != 0 &&
        fchown(descriptor, static_cast<uid_t>(-1), status.st_gid) != 0) {
        // Neither owner nor group could be kept: the file stays this user's.
    }
    if (fchmod(descriptor, status.st_mode & 07777) == 0) return true;
    problem = std::strerror(errno);
    return false;
}
#endif

bool TemporaryFile::close() {
    if (stream_ == nullptr) return true;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    return closed;
}

bool TemporaryFile::renameOver(const std::string& target, std::string& problem) {
    if (!replaceFile(path_, target, problem)) return false;
    path_.clear();
    return true;
}

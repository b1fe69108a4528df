/*
 * Gives the host tools one set of file calls on both hosts. On Windows a UTF-8 path is converted
 * to UTF-16 and passed to the wide API, and a system error code becomes UTF-8 text. Elsewhere the
 * POSIX calls take the path as it is. runWithUtf8Arguments rebuilds a wide argv as UTF-8 before
 * calling the program's run. Flushing a stream to storage, replacing one file with another and
 * syncing a folder are separate calls, so a caller chooses their order.
 */
#include "host_files.h"

#include <cerrno>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32

namespace {

// Two passes: the first call, with no buffer, returns the UTF-16 length; the second fills a string
// of that length. Empty input returns early because a zero length makes the call fail.
std::wstring wideFromUtf8(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// With -1 as the length the count includes the terminating null, so 1 means an empty string and 0
// a failure, and both give "".
std::string utf8FromWide(const wchar_t* wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return std::string();
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
    text.pop_back();  // the terminating null
    return text;
}

// FormatMessageW allocates the text itself, hence LocalFree. Trailing line breaks and periods are
// stripped so the text fits inside a sentence: "Access is denied.\r\n" becomes "Access is denied".
std::string windowsError(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? utf8FromWide(text) : "error " + std::to_string(code);
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

}  // namespace

// The pointers point into `arguments`, which is not changed after they are taken and outlives the
// call to run. The extra null pointer ends the array, as argv[argc] is expected to.
int runWithUtf8Arguments(int argc, wchar_t* argv[], int (*run)(int argc, char* argv[])) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(utf8FromWide(argv[i]));
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return run(argc, pointers.data());
}

std::FILE* openFile(const std::string& path, const char* mode) {
    return _wfopen(wideFromUtf8(path).c_str(), wideFromUtf8(mode).c_str());
}

bool isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wideFromUtf8(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Mode 2 asks only for write permission.
bool isWritable(const std::string& path) { return _waccess(wideFromUtf8(path).c_str(), 2) == 0; }

// long stays 32 bits on Windows: the C runtime's 64-bit pair.
bool seekFile(std::FILE* stream, std::int64_t offset, int origin) { return _fseeki64(stream, offset, origin) == 0; }

std::int64_t tellFile(std::FILE* stream) { return _ftelli64(stream); }

// fflush moves the C library's buffer to the system, then _commit or fsync pushes it to storage;
// both must succeed.
bool syncFile(std::FILE* stream) { return std::fflush(stream) == 0 && _commit(_fileno(stream)) == 0; }

// MOVEFILE_WRITE_THROUGH returns only when the rename is on the storage.
bool replaceFile(const std::string& from, const std::string& to, std::string& problem) {
    if (MoveFileExW(wideFromUtf8(from).c_str(), wideFromUtf8(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    problem = windowsError(GetLastError());
    return false;
}

// Nothing to do here: the write-through move has already reached the storage.
bool syncFolder(const std::string&, std::string&) { return true; }

#else

std::FILE* openFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool isFolder(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isWritable(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

// Without a 64-bit off_t, fseeko and ftello could not reach past 2 GiB on a 32-bit build.
static_assert(sizeof(off_t) >= 8, "build with _FILE_OFFSET_BITS=64");

bool seekFile(std::FILE* stream, std::int64_t offset, int origin) {
    return fseeko(stream, static_cast<off_t>(offset), origin) == 0;
}

std::int64_t tellFile(std::FILE* stream) { return static_cast<std::int64_t>(ftello(stream)); }

bool syncFile(std::FILE* stream) { return std::fflush(stream) == 0 && fsync(fileno(stream)) == 0; }

bool replaceFile(const std::string& from, const std::string& to, std::string& problem) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    problem = std::strerror(errno);
    return false;
}

bool syncFolder(const std::string& folder, std::string& problem) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        problem = std::strerror(errno);
        return false;
    }
    // Some file systems cannot fsync a folder and answer EINVAL or ENOTSUP; those count as synced
    // instead of failing.
    const bool synced = fsync(descriptor) == 0 || errno == EINVAL || errno == ENOTSUP;
    if (!synced) problem = std::strerror(errno);
    close(descriptor);
    return synced;
}

#endif

// Leaves the stream at its end, so a caller that reads afterwards must seek back first.
std::optional<std::uint64_t> measureFile(std::FILE* stream) {
    if (!seekFile(stream, 0, SEEK_END)) return std::nullopt;
    const std::int64_t position = tellFile(stream);
    if (position < 0) return std::nullopt;
    return static_cast<std::uint64_t>(position);
}

std::filesystem::path pathFromUtf8(const std::string& path) { return std::filesystem::u8path(path); }

std::string utf8FromPath(const std::filesystem::path& path) { return path.u8string(); }

#ifdef _WIN32

// Only a disk file is compared, since a console or pipe gives no file index. The same volume
// serial and file index mean the same file. FILE_FLAG_BACKUP_SEMANTICS lets a folder open too, and
// access 0 asks only for its information.
bool isStandardOutput(const std::string& path) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    BY_HANDLE_FILE_INFORMATION outInfo;
    if (out == INVALID_HANDLE_VALUE || out == nullptr || GetFileType(out) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(out, &outInfo))
        return false;
    const HANDLE file =
        CreateFileW(wideFromUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION fileInfo;
    const bool known = GetFileInformationByHandle(file, &fileInfo) != 0;
    CloseHandle(file);
    return known && fileInfo.dwVolumeSerialNumber == outInfo.dwVolumeSerialNumber &&
           fileInfo.nFileIndexHigh == outInfo.nFileIndexHigh && fileInfo.nFileIndexLow == outInfo.nFileIndexLow;
}

#else

// The same device and inode mean `path` is the file standard output already writes to, as in "tool
// -o out.bin > out.bin".
bool isStandardOutput(const std::string& path) {
    struct stat out {};
    struct stat file {};
    return fstat(STDOUT_FILENO, &out) == 0 && stat(path.c_str(), &file) == 0 && out.st_dev == file.st_dev &&
           out.st_ino == file.st_ino;
}

#endif

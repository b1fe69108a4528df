#include "file_read.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "host_files.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// The few calls that differ between hosts. On Windows a path is UTF-8 and
// goes to the wide API; there are no FIFOs to wait on there.
#ifdef _WIN32
using FileStatus = struct _stat64;

bool statusOfPath(const std::string& path, FileStatus& status) {
    return _wstat64(pathFromUtf8(path).c_str(), &status) == 0;
}

int openToRead(const std::string& path, bool) { return _wopen(pathFromUtf8(path).c_str(), _O_RDONLY | _O_BINARY); }
bool statusOfOpen(int descriptor, FileStatus& status) { return _fstat64(descriptor, &status) == 0; }
long long seekTo(int descriptor, long long offset, int origin) { return _lseeki64(descriptor, offset, origin); }
long long readSome(int descriptor, char* into, std::size_t count) {
    return _read(descriptor, into, static_cast<unsigned>(std::min<std::size_t>(count, INT_MAX)));
}
void closeFile(int descriptor) { _close(descriptor); }
#else
using FileStatus = struct stat;

bool statusOfPath(const std::string& path, FileStatus& status) { return stat(path.c_str(), &status) == 0; }

int openToRead(const std::string& path, bool withoutBlocking) {
    return open(path.c_str(), O_RDONLY | O_CLOEXEC | (withoutBlocking ? O_NONBLOCK : 0));
}
bool statusOfOpen(int descriptor, FileStatus& status) { return fstat(descriptor, &status) == 0; }
long long seekTo(int descriptor, long long offset, int origin) {
    return static_cast<long long>(lseek(descriptor, static_cast<off_t>(offset), origin));
}
long long readSome(int descriptor, char* into, std::size_t count) {
    return static_cast<long long>(read(descriptor, into, count));
}
void closeFile(int descriptor) { close(descriptor); }
#endif

// Closes the file when the read is over, whichever way it ends.
class OpenFile {
public:
    explicit OpenFile(int descriptor) : descriptor_(descriptor) {}
    ~OpenFile() {
        if (descriptor_ >= 0) closeFile(descriptor_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int get() const { return descriptor_; }

private:
    int descriptor_;
};

FileReadResult failed(FileReadFailure failure, int error) {
    FileReadResult result;
    result.failure = failure;
    result.error = error;
    return result;
}

FileKind kindOf(unsigned mode) {
    switch (mode & S_IFMT) {
        case S_IFREG:
            return FileKind::Regular;
        case S_IFDIR:
            return FileKind::Folder;
        case S_IFCHR:
            return FileKind::CharacterDevice;
        case S_IFIFO:
            return FileKind::Fifo;
#ifndef _WIN32
        case S_IFBLK:
            return FileKind::BlockDevice;
        case S_IFSOCK:
            return FileKind::Socket;
#endif
        default:
            return FileKind::Other;
    }
}

bool takes(FileKinds accepted, FileKind kind) {
    return kind == FileKind::Regular ||
           (kind == FileKind::BlockDevice && accepted == FileKinds::RegularFilesAndBlockDevices);
}

// Reads until `count` bytes are in or the file ends; -1 on an error.
long long readFully(int descriptor, char* into, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        const long long now = readSome(descriptor, into + got, count - got);
        if (now < 0 && errno == EINTR) continue;
        if (now < 0) return -1;
        if (now == 0) break;
        got += static_cast<std::size_t>(now);
    }
    return static_cast<long long>(got);
}

// Reads to the end, but never more than one byte past the limit: that byte
// is enough to know the file is too large.
void readToEnd(int descriptor, std::uint64_t sizeLimit, std::uint64_t sizeNow, FileReadResult& result) {
    const std::uint64_t readLimit = sizeLimit == FileReadOptions::kNoSizeLimit ? sizeLimit : sizeLimit + 1;
    if (sizeNow < readLimit) result.bytes.reserve(static_cast<std::size_t>(sizeNow));
    char chunk[65536];
    for (;;) {
        const std::uint64_t room = readLimit - result.bytes.size();
        const long long got =
            readFully(descriptor, chunk, static_cast<std::size_t>(std::min<std::uint64_t>(room, sizeof chunk)));
        if (got < 0) {
            result.failure = FileReadFailure::Read;
            result.error = errno;
            result.bytes.clear();
            return;
        }
        result.bytes.append(chunk, static_cast<std::size_t>(got));
        if (result.bytes.size() > sizeLimit) {
            result.failure = FileReadFailure::TooLarge;
            result.fileSize = result.bytes.size();
            std::string().swap(result.bytes);
            return;
        }
        if (got == 0) break;
    }
    result.fileSize = result.bytes.size();
}

// Seeks to the end and back; false when either seek fails. A block device
// measures so too (its status gives no size).
bool measure(int descriptor, std::uint64_t& size) {
    const long long end = seekTo(descriptor, 0, SEEK_END);
    if (end < 0 || seekTo(descriptor, 0, SEEK_SET) != 0) return false;
    size = static_cast<std::uint64_t>(end);
    return true;
}

// Counts the bytes from the current position to the end without keeping
// them; false with `result` failed when reading fails or the count passes
// the limit.
bool countToEnd(int descriptor, std::uint64_t sizeLimit, std::uint64_t& count, FileReadResult& result) {
    char chunk[65536];
    for (;;) {
        const long long got = readFully(descriptor, chunk, sizeof chunk);
        if (got < 0) {
            result.failure = FileReadFailure::Read;
            result.error = errno;
            return false;
        }
        count += static_cast<std::uint64_t>(got);
        if (count > sizeLimit) {
            result.failure = FileReadFailure::TooLarge;
            result.fileSize = count;
            return false;
        }
        if (got == 0) return true;
    }
}

// The first bytes, and the file's size. The size the file measures by
// seeking is taken only when it says there is more than was read (an image
// of gigabytes is not read to its end); a file that ends before the count,
// or whose measure says no more than was read or cannot be taken (the
// kernel's /proc and /sys files measure 0 or 4096 bytes whatever they
// hold), is read to its end, so its size is what is really there.
void readFirstBytes(int descriptor, const FileReadOptions& options, FileReadResult& result) {
    errno = 0;
    std::uint64_t measured = 0;
    const bool measuredOk = measure(descriptor, measured);
    if (!measuredOk && seekTo(descriptor, 0, SEEK_SET) != 0) {
        result.failure = FileReadFailure::Measure;
        result.error = errno;
        return;
    }
    if (measuredOk && measured > options.sizeLimit) {
        result.failure = FileReadFailure::TooLarge;
        result.fileSize = measured;
        return;
    }
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(options.firstBytes, options.sizeLimit));
    result.bytes.resize(wanted);
    errno = 0;
    const long long got = readFully(descriptor, result.bytes.data(), wanted);
    if (got < 0) {
        result.failure = FileReadFailure::Read;
        result.error = errno;
        result.bytes.clear();
        return;
    }
    result.bytes.resize(static_cast<std::size_t>(got));
    result.fileSize = static_cast<std::uint64_t>(got);
    if (result.bytes.size() < wanted) return;
    if (measuredOk && measured > result.fileSize) {
        result.fileSize = measured;
        return;
    }
    if (!countToEnd(descriptor, options.sizeLimit, result.fileSize, result)) std::string().swap(result.bytes);
}

}  // namespace

std::string FileReadResult::reason() const { return error != 0 ? std::strerror(error) : "unknown error"; }

const char* fileKindName(FileKind kind) {
    switch (kind) {
        case FileKind::Regular:
            return "a regular file";
        case FileKind::Folder:
            return "a directory";
        case FileKind::BlockDevice:
            return "a block device";
        case FileKind::CharacterDevice:
            return "a character device";
        case FileKind::Fifo:
            return "a FIFO";
        case FileKind::Socket:
            return "a socket";
        case FileKind::Unknown:
        case FileKind::Other:
            break;
    }
    return "a special file";
}

FileKind fileKindAt(const std::string& path) {
    FileStatus status{};
    return statusOfPath(path, status) ? kindOf(status.st_mode) : FileKind::Unknown;
}

FileReadResult readFile(const std::string& path, const FileReadOptions& options) {
    // A kind the reader does not take is refused by what the path names,
    // before opening it: opening a Unix socket fails (ENXIO), and opening a
    // device may act on it. The kind is looked at again once the file is
    // open, for a path that changes in between.
    const FileKind named = fileKindAt(path);
    if (named != FileKind::Unknown && named != FileKind::Folder && !takes(options.accepted, named)) {
        FileReadResult result = failed(FileReadFailure::Kind, 0);
        result.kind = named;
        return result;
    }
    errno = 0;
    const OpenFile file(openToRead(path, options.openWithoutBlocking));
    if (file.get() < 0) {
        FileReadResult result = failed(FileReadFailure::Open, errno);
        result.isFolder = isFolder(path);
        return result;
    }
    FileStatus status{};
    if (!statusOfOpen(file.get(), status)) return failed(FileReadFailure::Open, errno);
    const FileKind kind = kindOf(status.st_mode);
    // A folder can be opened, but not read: say so before measuring it.
    if (kind == FileKind::Folder) {
        FileReadResult result = failed(FileReadFailure::Read, EISDIR);
        result.isFolder = true;
        result.kind = kind;
        return result;
    }
    if (!takes(options.accepted, kind)) {
        FileReadResult result = failed(FileReadFailure::Kind, 0);
        result.kind = kind;
        return result;
    }
    FileReadResult result;
    result.kind = kind;
    // O_NONBLOCK changes nothing for the regular files and block devices
    // that get here.
    if (kind == FileKind::Regular && static_cast<std::uint64_t>(status.st_size) > options.sizeLimit) {
        result.failure = FileReadFailure::TooLarge;
        result.fileSize = static_cast<std::uint64_t>(status.st_size);
        return result;
    }
    if (options.firstBytes == FileReadOptions::kWholeFile) {
        readToEnd(file.get(), options.sizeLimit, static_cast<std::uint64_t>(status.st_size), result);
    } else {
        readFirstBytes(file.get(), options, result);
    }
    return result;
}

#include "file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Closes the file when the read is over, whichever way it ends.
class OpenFile {
public:
    explicit OpenFile(int descriptor) : descriptor_(descriptor) {}
    ~OpenFile() {
        if (descriptor_ >= 0) close(descriptor_);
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

bool namesFolder(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

FileKind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Folder;
    if (S_ISBLK(mode)) return FileKind::BlockDevice;
    if (S_ISCHR(mode)) return FileKind::CharacterDevice;
    if (S_ISFIFO(mode)) return FileKind::Fifo;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    return FileKind::Other;
}

bool takes(FileKinds accepted, FileKind kind) {
    return kind == FileKind::Regular ||
           (kind == FileKind::BlockDevice && accepted == FileKinds::RegularFilesAndBlockDevices);
}

// read() until `count` bytes are in or the file ends; -1 on an error.
ssize_t readFully(int descriptor, char* into, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t now = read(descriptor, into + got, count - got);
        if (now < 0 && errno == EINTR) continue;
        if (now < 0) return -1;
        if (now == 0) break;
        got += static_cast<std::size_t>(now);
    }
    return static_cast<ssize_t>(got);
}

// Reads to the end, but never more than one byte past the limit: that byte
// is enough to know the file is too large.
void readToEnd(int descriptor, std::uint64_t sizeLimit, std::uint64_t sizeNow, FileReadResult& result) {
    const std::uint64_t readLimit = sizeLimit == FileReadOptions::kNoSizeLimit ? sizeLimit : sizeLimit + 1;
    if (sizeNow < readLimit) result.bytes.reserve(static_cast<std::size_t>(sizeNow));
    char chunk[65536];
    for (;;) {
        const std::uint64_t room = readLimit - result.bytes.size();
        const ssize_t got =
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
    const off_t end = lseek(descriptor, 0, SEEK_END);
    if (end < 0 || lseek(descriptor, 0, SEEK_SET) != 0) return false;
    size = static_cast<std::uint64_t>(end);
    return true;
}

void readFirstBytes(int descriptor, const FileReadOptions& options, FileReadResult& result) {
    errno = 0;
    if (!measure(descriptor, result.fileSize)) {
        result.failure = FileReadFailure::Measure;
        result.error = errno;
        return;
    }
    if (result.fileSize > options.sizeLimit) {
        result.failure = FileReadFailure::TooLarge;
        return;
    }
    result.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(result.fileSize, options.firstBytes)));
    errno = 0;
    if (readFully(descriptor, result.bytes.data(), result.bytes.size()) != static_cast<ssize_t>(result.bytes.size())) {
        result.failure = FileReadFailure::Read;
        result.error = errno;
        result.bytes.clear();
    }
}

int openFlags(const FileReadOptions& options) {
    return O_RDONLY | O_CLOEXEC | (options.openWithoutBlocking ? O_NONBLOCK : 0);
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

FileReadResult readFile(const std::string& path, const FileReadOptions& options) {
    errno = 0;
    const OpenFile file(open(path.c_str(), openFlags(options)));
    if (file.get() < 0) {
        FileReadResult result = failed(FileReadFailure::Open, errno);
        result.isFolder = namesFolder(path);
        return result;
    }
    struct stat status {};
    if (fstat(file.get(), &status) != 0) return failed(FileReadFailure::Open, errno);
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

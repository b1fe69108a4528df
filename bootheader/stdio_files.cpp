#include "stdio_files.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "file_read.h"
#include "host_files.h"

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {

// Polling interval while waiting for another run's lock.
constexpr int kLockPollMilliseconds = 10;

// How a file is opened, what it is, and its lock: the calls here that differ
// between platforms.
#ifdef _WIN32
// Windows has no FIFOs to wait on.
std::FILE* openWithoutBlocking(const std::string& path, const char* mode) { return openFile(path, mode); }

// Files only: a device such as NUL or CON is no image and no DCD.
FileType typeOf(std::FILE* stream) {
    struct _stat64 status;
    if (_fstat64(_fileno(stream), &status) != 0) return FileType::Other;
    return (status.st_mode & _S_IFMT) == _S_IFREG ? FileType::Regular : FileType::Other;
}

// One byte far beyond any image: locked, it keeps other runs out without
// standing in the way of programs that only read or write the image.
bool tryLock(std::FILE* stream, bool& busy) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    OVERLAPPED place{};
    place.Offset = 0xFFFFFFFEu;
    place.OffsetHigh = 0x7FFFFFFFu;
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) return true;
    const DWORD error = GetLastError();
    busy = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
    return false;
}

void pause() { Sleep(kLockPollMilliseconds); }
#else
// O_NONBLOCK, so that a FIFO without a writer cannot hold the open (it is
// then refused by its type); reads and writes block as usual afterwards.
std::FILE* openWithoutBlocking(const std::string& path, const char* mode) {
    const bool update = std::strchr(mode, '+') != nullptr;
    const int descriptor = open(path.c_str(), (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    const int flags = fcntl(descriptor, F_GETFL);
    std::FILE* stream =
        flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0 ? nullptr : fdopen(descriptor, mode);
    if (stream == nullptr) close(descriptor);
    return stream;
}

FileType typeOf(std::FILE* stream) {
    struct stat status;
    if (fstat(fileno(stream), &status) != 0) return FileType::Other;
    if (S_ISREG(status.st_mode)) return FileType::Regular;
    return S_ISBLK(status.st_mode) ? FileType::BlockDevice : FileType::Other;
}

bool tryLock(std::FILE* stream, bool& busy) {
    if (flock(fileno(stream), LOCK_EX | LOCK_NB) == 0) return true;
    busy = errno == EWOULDBLOCK || errno == EINTR;
    return false;
}

void pause() {
    const struct timespec interval = {0, kLockPollMilliseconds * 1000L * 1000L};
    nanosleep(&interval, nullptr);
}
#endif

class StdioFile final : public BinaryFile {
public:
    explicit StdioFile(std::FILE* stream) : stream_(stream) {}
    StdioFile(const StdioFile&) = delete;
    StdioFile& operator=(const StdioFile&) = delete;
    // A file left open on a failure path has only been read.
    ~StdioFile() override {
        if (stream_ != nullptr) std::fclose(stream_);
    }

    FileType type() override { return typeOf(stream_); }

    LockOutcome lockExclusive(int seconds) override {
        const int attempts = seconds * (1000 / kLockPollMilliseconds);
        for (int attempt = 0;; ++attempt) {
            bool busy = false;
            if (tryLock(stream_, busy)) return LockOutcome::Locked;
            if (!busy) return LockOutcome::Failed;
            if (attempt == attempts) return LockOutcome::Busy;
            pause();
        }
    }

    std::optional<std::uint64_t> measureSize() override { return measureFile(stream_); }

    bool seekToStart() override { return seekFile(stream_, 0, SEEK_SET); }

    bool seekTo(std::uint64_t offset) override {
        return offset <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) &&
               seekFile(stream_, static_cast<std::int64_t>(offset), SEEK_SET);
    }

    std::size_t read(std::uint8_t* into, std::size_t count) override { return std::fread(into, 1, count, stream_); }

    std::size_t write(const std::uint8_t* from, std::size_t count) override {
        return std::fwrite(from, 1, count, stream_);
    }

    bool flush() override { return std::fflush(stream_) == 0; }

    bool sync() override { return syncFile(stream_); }

    bool close() override {
        const int result = std::fclose(stream_);
        stream_ = nullptr;
        return result == 0;
    }

private:
    std::FILE* stream_;
};

// A path that names a device, a FIFO or a socket, which no run takes: it is
// not opened (opening a socket fails, opening a device may act on it) and
// the run refuses it by its type as it refuses any file of that type.
class SpecialFile final : public BinaryFile {
public:
    FileType type() override { return FileType::Other; }
    LockOutcome lockExclusive(int) override { return LockOutcome::Failed; }
    std::optional<std::uint64_t> measureSize() override { return std::nullopt; }
    bool seekToStart() override { return false; }
    bool seekTo(std::uint64_t) override { return false; }
    std::size_t read(std::uint8_t*, std::size_t) override { return 0; }
    std::size_t write(const std::uint8_t*, std::size_t) override { return 0; }
    bool flush() override { return false; }
    bool sync() override { return false; }
    bool close() override { return true; }
};

bool isSpecialFile(const std::string& path) {
    const FileKind kind = fileKindAt(path);
    return kind == FileKind::CharacterDevice || kind == FileKind::Fifo || kind == FileKind::Socket;
}

std::unique_ptr<BinaryFile> openStream(const std::string& path, const char* mode) {
    if (isSpecialFile(path)) return std::make_unique<SpecialFile>();
    std::FILE* stream = openWithoutBlocking(path, mode);
    if (stream == nullptr) return nullptr;
    return std::make_unique<StdioFile>(stream);
}

}  // namespace

std::unique_ptr<BinaryFile> StdioFiles::openForUpdate(const std::string& path) { return openStream(path, "rb+"); }

// Opening a folder for update fails by itself; for reading it does not
// (on Linux), so folders are turned away here.
std::unique_ptr<BinaryFile> StdioFiles::openForReading(const std::string& path) {
    if (isFolder(path)) return nullptr;
    return openStream(path, "rb");
}

bool StdioFiles::mayUpdate(const std::string& path) { return isWritable(path); }

// Bytes go out unchanged; the messages carry their own \r\n (a host whose
// standard output translates line ends must switch it to binary first).
void StdoutSink::print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

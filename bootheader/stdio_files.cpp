#include "stdio_files.h"

#include <cerrno>
#include <cstdio>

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

// The host's 64-bit seek and tell, file type and lock: the only calls here
// that differ between platforms. Images of 2 GiB and more need 64-bit
// positions.
#ifdef _WIN32
// long stays 32 bits on Windows: the C runtime's 64-bit pair.
bool seekFile(std::FILE* stream, std::int64_t offset, int origin) { return _fseeki64(stream, offset, origin) == 0; }

std::int64_t tellFile(std::FILE* stream) { return _ftelli64(stream); }

// Windows has no FIFOs to wait on, and no block devices that fopen opens.
std::FILE* openStream(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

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
    busy = GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING;
    return false;
}

void pause() { Sleep(kLockPollMilliseconds); }
#else
static_assert(sizeof(off_t) >= 8, "build with _FILE_OFFSET_BITS=64");

bool seekFile(std::FILE* stream, std::int64_t offset, int origin) {
    return fseeko(stream, static_cast<off_t>(offset), origin) == 0;
}

std::int64_t tellFile(std::FILE* stream) { return static_cast<std::int64_t>(ftello(stream)); }

// Opened without blocking, so that a FIFO without a writer cannot hold the
// open (it is then refused by its type); reads and writes block as usual.
std::FILE* openStream(const std::string& path, const char* mode) {
    const int descriptor = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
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

    std::optional<std::uint64_t> measureSize() override {
        if (!seekFile(stream_, 0, SEEK_END)) return std::nullopt;
        const std::int64_t position = tellFile(stream_);
        if (position < 0) return std::nullopt;
        return static_cast<std::uint64_t>(position);
    }

    bool seekToStart() override { return seekFile(stream_, 0, SEEK_SET); }

    std::size_t read(std::uint8_t* into, std::size_t count) override { return std::fread(into, 1, count, stream_); }

    std::size_t write(const std::uint8_t* from, std::size_t count) override {
        return std::fwrite(from, 1, count, stream_);
    }

    bool flush() override { return std::fflush(stream_) == 0; }

    bool close() override {
        const int result = std::fclose(stream_);
        stream_ = nullptr;
        return result == 0;
    }

private:
    std::FILE* stream_;
};

}  // namespace

std::unique_ptr<BinaryFile> StdioFiles::openForUpdate(const std::string& path) {
    std::FILE* stream = openStream(path, "rb+");
    if (stream == nullptr) return nullptr;
    return std::make_unique<StdioFile>(stream);
}

// Bytes go out unchanged; the messages carry their own \r\n (a host whose
// standard output translates line ends must switch it to binary first).
void StdoutSink::print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

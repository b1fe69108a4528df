#include "stdio_files.h"

#include <cstdio>

namespace {

// The host's 64-bit seek and tell: the only calls here that differ between
// platforms. Images of 2 GiB and more need 64-bit positions.
#ifdef _WIN32
// long stays 32 bits on Windows: the C runtime's 64-bit pair.
bool seekFile(std::FILE* stream, std::int64_t offset, int origin) { return _fseeki64(stream, offset, origin) == 0; }

std::int64_t tellFile(std::FILE* stream) { return _ftelli64(stream); }
#else
static_assert(sizeof(off_t) >= 8, "build with _FILE_OFFSET_BITS=64");

bool seekFile(std::FILE* stream, std::int64_t offset, int origin) {
    return fseeko(stream, static_cast<off_t>(offset), origin) == 0;
}

std::int64_t tellFile(std::FILE* stream) { return static_cast<std::int64_t>(ftello(stream)); }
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
    std::FILE* stream = std::fopen(path.c_str(), "rb+");
    if (stream == nullptr) return nullptr;
    return std::make_unique<StdioFile>(stream);
}

// Bytes go out unchanged; the messages carry their own \r\n (a host whose
// standard output translates line ends must switch it to binary first).
void StdoutSink::print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

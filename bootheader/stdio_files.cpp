#include "stdio_files.h"

#include <cstdio>

#include "host_files.h"

namespace {

class StdioFile final : public BinaryFile {
public:
    explicit StdioFile(std::FILE* stream) : stream_(stream) {}
    StdioFile(const StdioFile&) = delete;
    StdioFile& operator=(const StdioFile&) = delete;
    // A file left open on a failure path has only been read.
    ~StdioFile() override {
        if (stream_ != nullptr) std::fclose(stream_);
    }

    std::optional<std::uint64_t> measureSize() override { return measureFile(stream_); }

    bool seekToStart() override { return seekFile(stream_, 0, SEEK_SET); }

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

std::unique_ptr<BinaryFile> openStream(const std::string& path, const char* mode) {
    std::FILE* stream = openFile(path, mode);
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

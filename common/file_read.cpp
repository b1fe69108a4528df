#include "file_read.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host_files.h"

namespace {

// Closes the file when the read is over, whichever way it ends.
class OpenFile {
public:
    explicit OpenFile(std::FILE* file) : file_(file) {}
    ~OpenFile() {
        if (file_ != nullptr) std::fclose(file_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    std::FILE* get() const { return file_; }

private:
    std::FILE* file_;
};

FileReadResult failed(FileReadFailure failure, int error) {
    FileReadResult result;
    result.failure = failure;
    result.error = error;
    return result;
}

bool isOpenFolder(std::FILE* file) {
    struct stat status {};
    return fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode);
}

// Seeks to the end and back; false when either seek fails.
bool measure(std::FILE* file, std::uint64_t& size) {
    const std::optional<std::uint64_t> end = measureFile(file);
    if (!end || !seekFile(file, 0, SEEK_SET)) return false;
    size = *end;
    return true;
}

void readToEnd(std::FILE* file, FileReadResult& result) {
    char chunk[4096];
    std::size_t got = 0;
    errno = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) result.bytes.append(chunk, got);
    if (std::ferror(file) != 0) {
        result.failure = FileReadFailure::Read;
        result.error = errno;
        result.bytes.clear();
        return;
    }
    result.fileSize = result.bytes.size();
}

void readFirstBytes(std::FILE* file, std::size_t firstBytes, FileReadResult& result) {
    errno = 0;
    if (!measure(file, result.fileSize)) {
        result.failure = FileReadFailure::Measure;
        result.error = errno;
        return;
    }
    result.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(result.fileSize, firstBytes)));
    errno = 0;
    if (std::fread(result.bytes.data(), 1, result.bytes.size(), file) != result.bytes.size()) {
        result.failure = FileReadFailure::Read;
        result.error = errno;
        result.bytes.clear();
    }
}

}  // namespace

std::string FileReadResult::reason() const { return error != 0 ? std::strerror(error) : "unknown error"; }

FileReadResult readFile(const std::string& path, const FileReadOptions& options) {
    errno = 0;
    const OpenFile file(openFile(path, "rb"));
    if (file.get() == nullptr) {
        FileReadResult result = failed(FileReadFailure::Open, errno);
        result.isFolder = isFolder(path);
        return result;
    }
    // A folder can be opened, but not read: say so before measuring it.
    if (isOpenFolder(file.get())) {
        FileReadResult result = failed(FileReadFailure::Read, EISDIR);
        result.isFolder = true;
        return result;
    }
    FileReadResult result;
    if (options.firstBytes == FileReadOptions::kWholeFile) {
        readToEnd(file.get(), result);
    } else {
        readFirstBytes(file.get(), options.firstBytes, result);
    }
    return result;
}

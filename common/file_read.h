#pragma once
// Reading a file whole (or its first bytes) into memory, for the host tools.
// A failure says which step failed and the system's reason, so that each
// tool words its own message.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

struct FileReadOptions {
    static constexpr std::size_t kWholeFile = std::numeric_limits<std::size_t>::max();

    // Read at most this many bytes from the start. Anything less than the
    // whole file measures the file first by seeking to its end (its size
    // is then the whole file's, and a pipe cannot be read so); the whole
    // file is read up to its end without measuring.
    std::size_t firstBytes = kWholeFile;
};

enum class FileReadFailure {
    None,
    Open,     // the file could not be opened for reading
    Measure,  // its size could not be found by seeking to its end
    Read,     // reading failed (a folder: EISDIR), or came up short of the measured size
};

struct FileReadResult {
    FileReadFailure failure = FileReadFailure::None;
    int error = 0;  // errno of the failed step; 0 when the system gave none
    // The path names a folder: reading it fails with EISDIR, or opening it
    // already failed (say, for want of permission).
    bool isFolder = false;
    std::string bytes;
    // The whole file's size: measured with firstBytes, else the bytes read.
    std::uint64_t fileSize = 0;

    bool ok() const { return failure == FileReadFailure::None; }
    // The system's text for `error` ("No such file or directory"), or
    // "unknown error" when there is none.
    std::string reason() const;
};

// `path` is UTF-8 (host_files.h: the wide API on Windows).
FileReadResult readFile(const std::string& path, const FileReadOptions& options = {});

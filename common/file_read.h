#pragma once
// Reading a file whole (or its first bytes) into memory, for the host tools.
// A failure says which step failed and the system's reason, so that each
// tool words its own message.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

// The kinds of file a reader takes. Anything else (a character device such
// as /dev/zero, a FIFO, a socket) is refused by its kind before it is opened:
// it has no size to check, may never end, and a socket cannot be opened.
enum class FileKinds {
    RegularFiles,
    // For images: writing a boot header straight onto an SD card is a real use.
    RegularFilesAndBlockDevices,
};

struct FileReadOptions {
    static constexpr std::size_t kWholeFile = std::numeric_limits<std::size_t>::max();
    static constexpr std::uint64_t kNoSizeLimit = std::numeric_limits<std::uint64_t>::max();

    // Read at most this many bytes from the start. Anything less than the
    // whole file measures the file first by seeking to its end (its size
    // is then the whole file's); the whole file is read up to its end.
    std::size_t firstBytes = kWholeFile;
    // The largest file taken. A larger one fails with TooLarge before any
    // of it is read, as does a file that grows past it while it is read, so
    // memory stays bounded by the limit.
    std::uint64_t sizeLimit = kNoSizeLimit;
    FileKinds accepted = FileKinds::RegularFiles;
    // Open with O_NONBLOCK, so that a FIFO without a writer is refused at
    // once instead of holding the open forever.
    bool openWithoutBlocking = true;
};

enum class FileReadFailure {
    None,
    Open,      // the file could not be opened for reading
    Kind,      // not a kind of file the reader takes (FileReadResult::kind says which)
    TooLarge,  // over FileReadOptions::sizeLimit
    Measure,   // its size could not be found by seeking to its end
    Read,      // reading failed (a folder: EISDIR), or came up short of the measured size
};

enum class FileKind { Unknown, Regular, Folder, BlockDevice, CharacterDevice, Fifo, Socket, Other };

struct FileReadResult {
    FileReadFailure failure = FileReadFailure::None;
    int error = 0;  // errno of the failed step; 0 when the system gave none
    // The path names a folder: reading it fails with EISDIR, or opening it
    // already failed (say, for want of permission).
    bool isFolder = false;
    FileKind kind = FileKind::Unknown;  // Unknown when the file could not be opened
    std::string bytes;
    // The whole file's size: measured with firstBytes, else the bytes read.
    // With TooLarge, the size measured, or the bytes read before the limit
    // was passed.
    std::uint64_t fileSize = 0;

    bool ok() const { return failure == FileReadFailure::None; }
    // The system's text for `error` ("No such file or directory"), or
    // "unknown error" when there is none.
    std::string reason() const;
};

// "a character device", "a FIFO", "a block device", ... for messages such
// as "PATH: is a FIFO, not a regular file".
const char* fileKindName(FileKind kind);

// What `path` names now, following links: Unknown when nothing is there
// (a dangling link too) or it cannot be looked at. `path` is UTF-8.
FileKind fileKindAt(const std::string& path);

// `path` is UTF-8 (host_files.h: the wide API on Windows).
FileReadResult readFile(const std::string& path, const FileReadOptions& options = {});

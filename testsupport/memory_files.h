#pragma once
// bootsmith's file and console seam in memory, for its tests and its fuzz
// target: files by path, each with the failures a real disk can show (a
// size that cannot be measured, reads that come up short, a write that gets
// only part of its bytes through, a failing flush, sync or close, a file that
// may only be read), and a record of what was done to it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bootsmith_run.h"

using Bytes = std::vector<std::uint8_t>;

struct MemoryFileState {
    Bytes content;
    FileType type = FileType::Regular;
    // What lockExclusive gives (the wait asked for is kept in lockWaitSeconds).
    LockOutcome lock = LockOutcome::Locked;

    // Faults.
    // The size measureSize reports, when not the content's: a larger one
    // makes reads come up short.
    std::optional<std::uint64_t> reportedSize;
    bool failMeasure = false;
    // The content is cut to this size on the first read (the file shrinks
    // after it was measured).
    std::optional<std::size_t> shrinkOnFirstRead;
    // Which write call fails (1-based, 0: none) and the share of its bytes,
    // in 64ths, that still get through (32: a disk that fills up half way).
    int failingWrite = 0;
    std::size_t failingWriteShare = 0;
    int failingFlush = 0;  // which flush call fails (1-based, 0: none)
    int failingSync = 0;   // which sync call fails (1-based, 0: none)
    bool failClose = false;
    // The file may only be read (no write permission, a read-only file
    // system): it cannot be opened for update.
    bool readOnly = false;

    // The record.
    int lockWaitSeconds = -1;  // -1: never locked
    int reads = 0;
    int writes = 0;
    int flushes = 0;
    int syncs = 0;
    int closes = 0;
    int usesAfterClose = 0;      // reads and writes through a closed file
    int writesAfterSync = 0;     // writes after the first sync
    int writesWhileReading = 0;  // writes and syncs through the file opened for reading (refused)
    std::size_t lowestWritten = SIZE_MAX;
    std::size_t highestWrittenEnd = 0;
    // When set, the whole content after each write call.
    bool recordEachWrite = false;
    std::vector<Bytes> contentAfterWrite;
};

class MemoryFile final : public BinaryFile {
public:
    MemoryFile(MemoryFileState& state, bool openedForReading) : state_(state), openedForReading_(openedForReading) {}

    FileType type() override { return state_.type; }
    LockOutcome lockExclusive(int seconds) override;
    std::optional<std::uint64_t> measureSize() override;
    bool seekToStart() override;
    bool seekTo(std::uint64_t offset) override;
    std::size_t read(std::uint8_t* into, std::size_t count) override;
    std::size_t write(const std::uint8_t* from, std::size_t count) override;
    bool flush() override;
    bool sync() override;
    bool close() override;

private:
    MemoryFileState& state_;
    bool openedForReading_;
    std::size_t position_ = 0;
};

// Opens the files in `files` by their path; any other path cannot be opened.
class MemoryFiles final : public FileOpener {
public:
    std::map<std::string, MemoryFileState> files;
    std::vector<std::string> openedForUpdate;  // the paths, in the order opened

    std::unique_ptr<BinaryFile> openForUpdate(const std::string& path) override;
    std::unique_ptr<BinaryFile> openForReading(const std::string& path) override;
    bool mayUpdate(const std::string& path) override;
};

class CapturedConsole final : public MessageSink {
public:
    std::string text;
    void print(const std::string& message) override { text += message; }
};

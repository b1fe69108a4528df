/*
 * Implements the in-memory BinaryFile and FileOpener. Every open of a path hands out a MemoryFile
 * that refers to the same MemoryFileState in the map, so contents, injected faults and counters
 * are shared across all handles to that path and outlive each handle. Each handle has its own
 * position. Faults fire by call count on the shared counters.
 */
#include "memory_files.h"

#include <algorithm>
#include <cstdint>

// Nothing waits here; the requested wait is only recorded, and the configured outcome is returned.
LockOutcome MemoryFile::lockExclusive(int seconds) {
    state_.lockWaitSeconds = seconds;
    return state_.lock;
}

std::optional<std::uint64_t> MemoryFile::measureSize() {
    if (state_.failMeasure) return std::nullopt;
    // The position is moved to the end, as measuring by seeking to the end would leave it, so a
    // caller must seek back before reading.
    position_ = state_.content.size();
    return state_.reportedSize.value_or(state_.content.size());
}

bool MemoryFile::seekToStart() {
    position_ = 0;
    return true;
}

bool MemoryFile::seekTo(std::uint64_t offset) {
    if (offset > SIZE_MAX) return false;
    position_ = static_cast<std::size_t>(offset);
    return true;
}

std::size_t MemoryFile::read(std::uint8_t* into, std::size_t count) {
    if (state_.closes > 0) ++state_.usesAfterClose;
    // The shrink happens only on the first read recorded for this state, across all handles,
    // matching a file cut after measuring.
    if (state_.reads++ == 0 && state_.shrinkOnFirstRead) state_.content.resize(*state_.shrinkOnFirstRead);
    // The position may lie past the content after seekTo or a shrink. Clamping makes such a read
    // return 0 instead of copying out of range.
    const std::size_t start = std::min(position_, state_.content.size());
    const std::size_t got = std::min(count, state_.content.size() - start);
    std::copy_n(state_.content.begin() + static_cast<std::ptrdiff_t>(start), got, into);
    position_ = start + got;
    return got;
}

std::size_t MemoryFile::write(const std::uint8_t* from, std::size_t count) {
    if (state_.closes > 0) ++state_.usesAfterClose;
    if (state_.syncs > 0) ++state_.writesAfterSync;
    if (openedForReading_) {
        ++state_.writesWhileReading;
        return 0;
    }
    // Only the call whose 1-based number matches is cut. For example, 100 bytes with a share of 32
    // lets 50 through.
    if (++state_.writes == state_.failingWrite) count = count * state_.failingWriteShare / 64;
    if (count > 0) {
        // Writing past the end grows the content, and resize fills any gap before position_ with
        // zero bytes.
        if (state_.content.size() < position_ + count) state_.content.resize(position_ + count);
        std::copy_n(from, count, state_.content.begin() + static_cast<std::ptrdiff_t>(position_));
        state_.lowestWritten = std::min(state_.lowestWritten, position_);
        state_.highestWrittenEnd = std::max(state_.highestWrittenEnd, position_ + count);
        position_ += count;
    }
    if (state_.recordEachWrite) state_.contentAfterWrite.push_back(state_.content);
    return count;
}

bool MemoryFile::flush() { return ++state_.flushes != state_.failingFlush; }

bool MemoryFile::sync() {
    if (openedForReading_) ++state_.writesWhileReading;
    return ++state_.syncs != state_.failingSync;
}

// The handle stays usable after close; later reads and writes succeed but are counted in
// usesAfterClose.
bool MemoryFile::close() {
    ++state_.closes;
    return !state_.failClose;
}

std::unique_ptr<BinaryFile> MemoryFiles::openForUpdate(const std::string& path) {
    const auto found = files.find(path);
    if (found == files.end() || found->second.readOnly) return nullptr;
    openedForUpdate.push_back(path);
    // The handle refers to the map entry; std::map keeps element references valid across
    // insertions, so it stays valid until that path is erased.
    return std::make_unique<MemoryFile>(found->second, false);
}

std::unique_ptr<BinaryFile> MemoryFiles::openForReading(const std::string& path) {
    const auto found = files.find(path);
    if (found == files.end()) return nullptr;
    return std::make_unique<MemoryFile>(found->second, true);
}

bool MemoryFiles::mayUpdate(const std::string& path) {
    const auto found = files.find(path);
    return found != files.end() && !found->second.readOnly;
}

#pragma once
// One run of bootsmith over a small file and console seam, so that the
// program's logic can be driven by tests as well as by main.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// What an open file is. A DCD must be a regular file; an image may also be a
// block device (the header written straight onto an SD card).
enum class FileType { Regular, BlockDevice, Other };

enum class LockOutcome {
    Locked,
    Busy,    // another process held the lock for the whole wait
    Failed,  // the system could not lock the file at all
};

// An open file, read and written as untranslated bytes.
class BinaryFile {
public:
    virtual ~BinaryFile() = default;
    virtual FileType type() = 0;
    // Takes an exclusive lock on the file that holds until it is closed
    // (flock; LockFileEx on Windows), waiting up to `seconds` for another
    // process to give it up. Advisory: it keeps out other runs of bootsmith.
    virtual LockOutcome lockExclusive(int seconds) = 0;
    // Seeks to the end and returns the position there; none when that fails.
    virtual std::optional<std::uint64_t> measureSize() = 0;
    virtual bool seekToStart() = 0;
    // Seeks to `offset` bytes from the start.
    virtual bool seekTo(std::uint64_t offset) = 0;
    // Read and write at the current position; they return the bytes moved.
    virtual std::size_t read(std::uint8_t* into, std::size_t count) = 0;
    virtual std::size_t write(const std::uint8_t* from, std::size_t count) = 0;
    virtual bool flush() = 0;
    // Puts the bytes written so far on the storage (fsync), so that a
    // success reported afterwards survives pulling the card or a power cut.
    virtual bool sync() = 0;
    virtual bool close() = 0;
};

class FileOpener {
public:
    // Opens an existing file for reading and writing (mode "rb+"); none when
    // it cannot be opened so.
    virtual std::unique_ptr<BinaryFile> openForUpdate(const std::string& path) = 0;
    // Opens an existing file, not a folder, for reading only (mode "rb");
    // none when it cannot be opened so.
    virtual std::unique_ptr<BinaryFile> openForReading(const std::string& path) = 0;
    // True when openForUpdate would be allowed to open `path` for writing.
    virtual bool mayUpdate(const std::string& path) = 0;

protected:
    ~FileOpener() = default;
};

class MessageSink {
public:
    // Prints the bytes of `text` unchanged (they carry their own \r\n).
    virtual void print(const std::string& text) = 0;

protected:
    ~MessageSink() = default;
};

// How long a run waits for another run on the same image to finish; a run
// takes milliseconds, a slow card a second or two.
constexpr int kImageLockWaitSeconds = 10;

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

// Writes the DCD file (argv[2]) into the boot header of the nb0 image
// (argv[1]): patches the DCD block of an IVT found at 0 or 0x400, or creates
// a new header when there is none. The image is opened for update, the DCD
// file for reading only; the image is locked for the whole run, so two runs
// on one image take turns. Returns the exit status.
//
// Recognised only as leading arguments, so that existing command lines keep
// their meaning: "--dry-run <nb0> <dcd>" makes the same decisions and prints
// the same messages, with the same status, but opens both files read-only
// and writes nothing; "--force" (before or after --dry-run) changes the boot
// header of a signed image, which is refused without it; "--help" and
// "--version", each alone, print their text.
int runBootsmith(int argc, const char* const argv[], FileOpener& files, MessageSink& console);

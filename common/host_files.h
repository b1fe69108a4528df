#pragma once
// Files named by UTF-8 paths on every host, and writes that are on the
// storage before a tool reports success.
//
// Windows programs take their arguments as UTF-16 (wmain) and hand them on
// as UTF-8, so that the same std::string path reaches the wide file API
// there and the plain one elsewhere, and prints as UTF-8 in messages.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

// Opens `path` (UTF-8) with a C stdio mode such as "rb" or "rb+"; null when
// that fails (errno tells why).
std::FILE* openFile(const std::string& path, const char* mode);

// True when `path` names a folder.
bool isFolder(const std::string& path);

// True when this process may open `path` for writing, without opening it.
bool isWritable(const std::string& path);

// True when `path` names the file the process's standard output goes to (the
// same device and inode; on Windows the same volume and file index): a
// program that reads `path` before it writes would then read what the shell
// emptied for its output.
bool isStandardOutput(const std::string& path);

// 64-bit seek and tell, for images of 2 GiB and more.
bool seekFile(std::FILE* stream, std::int64_t offset, int origin);
std::int64_t tellFile(std::FILE* stream);

// Seeks to the end and returns the position there; none when that fails.
std::optional<std::uint64_t> measureFile(std::FILE* stream);

// Pushes what was written to `stream` through the C library and the
// operating system to the storage (fsync; _commit on Windows).
bool syncFile(std::FILE* stream);

// Renames `from` over `to` in one step (both UTF-8, same folder); `problem`
// says why it failed.
bool replaceFile(const std::string& from, const std::string& to, std::string& problem);

// Puts the folder's entries (a rename into it) on the storage. Where a file
// system cannot sync a folder, or the host writes entries through anyway
// (Windows), there is nothing to do and it reports success.
bool syncFolder(const std::string& folder, std::string& problem);

// std::filesystem paths to and from UTF-8: a std::string path is read in the
// ANSI code page on Windows, so every conversion goes through these two.
std::filesystem::path pathFromUtf8(const std::string& path);
std::string utf8FromPath(const std::filesystem::path& path);

#ifdef _WIN32
// The program's entry for Windows: wmain passes its UTF-16 arguments here,
// and `run` gets them as UTF-8.
int runWithUtf8Arguments(int argc, wchar_t* argv[], int (*run)(int argc, char* argv[]));
#endif

#pragma once
// Files of the boardio and end-to-end tests (in a ScratchFolder), and
// little-endian word access to their bytes.
#include <cstdint>
#include <string>
#include <vector>

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
void writeTextFile(const std::string& path, const std::string& text);
std::vector<std::uint8_t> readFile(const std::string& path);
std::vector<std::uint8_t> readFileRange(const std::string& path, std::uint64_t offset, std::size_t length);

std::uint32_t readLittleEndian32(const std::vector<std::uint8_t>& bytes, std::size_t offset);
void writeLittleEndian32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value);

// `length` bytes from a Mersenne twister seeded with `seed`.
std::vector<std::uint8_t> randomBytes(std::uint32_t seed, std::size_t length);

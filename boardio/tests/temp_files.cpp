/*
 * Test helpers for files and bytes: write a byte vector or text to a path, read a whole file or a
 * range of it, move 32-bit little-endian words in and out of a byte vector, and make reproducible
 * random bytes. Failure to open is not reported: a file that cannot be written is left as it was,
 * and one that cannot be read comes back empty.
 */
#include "temp_files.h"

#include <fstream>
#include <iterator>
#include <random>

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeTextFile(const std::string& path, const std::string& text) {
    writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> readFileRange(const std::string& path, std::uint64_t offset, std::size_t length) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<std::uint8_t> bytes(length);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
    // A range that runs past the end comes back shorter; offset 4090 and length 8 in a 4096-byte
    // file gives 6 bytes.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::uint32_t readLittleEndian32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    // at() throws std::out_of_range when offset + 3 is past the end; the byte at offset is the low
    // byte, so 01 0F C3 A5 reads as 0xA5C30F01.
    return static_cast<std::uint32_t>(bytes.at(offset)) | static_cast<std::uint32_t>(bytes.at(offset + 1)) << 8 |
           static_cast<std::uint32_t>(bytes.at(offset + 2)) << 16 |
           static_cast<std::uint32_t>(bytes.at(offset + 3)) << 24;
}

void writeLittleEndian32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        // The low byte goes first, the reverse of readLittleEndian32.
        bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::vector<std::uint8_t> randomBytes(std::uint32_t seed, std::size_t length) {
    // std::mt19937 with a fixed seed gives the same sequence on every conforming library, so a
    // seed always yields the same bytes; each byte keeps the low 8 bits of one 32-bit draw.
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(length);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

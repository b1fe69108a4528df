/*
 * Turns a HAB event log into HabEventRecord values, from either hab_status text or raw record
 * bytes. readHabEvents picks the form by the first byte: a leading 0xDB goes to readRaw, which
 * splits the buffer by each record's own length. Anything else is scanned line by line, collecting
 * 0x.. tokens through hexByte after each "event data:" line. Both paths pass each record's bytes
 * to decodeRecord, which keeps them even when malformed and states why in fault.
 */
#include "hab_event_log.h"

#include <cctype>

#include "byte_order.h"

namespace {

constexpr std::size_t kRecordHeaderSize = 4;
constexpr std::size_t kEventBytes = 4;

// A record shorter than 8 bytes or with another tag keeps only its bytes and fault, with a zero
// event and empty data. A length that disagrees with the byte count is reported, but the event and
// data are still decoded.
HabEventRecord decodeRecord(std::vector<std::uint8_t> bytes) {
    HabEventRecord record;
    record.bytes = std::move(bytes);
    const std::vector<std::uint8_t>& b = record.bytes;
    if (b.size() < kRecordHeaderSize + kEventBytes || b[0] != kEventTag) {
        record.fault = "not an event record (tag 0xDB and at least 8 bytes)";
        return record;
    }
    const std::size_t length = loadBe16(&b[1]);
    if (length != b.size()) record.fault = "record length " + std::to_string(length) + " is not its " +
                                           std::to_string(b.size()) + " bytes";
    record.event = {b[4], b[5], b[6], b[7]};
    record.data.assign(b.begin() + kRecordHeaderSize + kEventBytes, b.end());
    return record;
}

// One "0x.." byte token; false for any other word.
bool hexByte(const std::string& word, std::uint8_t& value) {
    // Accepts 0x or 0X followed by one or two hex digits, so the value never exceeds 0xFF. For
    // example, "0xdb" gives 13·16 + 11 = 219, while "0x" and "0x123" are refused.
    if (word.size() < 3 || word.size() > 4 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X')) return false;
    unsigned v = 0;
    for (std::size_t i = 2; i < word.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(word[i]))) return false;
        v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(word[i]))
                                               ? word[i] - '0'
                                               : std::tolower(static_cast<unsigned char>(word[i])) - 'a' + 10);
    }
    value = static_cast<std::uint8_t>(v);
    return true;
}

std::vector<HabEventRecord> readRaw(const std::string& bytes) {
    std::vector<HabEventRecord> records;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // A header needs four bytes, so 1 to 3 bytes left after the last whole record produce no
    // record.
    for (std::size_t at = 0; at + kRecordHeaderSize <= bytes.size();) {
        const std::size_t length = loadBe16(data + at + 1);
        // A bad tag, a length under 8, or a length running past the end stops the walk. The rest
        // of the buffer becomes one last record, and its byte count then always disagrees with a
        // valid header, so it carries a fault.
        if (data[at] != kEventTag || length < kRecordHeaderSize + kEventBytes || at + length > bytes.size()) {
            records.push_back(decodeRecord(std::vector<std::uint8_t>(data + at, data + bytes.size())));
            break;
        }
        records.push_back(decodeRecord(std::vector<std::uint8_t>(data + at, data + at + length)));
        at += length;
    }
    return records;
}

}  // namespace

std::vector<HabEventRecord> readHabEvents(const std::string& text) {
    if (!text.empty() && static_cast<std::uint8_t>(text[0]) == kEventTag) return readRaw(text);
    std::vector<HabEventRecord> records;
    std::vector<std::uint8_t> bytes;
    bool inside = false;
    std::size_t from = 0;
    // The <= reads the last line even without a trailing newline. Text ending in '\n' therefore
    // gives one extra empty line.
    while (from <= text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(from, end - from);
        from = end + 1;
        // A marker line flushes the previous record and opens a new one. Bytes written on the
        // marker line itself are not read.
        if (line.find("event data:") != std::string::npos) {
            if (!bytes.empty()) records.push_back(decodeRecord(std::move(bytes)));
            bytes.clear();
            inside = true;
            continue;
        }
        if (!inside) continue;
        std::size_t at = 0;
        bool any = false;
        while (at < line.size()) {
            while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
            std::size_t stop = at;
            while (stop < line.size() && !std::isspace(static_cast<unsigned char>(line[stop]))) ++stop;
            std::uint8_t value = 0;
            if (stop > at && hexByte(line.substr(at, stop - at), value)) {
                bytes.push_back(value);
                any = true;
            } else if (stop > at) {
                any = false;
                break;
            }
            at = stop;
        }
        // A blank or non-byte line closes an open record. Before any byte arrives, bytes is empty,
        // so blank lines keep waiting.
        if (!any && !bytes.empty()) {
            records.push_back(decodeRecord(std::move(bytes)));
            bytes.clear();
            inside = false;
        }
    }
    if (!bytes.empty()) records.push_back(decodeRecord(std::move(bytes)));
    return records;
}

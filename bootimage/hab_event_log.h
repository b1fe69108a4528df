// A board's HAB event log, as U-Boot's hab_status prints it ("event data:"
// and the record's bytes as 0x.. lines) or as the raw records (each a
// header of tag 0xDB, big-endian length and version, then status, reason,
// context, engine and the event's data).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hab_events.h"

constexpr std::uint8_t kEventTag = 0xDB;

struct HabEventRecord {
    std::vector<std::uint8_t> bytes;  // the whole record, header included
    HabEvent event{};
    std::vector<std::uint8_t> data;  // after the header and the four event bytes
    std::string fault;               // when the record is not one: why
};

// The records of `text`: the bytes after each "event data:" line of
// hab_status's output, or, for a file that starts with the event tag, the
// raw records back to back.
std::vector<HabEventRecord> readHabEvents(const std::string& text);

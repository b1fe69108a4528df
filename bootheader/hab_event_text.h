// bootinspect --hab-events: each event of a board's log decoded, the failing
// command found in the image's CSF when the image is given, and what went
// wrong in a sentence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "boot_inspect.h"
#include "hab_event_log.h"

// `image`: the image's decode and its bytes, or nullptr.
std::string formatHabEvents(const std::vector<HabEventRecord>& records, const InspectResult* image,
                            const std::uint8_t* data, std::size_t size);

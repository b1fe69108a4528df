/*
 * Implements the boardio C entry points over file-scope state that tests set through reset and
 * failWith and read back through maps and releases. Both map entry points go through recordMap,
 * which returns the chosen address unless a failure reason is set, and records each call with the
 * fake CCM's access count at that moment; release only records its call and returns 0.
 */
#include "fake_boardio.h"

#include "boardio.h"
#include "boardio_failure.h"
#include "fake_register_io.h"

namespace fakeboardio {
namespace {

void* gMapResult = nullptr;
const char* gFailure = nullptr;
std::vector<MapCall> gMaps;
std::vector<ReleaseCall> gReleases;

}  // namespace

void reset(void* mapResult) {
    gMapResult = mapResult;
    gFailure = nullptr;
    gMaps.clear();
    gReleases.clear();
}

void failWith(const char* reason) { gFailure = reason; }

const std::vector<MapCall>& maps() { return gMaps; }
const std::vector<ReleaseCall>& releases() { return gReleases; }

}  // namespace fakeboardio

using namespace fakeboardio;

namespace {

void* recordMap(uint64_t physical, uint32_t length, uint32_t flag, bool readOnly) {
    void* returned = gFailure == nullptr ? gMapResult : nullptr;
    if (gFailure != nullptr) {
        boardioRecordFailure("%s", gFailure);
    }
    // The CCM log size is read at call time, so a map made before any register access records 0.
    gMaps.push_back({physical, length, flag, returned, fakeccm::log().size(), readOnly});
    return returned;
}

}  // namespace

extern "C" void* boardioMap(uint64_t physical, uint32_t length, uint32_t flag) {
    return recordMap(physical, length, flag, false);
}

extern "C" void* boardioMapReadOnly(uint64_t physical, uint32_t length, uint32_t flag) {
    return recordMap(physical, length, flag, true);
}

extern "C" uint32_t boardioRelease(void* address, uint32_t length) {
    gReleases.push_back({address, length, fakeccm::log().size()});
    return 0;
}

#pragma once
// Test stand-in for boardio: records every map and release, returns a
// chosen address from the map, or fails with a chosen reason. Each call
// also records how many register accesses the fake CCM had logged by then,
// which places it in the run's sequence of register accesses.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fakeboardio {

struct MapCall {
    std::uint64_t physical;
    std::uint32_t length;
    std::uint32_t flag;
    void* returned;
    std::size_t registerAccessesBefore;
    bool readOnly;  // through boardioMapReadOnly
};

struct ReleaseCall {
    void* address;
    std::uint32_t length;
    std::size_t registerAccessesBefore;
};

// Forget all calls; later maps return `mapResult`.
void reset(void* mapResult);
// Later maps return nullptr and record `reason` as the failure text.
void failWith(const char* reason);

const std::vector<MapCall>& maps();
const std::vector<ReleaseCall>& releases();

}  // namespace fakeboardio

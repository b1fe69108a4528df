/*
 * Maps each byte of a HAB event to its documented name, using one table per field. The four public
 * functions pass their table to nameOf, which scans it in order. A value absent from the table
 * yields nullptr rather than a guessed name.
 */
#include "hab_events.h"

namespace {

// One value–name pair. The names are string literals with static storage, so the returned pointers
// remain valid for the whole program.
struct Name {
    std::uint8_t value;
    const char* name;
};

// clang-format off
constexpr Name kStatuses[] = {
    {0x00, "HAB_STS_ANY"}, {0x33, "HAB_FAILURE"}, {0x69, "HAB_WARNING"}, {0xF0, "HAB_SUCCESS"},
};
// Only the listed values have names. A gap such as 0x01 or 0x04 yields nullptr.
constexpr Name kReasons[] = {
    {0x00, "HAB_RSN_ANY"},         {0x03, "HAB_UNS_COMMAND"},     {0x05, "HAB_INV_IVT"},
    {0x06, "HAB_INV_COMMAND"},     {0x09, "HAB_UNS_STATE"},       {0x0A, "HAB_UNS_ENGINE"},
    {0x0C, "HAB_INV_ASSERTION"},   {0x0F, "HAB_INV_INDEX"},       {0x11, "HAB_INV_CSF"},
    {0x12, "HAB_UNS_ALGORITHM"},   {0x14, "HAB_UNS_PROTOCOL"},    {0x17, "HAB_INV_SIZE"},
    {0x18, "HAB_INV_SIGNATURE"},   {0x1B, "HAB_UNS_KEY"},         {0x1D, "HAB_INV_KEY"},
    {0x1E, "HAB_INV_RETURN"},      {0x21, "HAB_INV_CERTIFICATE"}, {0x22, "HAB_INV_ADDRESS"},
    {0x24, "HAB_UNS_ITEM"},        {0x27, "HAB_INV_DCD"},         {0x28, "HAB_INV_CALL"},
    {0x2B, "HAB_OVR_COUNT"},       {0x2D, "HAB_OVR_STORAGE"},     {0x2E, "HAB_MEM_FAIL"},
    {0x30, "HAB_ENG_FAIL"},
};
constexpr Name kContexts[] = {
    {0x00, "HAB_CTX_ANY"},    {0x0A, "HAB_CTX_AUTHENTICATE"}, {0x33, "HAB_CTX_TARGET"},
    {0xA0, "HAB_CTX_ASSERT"}, {0xC0, "HAB_CTX_COMMAND"},      {0xCF, "HAB_CTX_CSF"},
    {0xDB, "HAB_CTX_AUT_DAT"}, {0xDD, "HAB_CTX_DCD"},         {0xE1, "HAB_CTX_ENTRY"},
    {0xEE, "HAB_CTX_EXIT"},   {0xFF, "HAB_CTX_FAB"},
};
constexpr Name kEngines[] = {
    {0x00, "HAB_ENG_ANY"},  {0x03, "HAB_ENG_SCC"},   {0x05, "HAB_ENG_RTIC"},  {0x06, "HAB_ENG_SAHARA"},
    {0x0A, "HAB_ENG_CSU"},  {0x0C, "HAB_ENG_SRTC"},  {0x1B, "HAB_ENG_DCP"},   {0x1D, "HAB_ENG_CAAM"},
    {0x1E, "HAB_ENG_SNVS"}, {0x21, "HAB_ENG_OCOTP"}, {0x22, "HAB_ENG_DTCP"},  {0x24, "HAB_ENG_HDCP"},
    {0x36, "HAB_ENG_ROM"},  {0x77, "HAB_ENG_RTL"},   {0xFF, "HAB_ENG_SW"},
};
// clang-format on

template <std::size_t N>
const char* nameOf(const Name (&names)[N], std::uint8_t value) {
    // The tables hold at most 25 entries and repeat no value, so the first match is the only one.
    for (const Name& n : names)
        if (n.value == value) return n.name;
    return nullptr;
}

}  // namespace

const char* habStatusName(std::uint8_t status) { return nameOf(kStatuses, status); }
const char* habReasonName(std::uint8_t reason) { return nameOf(kReasons, reason); }
const char* habContextName(std::uint8_t context) { return nameOf(kContexts, context); }
const char* habEngineName(std::uint8_t engine) { return nameOf(kEngines, engine); }

// HAB events: what the boot ROM logs in its audit log when a check fails,
// each as status, reason, context and engine bytes, with their names.
#pragma once

#include <cstddef>
#include <cstdint>

struct HabEvent {
    std::uint8_t status;
    std::uint8_t reason;
    std::uint8_t context;
    std::uint8_t engine;
};

// Status.
constexpr std::uint8_t kHabFailure = 0x33;
constexpr std::uint8_t kHabWarning = 0x69;
constexpr std::uint8_t kHabSuccess = 0xF0;

// Reasons.
constexpr std::uint8_t kReasonInvalidCommand = 0x06;
constexpr std::uint8_t kReasonInvalidAssertion = 0x0C;
constexpr std::uint8_t kReasonInvalidIndex = 0x0F;
constexpr std::uint8_t kReasonInvalidCsf = 0x11;
constexpr std::uint8_t kReasonInvalidSignature = 0x18;
constexpr std::uint8_t kReasonInvalidCertificate = 0x21;

// Contexts.
constexpr std::uint8_t kContextAssert = 0xA0;
constexpr std::uint8_t kContextCommand = 0xC0;
constexpr std::uint8_t kContextCsf = 0xCF;

constexpr std::uint8_t kEngineAny = 0x00;

// A failure the offline check finds, with the event the ROM logs for it.
struct HabFailure {
    HabEvent event;
};
// clang-format off
//                                              status       reason                      context          engine
constexpr HabFailure kSrkMismatch          = {{kHabFailure, kReasonInvalidCertificate,  kContextCommand, kEngineAny}};
constexpr HabFailure kNoKeyAtIndex         = {{kHabFailure, kReasonInvalidIndex,        kContextCommand, kEngineAny}};
constexpr HabFailure kBadCertificate       = {{kHabFailure, kReasonInvalidCertificate,  kContextCommand, kEngineAny}};
constexpr HabFailure kCertificateSignature = {{kHabFailure, kReasonInvalidSignature,    kContextCommand, kEngineAny}};
constexpr HabFailure kCsfSignature         = {{kHabFailure, kReasonInvalidSignature,    kContextCommand, kEngineAny}};
constexpr HabFailure kDataSignature        = {{kHabFailure, kReasonInvalidSignature,    kContextCommand, kEngineAny}};
constexpr HabFailure kCsfWithoutSrk        = {{kHabFailure, kReasonInvalidCsf,          kContextCsf,     kEngineAny}};
constexpr HabFailure kCsfNotAuthenticated  = {{kHabFailure, kReasonInvalidCsf,          kContextCsf,     kEngineAny}};
constexpr HabFailure kPartNotSigned        = {{kHabFailure, kReasonInvalidAssertion,    kContextAssert,  kEngineAny}};
// clang-format on

// "HAB_FAILURE", "HAB_INV_SIGNATURE", "HAB_CTX_COMMAND", "HAB_ENG_ANY", ...
// as the boot ROM's documentation and U-Boot's hab_status name them;
// nullptr for a value with no name.
const char* habStatusName(std::uint8_t status);
const char* habReasonName(std::uint8_t reason);
const char* habContextName(std::uint8_t context);
const char* habEngineName(std::uint8_t engine);

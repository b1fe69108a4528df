// The CSF of a signed image in bootinspect's text form: its header, each
// command with what it installs or signs, the SRK table's keys, the
// certificates (subject, key size, validity, where the build can read them)
// and which parts of the image the signed blocks take in.
#pragma once

#include <string>

#include "boot_inspect.h"
#include "hab_crypto.h"

std::string formatCsfText(const InspectResult& result, const std::vector<CertificateInfo>& certificates);

// The event's four bytes with their names: "status 0x33 HAB_FAILURE, reason ...".
std::string habEventText(const HabEvent& event);

// With --srk-hash: "HAB check: authentic", or "HAB check: not authentic:
// CHECK" and the event the boot ROM logs for it.
std::string verdictText(const HabReport& report);

// The decoding and the problems of a boot area (boot_inspect.h) as one JSON
// document, for scripts: every field as a number, problems by rule name.
#pragma once

#include <string>
#include <string_view>

#include "boot_inspect.h"
#include "hab_crypto.h"

// The shape of the document, as schemas/bootinspect.schema.json gives it:
// its "schema_version" member. Raised when a field changes meaning or goes;
// a new optional field keeps it.
constexpr int kInspectJsonSchemaVersion = 1;

// fileName is written as a JSON string (see json_text.h).
// `hab`: the certificates and the verdict of a signed image.
std::string formatInspectJson(const InspectResult& result, std::string_view fileName, const HabReport& hab = {});

// The decoding and the problems of a boot area (boot_inspect.h) as text for
// a board engineer: each record with its fields in aligned columns, then the
// notes and the problems.
#pragma once

#include <string>
#include <string_view>

#include "boot_inspect.h"
#include "hab_crypto.h"

// fileName is shown as given.
// `hab`: the certificates and the verdict of a signed image.
std::string formatInspectText(const InspectResult& result, std::string_view fileName, const HabReport& hab = {});

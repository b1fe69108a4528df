// The page's entry points into the clock explorer, exported from the
// WebAssembly module. Text goes out as a NUL-terminated string that stays
// valid until the next call; file bytes come in through a buffer the page
// allocates with malloc and frees after the call.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "explorer_session.h"
#include "explorer_view.h"

namespace {

explorer::ExplorerSession& session() {
    static explorer::ExplorerSession instance;
    return instance;
}

const char* reply(std::string text) {
    static std::string held;
    held = std::move(text);
    return held.c_str();
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* explorer_structure() { return reply(explorer::structureJson(session())); }

EMSCRIPTEN_KEEPALIVE const char* explorer_state() { return reply(explorer::stateJson(session())); }

// explorer::openAnswerJson: clocksummary's error line ("" when the file was
// opened) and its notes.
EMSCRIPTEN_KEEPALIVE const char* explorer_open(const char* name, const char* bytes, std::size_t size) {
    std::string errorLine;
    session().open(name, std::string_view(bytes, size), errorLine);
    return reply(explorer::openAnswerJson(errorLine, {}));
}

EMSCRIPTEN_KEEPALIVE int explorer_set_field(std::uint32_t registerOffset, std::uint32_t shift, std::uint32_t value) {
    return session().setField(registerOffset, shift, value) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int explorer_set_register(std::uint32_t registerOffset, std::uint32_t value) {
    return session().setRegister(registerOffset, value) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void explorer_revert() { session().revert(); }

EMSCRIPTEN_KEEPALIVE const char* explorer_settings_text() { return reply(session().settingsText()); }

}  // extern "C"

// The page's entry points into the clock explorer, exported from the
// WebAssembly module. Text goes out as a NUL-terminated string that stays
// valid until the next call; file bytes come in through a buffer the page
// allocates with malloc and frees after the call.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "explorer_search.h"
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

// Runs an open and turns its outcome into the page's answer (explorer::openAnswerJson).
template <typename Open>
const char* openAnswer(Open open) {
    std::vector<std::string> lines;
    if (!open(lines)) return reply(explorer::openAnswerJson(lines.empty() ? "" : lines.front(), {}));
    return reply(explorer::openAnswerJson("", lines));
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* explorer_structure() { return reply(explorer::structureJson(session())); }

EMSCRIPTEN_KEEPALIVE const char* explorer_state() { return reply(explorer::stateJson(session())); }

// 1 when these first bytes of a file of `fileSize` bytes are all the page
// needs to read of it (a boot image's boot area), 0 when it must read it all.
// Sizes come from JavaScript as doubles, exact up to 2^53.
EMSCRIPTEN_KEEPALIVE int explorer_boot_area_is_enough(const char* bytes, std::size_t size, double fileSize) {
    const auto whole = static_cast<std::uint64_t>(fileSize);
    return explorer::ExplorerSession::bootAreaIsEnough(std::string_view(bytes, size), whole) ? 1 : 0;
}

// `bytes` holds the start of a file of `fileSize` bytes: the whole file, or
// at least the boot area of a boot image.
EMSCRIPTEN_KEEPALIVE const char* explorer_open(const char* name, const char* bytes, std::size_t size, double fileSize) {
    const auto whole = static_cast<std::uint64_t>(fileSize);
    return openAnswer([&](std::vector<std::string>& lines) {
        return session().open(name, std::string_view(bytes, size), whole, lines);
    });
}

// `bytes` holds the whole file of `fileSize` bytes, or nothing of a file
// too large to be an analog block (refused from its size).
EMSCRIPTEN_KEEPALIVE const char* explorer_open_analog(const char* name, const char* bytes, std::size_t size,
                                                      double fileSize) {
    const auto whole = static_cast<std::uint64_t>(fileSize);
    return openAnswer([&](std::vector<std::string>& lines) {
        return session().openAnalog(name, std::string_view(bytes, size), whole, lines);
    });
}

// Registers by their row of the register table (CCM and analog offsets
// overlap).
EMSCRIPTEN_KEEPALIVE int explorer_set_field(std::uint32_t registerRow, std::uint32_t shift, std::uint32_t value) {
    return session().setField(registerRow, shift, value) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int explorer_set_register(std::uint32_t registerRow, std::uint32_t value) {
    return session().setRegister(registerRow, value) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void explorer_revert() { session().revert(); }

// 1 when a step was undone (redone); the page then asks for the state.
EMSCRIPTEN_KEEPALIVE int explorer_undo() { return session().undo() ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE int explorer_redo() { return session().redo() ? 1 : 0; }

// A second register source to compare with, read as explorer_open reads one.
EMSCRIPTEN_KEEPALIVE const char* explorer_open_baseline(const char* name, const char* bytes, std::size_t size,
                                                        double fileSize) {
    const auto whole = static_cast<std::uint64_t>(fileSize);
    return openAnswer([&](std::vector<std::string>& lines) {
        return session().openBaseline(name, std::string_view(bytes, size), whole, lines);
    });
}

EMSCRIPTEN_KEEPALIVE void explorer_close_baseline() { session().closeBaseline(); }

// The clocks a search box text finds (explorer::searchJson).
EMSCRIPTEN_KEEPALIVE const char* explorer_search(const char* query) {
    return reply(explorer::searchJson(explorer::searchClocks(session().view(), query)));
}

// 1 when `name` is a wiring ("silicon", "model") and the session shows it now;
// the page then asks for the structure and the state again.
EMSCRIPTEN_KEEPALIVE int explorer_set_wiring(const char* name) {
    Wiring wiring;
    if (!parseWiring(name, wiring)) return 0;
    session().setWiring(wiring);
    return 1;
}

EMSCRIPTEN_KEEPALIVE const char* explorer_settings_text() { return reply(session().settingsText()); }

EMSCRIPTEN_KEEPALIVE const char* explorer_dcd_text() { return reply(session().dcdText()); }

// The edits merged into a board's DCD text (the whole file `name`, `size`
// bytes): explorer::updateDcdAnswerJson.
EMSCRIPTEN_KEEPALIVE const char* explorer_update_dcd(const char* name, const char* bytes, std::size_t size) {
    return reply(explorer::updateDcdAnswerJson(session(), name, std::string_view(bytes, size)));
}

// A plan over the edited registers: `targets` one LABEL=RATE a line,
// `allowMove` one pattern a line (--allow-move), `allowPll` non-zero for
// --allow-pll. The JSON of clocksummary --plan ... --format=json, or
// {"error": line} (explorer::planAnswerJson).
EMSCRIPTEN_KEEPALIVE const char* explorer_plan(const char* targets, const char* allowMove, int allowPll) {
    return reply(explorer::planAnswerJson(session(), targets, allowMove, allowPll != 0));
}

// The same question, applied to the edited registers as one undo step: the
// plan applied, or {"error": line} with nothing changed. The page then asks
// for the state.
EMSCRIPTEN_KEEPALIVE const char* explorer_apply_plan(const char* targets, const char* allowMove, int allowPll) {
    return reply(explorer::applyPlanAnswerJson(session(), targets, allowMove, allowPll != 0));
}

}  // extern "C"

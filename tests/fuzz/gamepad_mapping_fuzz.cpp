// Fuzz target for the gamepad mapping parser, in its two forms. The first
// byte chooses: even, the rest is one mapping string (as the environment
// variable gives it); odd, a text of many lines (as "gamecontrollerdb.txt"
// gives it) added to a database of its own. Every entry parsed is written
// back and parsed again, which must settle after one round; every standard
// input is read from fixed raw values and must stay inside its range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runner/input/gamepad_mapping.h"
#include "runner/vm/console.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

DummyConsole g_quiet;

void CheckEntry(const GamepadMapping& entry) {
    const std::string written = entry.ToString();
    std::unique_ptr<GamepadMapping> again = GamepadMapping_Parse(written);
    Check(again != nullptr);
    Check(again->guid == entry.guid && again->name == entry.name);
    const std::string rewritten = again->ToString();
    std::unique_ptr<GamepadMapping> third = GamepadMapping_Parse(rewritten);
    Check(third != nullptr && third->ToString() == rewritten);

    const float axes[6] = {-1.0f, -0.5f, 0.0f, 0.25f, 1.0f, 0.75f};
    const float buttons[6] = {0.0f, 1.0f, 0.5f, 1.0f, 0.0f, 0.25f};
    const int32_t hats[2] = {0x5, 0xa};
    for (int32_t input = -2; input < GAMEPAD_INPUT_COUNT + 2; ++input) {
        const float value = getMappedPadValueForMappingInput(&entry, input, axes, 6, buttons, 6, hats, 2);
        const bool stick = input == GAMEPAD_INPUT_LEFTX || input == GAMEPAD_INPUT_LEFTY ||
                           input == GAMEPAD_INPUT_RIGHTX || input == GAMEPAD_INPUT_RIGHTY;
        Check(value <= 1.0f && value >= (stick ? -1.0f : 0.0f));
    }
    uint8_t marks[6];
    GamepadMapping_MarkAxes(&entry, marks, 6);
    GamepadMapping_MarkButtons(&entry, marks, 6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    g_pOutputConsole = &g_quiet;
    g_pDebugConsole = &g_quiet;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    if ((data[0] & 1) == 0) {
        std::unique_ptr<GamepadMapping> entry = GamepadMapping_Parse(std::string_view(text, length));
        if (entry) CheckEntry(*entry);
        return 0;
    }
    GamepadMapping_Clear();
    const int32_t added = GamepadMapping_AddFromText(text, length);
    Check(added == GamepadMapping_Count());
    // The first lines' GUIDs find entries that write back cleanly (the
    // newest of equal GUIDs; none for a line filed under another platform).
    size_t at = 0;
    for (int32_t lines = 0; at < length && lines < 64; ++lines) {
        size_t end = std::string_view(text, length).find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = length;
        std::unique_ptr<GamepadMapping> line = GamepadMapping_Parse(std::string_view(text + at, end - at));
        if (line && added > 0 && text[at] != '#') {
            const GamepadMapping* found = GamepadMapping_Find(line->guid);
            if (found != nullptr) CheckEntry(*found);
        }
        at = end + 1;
    }
    GamepadMapping_Clear();
    return 0;
}

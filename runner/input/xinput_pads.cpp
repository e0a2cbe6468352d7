// The XInput pads of slots 0..3, the per-frame gamepad update and the
// device-change scan.
#include <cstring>

#include "platform/pads/pads_platform.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/gamedata/game_file.h"
#include "runner/input/gamepad.h"
#include "runner/input/gamepad_devices.h"
#include "runner/input/input_internal.h"
#include "runner/input/legacy_joystick.h"
#include "runner/vm/console.h"

namespace {

// Feeds XInput slots 0 to 3 into the Gamepad objects. XInput_Load must run first, because it sets
// g_loaded, which gates the rest of the XInput work. XInput_DetectPads marks pads connected and
// describes them; Gamepad_Update then polls the connected ones, hands their buttons and axes to
// the pad and sends its vibration back. Either of the two disconnects a pad that stops answering,
// but among these functions XInput_DetectPads alone connects it again, which
// Gamepad_OnDeviceChange triggers.
bool g_loaded = false;
// Limits the message to one per XInput_Load, which clears it.
bool g_warnedMissing = false;

// Bit 2 of the game's option mask: the game uses gamepads.
constexpr uint64_t kGameUsesGamepads = 4;

bool GameUsesGamepads() { return (GameFile_Header().featureMask & kGameUsesGamepads) != 0; }

const char* SubtypeDescription(int32_t subtype) {
    switch (subtype) {
        case 1: return "XInput STANDARD GAMEPAD";
        case 2: return "XInput WHEEL";
        case 3: return "XInput ARCADE STICK";
        case 4: return "XInput FLIGHT STICK";
        case 5: return "XInput DANCE PAD";
        case 6:
        case 7:
        case 11: return "XInput GUITAR";
        case 8: return "XInput DRUM KIT";
        case 19: return "XInput ARCADE PAD";
        default: return "XInput device";
    }
}

// XInput's button mask defines no buttons at bits 10 and 11, so the analog triggers take these two
// positions.
constexpr int32_t kTriggerButtons[2] = {10, 11};

}  // namespace

// Answers true even when XInput is absent; XInput_IsLoaded tells the difference. DInput_Init runs
// either way.
bool XInput_Load() {
    PadsBackend& backend = PlatformPads_Backend();
    backend.Rescan();
    g_loaded = backend.XInputAvailable();
    g_warnedMissing = false;
    DInput_Init();
    return true;
}

bool XInput_IsLoaded() { return g_loaded; }

void XInput_WarnMissing() {
    if (g_loaded || g_warnedMissing) return;
    g_pDebugConsole->Output("!!!!! %s not found. Gamepad support disabled", "xinput1_3.dll");
    g_warnedMissing = true;
}

void XInput_DetectPads() {
    if (!g_loaded || !GameUsesGamepads()) return;
    PadsBackend& backend = PlatformPads_Backend();
    for (int32_t user = 0; user < GAMEPAD_XINPUT_SLOTS; ++user) {
        Gamepad* pad = Gamepad_Get(user);
        if (pad == nullptr) continue;
        XInputPadState state;
        if (backend.XInputGetState(user, &state) != PADS_XINPUT_OK) {
            if (pad->IsConnected()) pad->SetDescription("");
            pad->SetConnected(false);
            continue;
        }
        // Pads already connected are left alone, so the capabilities are asked for just once per
        // connection.
        if (pad->IsConnected()) continue;
        pad->SetConnected(true);
        int32_t subtype = 0;
        if (backend.XInputGetCapabilities(user, &subtype) == PADS_XINPUT_OK) {
            pad->SetDescription(SubtypeDescription(subtype));
        }
    }
}

void Gamepad_Update() {
    if (!g_CommandLineOptions.noDirectInput) DInput_Update();
    // XInput pads get no update while the window is not in front; DInput_Update above runs
    // regardless of that.
    if (!g_loaded || !GameUsesGamepads() || !IOHook_WindowInFront()) return;
    PadsBackend& backend = PlatformPads_Backend();
    for (int32_t user = 0; user < GAMEPAD_XINPUT_SLOTS; ++user) {
        Gamepad* pad = Gamepad_Get(user);
        if (pad == nullptr || !pad->IsConnected()) continue;
        XInputPadState state;
        if (backend.XInputGetState(user, &state) != PADS_XINPUT_OK) {
            pad->SetDescription("");
            pad->SetConnected(false);
            continue;
        }
        float buttons[GAMEPAD_XINPUT_BUTTONS];
        for (int32_t bit = 0; bit < GAMEPAD_XINPUT_BUTTONS; ++bit) {
            buttons[bit] = (state.buttons & (1u << bit)) != 0 ? 1.0f : 0.0f;
        }
        // Must follow the bit loop, which has already filled positions 10 and 11. A trigger at 255
        // gives 1.0, one at 51 gives 0.2.
        buttons[kTriggerButtons[0]] = float(state.leftTrigger) / 255.0f;
        buttons[kTriggerButtons[1]] = float(state.rightTrigger) / 255.0f;
        const int16_t thumbs[GAMEPAD_XINPUT_AXES] = {state.thumbLX, state.thumbLY, state.thumbRX, state.thumbRY};
        float axes[GAMEPAD_XINPUT_AXES];
        for (int32_t i = 0; i < GAMEPAD_XINPUT_AXES; ++i) {
            // Maps -32768 to -1 and 32767 to 1; a raw 0 becomes about 0.000015, not exactly 0.
            axes[i] = float(((double(thumbs[i]) + 32768.0) / 65535.0 - 0.5) * 2.0);
        }
        pad->Update(buttons, axes);
        const float left = pad->VibrationLeft() * 65535.0f;
        const float right = pad->VibrationRight() * 65535.0f;
        // The cast truncates: a strength of 0.5 is 32767.5 and goes out as 32767.
        backend.XInputSetState(user, uint16_t(left), uint16_t(right));
    }
}

void Gamepad_OnDeviceChange() {
    // Comes before the refreshes, so that XInput_DetectPads queries a backend that has already
    // been rescanned.
    PlatformPads_Backend().Rescan();
    Joystick_Refresh();
    XInput_DetectPads();
    if (!g_CommandLineOptions.noDirectInput) DInput_Refresh();
}

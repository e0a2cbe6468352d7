// Physical key to virtual-key code table. Codes follow the physical key, not
// the layout's character, so that games see the same codes under any layout
// (this matches what Windows reports under a non-Latin layout).
#include "platform/window/sdl/sdl_keys.h"

#include "platform/window/window_backend.h"

namespace {

// Keypad keys 1-9, 0 and the point with NumLock off, in scancode order
// (SDL_SCANCODE_KP_1 .. SDL_SCANCODE_KP_PERIOD): End, Down, Page Down, Left,
// Clear, Right, Home, Up, Page Up, Insert, Delete.
constexpr int32_t kKeypadNavigation[] = {35, 40, 34, 37, 12, 39, 36, 38, 33, 45, 46};
// The same keys with NumLock on: keypad 1-9, keypad 0, decimal point.
constexpr int32_t kKeypadDigits[] = {97, 98, 99, 100, 101, 102, 103, 104, 105, 96, 110};

}  // namespace

int32_t SdlKeys_VirtualKey(SDL_Scancode scancode, bool numLock) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return 'A' + (scancode - SDL_SCANCODE_A);
    }
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
        return '1' + (scancode - SDL_SCANCODE_1);
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
        return 112 + (scancode - SDL_SCANCODE_F1);
    }
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) {
        return 124 + (scancode - SDL_SCANCODE_F13);
    }
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_PERIOD) {
        int index = scancode - SDL_SCANCODE_KP_1;
        return numLock ? kKeypadDigits[index] : kKeypadNavigation[index];
    }
    switch (scancode) {
        case SDL_SCANCODE_0: return '0';
        case SDL_SCANCODE_BACKSPACE: return 8;
        case SDL_SCANCODE_TAB: return 9;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return 13;
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT: return 16;
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL: return 17;
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT: return 18;
        case SDL_SCANCODE_PAUSE: return 19;
        case SDL_SCANCODE_CAPSLOCK: return 20;
        case SDL_SCANCODE_ESCAPE: return 27;
        case SDL_SCANCODE_SPACE: return 32;
        case SDL_SCANCODE_PAGEUP: return 33;
        case SDL_SCANCODE_PAGEDOWN: return 34;
        case SDL_SCANCODE_END: return 35;
        case SDL_SCANCODE_HOME: return 36;
        case SDL_SCANCODE_LEFT: return 37;
        case SDL_SCANCODE_UP: return 38;
        case SDL_SCANCODE_RIGHT: return 39;
        case SDL_SCANCODE_DOWN: return 40;
        case SDL_SCANCODE_INSERT: return 45;
        case SDL_SCANCODE_DELETE: return 46;
        case SDL_SCANCODE_KP_MULTIPLY: return 106;
        case SDL_SCANCODE_KP_PLUS: return 107;
        case SDL_SCANCODE_KP_MINUS: return 109;
        case SDL_SCANCODE_KP_DIVIDE: return 111;
        case SDL_SCANCODE_NUMLOCKCLEAR: return 144;
        case SDL_SCANCODE_SCROLLLOCK: return 145;
        case SDL_SCANCODE_SEMICOLON: return 186;
        case SDL_SCANCODE_EQUALS: return 187;
        case SDL_SCANCODE_COMMA: return 188;
        case SDL_SCANCODE_MINUS: return 189;
        case SDL_SCANCODE_PERIOD: return 190;
        case SDL_SCANCODE_SLASH: return 191;
        case SDL_SCANCODE_GRAVE: return 192;
        case SDL_SCANCODE_LEFTBRACKET: return 219;
        // The ISO key beside Return sits where the US backslash key is.
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSHASH: return 220;
        case SDL_SCANCODE_RIGHTBRACKET: return 221;
        case SDL_SCANCODE_APOSTROPHE: return 222;
        default: return 0;
    }
}

SDL_Scancode SdlKeys_Scancode(int32_t vk) {
    switch (vk) {
        case 160: return SDL_SCANCODE_LSHIFT;
        case 161: return SDL_SCANCODE_RSHIFT;
        case 162: return SDL_SCANCODE_LCTRL;
        case 163: return SDL_SCANCODE_RCTRL;
        case 164: return SDL_SCANCODE_LALT;
        case 165: return SDL_SCANCODE_RALT;
        default: break;
    }
    if (vk <= 0) return SDL_SCANCODE_UNKNOWN;
    // The main keys come before the keypad in scancode order, so navigation
    // codes are found on them; keypad digits need NumLock on, Clear off.
    for (bool numLock : {true, false}) {
        for (int s = SDL_SCANCODE_A; s < SDL_NUM_SCANCODES; ++s) {
            const auto scancode = static_cast<SDL_Scancode>(s);
            if (SdlKeys_VirtualKey(scancode, numLock) == vk) return scancode;
        }
    }
    return SDL_SCANCODE_UNKNOWN;
}

bool SdlKeys_IsRightHand(SDL_Scancode scancode) {
    return scancode == SDL_SCANCODE_RCTRL || scancode == SDL_SCANCODE_RALT;
}

int32_t SdlKeys_Modifiers(uint16_t sdlMod) {
    int32_t mods = 0;
    if (sdlMod & KMOD_SHIFT) mods |= WINDOW_MOD_SHIFT;
    if (sdlMod & KMOD_ALT) mods |= WINDOW_MOD_ALT;
    if (sdlMod & KMOD_CTRL) mods |= WINDOW_MOD_CONTROL;
    return mods;
}

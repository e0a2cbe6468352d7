// Translation of SDL key data into the window layer's key codes: Windows
// virtual-key codes chosen by the physical key at its US-layout position, and
// the Shift/Alt/Control modifier bits.
#pragma once

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_scancode.h>

#include <cstdint>

// The virtual-key code of a physical key; 0 for keys that have none. Keypad
// digits and the keypad point give the navigation codes while NumLock is off.
int32_t SdlKeys_VirtualKey(SDL_Scancode scancode, bool numLock);
// A physical key that gives the virtual-key code (with NumLock on or off),
// including the sided codes 160 to 165 of Shift, Control and Alt;
// SDL_SCANCODE_UNKNOWN for codes no key gives.
SDL_Scancode SdlKeys_Scancode(int32_t vk);
// True for the right-hand Control and Alt keys.
bool SdlKeys_IsRightHand(SDL_Scancode scancode);
// WINDOW_MOD_* bits of an SDL modifier state.
int32_t SdlKeys_Modifiers(uint16_t sdlMod);

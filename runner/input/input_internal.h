// The input layer's own state and helpers, shared by its source files only:
// the frame state that scripts read, the message state that the window
// handlers write, the pointer table in use, and the hooks with their neutral
// answers. Nothing outside runner/input includes this. Main thread only.
#pragma once

#include <cstdint>

#include "runner/input/input_hooks.h"
#include "runner/input/input_state.h"
#include "runner/input/pointer_slot.h"

// Key codes kept (virtual-key codes after the key map).
constexpr int32_t IO_KEY_COUNT = 256;
// Buttons per pointer device, numbered 1..5 and stored at button - 1.
constexpr int32_t IO_BUTTON_COUNT = 5;
// Entries of the keyboard string: 1024 characters and the terminator.
constexpr int32_t IO_STRING_CAPACITY = 1025;
// The string restarts when a character arrives while it holds this many.
constexpr int32_t IO_STRING_RESTART = 1023;
// Bit 29 of a device's touch word: the next change to up raises no release.
constexpr int32_t IO_TOUCH_NO_RELEASE = 0x20000000;

// Virtual-key codes the input layer itself looks at.
constexpr int32_t IO_VK_SHIFT = 16;
constexpr int32_t IO_VK_NUMLOCK = 144;
constexpr int32_t IO_VK_LSHIFT = 160;
constexpr int32_t IO_VK_RSHIFT = 161;
constexpr uint32_t IO_CHAR_BACKSPACE = 8;

// What built-ins, events and recognisers read during a frame.
struct IOFrameState {
    uint8_t keyDown[IO_KEY_COUNT];
    uint8_t keyPressed[IO_KEY_COUNT];
    uint8_t keyReleased[IO_KEY_COUNT];
    int32_t currentKey;
    int32_t lastKey;
    int32_t lastChar;
    uint32_t string[IO_STRING_CAPACITY];
    // Force the any-key press, release and keyboard events (input playback).
    uint8_t forceAnyKeyPress;
    uint8_t forceAnyKeyRelease;
    uint8_t forceAnyKeyboard;
    int32_t keyMap[IO_KEY_COUNT];

    uint8_t buttonDown[IO_POINTER_DEVICES][IO_BUTTON_COUNT];
    uint8_t buttonPressed[IO_POINTER_DEVICES][IO_BUTTON_COUNT];
    uint8_t buttonReleased[IO_POINTER_DEVICES][IO_BUTTON_COUNT];
    int32_t button[IO_POINTER_DEVICES];
    int32_t lastButton[IO_POINTER_DEVICES];
    uint8_t wheelUp[IO_POINTER_DEVICES];
    uint8_t wheelDown[IO_POINTER_DEVICES];
    float wheelDx[IO_POINTER_DEVICES];
    float wheelDy[IO_POINTER_DEVICES];
    int32_t deviceX[IO_POINTER_DEVICES];
    int32_t deviceY[IO_POINTER_DEVICES];

    int32_t mouseX;
    int32_t mouseY;
    int32_t previousMouseX;
    int32_t previousMouseY;
    int32_t mouseDeltaX;
    int32_t mouseDeltaY;
    int32_t lockWarmUp;
    int32_t frameCounter;
};

// What the window handlers write between frames.
struct IOMessageState {
    uint8_t keyDown[IO_KEY_COUNT];
    uint8_t keyPressed[IO_KEY_COUNT];
    uint8_t keyReleased[IO_KEY_COUNT];
    int32_t currentKey;
    int32_t lastKey;
    int32_t previousKey;
    int32_t lastChar;
    uint32_t string[IO_STRING_CAPACITY];

    // The mouse (device 0).
    uint8_t buttonDown[IO_BUTTON_COUNT];
    uint8_t buttonPressed[IO_BUTTON_COUNT];
    uint8_t buttonReleased[IO_BUTTON_COUNT];
    int32_t button;
    int32_t lastButton;
    uint8_t wheelUp;
    uint8_t wheelDown;
    float wheelX;
    float wheelY;
    int32_t cursorX;
    int32_t cursorY;

    // Bit 0: the device's pointer is down; bit 29: IO_TOUCH_NO_RELEASE.
    int32_t touch[IO_POINTER_DEVICES];
    int32_t touchPrevious[IO_POINTER_DEVICES];
    // Set at start: the first poll copies the frame state into this one.
    bool resync;
};

extern IOFrameState g_IOFrame;
extern IOMessageState g_IOMessage;
// The number of characters in the keyboard string, shared by both copies.
extern int32_t g_IOStringLength;

// The pointer table in use: the window's once installed, else the layer's own.
PointerSlot* IO_PointerTable();
// The copy of the pointer table that the virtual keys consume.
PointerSlot* IO_PointerSnapshot();
// Empties the pointer snapshot.
void IO_ClearPointerSnapshot();

// Hooks with their neutral answers (see input_hooks.h). IOHook_KeyState
// answers 0 for codes outside 0..255.
int32_t IOHook_KeyState(int32_t vk);
bool IOHook_KeyHeld(int32_t vk);
void IOHook_InjectKey(int32_t vk, bool down);
void IOHook_ProcessMessages();
bool IOHook_WindowInFront();
bool IOHook_ReadCursor(int32_t* x, int32_t* y);
bool IOHook_MouseLocked();
void IOHook_WindowSize(int32_t* width, int32_t* height);
void IOHook_WarpMouse(int32_t x, int32_t y);
void IOHook_MouseRoomPosition(int32_t device, double* x, double* y);
void IOHook_SetInputMethod(bool attached);
void IOHook_SetInputMethodPosition(int32_t x, int32_t y);
void IOHook_DebugOverlayChar(uint32_t code);
bool IOHook_GuiSize(int32_t* width, int32_t* height);
void IOHook_LetterboxOrigin(int32_t* x, int32_t* y);
void IOHook_DrawQuads(const InputQuad* quads, int32_t count);

inline bool IO_IsKey(int32_t key) { return key >= 0 && key < IO_KEY_COUNT; }
inline bool IO_IsDevice(int32_t device) { return device >= 0 && device < IO_POINTER_DEVICES; }
inline bool IO_IsButton(int32_t button) { return button >= 1 && button <= IO_BUTTON_COUNT; }

// What the input layer needs from the platform, the window, the rooms and
// the graphics layer, as one table of hooks that the runner installs at
// start-up. The input layer links none of those areas; an empty entry gives
// the neutral answer written beside it, so tests and headless runs need none.
#pragma once

#include <cstdint>

// A rectangle in window pixels (x2 and y2 excluded).
struct InputQuad {
    float x1;
    float y1;
    float x2;
    float y2;
};

// The hooks. Every entry is called on the main thread only.
struct InputHooks {
    // The live state of a virtual key as the system holds it now: bit 15 set
    // while held, bit 0 set while a lock key is toggled on. None: 0.
    int32_t (*keyState)(int32_t vk);
    // Sends a synthetic key press (down) or release of a virtual key through
    // the platform's own event queue. None: nothing is sent.
    void (*injectKey)(int32_t vk, bool down);
    // Dispatches the window messages that are waiting. None: nothing.
    void (*processMessages)();
    // When the game reads the cursor every frame and the window is in front,
    // stores the cursor's client position and answers true. None: false (the
    // position of the last mouse-move message is used).
    bool (*readCursor)(int32_t* x, int32_t* y);
    // True while the mouse is locked to the window's centre. None: false.
    bool (*mouseLocked)();
    // The window's client size in pixels. None: 0 by 0.
    void (*windowSize)(int32_t* width, int32_t* height);
    // Moves the cursor to a client point when the window has focus. None: nothing.
    void (*warpMouse)(int32_t x, int32_t y);
    // A pointer device's position in room coordinates. None: its client
    // position (0 outside devices 0..9).
    void (*mouseRoomPosition)(int32_t device, double* x, double* y);
    // Attaches (true) or detaches the window's input method. None: nothing.
    void (*setInputMethod)(bool attached);
    // Places the input method's composition window at a client point. None: nothing.
    void (*setInputMethodPosition)(int32_t x, int32_t y);
    // Hands a typed character to the debug overlay when it is open. None: nothing.
    void (*debugOverlayChar)(uint32_t code);
    // The GUI size when one is set; false when none is. None: false.
    bool (*guiSize)(int32_t* width, int32_t* height);
    // The top-left corner of the application surface's rectangle in the
    // window (the letterbox offset). None: 0, 0.
    void (*letterboxOrigin)(int32_t* x, int32_t* y);
    // Draws white rectangles in window space over the frame, as one batch.
    // None: nothing is drawn.
    void (*drawQuads)(const InputQuad* quads, int32_t count);
    // True while the game window is the active window (gamepads are read only
    // then). None: false.
    bool (*windowInFront)();
};

// Installs the hooks (a copy is kept); any entry may be null. Start-up or tests.
void IO_SetHooks(const InputHooks& hooks);
// The hooks in use.
const InputHooks& IO_GetHooks();

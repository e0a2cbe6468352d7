// The installed hook table and the neutral answers used where a hook is missing.
#include "runner/input/input_hooks.h"

#include "runner/input/input_internal.h"

namespace {

// Forwards the input layer's requests to the installed hooks, and answers by itself where an entry
// is null. The table starts empty, so the wrappers work before IO_SetHooks is called. Queries fall
// back to zero, false or the raw device position, while actions do nothing.
InputHooks g_hooks = {};

}  // namespace

void IO_SetHooks(const InputHooks& hooks) { g_hooks = hooks; }

// Refers to the live table, so a reference kept by a caller shows the new hooks after a later
// IO_SetHooks.
const InputHooks& IO_GetHooks() { return g_hooks; }

int32_t IOHook_KeyState(int32_t vk) {
    // Keeps the hook from being called with a code outside 0..255.
    if (vk < 0 || vk >= IO_KEY_COUNT) return 0;
    return g_hooks.keyState ? g_hooks.keyState(vk) : 0;
}

// Tests bit 15 alone: a lock key that is toggled on but not held reads 1 and counts as not held.
bool IOHook_KeyHeld(int32_t vk) { return (IOHook_KeyState(vk) & 0x8000) != 0; }

void IOHook_InjectKey(int32_t vk, bool down) {
    if (g_hooks.injectKey) g_hooks.injectKey(vk, down);
}

void IOHook_ProcessMessages() {
    if (g_hooks.processMessages) g_hooks.processMessages();
}

// Without the hook x and y stay unwritten, so callers must supply their own position on false, as
// IO_PollDevices does.
bool IOHook_ReadCursor(int32_t* x, int32_t* y) { return g_hooks.readCursor && g_hooks.readCursor(x, y); }

bool IOHook_WindowInFront() { return g_hooks.windowInFront && g_hooks.windowInFront(); }

bool IOHook_MouseLocked() { return g_hooks.mouseLocked && g_hooks.mouseLocked(); }

void IOHook_WindowSize(int32_t* width, int32_t* height) {
    *width = 0;
    *height = 0;
    if (g_hooks.windowSize) g_hooks.windowSize(width, height);
}

void IOHook_WarpMouse(int32_t x, int32_t y) {
    if (g_hooks.warpMouse) g_hooks.warpMouse(x, y);
}

void IOHook_MouseRoomPosition(int32_t device, double* x, double* y) {
    if (g_hooks.mouseRoomPosition) {
        g_hooks.mouseRoomPosition(device, x, y);
        return;
    }
    *x = Input_DeviceRawX(device);
    *y = Input_DeviceRawY(device);
}

void IOHook_SetInputMethod(bool attached) {
    if (g_hooks.setInputMethod) g_hooks.setInputMethod(attached);
}

void IOHook_SetInputMethodPosition(int32_t x, int32_t y) {
    if (g_hooks.setInputMethodPosition) g_hooks.setInputMethodPosition(x, y);
}

void IOHook_DebugOverlayChar(uint32_t code) {
    if (g_hooks.debugOverlayChar) g_hooks.debugOverlayChar(code);
}

bool IOHook_GuiSize(int32_t* width, int32_t* height) {
    return g_hooks.guiSize && g_hooks.guiSize(width, height);
}

void IOHook_LetterboxOrigin(int32_t* x, int32_t* y) {
    *x = 0;
    *y = 0;
    if (g_hooks.letterboxOrigin) g_hooks.letterboxOrigin(x, y);
}

void IOHook_DrawQuads(const InputQuad* quads, int32_t count) {
    if (g_hooks.drawQuads) g_hooks.drawQuads(quads, count);
}

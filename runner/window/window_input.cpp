// The input handler table the window calls, key forwarding, and the window's
// pointer table.
#include "runner/window/window_input.h"

namespace {

WindowInputHandlers g_handlers = {};

}  // namespace

PointerSlot g_PointerSlots[IO_POINTER_SLOTS] = {};

void Window_SetInputHandlers(const WindowInputHandlers& handlers) { g_handlers = handlers; }

const WindowInputHandlers& Window_GetInputHandlers() { return g_handlers; }

void Window_KeyDownToInput(int32_t vk, int32_t mods, bool repeat) {
    if (g_handlers.input.onKeyDown) g_handlers.input.onKeyDown(vk, mods, repeat);
}

void Window_KeyUpToInput(int32_t vk, int32_t mods) {
    if (g_handlers.input.onKeyUp) g_handlers.input.onKeyUp(vk, mods);
}

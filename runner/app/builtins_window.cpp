#include "runner/app/builtins_window.h"

#include "platform/window/window_backend.h"
#include "runner/core/arguments.h"
#include "runner/core/rvalue.h"
#include "runner/gfx/gfx_device.h"
#include "runner/vm/console.h"
#include "runner/window/window.h"

namespace {

void Real(RValue& result, double value) { RValue_InitReal(&result, value); }

void F_DisplayGetWidth(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, GR_GetDisplayWidth()); }
void F_DisplayGetHeight(RValue& result, CInstance*, CInstance*, int, RValue*) {
    Real(result, GR_GetDisplayHeight());
}

// The cursor in desktop coordinates, wherever it is; (0, 0) without a window.
WindowPoint DesktopCursor() {
    WindowBackend* window = g_MainWindow.mainWindow;
    return window != nullptr ? window->GetDesktopCursorPosition() : WindowPoint{};
}
void F_DisplayMouseGetX(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, DesktopCursor().x); }
void F_DisplayMouseGetY(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, DesktopCursor().y); }

void F_WindowSetCursor(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    Window_SetCursorKind(Arg_GetInt32(args, argc, 0));
}
void F_WindowGetCursor(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, Window_GetCursorKind()); }
void F_WindowCenter(RValue&, CInstance*, CInstance*, int, RValue*) { Window_Center(); }

// The client size; false without a window.
bool ClientSize(WindowPoint* size) {
    WindowBackend* window = g_MainWindow.mainWindow;
    if (window == nullptr || !window->HasWindow()) return false;
    *size = window->GetClientSize();
    return true;
}
void F_WindowGetWidth(RValue& result, CInstance*, CInstance*, int, RValue*) {
    WindowPoint size;
    if (!ClientSize(&size)) {
        // No window to ask: there is no system error code to give.
        g_pDebugConsole->Output("GetClientRect failed (%d)\n", 0);
        size = {};
    }
    Real(result, size.x);
}
void F_WindowGetHeight(RValue& result, CInstance*, CInstance*, int, RValue*) {
    WindowPoint size;
    Real(result, ClientSize(&size) ? size.y : 0);
}

const BuiltinRow kWindowBuiltins[] = {
    {"display_get_width", 0, F_DisplayGetWidth},
    {"display_get_height", 0, F_DisplayGetHeight},
    {"display_mouse_get_x", 0, F_DisplayMouseGetX},
    {"display_mouse_get_y", 0, F_DisplayMouseGetY},
    {"window_set_cursor", 1, F_WindowSetCursor},
    {"window_get_cursor", 0, F_WindowGetCursor},
    {"window_center", 0, F_WindowCenter},
    {"window_get_width", 0, F_WindowGetWidth},
    {"window_get_height", 0, F_WindowGetHeight},
};

}  // namespace

std::span<const BuiltinRow> Builtins_WindowRows() { return kWindowBuiltins; }

// The display and window rows of the graphics family and the window rows of
// the miscellaneous family (clipboard, window handle and device), over the
// window's back ends, the frame pacing and the views of the last frame.
#include "runner/app/builtins_window.h"

#include <vector>

#include "platform/window/window_backend.h"
#include "runner/app/frame_timer.h"
#include "runner/app/process_services.h"
#include "runner/app/run_frame.h"
#include "runner/app/window_position.h"
#include "runner/core/arguments.h"
#include "runner/core/platform.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/gfx/gfx_device.h"
#include "runner/input/input_state.h"
#include "runner/vm/console.h"
#include "runner/window/shared_runner_block.h"
#include "runner/window/window.h"
#include "runner/window/window_display.h"

namespace {

// Gives the handlers below one shared signature, so each can be stored in a BuiltinRow. The two
// instance parameters are left unnamed, which means no handler written with this macro can depend
// on the calling instances. What a handler answers goes into result; a handler that never touches
// result leaves it as the caller passed it.
#define WINDOW_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

void Real(RValue& result, double value) { RValue_InitReal(&result, value); }
void Pointer(RValue& result, void* pointer) {
    // The value is filled in by hand: the pointer, no flags, then the kind. A null pointer still
    // gives a value of kind VALUE_PTR, so window_handle without a window answers a null pointer
    // rather than a number.
    result.ptr = pointer;
    result.flags = 0;
    result.kind = VALUE_PTR;
}

// The open window, or null.
WindowBackend* OpenWindow() {
    // A back end can exist while it has no window, so both are tested. Rows that act on a real
    // window go through here and must handle null; the clipboard rows and the desktop cursor use
    // g_MainWindow.mainWindow directly, because they need the back end but not a window.
    WindowBackend* window = g_MainWindow.mainWindow;
    return window != nullptr && window->HasWindow() ? window : nullptr;
}

// Rows that change nothing and answer a fixed value (or nothing).
WINDOW_BUILTIN(F_Nothing) {}
WINDOW_BUILTIN(F_Zero) { Real(result, 0.0); }
WINDOW_BUILTIN(F_One) { Real(result, 1.0); }

// Display.
WINDOW_BUILTIN(F_DisplayGetWidth) { Real(result, GR_GetDisplayWidth()); }
WINDOW_BUILTIN(F_DisplayGetHeight) { Real(result, GR_GetDisplayHeight()); }
WINDOW_BUILTIN(F_DisplayGetFrequency) { Real(result, Platform_GetDisplayFrequency()); }
// The level is kept only when the device supports it; the reset at the end
// of the frame applies both.
WINDOW_BUILTIN(F_DisplayReset) {
    // Only the low byte of the argument is passed on: 4 stays 4, 260 (0x104) also becomes 4, and
    // -1 becomes 255.
    GR_SetMultisampleLevel(Arg_GetInt32(args, argc, 0) & 0xFF);
    GR_SetVSync(Arg_GetBool(args, argc, 1));
    // Nothing is reset here; the request only marks that a reset is due. Several calls within one
    // frame therefore leave a single request behind.
    DisplayResetRequest = 1;
}
// The cursor in desktop coordinates, wherever it is; (0, 0) without a window.
WindowPoint DesktopCursor() {
    // HasWindow is not asked, so a back end without an open window is still queried. The x and y
    // rows each take their own reading, so a pair of calls can straddle a movement of the mouse.
    WindowBackend* window = g_MainWindow.mainWindow;
    return window != nullptr ? window->GetDesktopCursorPosition() : WindowPoint{};
}
WINDOW_BUILTIN(F_DisplayMouseGetX) { Real(result, DesktopCursor().x); }
WINDOW_BUILTIN(F_DisplayMouseGetY) { Real(result, DesktopCursor().y); }
WINDOW_BUILTIN(F_DisplayMouseSet) {
    const int32_t x = Arg_GetInt32(args, argc, 0), y = Arg_GetInt32(args, argc, 1);
    WindowBackend* window = OpenWindow();
    // The warp is skipped unless the window has the focus, so a game in the background does not
    // pull the cursor away from another program. The call gives the script no sign that it was
    // skipped.
    if (window != nullptr && window->HasFocus()) window->WarpMouseGlobal(x, y);
}
// Methods 0, 1 and 3 pace to the game speed; 2 leaves the pacing to the
// presenter. Other values change nothing.
WINDOW_BUILTIN(F_DisplaySetTimingMethod) {
    const int32_t method = Arg_GetInt32(args, argc, 0);
    // The test comes before both writes, so the stored method and the frame timer's limit stay in
    // step. Method 2 is stored and switches the limit off, 3 is stored and switches it on, while
    // -1 or 4 leaves both as they were.
    if (method < 0 || method > 3) return;
    g_RunFrame.timingMethod = method;
    g_FrameTimer.SetLimit(method != 2);
}
WINDOW_BUILTIN(F_DisplayGetTimingMethod) { Real(result, g_RunFrame.timingMethod); }
WINDOW_BUILTIN(F_DisplaySetSleepMargin) { Platform_SetSleepMargin(Arg_GetInt32(args, argc, 0)); }
WINDOW_BUILTIN(F_DisplayGetSleepMargin) { Real(result, Platform_GetSleepMargin()); }

// Window state.
WINDOW_BUILTIN(F_WindowSetFullscreen) { Window_SetFullscreen(Arg_GetBool(args, argc, 0)); }
// The on/off getters in this group answer the reals 1 and 0, not a boolean value;
// window_mouse_get_locked is the one that answers a boolean.
WINDOW_BUILTIN(F_WindowGetFullscreen) { Real(result, Window_IsFullscreen() ? 1.0 : 0.0); }
WINDOW_BUILTIN(F_WindowSetShowBorder) { Window_SetShowBorder(Arg_GetBool(args, argc, 0)); }
WINDOW_BUILTIN(F_WindowGetShowBorder) { Real(result, Window_GetShowBorder() ? 1.0 : 0.0); }
WINDOW_BUILTIN(F_WindowSetCaption) { Window_SetCaption(Arg_GetString(args, argc, 0)); }
// The caption is read from the text kept in g_MainWindow, not asked of the system window, so the
// row needs no open window.
WINDOW_BUILTIN(F_WindowGetCaption) { Value_SetString(&result, g_MainWindow.caption.c_str()); }
WINDOW_BUILTIN(F_WindowSetCursor) { Window_SetCursorKind(Arg_GetInt32(args, argc, 0)); }
WINDOW_BUILTIN(F_WindowGetCursor) { Real(result, Window_GetCursorKind()); }
WINDOW_BUILTIN(F_WindowSetColour) { Window_SetColour(uint32_t(Arg_GetInt32(args, argc, 0))); }
// The mask drops the top byte, so the answer lies between 0 and 16777215 whatever was stored
// there: 0xFF0000FF reads back as 255. The value is unsigned, so the real is never negative.
WINDOW_BUILTIN(F_WindowGetColour) { Real(result, Window_GetColour() & 0xFFFFFFu); }
WINDOW_BUILTIN(F_WindowEnableBorderlessFullscreen) { Window_EnableBorderlessFullscreen(Arg_GetBool(args, argc, 0)); }
WINDOW_BUILTIN(F_WindowGetBorderlessFullscreen) { Real(result, Window_GetBorderlessFullscreen() ? 1.0 : 0.0); }

// The size limits the user may drag the window to (0 or below: none).
void SetSizeLimit(int32_t SharedRunnerBlock::*limit, int32_t value) {
    // The pointer to member picks which of the four limits to change, so the four rows share this
    // one path. The value is stored as given, without clamping.
    SharedRunnerBlock& block = *g_pSharedRunnerBlock;
    block.*limit = value;
    // The shared block is written first because the back end takes all four limits in one call,
    // and the three unchanged ones have to come from there. Without an open window the new limit
    // simply stays in the block.
    if (WindowBackend* window = OpenWindow())
        window->SetSizeLimits(block.minimumWidth, block.minimumHeight, block.maximumWidth, block.maximumHeight);
}
WINDOW_BUILTIN(F_WindowSetMinWidth) { SetSizeLimit(&SharedRunnerBlock::minimumWidth, Arg_GetInt32(args, argc, 0)); }
WINDOW_BUILTIN(F_WindowSetMaxWidth) { SetSizeLimit(&SharedRunnerBlock::maximumWidth, Arg_GetInt32(args, argc, 0)); }
WINDOW_BUILTIN(F_WindowSetMinHeight) { SetSizeLimit(&SharedRunnerBlock::minimumHeight, Arg_GetInt32(args, argc, 0)); }
WINDOW_BUILTIN(F_WindowSetMaxHeight) { SetSizeLimit(&SharedRunnerBlock::maximumHeight, Arg_GetInt32(args, argc, 0)); }

// Geometry.
WINDOW_BUILTIN(F_WindowSetPosition) { Window_SetPosition(Arg_GetInt32(args, argc, 0), Arg_GetInt32(args, argc, 1)); }
WINDOW_BUILTIN(F_WindowSetSize) { Window_SetSize(Arg_GetInt32(args, argc, 0), Arg_GetInt32(args, argc, 1)); }
WINDOW_BUILTIN(F_WindowSetRectangle) {
    // All four arguments are read before the window is touched, so if converting one of them
    // raises an error the window has neither moved nor changed size.
    const int32_t x = Arg_GetInt32(args, argc, 0), y = Arg_GetInt32(args, argc, 1);
    const int32_t width = Arg_GetInt32(args, argc, 2), height = Arg_GetInt32(args, argc, 3);
    Window_SetPosition(x, y);
    Window_SetSize(width, height);
}
WINDOW_BUILTIN(F_WindowCenter) { Window_Center(); }
WindowPoint ClientPosition() {
    // Without an open window the answer is (0, 0), which a script cannot tell apart from a window
    // placed at the origin.
    WindowBackend* window = OpenWindow();
    return window != nullptr ? window->GetPosition() : WindowPoint{};
}
WINDOW_BUILTIN(F_WindowGetX) { Real(result, ClientPosition().x); }
WINDOW_BUILTIN(F_WindowGetY) { Real(result, ClientPosition().y); }
WINDOW_BUILTIN(F_WindowGetWidth) {
    WindowBackend* window = OpenWindow();
    // Only the width row prints a line when there is no window; the height row answers 0 silently.
    // A script that reads both in each frame gets one line per frame, not two.
    if (window == nullptr) {
        // No window to ask: there is no system error code to give.
        g_pDebugConsole->Output("GetClientRect failed (%d)\n", 0);
        Real(result, 0.0);
        return;
    }
    Real(result, window->GetClientSize().x);
}
WINDOW_BUILTIN(F_WindowGetHeight) {
    WindowBackend* window = OpenWindow();
    Real(result, window != nullptr ? window->GetClientSize().y : 0);
}
WINDOW_BUILTIN(F_WindowGetVisibleRects) {
    const double x1 = Arg_GetReal(args, argc, 0), y1 = Arg_GetReal(args, argc, 1);
    const double x2 = Arg_GetReal(args, argc, 2), y2 = Arg_GetReal(args, argc, 3);
    // The list is a local that ends with this call, so the array in result must not keep pointing
    // into it. With no matching monitor the list is empty: the count is then 0 and data() may be
    // null.
    const std::vector<double> values = Monitor_ListIntersecting(x1, y1, x2, y2);
    Array_FromReals(&result, values.data(), int32_t(values.size()));
}
WINDOW_BUILTIN(F_WindowMinimise) {
    // Without an open window this does nothing, and the same holds for window_restore below.
    if (WindowBackend* window = OpenWindow()) window->Minimize();
}
WINDOW_BUILTIN(F_WindowRestore) {
    if (WindowBackend* window = OpenWindow()) window->Restore();
}

// The mouse.
WINDOW_BUILTIN(F_WindowMouseGetX) { Real(result, Input_DeviceRawX(0)); }
WINDOW_BUILTIN(F_WindowMouseGetY) { Real(result, Input_DeviceRawY(0)); }
WINDOW_BUILTIN(F_WindowMouseSet) { Window_SetMousePosition(Arg_GetInt32(args, argc, 0), Arg_GetInt32(args, argc, 1)); }
WINDOW_BUILTIN(F_WindowMouseSetLocked) { Window_SetMouseLocked(Arg_GetBool(args, argc, 0)); }
// Answers a boolean value, unlike the other on/off getters here, so the kind a script sees differs
// from theirs.
WINDOW_BUILTIN(F_WindowMouseGetLocked) { RValue_InitBool(&result, Window_GetMouseLocked()); }
WINDOW_BUILTIN(F_WindowMouseGetDeltaX) { Real(result, IO_GetMouseDeltaX()); }
WINDOW_BUILTIN(F_WindowMouseGetDeltaY) { Real(result, IO_GetMouseDeltaY()); }
// The device-0 mouse through one view's camera; 0 where the view was not
// drawn in the last frame or has no port.
WindowPoint ViewMouse(const RValue* args, int argc) {
    const int32_t view = Arg_GetInt32(args, argc, 0);
    // The point starts at (0, 0), which is what stays when the conversion stores nothing. Both
    // coordinates are worked out on each call and the x and y rows keep one each, so a script that
    // asks for both converts twice.
    WindowPoint point;
    View_WindowToRoom(view, Input_DeviceRawX(0), Input_DeviceRawY(0), &point.x, &point.y, true);
    return point;
}
WINDOW_BUILTIN(F_WindowViewMouseGetX) { Real(result, ViewMouse(args, argc).x); }
WINDOW_BUILTIN(F_WindowViewMouseGetY) { Real(result, ViewMouse(args, argc).y); }
WINDOW_BUILTIN(F_WindowViewsMouseGetX) { Real(result, Window_MouseRoomX(0)); }
WINDOW_BUILTIN(F_WindowViewsMouseGetY) { Real(result, Window_MouseRoomY(0)); }

// The miscellaneous family's window rows.
WINDOW_BUILTIN(F_WindowHandle) {
    WindowBackend* window = OpenWindow();
    Pointer(result, window != nullptr ? window->NativeWindow() : nullptr);
}
// The device pointer is handed out as it stands, with no check for an open window or for null.
WINDOW_BUILTIN(F_WindowDevice) { Pointer(result, g_pDevice); }
WINDOW_BUILTIN(F_ClipboardHasText) {
    WindowBackend* window = g_MainWindow.mainWindow;
    Real(result, window != nullptr && window->HasClipboardText() ? 1.0 : 0.0);
}
WINDOW_BUILTIN(F_ClipboardGetText) {
    WindowBackend* window = g_MainWindow.mainWindow;
    // If GetClipboardText returns its string by value, that temporary lives until the end of this
    // full expression, which covers the Value_SetString call. Keeping the c_str() pointer in a
    // variable first would leave it dangling.
    Value_SetString(&result, window != nullptr ? window->GetClipboardText().c_str() : "");
}
// An empty text clears the clipboard.
WINDOW_BUILTIN(F_ClipboardSetText) {
    const char* text = Arg_GetString(args, argc, 0);
    // A null text is turned into an empty one before it reaches the back end, so it clears the
    // clipboard just as an empty text does.
    if (WindowBackend* window = g_MainWindow.mainWindow) window->SetClipboardText(text != nullptr ? text : "");
}

#undef WINDOW_BUILTIN

// Each row holds the script name, its argument count and its handler. Both spellings of a name
// (color and colour, minimise and minimize) share one handler, so they cannot drift apart. Names
// with no effect here stay in the table with F_Nothing, F_Zero or F_One, so that scripts calling
// them still find a function. The header promises the family's order, so a new row's place
// matters.
const BuiltinRow kWindowBuiltins[] = {
    {"display_get_width", 0, F_DisplayGetWidth},
    {"display_get_height", 0, F_DisplayGetHeight},
    {"display_get_frequency", 0, F_DisplayGetFrequency},
    {"display_get_orientation", 0, F_Zero},
    {"display_reset", 1, F_DisplayReset},
    {"display_mouse_get_x", 0, F_DisplayMouseGetX},
    {"display_mouse_get_y", 0, F_DisplayMouseGetY},
    {"display_mouse_set", 2, F_DisplayMouseSet},
    {"display_set_ui_visibility", 1, F_Zero},
    {"display_set_timing_method", 1, F_DisplaySetTimingMethod},
    {"display_get_timing_method", 0, F_DisplayGetTimingMethod},
    {"display_set_sleep_margin", 1, F_DisplaySetSleepMargin},
    {"display_get_sleep_margin", 0, F_DisplayGetSleepMargin},
    {"window_set_visible", 1, F_Nothing},
    {"window_get_visible", 0, F_One},
    {"window_set_fullscreen", 1, F_WindowSetFullscreen},
    {"window_get_fullscreen", 0, F_WindowGetFullscreen},
    {"window_set_showicons", 1, F_Nothing},
    {"window_get_showicons", 0, F_Zero},
    {"window_set_stayontop", 1, F_Nothing},
    {"window_get_stayontop", 0, F_Zero},
    {"window_set_sizeable", 1, F_Nothing},
    {"window_get_sizeable", 0, F_Zero},
    {"window_set_showborder", 1, F_WindowSetShowBorder},
    {"window_get_showborder", 0, F_WindowGetShowBorder},
    {"window_set_caption", 1, F_WindowSetCaption},
    {"window_get_caption", 0, F_WindowGetCaption},
    {"window_set_cursor", 1, F_WindowSetCursor},
    {"window_get_cursor", 0, F_WindowGetCursor},
    {"window_set_color", 1, F_WindowSetColour},
    {"window_set_colour", 1, F_WindowSetColour},
    {"window_get_color", 0, F_WindowGetColour},
    {"window_get_colour", 0, F_WindowGetColour},
    {"window_enable_borderless_fullscreen", 1, F_WindowEnableBorderlessFullscreen},
    {"window_get_borderless_fullscreen", 0, F_WindowGetBorderlessFullscreen},
    {"window_set_min_width", 1, F_WindowSetMinWidth},
    {"window_set_max_width", 1, F_WindowSetMaxWidth},
    {"window_set_min_height", 1, F_WindowSetMinHeight},
    {"window_set_max_height", 1, F_WindowSetMaxHeight},
    {"window_set_position", 2, F_WindowSetPosition},
    {"window_set_size", 2, F_WindowSetSize},
    {"window_set_rectangle", 4, F_WindowSetRectangle},
    {"window_center", 0, F_WindowCenter},
    {"window_default", 0, F_Nothing},
    {"window_get_x", 0, F_WindowGetX},
    {"window_get_y", 0, F_WindowGetY},
    {"window_get_width", 0, F_WindowGetWidth},
    {"window_get_height", 0, F_WindowGetHeight},
    {"window_get_visible_rects", 4, F_WindowGetVisibleRects},
    {"window_minimise", 0, F_WindowMinimise},
    {"window_minimize", 0, F_WindowMinimise},
    {"window_restore", 0, F_WindowRestore},
    {"window_mouse_get_x", 0, F_WindowMouseGetX},
    {"window_mouse_get_y", 0, F_WindowMouseGetY},
    {"window_mouse_set", 2, F_WindowMouseSet},
    {"window_mouse_set_locked", 1, F_WindowMouseSetLocked},
    {"window_mouse_get_locked", 0, F_WindowMouseGetLocked},
    {"window_mouse_get_delta_x", 0, F_WindowMouseGetDeltaX},
    {"window_mouse_get_delta_y", 0, F_WindowMouseGetDeltaY},
    {"window_view_mouse_get_x", 1, F_WindowViewMouseGetX},
    {"window_view_mouse_get_y", 1, F_WindowViewMouseGetY},
    {"window_view_mouse_set", 3, F_Nothing},
    {"window_views_mouse_get_x", 0, F_WindowViewsMouseGetX},
    {"window_views_mouse_get_y", 0, F_WindowViewsMouseGetY},
    {"window_views_mouse_set", 2, F_Nothing},
};

// These rows are kept out of kWindowBuiltins because they are handed to another family, through an
// accessor of their own.
const BuiltinRow kWindowMiscBuiltins[] = {
    {"window_handle", 0, F_WindowHandle},
    {"window_device", 0, F_WindowDevice},
    {"clipboard_has_text", 0, F_ClipboardHasText},
    {"clipboard_set_text", 1, F_ClipboardSetText},
    {"clipboard_get_text", 0, F_ClipboardGetText},
};

}  // namespace

// The span views a constant array with static storage, so nothing is copied and it stays valid for
// the whole run. Its length comes from the array type, so adding a row needs no count changed
// elsewhere.
std::span<const BuiltinRow> Builtins_WindowRows() { return kWindowBuiltins; }
std::span<const BuiltinRow> Builtins_WindowMiscRows() { return kWindowMiscBuiltins; }

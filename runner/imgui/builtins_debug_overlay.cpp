// show_debug_overlay, is_debug_overlay_open and show_debug_log over the
// overlay's state words.
#include "runner/imgui/builtins_debug_overlay.h"

#include <iterator>

#include "runner/core/arguments.h"
#include "runner/core/rvalue.h"
#include "runner/debug/debug_overlay_state.h"

namespace {

constexpr uint32_t kOverlayWithFps = DEBUG_OVERLAY_OPEN | DEBUG_WINDOW_FPS;
constexpr uint32_t kOverlayWithLog = DEBUG_OVERLAY_OPEN | DEBUG_WINDOW_LOG;

// An optional argument: present and not undefined.
bool Given(const RValue* args, int argc, int index) {
    return index < argc && RValue_Kind(&args[index]) != VALUE_UNDEFINED;
}

// Clamped to the range; a value that is not a number takes the low end.
float Clamped(double value, float low, float high) {
    if (!(value >= low)) return low;
    if (value > high) return high;
    return float(value);
}

// show_debug_overlay(enable [, minimised [, scale [, alpha [, gamepad [, gamepad_index]]]]])
void F_ShowDebugOverlay(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitUndefined(&result);
    if (Arg_GetBool(args, argc, 0)) {
        g_DebugOverlayFlags |= kOverlayWithFps;
        g_DebugOverlayCollapsed |= kOverlayWithFps;
    } else {
        g_DebugOverlayFlags &= ~DEBUG_OVERLAY_OPEN;
    }
    if (Given(args, argc, 1)) {
        if (Arg_GetBool(args, argc, 1)) {
            g_DebugOverlayCollapsed |= kOverlayWithFps;
        } else {
            g_DebugOverlayCollapsed &= ~DEBUG_WINDOW_FPS;
        }
    }
    if (Given(args, argc, 2)) g_DebugOverlayScale = Clamped(Arg_GetReal(args, argc, 2), 0.5f, 4.0f);
    if (Given(args, argc, 3)) g_DebugOverlayAlpha = Clamped(Arg_GetReal(args, argc, 3), 0.0f, 1.0f);
    // Every call turns gamepad navigation back on, over every pad, unless it
    // says otherwise.
    g_DebugOverlayGamepad = true;
    if (Given(args, argc, 4)) g_DebugOverlayGamepad = Arg_GetBool(args, argc, 4);
    g_DebugOverlayGamepadIndex = -1;
    if (Given(args, argc, 5)) g_DebugOverlayGamepadIndex = Arg_GetInt32(args, argc, 5);
}

void F_IsDebugOverlayOpen(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitBool(&result, DebugOverlay_IsOpen());
}

// show_debug_log(enable): false closes the Log window and the whole overlay.
void F_ShowDebugLog(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitUndefined(&result);
    if (Arg_GetBool(args, argc, 0)) {
        g_DebugOverlayFlags |= kOverlayWithLog;
    } else {
        g_DebugOverlayFlags &= ~kOverlayWithLog;
    }
}

const BuiltinRow kRows[] = {
    {"show_debug_overlay", -1, F_ShowDebugOverlay},
    {"is_debug_overlay_open", 0, F_IsDebugOverlayOpen},
    {"show_debug_log", 1, F_ShowDebugLog},
};

}  // namespace

std::span<const BuiltinRow> Builtins_DebugOverlayRows() {
    return kRows;
}

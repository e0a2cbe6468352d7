// Makes the tool windows for the overlay's window list, which owns them and
// makes them afresh each run.
#include "runner/imgui/overlay_windows.h"

#include "runner/debug/debug_overlay_state.h"
#include "runner/imgui/audio_window.h"
#include "runner/imgui/flex_panel_view.h"
#include "runner/imgui/memory_view.h"
#include "runner/imgui/texture_group_view.h"
#include "runner/imgui/texture_view.h"

// Turns one window bit into a newly allocated tool window that is given the title and that same
// bit. The switch compares the whole value instead of testing single bits, and a value without a
// case gives null, which the caller has to check before it uses the result.
VNDebugWindowBase* OverlayWindows_Make(const char* title, uint32_t windowBit) {
    switch (windowBit) {
        case DEBUG_WINDOW_AUDIO:
            return new VNAudioWindow(title, windowBit);
        case DEBUG_WINDOW_MEMORY:
            return new VNMemoryView(title, windowBit);
        case DEBUG_WINDOW_TEXTURE_GROUPS:
            return new VNTextureGroupView(title, windowBit);
        case DEBUG_WINDOW_TEXTURE:
            return new VNTextureView(title, windowBit);
        case DEBUG_WINDOW_FLEX_PANEL:
            return new VNFlexPanelView(title, windowBit);
        default:
            return nullptr;
    }
}

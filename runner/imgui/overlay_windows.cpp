// Makes the tool windows and puts them back at their start between runs.
#include "runner/imgui/overlay_windows.h"

#include "runner/debug/debug_overlay_state.h"
#include "runner/imgui/audio_window.h"
#include "runner/imgui/flex_panel_view.h"
#include "runner/imgui/memory_view.h"
#include "runner/imgui/texture_group_view.h"
#include "runner/imgui/texture_view.h"

namespace {

// The windows made (owned by the overlay's window list, which deletes them
// at the end of a run).
VNAudioWindow* g_audio = nullptr;
VNMemoryView* g_memory = nullptr;
VNFlexPanelView* g_flexPanel = nullptr;

}  // namespace

VNDebugWindowBase* OverlayWindows_Make(const char* title, uint32_t windowBit) {
    switch (windowBit) {
        case DEBUG_WINDOW_AUDIO:
            return g_audio = new VNAudioWindow(title, windowBit);
        case DEBUG_WINDOW_MEMORY:
            return g_memory = new VNMemoryView(title, windowBit);
        case DEBUG_WINDOW_TEXTURE_GROUPS:
            return new VNTextureGroupView(title, windowBit);
        case DEBUG_WINDOW_TEXTURE:
            return new VNTextureView(title, windowBit);
        case DEBUG_WINDOW_FLEX_PANEL:
            return g_flexPanel = new VNFlexPanelView(title, windowBit);
        default:
            return nullptr;
    }
}

void OverlayWindows_Reset() {
    if (g_audio != nullptr) g_audio->Reset();
    if (g_memory != nullptr) g_memory->Reset();
    if (g_flexPanel != nullptr) g_flexPanel->Reset();
    g_audio = nullptr;
    g_memory = nullptr;
    g_flexPanel = nullptr;
}

// The debug overlay on the runner's ImGui layer: its windows (one list,
// made at the first overlay frame and kept), its main menu bar, its part of
// every drawn frame (the ImGui frame begun at the frame's start, the open
// overlay drawn at its end with whatever dialog windows are open, in the
// same ImGui frame), its key and gamepad tables, typed characters and added
// font glyphs. The state words and timing bars are the debug area's
// (runner/debug/debug_overlay_state.h). Main thread.
#pragma once

#include <cstdint>
#include <memory>

// The base of every overlay window. The windows form one singly linked
// list; a window with a bit follows its bit in the state words.
class VNDebugWindowBase {
public:
    VNDebugWindowBase(const char* title, uint32_t windowBit);
    virtual ~VNDebugWindowBase() = default;
    VNDebugWindowBase(const VNDebugWindowBase&) = delete;
    VNDebugWindowBase& operator=(const VNDebugWindowBase&) = delete;

    // open := the window bit is set in g_DebugOverlayFlags.
    virtual void SyncOpenFromFlags();
    // The next window's collapsed state (from g_DebugOverlayCollapsed,
    // always applied) and its background alpha.
    virtual void BeginWindow();
    // The window and its content; calls EndWindow before ImGui's End.
    virtual void Draw() = 0;
    virtual void AfterDraw() {}
    // Keeps the window's collapsed state in g_DebugOverlayCollapsed.
    virtual void EndWindow();
    // Keeps the open flag in g_DebugOverlayFlags (bit 30 untouched).
    virtual void StoreOpenToFlags();

    VNDebugWindowBase* next = nullptr;
    std::unique_ptr<char[]> title;
    bool open = false;
    uint32_t windowBit = 0;

protected:
    // A window with nothing in it yet: Begin, EndWindow, End.
    void DrawEmpty();
};

// The first window of the list (null before the first overlay frame).
VNDebugWindowBase* DebugOverlay_Windows();
// The end of a run: the windows and the plots go, to be made afresh at the
// next run's first overlay frame.
void DebugOverlay_ResetWindows();
// Where the menu bar's entry with the label was drawn last, in overlay
// units; false when it was not drawn.
bool DebugOverlay_MenuRect(const char* label, float* minX, float* minY, float* maxX, float* maxY);
// Keeps where the last item was drawn under the label, for tests that click
// it (DebugOverlay_MenuRect reads it back).
void DebugOverlay_RememberItemRect(const char* label);
// The window with the title, or null.
VNDebugWindowBase* DebugOverlay_FindWindow(const char* title);

// The runner keeps ImGui's settings in the save area as "imgui.ini"; off
// (the start value) they are kept nowhere, as in tests.
void DebugOverlay_KeepSettingsInSaveArea(bool keep);

// The ImGui layer's part of the overlay frame's start: the context and the
// window list made once, then, unless an ImGui frame is begun, the queued
// fonts added and a new ImGui frame begun.
void DebugOverlay_ImGuiStartFrame();
// Its part of the frame's end: the ImGui frame drawn and rendered when the
// open overlay or a dialog window has something to show, and the answers
// whether the overlay takes the keyboard or the mouse kept.
void DebugOverlay_ImGuiEndFrame();
// Installs both into the debug area's frame and the overlay as a drawer of
// the ImGui layer.
void DebugOverlay_Install();

// A typed character for ImGui's text input (the dialog windows' path).
void DebugOverlay_AddInputCharacter(uint32_t code);

// A key of the overlay's key table: a runner key code (Windows virtual-key
// numbering), the ImGui name, and the ImGui key this ImGui has for it (-1:
// none; the row reaches nothing).
struct DebugOverlayKeyRow {
    int32_t code;
    const char* name;
    int32_t imguiKey;
};
// The row of a runner key code, or null.
const DebugOverlayKeyRow* DebugOverlay_KeyToImGuiKey(int32_t code);

// A gamepad input of the overlay's navigation table: the runner's gamepad
// input code, the ImGui name and this ImGui's navigation input (-1: none).
// Stick directions read an axis (negative: the direction below zero).
struct DebugOverlayPadRow {
    int32_t input;
    const char* name;
    int32_t navInput;
    bool axis = false;
    bool negative = false;
};
// The button row of a gamepad input code, or null.
const DebugOverlayPadRow* DebugOverlay_PadRow(int32_t input);

// How the overlay reads gamepads; null members: no gamepads.
struct DebugOverlayPadReader {
    int32_t (*slotCount)() = nullptr;
    bool (*connected)(int32_t slot) = nullptr;
    bool (*button)(int32_t slot, int32_t input) = nullptr;
    float (*axis)(int32_t slot, int32_t input) = nullptr;
};
void DebugOverlay_SetPadReader(const DebugOverlayPadReader& reader);
// The gamepad slot feeding ImGui's navigation at the last frame; -1 none.
int32_t DebugOverlay_NavigatingPad();

// Queues glyphs of a font file to merge into the atlas at the next ImGui
// frame: range kind 0 Greek, 1 Korean, 2 Japanese, 3 Chinese (full), 4
// Chinese (simplified common), 5 Cyrillic, 6 Thai, 7 Vietnamese, else the
// default ranges. The data is kept as long as the atlas reads it.
void DebugOverlay_QueueFont(std::unique_ptr<uint8_t[]> data, int32_t size, int32_t pixelSize,
                            int32_t rangeKind);
// Screen-space drawing in window pixels (the on-screen virtual keys): the
// GPU state and matrices kept, an orthographic view of the window, culling,
// depth test, fog and lighting off and blending on. The overlay picture is
// not among the program's images yet: no texture is bound. End restores
// what Begin kept.
void DebugOverlay_BeginScreenDraw();
void DebugOverlay_EndScreenDraw();

// Sets up the overlay's plot module (once; with the ImGui context).
void DebugOverlay_CreatePlotContext();

// The runner's one Dear ImGui context: made on first need, with its font
// atlas (DejaVu Sans with the Latin and Cyrillic ranges) as a runner texture,
// the per-frame input taken from the main window's events, and the renderer
// that turns ImGui's draw lists into triangle lists of the runner's vertex
// batch. The runner's own windows drawn with ImGui (the dialog windows, and
// later the debug overlay) register as drawers: at the end of every drawn
// frame, while any drawer has something to show, one ImGui frame is begun,
// every active drawer draws its windows and the frame is rendered over the
// game's picture just before it is presented. A frame begun and not rendered
// stays begun: no second NewFrame happens until it was rendered. Main thread
// only.
#pragma once

#include <cstdint>
#include <string>

struct WindowEvent;
struct ImDrawData;
struct GPUTexture;

// One user of the ImGui frame. active answers whether it has anything to
// draw now (checked before the frame is begun); draw adds its windows to the
// begun frame.
struct ImGuiDrawer {
    bool (*active)(void* user) = nullptr;
    void (*draw)(void* user) = nullptr;
    void* user = nullptr;
};

// Adds a drawer behind the others (drawn in the order added); a drawer with
// the same functions and user is not added twice. Answers its slot.
int32_t ImGuiLayer_AddDrawer(const ImGuiDrawer& drawer);
// Takes every drawer away (tests, shutdown).
void ImGuiLayer_ClearDrawers();

// Makes the context, its style and its font atlas when there is none yet.
// True once a context exists.
bool ImGuiLayer_Ensure();
// Where ImGui keeps its settings (window places and sizes); empty, the
// start value: nowhere. Applies to the context now and to later ones.
void ImGuiLayer_SetSettingsFile(const std::string& path);
// True once the context exists.
bool ImGuiLayer_IsInitialised();
// Ends the context and frees the atlas texture (tests, shutdown).
void ImGuiLayer_Shutdown();

// Hands one of the main window's events to ImGui's input (mouse position
// and buttons, wheel, keys and modifiers; typed characters come through
// ImGuiLayer_AddInputCharacter). Events that
// arrive before the context exists are kept for its first frame only as far
// as the state they leave (position, held buttons and keys).
void ImGuiLayer_OnWindowEvent(const WindowEvent& event);

// Begins an ImGui frame unless one is begun: fills the frame's input
// fields from the events since the last frame, the display size from the
// window and the frame time, and calls NewFrame. False without a context.
bool ImGuiLayer_BeginFrame();
// True between a begun frame and its rendering.
bool ImGuiLayer_FrameBegun();
// Renders the begun frame (nothing when none is) and draws it through the
// batch into the current render target.
void ImGuiLayer_EndFrame();
// The end-of-frame step the graphics device runs before its last flush:
// when a drawer is active, begins a frame (unless begun), lets every active
// drawer draw, and renders.
void ImGuiLayer_DrawFrame();
// True when some drawer is active now.
bool ImGuiLayer_AnyDrawerActive();

// Draws ImGui draw data through the vertex batch: each command one triangle
// list with its texture (the atlas texture for text and shapes) and its clip
// rectangle as the scissor. Nothing for an empty display.
void ImGuiLayer_RenderDrawData(const ImDrawData* data);

// The atlas texture made for the device (null before the first frame drawn
// with a device).
GPUTexture* ImGuiLayer_FontTexture();
// Makes the atlas texture again after fonts were added to the atlas.
void ImGuiLayer_RebuildFontTexture();

// A typed character for the next frame's text input: printable ones only,
// and only while a drawer is active.
void ImGuiLayer_AddInputCharacter(uint32_t code);

// While a window drawn with ImGui wants the keyboard or the mouse (as ImGui
// reported at the last frame).
bool ImGuiLayer_WantsKeyboard();
bool ImGuiLayer_WantsMouse();

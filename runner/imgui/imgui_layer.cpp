// The ImGui context, its input from the window's events, its font atlas and
// its renderer over the vertex batch.
#include "runner/imgui/imgui_layer.h"

#include <imgui.h>
#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <vector>

#include "platform/window/window_platform.h"
#include "runner/core/log.h"
#include "runner/core/platform.h"
#include "runner/debug/debug_overlay_state.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/vertex_format.h"
#include "runner/gfx/viewport.h"
#include "runner/imgui/debug_overlay.h"

namespace {

// The packaged font every ImGui window writes with; it covers Latin and
// Cyrillic.
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kFontPixels = 16.0f;
// FillInput copies this many entries into ImGui's MouseDown and KeysDown, so this count and
// kKeyCount must not exceed the sizes of those arrays.
constexpr int kMouseButtons = 5;
constexpr int kKeyCount = 512;
// Window key codes the text fields need (Windows virtual-key numbering).
constexpr int kVkShift = 16;
constexpr int kVkControl = 17;
constexpr int kVkAlt = 18;
constexpr int kVkLeftSuper = 91;
constexpr int kVkRightSuper = 92;

// The default values describe the state without a context. Shutdown returns to it by assigning a
// fresh LayerState, so a new field needs a default that is right before ImGuiLayer_Ensure has run.
struct LayerState {
    bool initialised = false;
    bool frameBegun = false;
    GPUTexture* fontTexture = nullptr;
    // Zero means no frame has been timed yet; FillInput then uses its fixed step instead of the
    // time since the clock's start.
    int64_t lastFrameUs = 0;
    bool wantsKeyboard = false;
    bool wantsMouse = false;
};

// The input gathered from window events between two frames. A button or
// key pressed and released between two frames is seen held for one frame,
// so that a quick click still reaches ImGui.
struct PendingInput {
    // -FLT_MAX is ImGui's own mark for "no mouse position". FillInput tests the x value for it and
    // passes the mark on unscaled.
    float mouseX = -FLT_MAX;
    float mouseY = -FLT_MAX;
    bool mouseDown[kMouseButtons] = {};
    bool mouseReleaseLater[kMouseButtons] = {};
    // Set by a press and cleared by ReleaseAfterFrame. While it is set no frame has seen the press
    // yet, so SetButton postpones a release instead of applying it.
    bool mousePressedSinceFrame[kMouseButtons] = {};
    float wheel = 0.0f;
    float wheelH = 0.0f;
    bool keyDown[kKeyCount] = {};
    bool keyReleaseLater[kKeyCount] = {};
    bool keyPressedSinceFrame[kKeyCount] = {};
    std::vector<uint32_t> characters;
};

LayerState g_layer;
// ImGui keeps just the pointer given as IniFilename, so the text has to outlive the context. That
// is why it is stored here, and why a change must also refresh the pointer.
std::string g_settingsFile;
PendingInput g_input;
std::vector<ImGuiDrawer> g_drawers;

// The ImGui keys from the overlay's key table; the keypad's Enter is the
// window's Enter.
void SetKeyMap(ImGuiIO& io) {
    // Codes are walked upwards, so when two rows name the same ImGui key the higher code wins. A
    // negative imguiKey marks a row without an ImGui key and must not be used as an index.
    for (int32_t code = 0; code < 256; ++code) {
        const DebugOverlayKeyRow* row = DebugOverlay_KeyToImGuiKey(code);
        if (row != nullptr && row->imguiKey >= 0) io.KeyMap[row->imguiKey] = code;
    }
    // Set after the loop, so it holds whatever the table gave for this key.
    io.KeyMap[ImGuiKey_KeyPadEnter] = 13;
}

// Asked before the font is loaded because ImGui treats a font file it cannot open as a programming
// error and may assert. A directory of that name counts as missing.
bool FileExists(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

void BuildFonts(ImGuiIO& io) {
    if (FileExists(kFontPath)) {
        ImFontConfig config;
        // One horizontal sample per pixel instead of ImGui's higher default keeps the atlas small,
        // which matters with the many Cyrillic glyphs.
        config.OversampleH = 1;
        // The Cyrillic ranges hold Basic Latin and Latin-1 too.
        if (io.Fonts->AddFontFromFileTTF(kFontPath, kFontPixels, &config, io.Fonts->GetGlyphRangesCyrillic()) !=
            nullptr) {
            return;
        }
    }
    Log_Write(LogLevel::Warning, "imgui", "%s could not be read: the dialog windows write with ImGui's own font",
              kFontPath);
    io.Fonts->AddFontDefault();
}

// The atlas texture for the device in use, made from the atlas pixels when
// there is none yet.
GPUTexture* FontTexture() {
    // Without a device the answer stays null and nothing is recorded. BeginFrame calls this for
    // each new frame, so the texture is made at the first frame that has a device.
    if (g_layer.fontTexture != nullptr || g_pDevice == nullptr) return g_layer.fontTexture;
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // The pixels belong to the atlas and are not freed here. The call builds the atlas first if
    // its pixels are not there.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    if (pixels == nullptr || width <= 0 || height <= 0) return nullptr;
    // Four bytes per pixel: an atlas of 512 x 256 gives 524288 bytes. The factors are widened
    // before multiplying, so the product is not computed in int.
    g_layer.fontTexture = GPUTexture_CreateFromPixels(pixels, size_t(width) * size_t(height) * 4, width, height,
                                                      nullptr, TEXFMT_RGBA8, TEXCREATE_COPY_WHOLE);
    // ImGui copies this id into the draw commands that use the atlas; ImGuiLayer_RenderDrawData
    // gets it back through GetTexID and casts it to a texture again.
    io.Fonts->SetTexID(static_cast<ImTextureID>(g_layer.fontTexture));
    return g_layer.fontTexture;
}

// Carries out the postponed releases once FillInput has copied the held state. A click that began
// and ended between two frames is thus down in the first frame and up in the next; run before the
// copy, this would lose the click.
void ReleaseAfterFrame() {
    for (int b = 0; b < kMouseButtons; ++b) {
        if (g_input.mouseReleaseLater[b]) g_input.mouseDown[b] = false;
        g_input.mouseReleaseLater[b] = false;
        g_input.mousePressedSinceFrame[b] = false;
    }
    for (int k = 0; k < kKeyCount; ++k) {
        if (g_input.keyReleaseLater[k]) g_input.keyDown[k] = false;
        g_input.keyReleaseLater[k] = false;
        g_input.keyPressedSinceFrame[k] = false;
    }
}

void FillInput(ImGuiIO& io) {
    int clientWidth = 0, clientHeight = 0;
    const WindowPoint client = PlatformWindow_Backend().GetClientSize();
    clientWidth = client.x;
    clientHeight = client.y;
    // A window without a usable client size, such as a minimised one, takes the port's size, so
    // ImGui does not get an empty display as long as the port has one.
    if (clientWidth <= 0 || clientHeight <= 0) GR_GetPortSize(&clientWidth, &clientHeight);
    // Positions and sizes are in overlay units: window pixels over the
    // overlay's scale.
    const float scale = g_DebugOverlayScale > 0.0f ? g_DebugOverlayScale : 1.0f;
    // A client width of 1920 at an overlay scale of 2 gives a display 960 units wide.
    io.DisplaySize = ImVec2(float(clientWidth) / scale, float(clientHeight) / scale);
    int portWidth = 0, portHeight = 0;
    GR_GetPortSize(&portWidth, &portHeight);
    // Port pixels per overlay unit. With a client width of 1920, a port width of 3840 and a scale
    // of 2 this is 2 * 3840 / 1920 = 4, and the 960 display units times 4 give the port's 3840
    // pixels again. If a size is missing, the overlay scale alone is used.
    io.DisplayFramebufferScale =
        clientWidth > 0 && clientHeight > 0 && portWidth > 0 && portHeight > 0
            ? ImVec2(scale * float(portWidth) / float(clientWidth), scale * float(portHeight) / float(clientHeight))
            : ImVec2(scale, scale);
    const int64_t now = Platform_TimeMicroseconds();
    // Zero at the first frame and negative if the clock steps back; both end in the fixed step
    // below, since ImGui does not accept a negative time.
    const int64_t elapsed = g_layer.lastFrameUs > 0 ? now - g_layer.lastFrameUs : 0;
    g_layer.lastFrameUs = now;
    // ImGui needs a time that moves on; a frame of no measurable time counts
    // as a sixtieth of a second.
    io.DeltaTime = elapsed > 0 ? float(double(elapsed) / 1000000.0) : 1.0f / 60.0f;

    io.MousePos = g_input.mouseX == -FLT_MAX ? ImVec2(-FLT_MAX, -FLT_MAX)
                                             : ImVec2(g_input.mouseX / scale, g_input.mouseY / scale);
    for (int b = 0; b < kMouseButtons; ++b) io.MouseDown[b] = g_input.mouseDown[b];
    io.MouseWheel = g_input.wheel;
    io.MouseWheelH = g_input.wheelH;
    // The wheel values are sums of movement since the last frame. Left standing, they would scroll
    // again in the next frame.
    g_input.wheel = g_input.wheelH = 0.0f;
    for (int k = 0; k < kKeyCount; ++k) io.KeysDown[k] = g_input.keyDown[k];
    io.KeyShift = g_input.keyDown[kVkShift];
    io.KeyCtrl = g_input.keyDown[kVkControl];
    io.KeyAlt = g_input.keyDown[kVkAlt];
    // ImGui has one flag for the modifier, the window reports two keys: either one held is enough.
    io.KeySuper = g_input.keyDown[kVkLeftSuper] || g_input.keyDown[kVkRightSuper];
    for (uint32_t character : g_input.characters) io.AddInputCharacter(character);
    // The characters are now in ImGui's own queue; kept here they would be typed again at the next
    // frame.
    g_input.characters.clear();
}

// Turns key events into the held state that FillInput reads. For press, release, press within one
// frame the second press cancels the postponed release, so the key stays held. Codes outside the
// tables are dropped before they index anything.
void SetKey(int32_t vk, bool down) {
    if (vk < 0 || vk >= kKeyCount) return;
    if (down) {
        g_input.keyDown[vk] = true;
        g_input.keyPressedSinceFrame[vk] = true;
        g_input.keyReleaseLater[vk] = false;
    } else if (g_input.keyPressedSinceFrame[vk]) {
        g_input.keyReleaseLater[vk] = true;
    } else {
        g_input.keyDown[vk] = false;
    }
}

void SetButton(int32_t button, bool down) {
    // Window buttons 1 to 5 become indices 0 to 4; button 0 gives -1 and is ignored, as is 6 and
    // above.
    const int b = button - 1;
    if (b < 0 || b >= kMouseButtons) return;
    // Window buttons are 1 left, 2 right, 3 middle; ImGui's 0, 1, 2.
    if (down) {
        g_input.mouseDown[b] = true;
        g_input.mousePressedSinceFrame[b] = true;
        // A new press cancels a release still waiting, otherwise ReleaseAfterFrame would let go of
        // a button that is held again.
        g_input.mouseReleaseLater[b] = false;
    } else if (g_input.mousePressedSinceFrame[b]) {
        g_input.mouseReleaseLater[b] = true;
    } else {
        g_input.mouseDown[b] = false;
    }
}

}  // namespace

// Two entries are the same when both functions and the user pointer match; registering again
// answers the old slot, so the windows are not drawn twice in a frame. The user pointer is stored
// as given and must stay valid while the drawer is listed.
int32_t ImGuiLayer_AddDrawer(const ImGuiDrawer& drawer) {
    for (size_t i = 0; i < g_drawers.size(); ++i) {
        const ImGuiDrawer& known = g_drawers[i];
        if (known.active == drawer.active && known.draw == drawer.draw && known.user == drawer.user) {
            return int32_t(i);
        }
    }
    g_drawers.push_back(drawer);
    return int32_t(g_drawers.size() - 1);
}

// Slots handed out before this no longer name their drawers. During ImGuiLayer_DrawFrame the frame
// goes on with its copy of the list.
void ImGuiLayer_ClearDrawers() { g_drawers.clear(); }

bool ImGuiLayer_Ensure() {
    if (g_layer.initialised) return true;
    // Checks that the ImGui headers used here and the linked library agree on version and
    // structure sizes.
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = g_settingsFile.empty() ? nullptr : g_settingsFile.c_str();
    io.LogFilename = nullptr;
    io.BackendPlatformName = "vandrel";
    io.BackendRendererName = "vandrel_batch";
    // Tells ImGui that the renderer honours VtxOffset. A draw list may then hold more than 65536
    // vertices even with 16-bit indices, and ImGuiLayer_RenderDrawData has to add the offset to
    // each index.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    SetKeyMap(io);
    // Writes the whole colour table, so the changes to single colours have to follow it.
    ImGui::StyleColorsDark();
    // The runner's windows are drawn over the last picture again and again
    // while one waits: their backgrounds are opaque.
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w = 1.0f;
    ImGui::GetStyle().Colors[ImGuiCol_PopupBg].w = 1.0f;
    BuildFonts(io);
    // NewFrame needs a built atlas. Building works without a device; the texture follows in
    // FontTexture.
    io.Fonts->Build();
    g_layer.initialised = true;
    g_layer.frameBegun = false;
    g_layer.lastFrameUs = 0;
    return true;
}

bool ImGuiLayer_IsInitialised() { return g_layer.initialised; }

void ImGuiLayer_SetSettingsFile(const std::string& path) {
    g_settingsFile = path;
    // Assigning the string may have moved its text, so a living context gets the new pointer at
    // once. An empty path becomes null, which turns ImGui's settings file off.
    if (g_layer.initialised) ImGui::GetIO().IniFilename = g_settingsFile.empty() ? nullptr : g_settingsFile.c_str();
}

void ImGuiLayer_Shutdown() {
    if (!g_layer.initialised) return;
    // Closes a frame that was begun but not rendered; nothing of it is drawn.
    if (g_layer.frameBegun) ImGui::EndFrame();
    if (g_layer.fontTexture != nullptr && g_pDevice != nullptr) GR_Texture_Release(g_layer.fontTexture);
    ImGui::DestroyContext();
    // Forgets the texture pointer, the frame state and the gathered input. The drawers and the
    // settings path stay, so a context made later by ImGuiLayer_Ensure works with them again.
    g_layer = LayerState{};
    g_input = PendingInput{};
}

// Touches g_input alone and no ImGui state, so events may arrive before the context exists or in
// the middle of a frame.
void ImGuiLayer_OnWindowEvent(const WindowEvent& event) {
    switch (event.kind) {
        case WindowEventKind::MouseMove:
            g_input.mouseX = float(event.x);
            g_input.mouseY = float(event.y);
            break;
        case WindowEventKind::MouseButtonDown:
        case WindowEventKind::MouseButtonUp:
            // The button event carries its own position, so the click lands in the right place
            // even if no move event came before it.
            g_input.mouseX = float(event.x);
            g_input.mouseY = float(event.y);
            SetButton(event.button, event.kind == WindowEventKind::MouseButtonDown);
            break;
        // One wheel notch is 120 units and ImGui counts in notches: a delta of 240 adds 2. Events
        // within one frame add up.
        case WindowEventKind::MouseWheel: g_input.wheel += float(event.wheelDelta) / 120.0f; break;
        case WindowEventKind::KeyDown:
        case WindowEventKind::KeyUp: SetKey(event.vk, event.kind == WindowEventKind::KeyDown); break;
        // Typed characters come through the input layer's character path
        // (ImGuiLayer_AddInputCharacter).
        case WindowEventKind::FocusLost:
            // The releases of whatever is held may go to another window and never arrive here.
            // Everything is let go at once, without the postponement of SetKey and SetButton.
            for (bool& down : g_input.mouseDown) down = false;
            for (bool& down : g_input.keyDown) down = false;
            break;
        default: break;
    }
}

bool ImGuiLayer_BeginFrame() {
    if (!g_layer.initialised) return false;
    if (g_layer.frameBegun) return true;
    ImGuiIO& io = ImGui::GetIO();
    // The order matters: input and display size must be set before NewFrame reads them, and the
    // atlas texture must have its id before NewFrame starts the draw lists with it. Postponed
    // releases come last, when the held state has been handed over.
    FillInput(io);
    FontTexture();
    ImGui::NewFrame();
    ReleaseAfterFrame();
    g_layer.frameBegun = true;
    return true;
}

bool ImGuiLayer_FrameBegun() { return g_layer.frameBegun; }

void ImGuiLayer_EndFrame() {
    if (!g_layer.initialised || !g_layer.frameBegun) return;
    // Render also ends the ImGui frame, so no separate EndFrame call is needed.
    ImGui::Render();
    g_layer.frameBegun = false;
    const ImGuiIO& io = ImGui::GetIO();
    // Kept as a copy so the answer is available between frames and without asking ImGui. It
    // describes the frame just ended, so input is routed by the last picture shown.
    g_layer.wantsKeyboard = io.WantCaptureKeyboard || io.WantTextInput;
    g_layer.wantsMouse = io.WantCaptureMouse;
    ImGuiLayer_RenderDrawData(ImGui::GetDrawData());
}

bool ImGuiLayer_AnyDrawerActive() {
    for (const ImGuiDrawer& drawer : g_drawers) {
        if (drawer.active != nullptr && drawer.active(drawer.user)) return true;
    }
    return false;
}

void ImGuiLayer_DrawFrame() {
    if (!ImGuiLayer_AnyDrawerActive()) {
        // No frame will update these while nothing is drawn; without the reset the answers would
        // still claim the input for a window that has closed.
        g_layer.wantsKeyboard = g_layer.wantsMouse = false;
        g_input.characters.clear();
        return;
    }
    // The context is made here at the first frame with an active drawer.
    if (!ImGuiLayer_Ensure() || !ImGuiLayer_BeginFrame()) return;
    // A drawer may add or take away drawers while it draws: walk by index
    // over a copy.
    const std::vector<ImGuiDrawer> drawers = g_drawers;
    for (const ImGuiDrawer& drawer : drawers) {
        // Asked again for each drawer, since one that drew earlier may have changed the answer.
        // Even if none draws now, the begun frame is still ended below.
        if (drawer.active != nullptr && drawer.active(drawer.user) && drawer.draw != nullptr) drawer.draw(drawer.user);
    }
    ImGuiLayer_EndFrame();
}

GPUTexture* ImGuiLayer_FontTexture() { return g_layer.fontTexture; }

void ImGuiLayer_RebuildFontTexture() {
    if (!g_layer.initialised) return;
    if (g_layer.fontTexture != nullptr && g_pDevice != nullptr) GR_Texture_Release(g_layer.fontTexture);
    // FontTexture returns early while a texture is recorded, so the pointer has to be cleared
    // before the call. Without a device it stays null until a later frame makes the texture.
    g_layer.fontTexture = nullptr;
    ImGui::GetIO().Fonts->SetTexID(nullptr);
    FontTexture();
}

void ImGuiLayer_AddInputCharacter(uint32_t code) {
    // Control characters come as keys; only printable ones are typed, and
    // only while a window is there to take them: what is typed during play
    // is not kept for a window opened later.
    if (code >= 32 && code != 127 && ImGuiLayer_AnyDrawerActive()) g_input.characters.push_back(code);
}

bool ImGuiLayer_WantsKeyboard() { return g_layer.initialised && g_layer.wantsKeyboard; }
bool ImGuiLayer_WantsMouse() { return g_layer.initialised && g_layer.wantsMouse; }

// Draws over whatever the target holds and then puts the caller's view and states back. Indexed
// lists are written out as plain triangles, one vertex per index, and the batch is flushed
// whenever the scissor changes or a callback runs.
void ImGuiLayer_RenderDrawData(const ImDrawData* data) {
    if (data == nullptr || g_pDevice == nullptr || data->CmdListsCount == 0) return;
    const float scaleX = data->FramebufferScale.x;
    const float scaleY = data->FramebufferScale.y;
    const int targetWidth = int(data->DisplaySize.x * scaleX);
    const int targetHeight = int(data->DisplaySize.y * scaleY);
    if (targetWidth <= 0 || targetHeight <= 0) return;

    // Vertices still waiting in the batch belong to the caller's states and must go out before
    // those change.
    GR_FlushVerts();
    RenderStateManager::PushState();
    Matrix4 world, view, projection;
    // The matrices, viewport and scissor are saved by hand next to the pushed render states, and
    // restored the same way at the end.
    GR_GetMatrix(MATRIX_WORLD, &world);
    GR_GetMatrix(MATRIX_VIEW, &view);
    GR_GetMatrix(MATRIX_PROJECTION, &projection);
    int vx = 0, vy = 0, vw = 0, vh = 0;
    GR_GetViewport(&vx, &vy, &vw, &vh);
    const GfxIntRect scissor = GR_GetScissor();

    // The view and states ImGui draws with; a draw list's reset callback
    // asks for them again.
    const auto setupRenderState = [targetWidth, targetHeight] {
        GR_SetViewport(0, 0, targetWidth, targetHeight);
        GR_SetView2D(0.0f, 0.0f, float(targetWidth), float(targetHeight), 0.0f);
        RenderStateManager::SetRenderState(RS_CULLMODE, 0);  // none
        RenderStateManager::SetRenderState(RS_ZTESTENABLE, 0);
        RenderStateManager::SetRenderState(RS_ZWRITEENABLE, 0);
        RenderStateManager::SetRenderState(RS_FOGENABLE, 0);
        RenderStateManager::SetRenderState(RS_LIGHTING, 0);
        RenderStateManager::SetRenderState(RS_BLENDENABLE, 1);
        RenderStateManager::SetRenderState(RS_SRCBLEND, 5);   // source alpha
        RenderStateManager::SetRenderState(RS_DESTBLEND, 6);  // one minus source alpha
        RenderStateManager::SetRenderState(RS_ALPHATESTENABLE, 0);
    };
    setupRenderState();
    const float z = GR_GetDepth();
    const ImVec2 origin = data->DisplayPos;

    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        const ImDrawVert* vertices = list->VtxBuffer.Data;
        const ImDrawIdx* indices = list->IdxBuffer.Data;
        for (int c = 0; c < list->CmdBuffer.Size; ++c) {
            const ImDrawCmd& command = list->CmdBuffer[c];
            if (command.UserCallback != nullptr) {
                // Triangles of earlier commands must be drawn before the callback can change the
                // states they rely on.
                GR_FlushVerts();
                if (command.UserCallback == ImDrawCallback_ResetRenderState) {
                    setupRenderState();
                } else {
                    command.UserCallback(list, &command);
                }
                continue;
            }
            // ClipRect holds left, top, right and bottom in overlay units. With the origin at 0
            // and a scale of 2, (10, 20, 110, 70) becomes 20, 40, 220, 140 in pixels, set below as
            // a scissor at 20, 40 of size 200 x 100.
            const float minX = (command.ClipRect.x - origin.x) * scaleX;
            const float minY = (command.ClipRect.y - origin.y) * scaleY;
            const float maxX = (command.ClipRect.z - origin.x) * scaleX;
            const float maxY = (command.ClipRect.w - origin.y) * scaleY;
            if (maxX <= minX || maxY <= minY || command.ElemCount == 0) continue;
            // The scissor applies to a whole batch, so the previous command's triangles go out
            // under their own rectangle first.
            GR_FlushVerts();
            GR_SetScissor(int(minX), int(minY), int(maxX - minX), int(maxY - minY));
            auto* texture = static_cast<GPUTexture*>(command.GetTexID());
            // Commands larger than one batch go in pieces of whole triangles.
            uint32_t done = 0;
            while (done < command.ElemCount) {
                // The batch limit is rounded down to a multiple of three so no triangle is split.
                // With a limit of 1000, a command of 2400 indices would go in pieces of 999, 999
                // and 402.
                const uint32_t piece = std::min<uint32_t>(command.ElemCount - done, (GR_MaxBatchVerts / 3) * 3);
                auto* out = static_cast<VertexTexColourPos*>(
                    GR_AllocVerts(PRIM_TRIANGLELIST, texture, VERTEX_FORMAT_TEX_COLOUR_POS, int(piece)));
                // Gives up the rest of this command; the following ones are still tried.
                if (out == nullptr) break;
                for (uint32_t k = 0; k < piece; ++k) {
                    const uint32_t index = command.IdxOffset + done + k;
                    // The index counts from the command's VtxOffset: offset 65536 and index 10
                    // name vertex 65546. An index position past the buffer yields UINT32_MAX,
                    // which the next test rejects.
                    const uint32_t vertexIndex =
                        index < uint32_t(list->IdxBuffer.Size) ? command.VtxOffset + indices[index] : UINT32_MAX;
                    // The slot is filled even for a bad index, because the batch already counts
                    // it; leaving it out would leave an unwritten vertex in the list.
                    if (vertexIndex >= uint32_t(list->VtxBuffer.Size)) {
                        // A list that names no vertex draws nothing there.
                        out[k] = {0.0f, 0.0f, 0u, 0.0f, 0.0f, z};
                        continue;
                    }
                    const ImDrawVert& v = vertices[vertexIndex];
                    // The texture coordinates go through unchanged, while positions are scaled
                    // from overlay units to pixels. All vertices share the one depth read before
                    // the loop.
                    out[k] = {v.uv.x, v.uv.y, v.col, v.pos.x * scaleX, v.pos.y * scaleY, z};
                }
                done += piece;
            }
        }
    }

    // The last triangles must be drawn while ImGui's states still hold, before the restoring
    // below.
    GR_FlushVerts();
    RenderStateManager::PopState(true);
    GR_SetMatrices(&world, &view, &projection);
    GR_SetViewport(vx, vy, vw, vh);
    GR_SetScissor(scissor.x, scissor.y, scissor.width, scissor.height);
}

// The debug overlay's windows, menu bar, frame steps, key and gamepad tables
// and font additions on the runner's ImGui layer.
#include "runner/imgui/debug_overlay.h"

#include <imgui.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/data/file_support.h"
#include "runner/debug/debug_overlay_state.h"
#include "runner/gamedata/game_file.h"
#include "runner/gamedata/game_header.h"
#include "runner/gamedata/options.h"
#include "runner/gamedata/save_area.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/builtins_draw.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/viewport.h"
#include "runner/imgui/debug_views.h"
#include "runner/imgui/imgui_layer.h"
#include "runner/imgui/overlay_fps_window.h"
#include "runner/imgui/overlay_log_window.h"
#include "runner/imgui/overlay_plot.h"
#include "runner/imgui/overlay_windows.h"
#include "runner/window/window.h"
#include "runner/window/shared_runner_block.h"

namespace {

// The runner's own four-part version, shown in the menu bar.
constexpr int kRunnerVersion[4] = {1, 0, 0, 0};
// Where the version text starts, left of the menu bar's right end.
constexpr float kVersionOffset = 400.0f;
// The first size of a window with no content yet.
constexpr float kEmptyWindowWidth = 200.0f;
constexpr float kEmptyWindowHeight = 80.0f;
// A stick value this close to 0 counts as 0.
constexpr float kStickDeadZone = 0.1f;

// Copies the text with its terminator, so "Log" takes 4 bytes, and hands the buffer to the window.
// The caller's string may go away afterwards, but it must not be null because strlen reads it.
std::unique_ptr<char[]> CopyTitle(const char* title) {
    const size_t length = std::strlen(title);
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), title, length + 1);
    return copy;
}

// A window whose content comes later: it draws an empty window.
class VNEmptyDebugWindow final : public VNDebugWindowBase {
public:
    VNEmptyDebugWindow(const char* titleText, uint32_t bit) : VNDebugWindowBase(titleText, bit) {}
    void Draw() override { DrawEmpty(); }
};

// The script-made views: each view is a window of its own.
class VNDebugViewControl final : public VNDebugWindowBase {
public:
    VNDebugViewControl(const char* titleText, uint32_t bit) : VNDebugWindowBase(titleText, bit) {}
    // No window of its own: nothing for a next window, which would reach the
    // first view's (or, with no visible view, some later) window.
    void BeginWindow() override {}
    // Runs only while this entry's open flag is set, as for the other windows, so unticking
    // DebugView in the Debug menu stops this call for all the views at once.
    void Draw() override { DebugViews_Draw(); }
};

// The window list in its order: FPS, Log, Audio, Memory, Texture Groups,
// Texture, FlexPanel, DebugView.
struct WindowRow {
    // Also the text that DebugOverlay_FindWindow compares and the label of the entry in the Debug
    // menu.
    const char* title;
    // The window's place in both g_DebugOverlayFlags (open) and g_DebugOverlayCollapsed
    // (collapsed).
    uint32_t bit;
};
// Row order becomes list order, which is both the order of the Debug menu's entries and the order
// in which open windows are drawn.
const WindowRow kWindowRows[] = {
    {"FPS", DEBUG_WINDOW_FPS},
    {"Log", DEBUG_WINDOW_LOG},
    {"Audio", DEBUG_WINDOW_AUDIO},
    {"Memory", DEBUG_WINDOW_MEMORY},
    {"Texture Groups", DEBUG_WINDOW_TEXTURE_GROUPS},
    {"Texture", DEBUG_WINDOW_TEXTURE},
    {"FlexPanel", DEBUG_WINDOW_FLEX_PANEL},
    {"DebugView", DEBUG_WINDOW_DEBUG_VIEW},
};

// Made once and kept until the process ends.
VNDebugWindowBase* g_windows = nullptr;

// Appends by keeping a pointer to the link to fill next: first the list head, then each new
// window's next. Call it only while g_windows is null, since the head is overwritten and an
// existing list would be lost.
void MakeWindows() {
    VNDebugWindowBase** link = &g_windows;
    for (const WindowRow& row : kWindowRows) {
        // The kinds known here are tested first. Other bits are offered to OverlayWindows_Make,
        // and a null answer falls through to the empty window, so every row gets a window and the
        // list has no gaps.
        if (row.bit == DEBUG_WINDOW_DEBUG_VIEW) {
            *link = new VNDebugViewControl(row.title, row.bit);
        } else if (row.bit == DEBUG_WINDOW_FPS) {
            *link = new VNFPSWindow(row.title, row.bit);
        } else if (row.bit == DEBUG_WINDOW_LOG) {
            *link = new VNLogWindow(row.title, row.bit);
        } else if (VNDebugWindowBase* tool = OverlayWindows_Make(row.title, row.bit)) {
            *link = tool;
        } else {
            *link = new VNEmptyDebugWindow(row.title, row.bit);
        }
        link = &(*link)->next;
    }
}

// Keys matched one by one, searched before the numbered ranges. These codes lie outside the ranges
// NumberedRow covers (48-57, 65-90, 96-105, 112-123), so no code has two answers. An imguiKey of
// -1 means the key has a name but no ImGui key to go with it.
const DebugOverlayKeyRow kKeyRows[] = {
    {8, "Backspace", ImGuiKey_Backspace},
    {9, "Tab", ImGuiKey_Tab},
    {13, "Enter", ImGuiKey_Enter},
    {19, "Pause", -1},
    {27, "Escape", ImGuiKey_Escape},
    {32, "Space", ImGuiKey_Space},
    {33, "PageUp", ImGuiKey_PageUp},
    {34, "PageDown", ImGuiKey_PageDown},
    {35, "End", ImGuiKey_End},
    {36, "Home", ImGuiKey_Home},
    {37, "LeftArrow", ImGuiKey_LeftArrow},
    {38, "UpArrow", ImGuiKey_UpArrow},
    {39, "RightArrow", ImGuiKey_RightArrow},
    {40, "DownArrow", ImGuiKey_DownArrow},
    {44, "PrintScreen", -1},
    {45, "Insert", ImGuiKey_Insert},
    {46, "Delete", ImGuiKey_Delete},
    {91, "LeftSuper", -1},
    {92, "RightSuper", -1},
    {106, "KeypadMultiply", -1},
    {107, "KeypadAdd", -1},
    {109, "KeypadSubtract", -1},
    {110, "KeypadDecimal", -1},
    {111, "KeypadDivide", -1},
    {160, "LeftShift", -1},
    {161, "RightShift", -1},
    {162, "LeftCtrl", -1},
    {163, "RightCtrl", -1},
    {164, "LeftAlt", -1},
    {165, "RightAlt", -1},
    {186, "Semicolon", -1},
    {187, "Equal", -1},
    {188, "Comma", -1},
    {189, "Minus", -1},
    {190, "Period", -1},
    {191, "Slash", -1},
    {192, "GraveAccent", -1},
    {219, "LeftBracket", -1},
    {220, "Backslash", -1},
    {221, "RightBracket", -1},
    {222, "Apostrophe", -1},
};

// The numbered rows: digits, letters (this ImGui names A, C, V, X, Y and Z
// only), keypad digits and function keys.
DebugOverlayKeyRow g_numberedRows[256];

// This and the three tables below are indexed by the code minus the first code of its range, so
// each must keep exactly as many names as NumberedRow's range test lets through.
const char* const kDigitNames[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
const char* const kLetterNames[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                    "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                    "S", "T", "U", "V", "W", "X", "Y", "Z"};
const char* const kKeypadNames[] = {"Keypad0", "Keypad1", "Keypad2", "Keypad3", "Keypad4",
                                    "Keypad5", "Keypad6", "Keypad7", "Keypad8", "Keypad9"};
const char* const kFunctionNames[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                      "F7", "F8", "F9", "F10", "F11", "F12"};

// Expects an upper-case letter; one without an ImGui key gives -1, which NumberedRow stores
// unchanged.
int32_t LetterKey(char letter) {
    switch (letter) {
        case 'A':
            return ImGuiKey_A;
        case 'C':
            return ImGuiKey_C;
        case 'V':
            return ImGuiKey_V;
        case 'X':
            return ImGuiKey_X;
        case 'Y':
            return ImGuiKey_Y;
        case 'Z':
            return ImGuiKey_Z;
        default:
            return -1;
    }
}

// Fills the code's slot in g_numberedRows on demand and returns its address, which stays valid for
// the whole process. Code 67 gives kLetterNames[2], "C", with ImGuiKey_C. The code indexes 256
// slots unchecked, so the caller must have limited it to 0-255.
const DebugOverlayKeyRow* NumberedRow(int32_t code) {
    DebugOverlayKeyRow& row = g_numberedRows[code];
    row.code = code;
    // Set before the range tests because only letters may replace it: digits, keypad digits and
    // function keys keep -1.
    row.imguiKey = -1;
    if (code >= 48 && code <= 57) {
        row.name = kDigitNames[code - 48];
    } else if (code >= 65 && code <= 90) {
        row.name = kLetterNames[code - 65];
        row.imguiKey = LetterKey(char(code));
    } else if (code >= 96 && code <= 105) {
        row.name = kKeypadNames[code - 96];
    } else if (code >= 112 && code <= 123) {
        row.name = kFunctionNames[code - 112];
    } else {
        // A code such as 10 belongs to no range. Its slot has no name, so the caller gets null
        // rather than the half-filled row.
        return nullptr;
    }
    return &row;
}

// The gamepad buttons and stick directions, in the order they are sent.
// This ImGui has no navigation input for Start, Back, the stick presses or
// the right stick: those rows reach nothing.
const DebugOverlayPadRow kPadRows[] = {
    {0x800a, "GamepadStart", -1},
    {0x8009, "GamepadBack", -1},
    {0x8003, "GamepadFaceLeft", ImGuiNavInput_Menu},
    {0x8002, "GamepadFaceRight", ImGuiNavInput_Cancel},
    {0x8004, "GamepadFaceUp", ImGuiNavInput_Input},
    {0x8001, "GamepadFaceDown", ImGuiNavInput_Activate},
    {0x800f, "GamepadDpadLeft", ImGuiNavInput_DpadLeft},
    {0x8010, "GamepadDpadRight", ImGuiNavInput_DpadRight},
    {0x800d, "GamepadDpadUp", ImGuiNavInput_DpadUp},
    {0x800e, "GamepadDpadDown", ImGuiNavInput_DpadDown},
    {0x8005, "GamepadL1", ImGuiNavInput_FocusPrev},
    {0x8006, "GamepadR1", ImGuiNavInput_FocusNext},
    {0x8007, "GamepadL2", ImGuiNavInput_TweakSlow},
    {0x8008, "GamepadR2", ImGuiNavInput_TweakFast},
    {0x800b, "GamepadL3", -1},
    {0x800c, "GamepadR3", -1},
    {0x8011, "GamepadLStickLeft", ImGuiNavInput_LStickLeft, true, true},
    {0x8011, "GamepadLStickRight", ImGuiNavInput_LStickRight, true, false},
    {0x8012, "GamepadLStickUp", ImGuiNavInput_LStickUp, true, true},
    {0x8012, "GamepadLStickDown", ImGuiNavInput_LStickDown, true, false},
    {0x8013, "GamepadRStickLeft", -1, true, true},
    {0x8013, "GamepadRStickRight", -1, true, false},
    {0x8014, "GamepadRStickUp", -1, true, true},
    {0x8014, "GamepadRStickDown", -1, true, false},
};

// What screen drawing keeps to restore.
struct ScreenDrawSaved {
    Matrix4 world, view, projection;
    int viewport[4] = {};
    // Values in the order of kScreenDrawStates, so the two arrays must keep the same length and
    // the same indices.
    uint32_t states[4] = {};
};
// A single slot: a second DebugOverlay_BeginScreenDraw before the matching end would overwrite
// what the first one saved.
ScreenDrawSaved g_screenDraw;
constexpr int32_t kScreenDrawStates[4] = {RS_ZTESTENABLE, RS_CULLMODE, RS_FOGENABLE, RS_LIGHTING};

// Read only when the ImGui layer is being started, so a later change waits for the next start of
// the layer.
bool g_keepSettings = false;

// ImGui's clipboard is the main window's, as clipboard_set_text's is.
std::string g_clipboardText;
// ImGui receives a bare pointer, so the text is held in g_clipboardText, where it stays valid
// until the next call. Without a main window the result is an empty string, not null.
const char* GetClipboard(void*) {
    WindowBackend* window = g_MainWindow.mainWindow;
    g_clipboardText = window != nullptr ? window->GetClipboardText() : std::string();
    return g_clipboardText.c_str();
}
void SetClipboard(void*, const char* text) {
    if (WindowBackend* window = g_MainWindow.mainWindow) window->SetClipboardText(text != nullptr ? text : "");
}

// A set of function pointers. FeedGamepad tests each one before calling it, so a reader that is
// missing some of them still works in part.
DebugOverlayPadReader g_padReader;
// The slot that fed navigation this frame, or -1 when none did.
int32_t g_navigatingPad = -1;

// Basic Latin, Latin-1 and Greek and Coptic (this ImGui has no Greek table).
const ImWchar kGreekRanges[] = {0x0020, 0x00FF, 0x0370, 0x03FF, 0};

// Picks the characters to load for a queued font. Kinds outside 0-7 fall back to ImGui's default
// range. ImGui keeps the returned pointer until the atlas is built, so a range made here has to be
// static data, as kGreekRanges is.
const ImWchar* GlyphRanges(ImFontAtlas* atlas, int32_t kind) {
    switch (kind) {
        case 0:
            return kGreekRanges;
        case 1:
            return atlas->GetGlyphRangesKorean();
        case 2:
            return atlas->GetGlyphRangesJapanese();
        case 3:
            return atlas->GetGlyphRangesChineseFull();
        case 4:
            return atlas->GetGlyphRangesChineseSimplifiedCommon();
        case 5:
            return atlas->GetGlyphRangesCyrillic();
        case 6:
            return atlas->GetGlyphRangesThai();
        case 7:
            return atlas->GetGlyphRangesVietnamese();
        default:
            return atlas->GetGlyphRangesDefault();
    }
}

struct FontRequest {
    // Owned by the request while queued; ownership passes to g_fontData once the atlas has been
    // built with it.
    std::unique_ptr<uint8_t[]> data;
    int32_t size = 0;
    int32_t pixelSize = 0;
    int32_t rangeKind = 0;
};
// Queued requests, oldest first (applied newest first).
std::vector<FontRequest> g_fontRequests;
// Font data the atlas reads again at every build: kept for the process.
std::vector<std::unique_ptr<uint8_t[]>> g_fontData;

// Merges the queued fonts into the atlas one at a time, with a build after each, so that one bad
// font can be taken out without losing the others. It must run outside an ImGui frame, because the
// atlas is locked between the frame's start and end.
void ApplyFontRequests() {
    if (g_fontRequests.empty()) return;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // In merge mode ImGui keeps a glyph that an earlier source already supplied. Going from newest
    // to oldest therefore lets the latest queued font win for a character that two of them share.
    for (auto request = g_fontRequests.rbegin(); request != g_fontRequests.rend(); ++request) {
        // Requests without data or with a size of 0 or less are passed over here and vanish with
        // the clear at the end.
        if (request->data == nullptr || request->size <= 0 || request->pixelSize <= 0) continue;
        ImFontConfig config;
        // Adds the glyphs to the font already in the atlas instead of making a separate one, so
        // text finds them without a change of font. The atlas must hold a font before this.
        config.MergeMode = true;
        // The memory belongs to a unique_ptr; if the atlas owned it too, it would be freed twice,
        // and by a different allocator.
        config.FontDataOwnedByAtlas = false;
        atlas->AddFontFromMemoryTTF(request->data.get(), request->size, float(request->pixelSize),
                                    &config, GlyphRanges(atlas, request->rangeKind));
        // A font the atlas cannot build from is dropped; the atlas is built
        // again without it.
        if (!atlas->Build()) {
            // A merged font adds one ConfigData entry and no new font, so removing the last entry
            // takes back exactly this request. That has to happen before the rebuild, since the
            // request's bytes are freed when the queue is cleared.
            atlas->ConfigData.pop_back();
            atlas->ClearTexData();
            atlas->Build();
            continue;
        }
        // Moving the unique_ptr leaves the bytes at the same address, so the pointer stored in the
        // atlas stays good, even when this vector grows later.
        g_fontData.push_back(std::move(request->data));
    }
    g_fontRequests.clear();
    // One texture rebuild serves the whole batch, after the last atlas build.
    ImGuiLayer_RebuildFontTexture();
}

// Feeds the chosen gamepad to ImGui's navigation inputs; clears the
// has-gamepad flag when none qualifies.
void FeedGamepad(ImGuiIO& io) {
    // The pad, its inputs and the flag are reset before any early return, so a switched-off
    // setting, an absent reader or an unplugged pad leaves nothing from the frame before.
    g_navigatingPad = -1;
    for (float& input : io.NavInputs) input = 0.0f;
    io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
    if (!g_DebugOverlayGamepad || g_padReader.slotCount == nullptr ||
        g_padReader.connected == nullptr)
        return;
    const int32_t slots = g_padReader.slotCount();
    for (int32_t slot = 0; slot < slots; ++slot) {
        // Index -1 accepts any slot, so the lowest connected one is used. With index 2, slots 0
        // and 1 are skipped even when connected, and nothing navigates if slot 2 is empty.
        if (g_DebugOverlayGamepadIndex != -1 && slot != g_DebugOverlayGamepadIndex) continue;
        if (!g_padReader.connected(slot)) continue;
        for (const DebugOverlayPadRow& row : kPadRows) {
            bool down = false;
            if (row.axis) {
                float value =
                    g_padReader.axis != nullptr ? g_padReader.axis(slot, row.input) : 0.0f;
                // Applied before the sign test, so a resting stick presses neither direction: 0.05
                // becomes 0, while -0.6 presses only the row marked negative. How far the stick is
                // pushed is not passed on, as the input is simply set to 1.
                if (value > -kStickDeadZone && value < kStickDeadZone) value = 0.0f;
                down = row.negative ? value < 0.0f : value > 0.0f;
            } else {
                down = g_padReader.button != nullptr && g_padReader.button(slot, row.input);
            }
            // The test for -1 is needed because navInput is used as an array index.
            if (down && row.navInput >= 0) io.NavInputs[row.navInput] = 1.0f;
        }
        // ImGui wants both this backend flag and the NavEnableGamepad config flag before it
        // navigates by gamepad. Returning after the first match keeps two pads from mixing their
        // inputs.
        io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
        g_navigatingPad = slot;
        return;
    }
}

// Where the menu bar's entries were drawn last (overlay units), for tests
// that click them.
struct MenuRect {
    // Holds the caller's pointer, not a copy, so the label's text must outlive the table entry;
    // the menu code passes string literals.
    const char* label = nullptr;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};
MenuRect g_menuRects[32];

// Records the last submitted ImGui item, so it has to be called straight after that item. The
// label's own slot is reused, or else the first empty one. Slots fill from the front and are never
// emptied, so a label has one slot at most; once all 32 are taken, new labels are not recorded.
void RememberMenuRect(const char* label) {
    for (MenuRect& rect : g_menuRects) {
        if (rect.label != nullptr && std::strcmp(rect.label, label) != 0) continue;
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        rect = {label, min.x, min.y, max.x, max.y};
        return;
    }
}

// A menu; its own entry's place is kept while it is closed (an open menu's
// window is the last item then).
bool Menu(const char* label) {
    // As with BeginMenu, the caller must call EndMenu exactly when this returns true.
    const bool open = ImGui::BeginMenu(label);
    if (!open) RememberMenuRect(label);
    return open;
}

// An entry that sets a setting when chosen; checked while the setting has
// its value.
void Choice(const char* label, bool checked, float* setting, float value) {
    // The setting is written only in the frame of the click, so a value set elsewhere that matches
    // no entry is left alone while the menu is open.
    if (ImGui::MenuItem(label, nullptr, checked)) *setting = value;
    RememberMenuRect(label);
}

void DrawMenuBar() {
    if (!ImGui::BeginMainMenuBar()) return;
    if (Menu("Debug")) {
        for (VNDebugWindowBase* window = g_windows; window != nullptr; window = window->next) {
            // ImGui flips the window's open flag directly. OverlayDraw copies it back into
            // g_DebugOverlayFlags once the windows are drawn.
            ImGui::MenuItem(window->title.get(), nullptr, &window->open);
        }
        ImGui::EndMenu();
    }
    if (Menu("Views")) {
        DebugViews_MenuItems();
        ImGui::EndMenu();
    }
    if (Menu("System")) {
        if (Menu("Scale")) {
            // A copy taken before the entries, so a click on one of them does not change the tick
            // of those after it within the same frame.
            const float scale = g_DebugOverlayScale;
            // The lowest entry also stands for smaller values: 0.3 ticks x0.5, while 1.5 ticks
            // nothing. The exact comparisons below hold because choosing an entry stores the very
            // same constant.
            Choice("x0.5", scale <= 0.5f, &g_DebugOverlayScale, 0.5f);
            Choice("x1", scale == 1.0f, &g_DebugOverlayScale, 1.0f);
            Choice("x2", scale == 2.0f, &g_DebugOverlayScale, 2.0f);
            Choice("x3", scale == 3.0f, &g_DebugOverlayScale, 3.0f);
            Choice("x4", scale == 4.0f, &g_DebugOverlayScale, 4.0f);
            ImGui::EndMenu();
        }
        if (Menu("Alpha")) {
            const float alpha = g_DebugOverlayAlpha;
            Choice("0.5", alpha <= 0.5f, &g_DebugOverlayAlpha, 0.5f);
            Choice("0.8", alpha == 0.8f, &g_DebugOverlayAlpha, 0.8f);
            Choice("1.0", alpha == 1.0f, &g_DebugOverlayAlpha, 1.0f);
            ImGui::EndMenu();
        }
        ImGui::EndMenu();
    }
    // The offset counts from the bar's left edge: in a bar 1280 wide the version starts at 880.
    ImGui::SameLine(ImGui::GetWindowWidth() - kVersionOffset);
    ImGui::Text("Vandrel v%d.%d.%d.%d", kRunnerVersion[0], kRunnerVersion[1], kRunnerVersion[2],
                kRunnerVersion[3]);
    const GameHeader& header = GameFile_Header();
    // The game's own version and name are added on the same line only when a header is present; a
    // null name is shown as empty text.
    if (header.present) {
        ImGui::SameLine();
        ImGui::Text(" - v%d.%d.%d.%d %s", g_GameOptions.versionMajor, g_GameOptions.versionMinor,
                    g_GameOptions.versionRevision, g_GameOptions.versionBuild,
                    header.name != nullptr ? header.name : "");
    }
    ImGui::EndMainMenuBar();
}

// The overlay as a drawer of the ImGui layer.
bool OverlayActive(void*) {
    // All three must hold: the windows exist, the overlay is open, and the draw event is enabled.
    // With drawing disabled, the menu bar is gone as well as the windows.
    return g_windows != nullptr && DebugOverlay_IsOpen() && Draw_DrawEventEnabled();
}

// The flags are the lasting state and each window's open is a working copy for one pass. It is
// loaded first, may be changed by the menu or by a window's close button, and is stored last. A
// window unticked in the menu is thus skipped in the same frame and its bit is then cleared.
void OverlayDraw(void*) {
    for (VNDebugWindowBase* window = g_windows; window != nullptr; window = window->next)
        window->SyncOpenFromFlags();
    DrawMenuBar();
    for (VNDebugWindowBase* window = g_windows; window != nullptr; window = window->next) {
        if (!window->open) continue;
        // Has to come before Draw, because the collapse and alpha settings apply to the next
        // window that ImGui begins.
        window->BeginWindow();
        window->Draw();
        window->AfterDraw();
    }
    for (VNDebugWindowBase* window = g_windows; window != nullptr; window = window->next)
        window->StoreOpenToFlags();
}

}  // namespace

VNDebugWindowBase::VNDebugWindowBase(const char* titleText, uint32_t bit)
    : title(CopyTitle(titleText)), windowBit(bit) {}

void VNDebugWindowBase::SyncOpenFromFlags() {
    // A window with bit 0 has no flag and keeps its own open value. The overlay's open bit is
    // masked out so that showing the overlay cannot by itself open a window.
    if (windowBit != 0) open = (windowBit & g_DebugOverlayFlags & ~DEBUG_OVERLAY_OPEN) != 0;
}

void VNDebugWindowBase::BeginWindow() {
    // Set every frame, which makes g_DebugOverlayCollapsed decide the state. A click on the
    // collapse arrow survives because EndWindow reads the result back into that variable.
    ImGui::SetNextWindowCollapsed((windowBit & g_DebugOverlayCollapsed & ~DEBUG_OVERLAY_OPEN) != 0,
                                  ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(g_DebugOverlayAlpha);
}

// Asks about the current window, so it must be called between ImGui::Begin and ImGui::End.
void VNDebugWindowBase::EndWindow() {
    if (ImGui::IsWindowCollapsed()) {
        g_DebugOverlayCollapsed |= windowBit;
    } else {
        g_DebugOverlayCollapsed &= ~(windowBit & ~DEBUG_OVERLAY_OPEN);
    }
}

void VNDebugWindowBase::StoreOpenToFlags() {
    if (windowBit == 0) return;
    if (open) {
        g_DebugOverlayFlags |= windowBit;
    } else {
        // The mask keeps the overlay's own open bit, so closing a window cannot close the whole
        // overlay.
        g_DebugOverlayFlags &= ~(windowBit & ~DEBUG_OVERLAY_OPEN);
    }
}

void VNDebugWindowBase::DrawEmpty() {
    // Room for the title and its buttons until the window has content.
    ImGui::SetNextWindowSize(ImVec2(kEmptyWindowWidth, kEmptyWindowHeight), ImGuiCond_FirstUseEver);
    // Passing open gives the title bar a close button that clears it. The return value can be
    // ignored here since there is no content to skip, and End must follow Begin in either case.
    ImGui::Begin(title.get(), &open);
    EndWindow();
    ImGui::End();
}

VNDebugWindowBase* DebugOverlay_Windows() {
    return g_windows;
}

void DebugOverlay_ResetWindows() {
    for (VNDebugWindowBase* window = g_windows; window != nullptr;) {
        // Read before the delete, since the link is part of the window being freed.
        VNDebugWindowBase* next = window->next;
        delete window;
        window = next;
    }
    // A null head is what makes the next DebugOverlay_ImGuiStartFrame build the list again.
    g_windows = nullptr;
    OverlayPlot_DestroyContext();
}

// Gives the place from the last time the entry was drawn, which may be many frames ago. When the
// label was never recorded it returns false and leaves the four outputs as they were.
bool DebugOverlay_MenuRect(const char* label, float* minX, float* minY, float* maxX, float* maxY) {
    for (const MenuRect& rect : g_menuRects) {
        if (rect.label == nullptr || std::strcmp(rect.label, label) != 0) continue;
        *minX = rect.minX, *minY = rect.minY, *maxX = rect.maxX, *maxY = rect.maxY;
        return true;
    }
    return false;
}

void DebugOverlay_RememberItemRect(const char* label) {
    RememberMenuRect(label);
}

// The title must match exactly, including case and spaces, as in "Texture Groups"; otherwise the
// result is null.
VNDebugWindowBase* DebugOverlay_FindWindow(const char* titleText) {
    for (VNDebugWindowBase* window = g_windows; window != nullptr; window = window->next) {
        if (std::strcmp(window->title.get(), titleText) == 0) return window;
    }
    return nullptr;
}

void DebugOverlay_CreatePlotContext() {
    OverlayPlot_CreateContext();
}

void DebugOverlay_KeepSettingsInSaveArea(bool keep) {
    g_keepSettings = keep;
}

// Puts the renderer into plain 2D drawing over the whole port until DebugOverlay_EndScreenDraw.
// The flush comes first so that vertices already queued are drawn with the state they were queued
// under.
void DebugOverlay_BeginScreenDraw() {
    GR_FlushVerts();
    RenderStateManager::PushState();
    ScreenDrawSaved& saved = g_screenDraw;
    for (size_t i = 0; i < std::size(kScreenDrawStates); ++i) {
        saved.states[i] = RenderStateManager::GetRenderState(kScreenDrawStates[i]);
    }
    GR_GetMatrix(MATRIX_WORLD, &saved.world);
    GR_GetMatrix(MATRIX_VIEW, &saved.view);
    GR_GetMatrix(MATRIX_PROJECTION, &saved.projection);
    GR_GetViewport(&saved.viewport[0], &saved.viewport[1], &saved.viewport[2], &saved.viewport[3]);
    int portWidth = 0, portHeight = 0;
    GR_GetPortSize(&portWidth, &portHeight);
    const SharedRunnerBlock& block = *g_pSharedRunnerBlock;
    // The viewport uses the port's size but the view uses the window's client size, so callers
    // draw in client units. With a client of 1280x720 on a port of 2560x1440, one unit covers two
    // pixels each way.
    GR_SetViewport(0, 0, portWidth, portHeight);
    GR_SetView2D(0.0f, 0.0f, float(block.clientWidth), float(block.clientHeight), 0.0f);
    for (int32_t state : kScreenDrawStates) RenderStateManager::SetRenderState(state, 0);
    RenderStateManager::SetRenderState(RS_BLENDENABLE, 1);
}

// Must pair with DebugOverlay_BeginScreenDraw. This flush also comes before any restoring, or the
// screen's own vertices would be drawn with the earlier matrices and states.
void DebugOverlay_EndScreenDraw() {
    GR_FlushVerts();
    const ScreenDrawSaved& saved = g_screenDraw;
    for (size_t i = 0; i < std::size(kScreenDrawStates); ++i) {
        RenderStateManager::SetRenderState(kScreenDrawStates[i], saved.states[i]);
    }
    RenderStateManager::SetRenderState(RS_BLENDENABLE, 1);
    GR_SetMatrices(&saved.world, &saved.view, &saved.projection);
    GR_SetViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
    RenderStateManager::PopState(true);
}

void DebugOverlay_ImGuiStartFrame() {
    // The context goes with the graphics device at shutdown; the windows
    // stay for the process.
    if (!ImGuiLayer_IsInitialised()) {
        // The save area is known once the game is loaded, before the first
        // drawn frame.
        const char* saveArea = Platform_GetSaveDirectory();
        // The order of the tests matters: the directory is created only when keeping settings is
        // wanted and there is a path, and a failed creation turns keeping off for this start.
        const bool keep =
            g_keepSettings && *saveArea != '\0' && Directory_CreateRecursive(saveArea);
        // Given before ImGuiLayer_Ensure, so that the settings choice is in place when the layer
        // starts. The file name is joined on directly, so the save path has to end with its
        // separator.
        ImGuiLayer_SetSettingsFile(keep ? std::string(saveArea) + "imgui.ini" : "");
        ImGuiLayer_Ensure();
        DebugOverlay_CreatePlotContext();
        ImGuiIO& io = ImGui::GetIO();
        // These settings belong to the context, so they are made again each time the layer is
        // started anew.
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
        io.GetClipboardTextFn = GetClipboard;
        io.SetClipboardTextFn = SetClipboard;
        io.ClipboardUserData = nullptr;
    }
    // Tested apart from the layer, because the windows can outlive a context and can also be reset
    // while one is running.
    if (g_windows == nullptr) MakeWindows();
    // The layer may still have failed to start. The second test makes a repeated call within one
    // frame harmless; the fonts and gamepad inputs below have to be in place before the frame
    // begins.
    if (!ImGuiLayer_IsInitialised() || ImGuiLayer_FrameBegun()) return;
    ApplyFontRequests();
    FeedGamepad(ImGui::GetIO());
    ImGuiLayer_BeginFrame();
}

void DebugOverlay_ImGuiEndFrame() {
    ImGuiLayer_DrawFrame();
    // Taken after the frame is drawn, so other input handling learns whether ImGui claims the
    // keyboard or mouse from the frame just finished.
    DebugOverlay_SetWants(ImGuiLayer_WantsKeyboard(), ImGuiLayer_WantsMouse());
}

// Only registers the callbacks. The ImGui context and the windows are made by the first
// start-frame call, so this can run before a game is loaded.
void DebugOverlay_Install() {
    DebugOverlayFrameHooks hooks;
    hooks.startFrame = DebugOverlay_ImGuiStartFrame;
    hooks.endFrame = DebugOverlay_ImGuiEndFrame;
    DebugOverlay_SetFrameHooks(hooks);
    ImGuiDrawer drawer;
    drawer.active = OverlayActive;
    drawer.draw = OverlayDraw;
    ImGuiLayer_AddDrawer(drawer);
}

void DebugOverlay_AddInputCharacter(uint32_t code) {
    // Characters typed before the layer exists are dropped, not queued.
    if (ImGuiLayer_IsInitialised()) ImGuiLayer_AddInputCharacter(code);
}

// Code 13 is found in the fixed rows, 65 goes on to NumberedRow, and 10 or 300 gives null. A row
// can be returned with an imguiKey of -1, so callers have to test that as well as null.
const DebugOverlayKeyRow* DebugOverlay_KeyToImGuiKey(int32_t code) {
    for (const DebugOverlayKeyRow& row : kKeyRows) {
        if (row.code == code) return &row;
    }
    // Guards the array index used by NumberedRow.
    if (code < 0 || code > 255) return nullptr;
    return NumberedRow(code);
}

const DebugOverlayPadRow* DebugOverlay_PadRow(int32_t input) {
    for (const DebugOverlayPadRow& row : kPadRows) {
        // Stick rows are left out because one axis has two rows, one for each direction, and the
        // input number alone cannot choose between them: 0x8011 gives null.
        if (!row.axis && row.input == input) return &row;
    }
    return nullptr;
}

void DebugOverlay_SetPadReader(const DebugOverlayPadReader& reader) {
    g_padReader = reader;
}
int32_t DebugOverlay_NavigatingPad() {
    return g_navigatingPad;
}

// Takes over the data and only queues it, so it may be called in the middle of a frame; the next
// frame start applies it. Bad sizes are not reported here, they are passed over later.
void DebugOverlay_QueueFont(std::unique_ptr<uint8_t[]> data, int32_t size, int32_t pixelSize,
                            int32_t rangeKind) {
    FontRequest request;
    request.data = std::move(data);
    request.size = size;
    request.pixelSize = pixelSize;
    request.rangeKind = rangeKind;
    g_fontRequests.push_back(std::move(request));
}

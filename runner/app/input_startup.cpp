// Connects the input layer to the window, the message pump and the frame.
// The window owns the pointer table; the input layer reads and writes it
// through IO_SetPointerTable, so both see one table.
#include "runner/app/input_startup.h"

#include <cstring>

#include "platform/pads/pads_platform.h"
#include "platform/pads/sdl/sdl_pads.h"
#include "runner/app/process_services.h"
#include "runner/app/run_services.h"
#include "runner/app/window_position.h"
#include "runner/gamedata/options.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/vertex_format.h"
#include "runner/gfx/viewport.h"
#include "runner/imgui/debug_overlay.h"
#include "runner/input/builtin_variables_input.h"
#include "runner/input/gamepad.h"
#include "runner/input/gamepad_devices.h"
#include "runner/input/gesture.h"
#include "runner/input/input_events.h"
#include "runner/input/input_hooks.h"
#include "runner/input/input_messages.h"
#include "runner/app/run_state.h"
#include "runner/input/input_state.h"
#include "runner/input/legacy_joystick.h"
#include "runner/input/virtual_keys.h"
#include "runner/window/shared_runner_block.h"
#include "runner/window/window.h"
#include "runner/window/window_display.h"
#include "runner/window/window_input.h"
#include "runner/room/camera.h"
#include "runner/room/room_draw.h"
#include "runner/core/room.h"

namespace {

void WindowClientSize(int32_t* width, int32_t* height) {
    WindowBackend* window = g_MainWindow.mainWindow;
    const WindowPoint size = window ? window->GetClientSize() : WindowPoint{};
    *width = window ? size.x : 0;
    *height = window ? size.y : 0;
}

int32_t KeyState(int32_t vk) {
    WindowBackend* window = g_MainWindow.mainWindow;
    return window ? window->KeyState(vk) : 0;
}

void InjectKey(int32_t vk, bool down) {
    if (WindowBackend* window = g_MainWindow.mainWindow) window->InjectKey(vk, down);
}

// The cursor is read every frame only when the game asks for it and the
// window is in front.
bool ReadCursor(int32_t* x, int32_t* y) {
    WindowBackend* window = g_MainWindow.mainWindow;
    if (!g_GameOptions.readCursorEachFrame || !window || !window->HasFocus()) return false;
    WindowPoint position;
    if (!window->GetCursorPosition(&position)) return false;
    *x = position.x;
    *y = position.y;
    return true;
}

void WarpMouse(int32_t x, int32_t y) {
    WindowBackend* window = g_MainWindow.mainWindow;
    if (window && window->HasFocus()) window->WarpMouse(x, y);
}


float MouseRoomX() { return float(Window_MouseRoomX(0)); }
float MouseRoomY() { return float(Window_MouseRoomY(0)); }

void MouseRoomPosition(int32_t device, double* x, double* y) {
    *x = Window_MouseRoomX(device);
    *y = Window_MouseRoomY(device);
}

// The room point under a window point, leaving the cameras out.
void WindowToRoom(int32_t windowX, int32_t windowY, double* roomX, double* roomY) {
    int32_t x = windowX, y = windowY;
    Window_PositionToRoom(windowX, windowY, &x, &y, false);
    *roomX = x;
    *roomY = y;
}

// The position of the camera of the view drawn under a window point (the
// view's own position without a camera).
bool ViewAtWindow(int32_t windowX, int32_t windowY, float* viewX, float* viewY) {
    int32_t x = 0, y = 0;
    const RoomView* view = View_FindScreenViewAt(windowX, windowY, &x, &y, false);
    if (view == nullptr) return false;
    *viewX = view->xview;
    *viewY = view->yview;
    if (const ViewCamera* camera = Camera_Manager().GetCamera(view->cameraID)) {
        *viewX = camera->viewX;
        *viewY = camera->viewY;
    }
    return true;
}

// A window point through a view's camera; a view without a record leaves
// the point as it is.
void GestureViewToRoom(int32_t view, int32_t windowX, int32_t windowY, double* roomX, double* roomY) {
    int32_t x = windowX, y = windowY;
    View_WindowToRoom(view, windowX, windowY, &x, &y, true);
    *roomX = x;
    *roomY = y;
}

void GestureWindowToRoom(int32_t windowX, int32_t windowY, double* roomX, double* roomY) {
    int32_t x = windowX, y = windowY;
    Window_PositionToRoom(windowX, windowY, &x, &y, true);
    *roomX = x;
    *roomY = y;
}

// White rectangles over the frame in window pixels: the screen's viewport
// and a view of the client area, put back afterwards.
void DrawWindowQuads(const InputQuad* quads, int32_t count) {
    if (g_pDevice == nullptr || count <= 0) return;
    struct Vertex {
        float x, y, z;
        uint32_t colour;
    };
    static_assert(sizeof(Vertex) == VERTEX_FORMAT_POS_COLOUR, "format 16 layout");
    DebugOverlay_BeginScreenDraw();
    auto* out = static_cast<Vertex*>(GR_AllocVerts(PRIM_TRIANGLELIST, nullptr, VERTEX_FORMAT_POS_COLOUR, count * 6));
    const float z = GR_GetDepth();
    for (int32_t i = 0; out != nullptr && i < count; ++i) {
        const InputQuad& q = quads[i];
        const Vertex corners[6] = {{q.x1, q.y1, z, 0xFFFFFFFFu}, {q.x2, q.y1, z, 0xFFFFFFFFu},
                                   {q.x2, q.y2, z, 0xFFFFFFFFu}, {q.x1, q.y1, z, 0xFFFFFFFFu},
                                   {q.x2, q.y2, z, 0xFFFFFFFFu}, {q.x1, q.y2, z, 0xFFFFFFFFu}};
        std::memcpy(out + size_t(i) * 6, corners, sizeof corners);
    }
    DebugOverlay_EndScreenDraw();
}

// The window's table holds the input layer's handlers; the two rows it has
// beyond them (gamepad slots, device changes) belong to the gamepads.
WindowInputHandlers MakeWindowHandlers() {
    WindowInputHandlers handlers = Window_GetInputHandlers();
    handlers.input = Input_WindowHandlers();
    handlers.createGamepadSlots = DInput_CreatePadPool;
    handlers.onDeviceChange = Gamepad_OnDeviceChange;
    return handlers;
}

}  // namespace

void Runner_ConnectInput() {
    Window_SetInputHandlers(MakeWindowHandlers());
    // A run starts with every pointer free: a press whose release never came
    // (a run stopped with the button down, a release lost outside the window)
    // must not keep a slot, or the mouse would land on a later device number.
    for (PointerSlot& slot : g_PointerSlots) slot = PointerSlot{};
    IO_SetPointerTable(g_PointerSlots);

    InputHooks hooks = IO_GetHooks();
    hooks.keyState = KeyState;
    hooks.injectKey = InjectKey;
    hooks.processMessages = Platform_ProcessMessages;
    hooks.readCursor = ReadCursor;
    hooks.mouseLocked = Window_GetMouseLocked;
    hooks.windowSize = WindowClientSize;
    hooks.warpMouse = WarpMouse;
    hooks.mouseRoomPosition = MouseRoomPosition;
    hooks.letterboxOrigin = Window_GetLetterboxOffsets;
    hooks.guiSize = [](int32_t* width, int32_t* height) {
        const GuiSettings gui = Gui_GetSettings();
        if (gui.width < 0 || gui.height < 0) return false;
        *width = Gui_GetWidth();
        *height = Gui_GetHeight();
        return true;
    };
    hooks.drawQuads = DrawWindowQuads;
    hooks.windowInFront = Window_IsForeground;
    IO_SetHooks(hooks);
    static const InputVariableHooks kVariableHooks = {
        .mouseRoomX = MouseRoomX,
        .mouseRoomY = MouseRoomY,
        .cursorSprite = [] { return g_RunState.cursorSprite; },
        .setCursorSprite = [](int32_t sprite) { g_RunState.cursorSprite = sprite; },
    };
    Input_SetVariableHooks(&kVariableHooks);

    RunServices& s = Run_Services();
    const RunServices standIns = Run_StandInServices();
    Run_InstallService(s.copyPointerState, standIns.copyPointerState, IO_TakePointerSnapshot);
    Run_InstallService(s.updateInput, standIns.updateInput, IO_Update);
    Run_InstallService(s.endFrameInput, standIns.endFrameInput, VirtualKey_Draw);
    Run_InstallService(s.clearInput, standIns.clearInput, IO_ClearAll);
    Run_InstallService(s.repostGamepads, standIns.repostGamepads, Gamepad_PostDiscoveredEvents);
    Run_InstallService(s.updatePhases[RUN_PHASE_KEYBOARD], standIns.updatePhases[RUN_PHASE_KEYBOARD],
                       Event_KeyboardDispatch);
    Run_InstallService(s.updatePhases[RUN_PHASE_JOYSTICK], standIns.updatePhases[RUN_PHASE_JOYSTICK], Joystick_Poll);
    Run_InstallService(s.updatePhases[RUN_PHASE_MOUSE], standIns.updatePhases[RUN_PHASE_MOUSE],
                       Event_MouseDispatch);
    InputEventHooks eventHooks = IO_GetEventHooks();
    eventHooks.windowVisible = [] { return g_MainWindow.visible; };
    eventHooks.windowToRoom = WindowToRoom;
    eventHooks.viewAtWindow = ViewAtWindow;
    eventHooks.gestureUpdate = Gesture_Update;
    IO_SetEventHooks(eventHooks);
    GestureHooks gestureHooks = Gesture_GetHooks();
    gestureHooks.dpiX = Display_GetDpiX;
    gestureHooks.dpiY = Display_GetDpiY;
    gestureHooks.viewAtWindow = View_FindAtWindowPos;
    gestureHooks.viewToRoom = GestureViewToRoom;
    gestureHooks.windowToRoom = GestureWindowToRoom;
    Gesture_SetHooks(gestureHooks);
}

bool Runner_StartGamepads() {
    // The backend lasts for the process, across passes; harness runs install
    // the null one first.
    if (!PlatformPads_IsInstalled()) PlatformPads_Start(SdlPads_CreateBackend, "SDL");
    return XInput_Load();
}

// The main window's event handling: the window procedure MainWndProc, the
// shared handler Window_HandleMessage, and the pump that feeds them from the
// window backend. Focus loss raises the pause event, size changes ask for a
// back-buffer reset, a close ends the game, and input goes to the input
// layer's handlers.
#include <cstdarg>
#include <cstdio>

#include "platform/window/window_platform.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/gamedata/options.h"
#include "runner/vm/console.h"
#include "runner/window/shared_runner_block.h"
#include "runner/window/window.h"
#include "runner/window/window_input.h"

namespace {

constexpr int32_t kVkBack = 8;
constexpr int32_t kVkTab = 9;
constexpr int32_t kVkReturn = 13;
constexpr int32_t kVkControl = 17;
constexpr int32_t kVkAlt = 18;
constexpr int32_t kVkEscape = 27;
constexpr int32_t kVkF4 = 115;
constexpr int32_t kVkLeftControl = 0xA2;
constexpr int32_t kVkLeftAlt = 0xA4;
// Input-method keys whose key-down carries nothing for the game.
constexpr int32_t kVkProcessKey = 229;
constexpr int32_t kVkIgnored242 = 242;
// Size-change kinds shown in the sizing diagnostics.
constexpr int32_t kSizeRestored = 0;
constexpr int32_t kSizeMinimized = 1;
// The character Ctrl+Backspace types.
constexpr uint32_t kCharDelete = 127;

__attribute__((format(printf, 1, 2))) void ActivationDebug(const char* format, ...) {
    if (!g_WindowActivationDebug) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_pDebugConsole->Output("%s", text);
}

bool WantsExclusiveFullscreen() {
    const SharedRunnerBlock& block = *g_pSharedRunnerBlock;
    return block.fullscreen && !block.borderlessFullscreenEnabled;
}

void HandleClose() {
    // A close can arrive twice for one user action (Alt+F4 seen both as keys
    // and as the window manager's close); the game ends once.
    if (g_MainWindow.closing || g_MainWindow.quitPosted) return;
    g_MainWindow.closing = true;
    Window_GetRunnerHooks().gameEnd(WINDOW_CLOSE_EXIT_CODE);
}

void ClearInputOnFocusChange() {
    const WindowInputHandlers& handlers = Window_GetInputHandlers();
    if (handlers.input.clearKeyboardState) handlers.input.clearKeyboardState();
    if (handlers.input.clearMouseDevice) handlers.input.clearMouseDevice(0);
}

// The frame-level reaction to a new client size: a sizeable windowed game
// gets a back-buffer reset at the end of the frame, with the new size, or
// with none (-1, -1) while minimised.
void HandleSize(int32_t width, int32_t height, int32_t sizeKind) {
    const WindowRunnerHooks& hooks = Window_GetRunnerHooks();
    if (!hooks.swapChainExists || !hooks.swapChainExists()) return;
    if (g_pSharedRunnerBlock->fullscreen) {
        ActivationDebug(
            "VN_Size missed setting canvas width height to %d by %d wParam %d User request %d\n",
            width, height, sizeKind, PendingCanvasUserRequest ? 1 : 0);
        return;
    }
    if (!(g_WindowGameSettings.headerOptions & WINDOW_HEADER_SIZEABLE) || PendingCanvasUserRequest) {
        return;
    }
    if (width != 0 && height != 0) {
        PendingCanvasSize = {width, height};
        ActivationDebug("VN_Size setting canvas width height to %d by %d\n", width, height);
    } else {
        PendingCanvasSize = {-1, -1};
    }
    DisplayResetRequest = 1;
}

// Non-client activation: focus is forced on when it was missing, and a game
// that should be in exclusive fullscreen but is not gets a display reset.
void HandleNonClientActivate(bool active) {
    SharedRunnerBlock& block = *g_pSharedRunnerBlock;
    if (!block.hasFocus && active) {
        ActivationDebug("WM_NCACTIVATE when we don't have focus, forcing focus\n");
        block.hasFocus = 1;
    } else {
        ActivationDebug("WM_NCACTIVATE when we do already have focus\n");
    }
    if (WantsExclusiveFullscreen() && !block.inExclusiveFullscreen) {
        ActivationDebug("Trying to reset display as we're not in fullscreen but should be\n");
        if (g_MainWindow.minimized && g_MainWindow.mainWindow) {
            ActivationDebug("Restoring minimized window before retrying fullscreen\n");
            g_MainWindow.mainWindow->Restore();
        }
        DisplayResetRequest = 1;
    }
}

void HandleActivateApp(bool active) {
    SharedRunnerBlock& block = *g_pSharedRunnerBlock;
    if (block.hasFocus) {
        ActivationDebug("WM_ACTIVATEAPP when we do already have focus, setting it to %d\n", active);
    } else {
        ActivationDebug("WM_ACTIVATEAPP when we don't have focus, setting it to %d\n", active);
    }
    block.hasFocus = active ? 1 : 0;
}

// Focus arrives in the order application, frame, window, keyboard focus.
void HandleFocusGained(const WindowEvent& event) {
    HandleActivateApp(true);
    Window_HandleMessage(event);
    HandleNonClientActivate(true);
    if (WantsExclusiveFullscreen() && g_MainWindow.mainWindow) g_MainWindow.mainWindow->Restore();
    ActivationDebug("WM_SETFOCUS setting focus to true\n");
    g_pSharedRunnerBlock->hasFocus = 1;
}

// Focus leaves in the order frame, window, application, keyboard focus.
void HandleFocusLost(const WindowEvent& event) {
    HandleNonClientActivate(false);
    Window_HandleMessage(event);
    if (WantsExclusiveFullscreen() && g_MainWindow.mainWindow) g_MainWindow.mainWindow->Minimize();
    HandleActivateApp(false);
    ActivationDebug("WM_KILLFOCUS setting focus to false\n");
    g_pSharedRunnerBlock->hasFocus = 0;
    // Pointers held when focus went away will never see their release.
    for (PointerSlot& slot : g_PointerSlots) {
        if (slot.state & 2) {
            slot.state = IO_POINTER_FREE;
            slot.pointerId = -1;
        }
    }
    // The capture ends with the focus; buttons released elsewhere must not
    // leave the count raised.
    if (g_MainWindow.captureCount > 0) {
        g_MainWindow.captureCount = 0;
        if (g_MainWindow.mainWindow) g_MainWindow.mainWindow->SetMouseCapture(false);
    }
}

// Control and Alt go to the input layer twice: as the generic key, then as
// its left or right key.
void ReportKey(const WindowEvent& event, bool down) {
    int32_t sided = 0;
    if (event.vk == kVkControl) sided = kVkLeftControl + (event.right ? 1 : 0);
    if (event.vk == kVkAlt) sided = kVkLeftAlt + (event.right ? 1 : 0);
    if (down) {
        Window_KeyDownToInput(event.vk, event.mods, event.repeat);
        if (sided) Window_KeyDownToInput(sided, event.mods, event.repeat);
    } else {
        Window_KeyUpToInput(event.vk, event.mods);
        if (sided) Window_KeyUpToInput(sided, event.mods);
    }
}

void HandleKeyDown(const WindowEvent& event) {
    const bool alt = (event.mods & WINDOW_MOD_ALT) != 0;
    if (alt && event.vk == kVkF4) {
        HandleClose();
        return;
    }
    if (event.vk == kVkProcessKey || event.vk == kVkIgnored242) return;
    ReportKey(event, true);
    if (alt) {
        // Alt+Enter switches fullscreen when the game allows it. Keys held
        // with Alt type no characters.
        if (event.vk == kVkReturn && g_GameOptions.altEnterTogglesFullscreen) {
            ActivationDebug("Toggle fullscreen\n");
            const WindowRunnerHooks& hooks = Window_GetRunnerHooks();
            if (hooks.setFullscreen) hooks.setFullscreen(!g_pSharedRunnerBlock->fullscreen);
        }
        return;
    }
    // The editing keys type control characters, as text input does not
    // carry them.
    uint32_t character = 0;
    switch (event.vk) {
        case kVkBack: character = (event.mods & WINDOW_MOD_CONTROL) ? kCharDelete : kVkBack; break;
        case kVkReturn: character = kVkReturn; break;
        case kVkTab: character = kVkTab; break;
        case kVkEscape: character = kVkEscape; break;
        default: break;
    }
    if (character != 0) {
        WindowEvent text;
        text.kind = WindowEventKind::TextInput;
        text.character = character;
        Window_HandleMessage(text);
    }
}

void HandleMouseButtonDown(const WindowEvent& event) {
    // A wallpaper's buttons come from the desktop hook: nothing to capture.
    if (!g_CommandLineOptions.wallpaper && ++g_MainWindow.captureCount == 1 && g_MainWindow.mainWindow) {
        g_MainWindow.mainWindow->SetMouseCapture(true);
    }
    const WindowInputHandlers& handlers = Window_GetInputHandlers();
    if (handlers.input.onMouseButtonDown) handlers.input.onMouseButtonDown(event.button, event.x, event.y);
}

void HandleMouseButtonUp(const WindowEvent& event) {
    if (!g_CommandLineOptions.wallpaper && g_MainWindow.captureCount > 0 &&
        --g_MainWindow.captureCount == 0 && g_MainWindow.mainWindow) {
        g_MainWindow.mainWindow->SetMouseCapture(false);
    }
    const WindowInputHandlers& handlers = Window_GetInputHandlers();
    if (handlers.input.onMouseButtonUp) handlers.input.onMouseButtonUp(event.button, event.x, event.y);
}

void MirrorPointerDevice(int32_t slot, int32_t x, int32_t y, bool down) {
    const WindowInputHandlers& handlers = Window_GetInputHandlers();
    if (slot < IO_POINTER_DEVICES && handlers.input.onPointerDevice) handlers.input.onPointerDevice(slot, x, y, down);
}

// The slot in use that holds the pointer, -1 when none does.
int32_t FindPointer(int32_t pointerId) {
    for (int32_t i = 0; i < IO_POINTER_SLOTS; ++i) {
        if (g_PointerSlots[i].state < 0 && g_PointerSlots[i].pointerId == pointerId) return i;
    }
    return -1;
}

// A finger takes the first free slot; with all slots in use it is not
// recorded at all.
void HandleFinger(const WindowEvent& event) {
    int32_t slot = -1;
    if (event.kind == WindowEventKind::FingerDown) {
        for (int32_t i = 0; i < IO_POINTER_SLOTS && slot < 0; ++i) {
            if (g_PointerSlots[i].state >= 0) slot = i;
        }
    } else {
        slot = FindPointer(event.pointerId);
    }
    if (slot < 0) return;
    PointerSlot& pointer = g_PointerSlots[slot];
    pointer.x = event.x;
    pointer.y = event.y;
    switch (event.kind) {
        case WindowEventKind::FingerDown:
            pointer.pointerId = event.pointerId;
            pointer.state = IO_POINTER_PRESSED;
            MirrorPointerDevice(slot, event.x, event.y, true);
            break;
        case WindowEventKind::FingerMove:
            pointer.state = IO_POINTER_HELD;
            MirrorPointerDevice(slot, event.x, event.y, true);
            break;
        default:
            MirrorPointerDevice(slot, event.x, event.y, false);
            pointer.pointerId = -1;
            pointer.state = IO_POINTER_FREE;
            break;
    }
}

}  // namespace

void Window_HandleMessage(const WindowEvent& event) {
    const WindowInputHandlers& handlers = Window_GetInputHandlers();
    switch (event.kind) {
        case WindowEventKind::FocusGained:
            ActivationDebug("WM_ACTIVATE called with wParam %d being ignored\n", 1);
            ClearInputOnFocusChange();
            break;
        case WindowEventKind::FocusLost: {
            ActivationDebug("WM_ACTIVATE called with wParam %d raising pause event\n", 0);
            const WindowRunnerHooks& hooks = Window_GetRunnerHooks();
            if (hooks.raisePauseEvent) hooks.raisePauseEvent();
            ClearInputOnFocusChange();
            break;
        }
        case WindowEventKind::TextInput:
            if (handlers.input.onChar) handlers.input.onChar(event.character);
            break;
        case WindowEventKind::MouseMove:
            if (handlers.input.onMouseMove) handlers.input.onMouseMove(event.x, event.y);
            break;
        case WindowEventKind::MouseWheel:
            if (event.wheelDelta == 0) break;
            if (handlers.input.onWheelAmounts) {
                handlers.input.onWheelAmounts(0.0f, static_cast<float>(event.wheelDelta) / 120.0f);
            }
            if (event.wheelDelta > 0) {
                if (handlers.input.onWheelUp) handlers.input.onWheelUp();
            } else if (handlers.input.onWheelDown) {
                handlers.input.onWheelDown();
            }
            break;
        case WindowEventKind::DeviceAdded:
        case WindowEventKind::DeviceRemoved:
            if (handlers.onDeviceChange) handlers.onDeviceChange();
            break;
        case WindowEventKind::Resized:
        case WindowEventKind::Restored:
            HandleSize(event.width, event.height, kSizeRestored);
            break;
        case WindowEventKind::Minimized: HandleSize(0, 0, kSizeMinimized); break;
        default: break;
    }
}

void MainWndProc(const WindowEvent& event) {
    switch (event.kind) {
        case WindowEventKind::Close: HandleClose(); break;
        case WindowEventKind::FocusGained: HandleFocusGained(event); break;
        case WindowEventKind::FocusLost: HandleFocusLost(event); break;
        case WindowEventKind::Shown: g_MainWindow.visible = true; break;
        case WindowEventKind::Hidden: g_MainWindow.visible = false; break;
        case WindowEventKind::Minimized:
            g_MainWindow.visible = false;
            g_MainWindow.minimized = true;
            Window_HandleMessage(event);
            break;
        case WindowEventKind::Restored:
            g_MainWindow.visible = true;
            g_MainWindow.minimized = false;
            Window_HandleMessage(event);
            break;
        case WindowEventKind::Resized: Window_HandleMessage(event); break;
        case WindowEventKind::DisplayChanged:
            ActivationDebug("WM_DPICHANGED  %d %d\n", event.dpiX, event.dpiY);
            break;
        case WindowEventKind::KeyDown: HandleKeyDown(event); break;
        case WindowEventKind::KeyUp: ReportKey(event, false); break;
        case WindowEventKind::MouseButtonDown: HandleMouseButtonDown(event); break;
        case WindowEventKind::MouseButtonUp: HandleMouseButtonUp(event); break;
        case WindowEventKind::FingerDown:
        case WindowEventKind::FingerMove:
        case WindowEventKind::FingerUp: HandleFinger(event); break;
        case WindowEventKind::TextInput:
        case WindowEventKind::MouseMove:
        case WindowEventKind::MouseWheel:
        case WindowEventKind::DeviceAdded:
        case WindowEventKind::DeviceRemoved: Window_HandleMessage(event); break;
        case WindowEventKind::None: break;
    }
}

namespace {
WindowEventObserver g_eventObserver = nullptr;
}  // namespace

void Window_SetEventObserver(WindowEventObserver observer) { g_eventObserver = observer; }

bool Window_PumpEvents() {
    if (g_MainWindow.quitPosted) return false;
    WindowBackend& backend = PlatformWindow_Backend();
    WindowEvent event;
    while (backend.PollEvent(&event)) {
        if (g_eventObserver != nullptr) g_eventObserver(event);
        MainWndProc(event);
        if (g_MainWindow.quitPosted) return false;
    }
    return true;
}

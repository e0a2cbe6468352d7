// The window backend contract: what a backend of the window-and-events layer
// must provide so that the runner can open its one top-level window, read its
// events and use the cursor, clipboard and display list. Two backends exist:
// sdl/ (SDL2, including its offscreen driver for headless machines) and null/
// (no device at all; tests feed it events). The runner reaches the active
// backend through window_platform.h only.
//
// Rules every backend follows:
// - Main thread only. Nothing here is called from another thread.
// - At most one window at a time; calls that need a window do nothing (or
//   return zeros) while none is open.
// - Coordinates are pixels. Window positions are the client area's top-left
//   in desktop coordinates; sizes are client sizes. Decorations are the
//   window manager's business and never counted.
// - Key codes are Windows virtual-key codes (8 Back, 13 Return, 16 Shift,
//   17 Control, 18 Alt, 48-57 digits, 65-90 letters, 96-111 keypad, 112-135
//   F1-F24, 186-192 and 219-222 punctuation), taken from the physical key at
//   its US-layout position. Shift, Control and Alt arrive as 16, 17 and 18;
//   the right-hand Control and Alt set `right`. Keys with no code are dropped.
// - Mouse buttons are numbered 1 left, 2 right, 3 middle, 4 and 5 the extra
//   buttons. Wheel movement is in 120ths of a notch, positive away from the
//   user, never 0.
// - Text input arrives as one event per Unicode code point, already decoded
//   from UTF-8; invalid bytes are dropped.
// - A backend that cannot start reports it to the selection code, which logs
//   a line and uses the null backend instead. Nothing here aborts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/dialog_backend.h"

// How the window is framed.
enum class WindowStyle : uint8_t {
    Windowed,    // title bar and border, fixed size
    Sizeable,    // title bar and border, resizable by the user
    Borderless,  // no decoration
    Fullscreen,  // covers its display, no decoration
};

// System cursors the window can show (the runner's cursor table order).
enum class CursorKind : uint8_t {
    Arrow,
    None,  // the cursor is hidden over the client area
    Cross,
    IBeam,
    SizeNESW,
    SizeNS,
    SizeNWSE,
    SizeWE,
    UpArrow,
    Wait,
    Hand,
    No,
    AppStarting,
    Help,
    SizeAll,
};

// Kinds of window events.
enum class WindowEventKind : uint8_t {
    None,
    Close,           // the user or the window manager asks the window to close
    FocusGained,     // keyboard focus came to the window
    FocusLost,       // keyboard focus went to another application
    Resized,         // client size is now width x height
    Minimized,       // iconified; the client area is not visible
    Restored,        // back from minimised or maximised; client size width x height
    Shown,           // the window became visible
    Hidden,          // the window was hidden
    DisplayChanged,  // the window moved to another display, or displays changed
    KeyDown,         // vk, mods, repeat, right
    KeyUp,           // vk, mods, right
    TextInput,       // character
    MouseMove,       // x, y
    MouseButtonDown, // button, x, y
    MouseButtonUp,   // button, x, y
    MouseWheel,      // wheelDelta, x, y
    FingerDown,      // pointerId, x, y
    FingerMove,      // pointerId, x, y
    FingerUp,        // pointerId, x, y
    DeviceAdded,     // a game controller or joystick was plugged in
    DeviceRemoved,   // a game controller or joystick was removed
};

// Modifier bits of key events.
constexpr int32_t WINDOW_MOD_SHIFT = 1;
constexpr int32_t WINDOW_MOD_ALT = 2;
constexpr int32_t WINDOW_MOD_CONTROL = 4;

// One event, backend-neutral. Only the fields named for the kind are
// meaningful; the others are zero.
struct WindowEvent {
    WindowEventKind kind = WindowEventKind::None;
    int32_t width = 0;        // Resized, Restored
    int32_t height = 0;
    int32_t vk = 0;           // KeyDown, KeyUp: virtual-key code
    int32_t mods = 0;         // KeyDown, KeyUp: WINDOW_MOD_* held
    bool repeat = false;      // KeyDown: auto-repeat
    bool right = false;       // KeyDown, KeyUp: the right-hand Control or Alt
    uint32_t character = 0;   // TextInput: Unicode code point
    int32_t x = 0;            // mouse and finger events: client pixels
    int32_t y = 0;
    int32_t button = 0;       // MouseButtonDown, MouseButtonUp: 1..5
    int32_t wheelDelta = 0;   // MouseWheel: 120 per notch
    int32_t pointerId = 0;    // finger events: small id, reused after FingerUp
    int32_t display = 0;      // DisplayChanged: index in the display list
    int32_t dpiX = 0;         // DisplayChanged: the display's dots per inch, 0 unknown
    int32_t dpiY = 0;
};

// Parameters of the window to create.
struct WindowCreateParams {
    std::string title;  // UTF-8
    int32_t x = 0;      // client area's top-left in desktop coordinates
    int32_t y = 0;
    int32_t width = 640;  // client size
    int32_t height = 480;
    WindowStyle style = WindowStyle::Windowed;
};

// One attached display. Index 0 of the list is the primary display.
struct DisplayInfo {
    int32_t x = 0;  // bounds in desktop coordinates
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;  // Hz of the current mode, 0 when unknown
    float dpiX = 0.0f;        // dots per inch across and down, 0 when unknown
    float dpiY = 0.0f;
};

// A pixel point or size.
struct WindowPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// The frame around a window's client area, in pixels per side.
struct WindowFrame {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The contract. A backend is created by its own factory (sdl/sdl_window.h,
// null/null_window.h) and installed through window_platform.h.
class WindowBackend {
public:
    virtual ~WindowBackend() = default;

    // Short name for log lines ("sdl", "null").
    virtual const char* Name() const = 0;
    // True when no one can see the screen (offscreen or no display): message
    // boxes are then not shown.
    virtual bool IsHeadless() const = 0;

    // Opens the window, not yet shown; false (and no window) on failure.
    // A window already open is closed first.
    virtual bool CreateWindow(const WindowCreateParams& params) = 0;
    // Closes the window; nothing when none is open.
    virtual void DestroyWindow() = 0;
    // True while a window is open.
    virtual bool HasWindow() const = 0;
    // Makes the window visible.
    virtual void ShowWindow() = 0;
    // Sets the title (UTF-8).
    virtual void SetTitle(const char* title) = 0;
    // Reframes the window; the client area keeps its position and size unless
    // the style is Fullscreen.
    virtual void SetStyle(WindowStyle style) = 0;
    // Client area's top-left in desktop coordinates.
    virtual WindowPoint GetPosition() const = 0;
    virtual void SetPosition(int32_t x, int32_t y) = 0;
    // Client size (x = width, y = height).
    virtual WindowPoint GetClientSize() const = 0;
    virtual void SetClientSize(int32_t width, int32_t height) = 0;
    // Limits of the client size the user may drag to; 0 means no limit.
    virtual void SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                               int32_t maxHeight) = 0;
    // Iconifies or restores the window.
    virtual void Minimize() = 0;
    virtual void Restore() = 0;
    // Shows the window above the others and asks for input focus.
    virtual void Raise() = 0;
    // True while the window has keyboard focus.
    virtual bool HasFocus() const = 0;
    // Keeps mouse events coming while the pointer is outside the window.
    virtual void SetMouseCapture(bool capture) = 0;
    // The cursor shown over the client area.
    virtual void SetCursor(CursorKind cursor) = 0;

    // Takes the next pending event; false when there is none. Events of the
    // window arrive in the order they happened.
    virtual bool PollEvent(WindowEvent* event) = 0;

    // The live state of a virtual key as the system holds it now: bit 15 set
    // while held, bit 0 set while a lock key (20 Caps, 144 Num, 145 Scroll
    // Lock) is toggled on. Besides the codes of key events it knows the
    // sided codes 160/161 Shift, 162/163 Control and 164/165 Alt. 0 for a
    // code it does not know.
    virtual int32_t KeyState(int32_t vk) = 0;
    // Sends a synthetic press (down) or release of a virtual key through the
    // backend's own event queue, so that it arrives at a later PollEvent as
    // a key event; a lock key's press toggles its lock. Codes it does not
    // know are not sent.
    virtual void InjectKey(int32_t vk, bool down) = 0;
    // The cursor's position in client pixels, read now; false without a
    // window or while the cursor is over another window.
    virtual bool GetCursorPosition(WindowPoint* position) = 0;
    // Moves the cursor to a client point of the window; nothing without one.
    virtual void WarpMouse(int32_t x, int32_t y) = 0;
    // The cursor's position in desktop coordinates, wherever it is.
    virtual WindowPoint GetDesktopCursorPosition() = 0;
    // Moves the cursor to a desktop point.
    virtual void WarpMouseGlobal(int32_t x, int32_t y) = 0;
    // The sizes of the frame around the client area (left, top, right,
    // bottom); 0 where unknown or without a window.
    virtual WindowFrame GetFrameSizes() const = 0;

    // Clipboard text (UTF-8). Get gives the empty string when there is none;
    // setting the empty string clears the clipboard.
    virtual bool HasClipboardText() = 0;
    virtual std::string GetClipboardText() = 0;
    virtual void SetClipboardText(const char* text) = 0;

    // Attached displays; the primary one first. May be empty.
    virtual std::vector<DisplayInfo> GetDisplays() const = 0;

    // Shows a modal message box and returns once it is closed; false when no
    // box could be shown (always so when headless).
    virtual bool ShowMessageBox(const char* title, const char* text) = 0;
    // The dialogs of this backend (dialog_backend.h): questions, messages,
    // text entry and login. Never changes while the backend lives.
    virtual DialogBackend& Dialogs() = 0;

    // The backend's own window object for the graphics layer. Null without a
    // window and in the null backend.
    virtual void* NativeWindow() const = 0;

    // OpenGL context of the window, for the OpenGL graphics backend. Windows
    // are created able to hold one when the system has OpenGL at all.
    // Creates a core-profile context of at least version major.minor on the
    // open window and makes it current on the calling thread; false (with a
    // log line) when none can be had, always false in the null backend. A
    // context already made is kept and true answered.
    virtual bool CreateGLContext(int major, int minor) = 0;
    // Destroys the context; nothing when there is none. Closing the window
    // destroys it too.
    virtual void DestroyGLContext() = 0;
    // True while the window has a context.
    virtual bool HasGLContext() const = 0;
    // Makes the context current on the calling thread again; false without one.
    virtual bool MakeGLContextCurrent() = 0;
    // Shows what was drawn into the window's own framebuffer.
    virtual void SwapGLWindow() = 0;
    // Vertical-sync interval of SwapGLWindow (0 off, 1 every blank); false
    // when the system refuses it.
    virtual bool SetGLSwapInterval(int interval) = 0;
};

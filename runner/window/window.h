// The runner's one main window: its creation and destruction, its state, the
// handling of its events (focus and the pause event, sizing and the
// back-buffer reset request, closing, input for the input layer), the frame
// flags it shares with the graphics layer, and the message box.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window/window_backend.h"

// Bits of the game header's option word that the window reads.
constexpr uint32_t WINDOW_HEADER_START_FULLSCREEN = 0x1;
constexpr uint32_t WINDOW_HEADER_KEEP_ASPECT = 0x10;
constexpr uint32_t WINDOW_HEADER_SHOW_CURSOR = 0x20;
constexpr uint32_t WINDOW_HEADER_SIZEABLE = 0x40;
constexpr uint32_t WINDOW_HEADER_BORDERLESS = 0x4000;

// The exit code printed when the window is closed.
constexpr int32_t WINDOW_CLOSE_EXIT_CODE = 254;

// What the window needs of the game data; filled by start-up before
// Window_Create.
struct WindowGameSettings {
    uint32_t headerOptions = 0;  // WINDOW_HEADER_* bits
    std::string displayName;     // the caption the window opens with
};

extern WindowGameSettings g_WindowGameSettings;

// The main window's state. One per process; main thread only.
struct MainWindowState {
    WindowBackend* mainWindow = nullptr;  // the backend holding the window; null without one
    WindowStyle windowedStyle = WindowStyle::Windowed;  // Sizeable for a sizeable game
    WindowStyle borderlessStyle = WindowStyle::Borderless;
    WindowStyle currentStyle = WindowStyle::Windowed;   // windowed or borderless style
    CursorKind currentCursor = CursorKind::Arrow;
    int32_t cursorKind = 0;        // what window_get_cursor reports
    int32_t captureCount = 0;      // mouse buttons held over the window
    int32_t savedWindowedWidth = -1;   // windowed size to restore after fullscreen
    int32_t savedWindowedHeight = -1;
    int32_t currentWindowWidth = 640;  // the game's window size as last decided
    int32_t currentWindowHeight = 480;
    std::string caption;
    bool visible = true;     // false while hidden or minimised (gates mouse events)
    bool minimized = false;
    bool closing = false;    // a close was handled; later ones are ignored
    bool quitPosted = false; // the main loop is asked to end
};

extern MainWindowState g_MainWindow;

// Frame flags shared with the graphics layer. DisplayResetRequest (0 or 1)
// asks the frame loop to reset the window and back buffer at frame end; the
// reset clears it. PendingCanvasSize is the client size the reset applies
// (-1, -1 none); PendingCanvasUserRequest is set when a script asked for it.
struct CanvasSize {
    int32_t width;
    int32_t height;
};
extern int32_t DisplayResetRequest;
extern CanvasSize PendingCanvasSize;
extern bool PendingCanvasUserRequest;
// Set by window_center while a reset is pending: the reset centres the
// window and clears it (the graphics layer's resize request).
extern bool WindowCentreAfterReset;

// window_set_cursor: stores the kind; a kind of the cursor table becomes the
// window's cursor while the show-cursor option is on (shown once the mouse
// is unlocked). Kinds the table does not have (-20, below -22, above 0) are
// only stored.
void Window_SetCursorKind(int32_t kind);
// window_get_cursor: the kind last stored.
int32_t Window_GetCursorKind();
// window_center: nothing in fullscreen or without a window; otherwise the
// window (its client area grown by the frame) moves to the middle of the
// primary display. While a reset is pending the reset centres it again.
void Window_Center();

// While set, focus, activation and sizing print their diagnostics on the
// debug console (debug_event "DebugActivation").
extern bool g_WindowActivationDebug;

// What the window asks of the other layers; each entry may be null.
struct WindowRunnerHooks {
    // Game end on close: the default prints "###game_end###%d" with the code
    // on the output console and posts the quit.
    void (*gameEnd)(int32_t exitCode);
    // Pause_RaiseEvent: the window lost focus to another application.
    void (*raisePauseEvent)();
    // True once the graphics layer's swap chain exists; until then size
    // changes do not touch the canvas. Null counts as false.
    bool (*swapChainExists)();
    // Window_SetFullscreen, for Alt+Enter.
    void (*setFullscreen)(bool fullscreen);
};

// Installs the hooks (a copy is kept); entries left null stay null, except
// gameEnd, which falls back to the default. Main thread.
void Window_SetRunnerHooks(const WindowRunnerHooks& hooks);
// The hooks in use.
const WindowRunnerHooks& Window_GetRunnerHooks();
// The default game end of a close: prints the marker, posts the quit.
void Window_DefaultGameEnd(int32_t exitCode);

// Creates the main window with the game's window size (clamped to the
// primary display) on the active window backend, starting the SDL backend
// (or the null one when SDL cannot start) if none is installed. Prints
// "Failed to create mainwindow\n" and returns false, with no window, when
// the backend cannot open one. Once per run, on the main thread.
bool Window_Create(int32_t width, int32_t height);
// Destroys the main window; nothing when there is none.
void Window_Destroy();
// Shows the window above the others and asks for focus (debugger link).
void Window_BringToFront();
// True when the main window has the input focus (window_has_focus).
bool Window_IsForeground();
// The primary display's dots per inch across and down, as the window's
// backend reports them; 96 where it knows none and while no window is open.
float Display_GetDpiX();
float Display_GetDpiY();
// Replaces the caption (null or empty: the empty text) and sets the title.
void Window_SetCaption(const char* text);

// Asks the main loop to end (the pump stops and reports it).
void Window_PostQuit();
// Takes every pending window event and handles it with MainWndProc. Returns
// false, leaving later events queued, once a quit has been posted.
bool Window_PumpEvents();
// Sees every event the pump takes, before the window handles it (the
// runner's ImGui windows read their input this way); null for none.
using WindowEventObserver = void (*)(const WindowEvent& event);
void Window_SetEventObserver(WindowEventObserver observer);

// The window procedure: handles one event of the main window.
void MainWndProc(const WindowEvent& event);
// The handler shared with the pump for focus changes, characters, mouse
// moves, wheel, device changes and size changes; other kinds are ignored.
void Window_HandleMessage(const WindowEvent& event);

// Logs the text as a block headed by the caption and shows it in a modal
// message box when the screen can be seen. Returns 1 once a box was closed,
// 0 when none was shown.
int32_t Platform_MessageBox(const char* text);
// The same with a title of its own instead of the window's caption.
int32_t Platform_MessageBoxTitled(const char* text, const char* title);
// A start-up failure for the player: Platform_MessageBox, and the output
// console as well when no box could be shown (headless, no screen).
void Window_ShowFailure(const char* text);

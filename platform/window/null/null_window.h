// The null window backend: no device and no library behind it. It keeps the
// state a real window would have (size, title, cursor, clipboard) in memory
// and hands out only the events a test has injected, so unit tests and CI
// drive the runner's window code through it.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/window_backend.h"

// What the null window looks like now; tests read it.
struct NullWindowState {
    bool open = false;
    bool shown = false;
    bool minimized = false;
    bool focused = false;
    bool captured = false;
    int32_t raiseCount = 0;
    std::string title;
    WindowStyle style = WindowStyle::Windowed;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t minWidth = 0;
    int32_t minHeight = 0;
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
    CursorKind cursor = CursorKind::Arrow;
    std::vector<std::string> messageBoxes;  // "title\ntext" of each box asked for
    std::vector<WindowPoint> warps;         // every WarpMouse, in order
    std::vector<WindowPoint> desktopWarps;  // every WarpMouseGlobal, in order
};

class NullWindowBackend final : public WindowBackend {
public:
    // One 1024 x 768 display at 60 Hz until SetDisplays says otherwise.
    NullWindowBackend();

    const char* Name() const override { return "null"; }
    bool IsHeadless() const override { return true; }

    bool CreateWindow(const WindowCreateParams& params) override;
    void DestroyWindow() override;
    bool HasWindow() const override { return state_.open; }
    void ShowWindow() override;
    void SetTitle(const char* title) override;
    // Fullscreen covers the primary display until another style is set.
    void SetStyle(WindowStyle style) override;
    WindowPoint GetPosition() const override;
    void SetPosition(int32_t x, int32_t y) override;
    WindowPoint GetClientSize() const override;
    void SetClientSize(int32_t width, int32_t height) override;
    void SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                       int32_t maxHeight) override;
    void Minimize() override;
    void Restore() override;
    void Raise() override;
    bool HasFocus() const override { return state_.open && state_.focused; }
    void SetMouseCapture(bool capture) override;
    void SetCursor(CursorKind cursor) override;

    // Hands out injected events in order. Focus, size and minimised state
    // follow the events as they are taken, as a real window's would.
    bool PollEvent(WindowEvent* event) override;

    // Key states are what SetKeyState and injected keys left; injected keys
    // queue a key event behind the pending ones.
    int32_t KeyState(int32_t vk) override;
    void InjectKey(int32_t vk, bool down) override;
    // The position SetCursorPosition (or a warp) gave; false before one or
    // without a window.
    bool GetCursorPosition(WindowPoint* position) override;
    // What SetDesktopCursorPosition gave ((0, 0) before).
    WindowPoint GetDesktopCursorPosition() override { return desktopCursor_; }
    // Records the warp and moves the desktop cursor there.
    void WarpMouseGlobal(int32_t x, int32_t y) override {
        state_.desktopWarps.push_back({x, y});
        desktopCursor_ = {x, y};
    }
    // What SetFrameSizes gave (none before), while a window is open.
    WindowFrame GetFrameSizes() const override { return state_.open ? frame_ : WindowFrame{}; }
    // Records the warp and moves the cursor there.
    void WarpMouse(int32_t x, int32_t y) override;

    bool HasClipboardText() override { return !clipboard_.empty(); }
    std::string GetClipboardText() override { return clipboard_; }
    void SetClipboardText(const char* text) override { clipboard_ = text ? text : ""; }

    std::vector<DisplayInfo> GetDisplays() const override { return displays_; }

    // Records the box (title and text) and shows nothing.
    bool ShowMessageBox(const char* title, const char* text) override;
    // Dialogs answer from the queue a test fills (ScriptedDialogs), as
    // headless when it is empty.
    DialogBackend& Dialogs() override { return dialogs_; }
    ScriptedDialogBackend& ScriptedDialogs() { return dialogs_; }

    void* NativeWindow() const override { return nullptr; }

    // No OpenGL here: no context is ever made.
    bool CreateGLContext(int major, int minor) override { return false; }
    void DestroyGLContext() override {}
    bool HasGLContext() const override { return false; }
    bool MakeGLContextCurrent() override { return false; }
    void SwapGLWindow() override {}
    bool SetGLSwapInterval(int interval) override { return false; }

    // The injector: queues an event for PollEvent. Any time, window or not.
    void Inject(const WindowEvent& event) { pending_.push_back(event); }
    // Events injected and not yet taken.
    size_t PendingCount() const { return pending_.size(); }
    // Replaces the display list (may be empty).
    void SetDisplays(std::vector<DisplayInfo> displays) { displays_ = std::move(displays); }
    // Sets a key's live state (bit 15 held, bit 0 toggled).
    void SetKeyState(int32_t vk, int32_t state) { keyStates_[vk] = state; }
    // Puts the cursor at a client point (as if the user moved it).
    void SetCursorPosition(int32_t x, int32_t y) {
        cursor_ = {x, y};
        cursorKnown_ = true;
    }
    // Puts the cursor at a desktop point.
    void SetDesktopCursorPosition(int32_t x, int32_t y) { desktopCursor_ = {x, y}; }
    // Sets the frame around the client area.
    void SetFrameSizes(const WindowFrame& frame) { frame_ = frame; }
    // Makes the next CreateWindow calls fail (true) or succeed again (false).
    void SetFailCreate(bool fail) { failCreate_ = fail; }
    // The window's current state.
    const NullWindowState& State() const { return state_; }

private:
    NullWindowState state_;
    std::deque<WindowEvent> pending_;
    std::vector<DisplayInfo> displays_;
    std::string clipboard_;
    bool failCreate_ = false;
    std::map<int32_t, int32_t> keyStates_;
    WindowPoint cursor_;
    bool cursorKnown_ = false;
    WindowPoint desktopCursor_;
    WindowFrame frame_;
    DisplayInfo windowed_;  // the rectangle to give back when fullscreen ends
    ScriptedDialogBackend dialogs_;
};

// Makes a null backend (never fails); usable as a WindowBackendFactory.
std::unique_ptr<WindowBackend> NullWindow_CreateBackend();

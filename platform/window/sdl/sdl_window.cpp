// The SDL2 window backend: one SDL window, its events, cursors, clipboard,
// display list and message box.
#include "platform/window/sdl/sdl_window.h"

#include <SDL2/SDL.h>

#include <climits>
#include <cstring>
#include <deque>

#include "platform/window/sdl/sdl_dialogs.h"
#include "platform/window/sdl/sdl_events.h"
#include "platform/window/sdl/sdl_keys.h"
#include "runner/core/log.h"

namespace {

// SDL has no way to lift a maximum size once set; this is larger than any
// display, so it acts as none.
constexpr int kNoMaximum = 32767;

// The modifier bit that holds a lock key's toggle; none for other keys.
SDL_Keymod LockModifier(int32_t vk) {
    switch (vk) {
        case 20: return KMOD_CAPS;
        case 144: return KMOD_NUM;
        case 145: return KMOD_SCROLL;
        // KMOD_NONE is zero, so KeyState's mask test gives no toggle bit for ordinary keys, and
        // InjectKey uses the same value to skip toggling.
        default: return KMOD_NONE;
    }
}

// The result also indexes cursors_, so it must stay below SDL_NUM_SYSTEM_CURSORS. CursorKind::None
// has no case and would come out as the arrow; SetCursor deals with it before calling here.
SDL_SystemCursor SystemCursorFor(CursorKind cursor) {
    switch (cursor) {
        case CursorKind::Cross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case CursorKind::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
        case CursorKind::SizeNESW: return SDL_SYSTEM_CURSOR_SIZENESW;
        case CursorKind::SizeNS: return SDL_SYSTEM_CURSOR_SIZENS;
        case CursorKind::SizeNWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
        case CursorKind::SizeWE: return SDL_SYSTEM_CURSOR_SIZEWE;
        case CursorKind::Wait: return SDL_SYSTEM_CURSOR_WAIT;
        case CursorKind::Hand: return SDL_SYSTEM_CURSOR_HAND;
        case CursorKind::No: return SDL_SYSTEM_CURSOR_NO;
        case CursorKind::AppStarting: return SDL_SYSTEM_CURSOR_WAITARROW;
        case CursorKind::SizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
        // SDL has no up-arrow or help cursor; the arrow is the nearest.
        default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

// A null window_ means no window is open, and the window methods test it before calling SDL. The
// OpenGL context lives inside the window's lifetime. Events go from SDL's queue through
// translator_ into pending_, and PollEvent hands them out from there. The object holds one start
// of SDL's video subsystem, made by the factory, and its destructor gives that back.
class SdlWindowBackend final : public WindowBackend {
public:
    // Needs the video subsystem already running, because SDL names no current driver before that.
    // The headless answer is settled here once and picks the dialog backend for the object's whole
    // life.
    SdlWindowBackend() {
        const char* driver = SDL_GetCurrentVideoDriver();
        // The null test comes first because strcmp must not be given a null driver name. A real
        // driver with no displays, or a negative count from a failed query, also counts as
        // headless.
        headless_ = driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
                    std::strcmp(driver, "dummy") == 0 || SDL_GetNumVideoDisplays() <= 0;
        if (headless_) {
            dialogs_ = std::make_unique<HeadlessDialogBackend>();
        } else {
            // The dialogs get a callback rather than the window pointer, because window_ changes
            // with every CreateWindow and DestroyWindow. The callback keeps this object's address,
            // so the backend must not move in memory.
            dialogs_ = SdlDialogs_Create(
                [](void* self) { return static_cast<SdlWindowBackend*>(self)->window_; }, this);
        }
    }

    // The window, its context and the cursors are released while video still runs, since all of
    // them belong to that subsystem.
    ~SdlWindowBackend() override {
        DestroyWindow();
        for (SDL_Cursor*& cursor : cursors_) {
            if (cursor) SDL_FreeCursor(cursor);
            cursor = nullptr;
        }
        // Matches the SDL_InitSubSystem call in SdlWindow_CreateBackend. SDL counts starts per
        // subsystem, so video stays up if someone else also started it.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // Other layers (audio, pads) may still hold SDL; the last one out
        // shuts it down.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }

    const char* Name() const override { return "sdl"; }
    bool IsHeadless() const override { return headless_; }

    bool CreateWindow(const WindowCreateParams& params) override {
        DestroyWindow();
        // The window starts hidden, so title, limits or a context can be set up before ShowWindow
        // or Raise makes it visible.
        Uint32 flags = SDL_WINDOW_HIDDEN;
        switch (params.style) {
            case WindowStyle::Windowed: break;
            case WindowStyle::Sizeable: flags |= SDL_WINDOW_RESIZABLE; break;
            case WindowStyle::Borderless: flags |= SDL_WINDOW_BORDERLESS; break;
            case WindowStyle::Fullscreen: flags |= SDL_WINDOW_FULLSCREEN_DESKTOP; break;
        }
        // The window is made able to hold an OpenGL context; the graphics
        // backend draws into offscreen framebuffers and only copies the frame
        // here, so the window's own framebuffer needs no depth or stencil.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        // SDL keeps these attributes as global state and reads them when an OpenGL window is
        // created, so they must be set before SDL_CreateWindow.
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ = SDL_CreateWindow(params.title.c_str(), params.x, params.y, params.width,
                                   params.height, flags | SDL_WINDOW_OPENGL);
        if (!window_) {
            // Without OpenGL the window still opens; graphics then falls back
            // to its null device.
            Log_Write(LogLevel::Info, "window", "no OpenGL window (%s); opening a plain one",
                      SDL_GetError());
            // The second try uses the same flags without SDL_WINDOW_OPENGL. CreateGLContext later
            // looks for that flag to tell the two kinds of window apart.
            window_ = SDL_CreateWindow(params.title.c_str(), params.x, params.y, params.width,
                                       params.height, flags);
        }
        if (!window_) {
            Log_Write(LogLevel::Error, "window", "SDL could not create the window: %s",
                      SDL_GetError());
            return false;
        }
        return true;
    }

    // Also called by CreateWindow and the destructor, so it must do nothing when no window is
    // open. The context goes first because DestroyGLContext still needs a valid window_.
    void DestroyWindow() override {
        if (!window_) return;
        DestroyGLContext();
        SDL_CaptureMouse(SDL_FALSE);
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        // Translated events that nobody took yet belong to the closed window; left here, they
        // would be delivered as if they came from the next one.
        pending_.clear();
        translator_.Reset();
    }

    bool HasWindow() const override { return window_ != nullptr; }

    void ShowWindow() override {
        if (window_) SDL_ShowWindow(window_);
    }

    void SetTitle(const char* title) override {
        if (window_) SDL_SetWindowTitle(window_, title ? title : "");
    }

    void SetStyle(WindowStyle style) override {
        if (!window_) return;
        // Going fullscreen leaves the border and resize settings alone; the next call with another
        // style sets both afresh.
        if (style == WindowStyle::Fullscreen) {
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
            return;
        }
        // Fullscreen has to be left first, because SDL ignores border and resize changes on a
        // fullscreen window.
        SDL_SetWindowFullscreen(window_, 0);
        SDL_SetWindowBordered(window_, style == WindowStyle::Borderless ? SDL_FALSE : SDL_TRUE);
        SDL_SetWindowResizable(window_, style == WindowStyle::Sizeable ? SDL_TRUE : SDL_FALSE);
    }

    WindowPoint GetPosition() const override {
        WindowPoint point;
        if (window_) SDL_GetWindowPosition(window_, &point.x, &point.y);
        return point;
    }

    void SetPosition(int32_t x, int32_t y) override {
        if (window_) SDL_SetWindowPosition(window_, x, y);
    }

    WindowPoint GetClientSize() const override {
        WindowPoint size;
        // WindowPoint starts as zeros, so both early returns report a 0 x 0 client area.
        if (!window_) return size;
        // A minimised window has no client area, as on other systems.
        if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) return size;
        SDL_GetWindowSize(window_, &size.x, &size.y);
        return size;
    }

    void SetClientSize(int32_t width, int32_t height) override {
        // A zero or negative width or height drops the whole request; the other value is not
        // applied alone.
        if (window_ && width > 0 && height > 0) SDL_SetWindowSize(window_, width, height);
    }

    void SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                       int32_t maxHeight) override {
        if (!window_) return;
        // SDL rejects limits that are not positive, so "no limit" needs real numbers. Limits of 0,
        // 200, 0, 600 become a minimum of 1 x 200 and a maximum of 32767 x 600.
        SDL_SetWindowMinimumSize(window_, minWidth > 0 ? minWidth : 1, minHeight > 0 ? minHeight : 1);
        SDL_SetWindowMaximumSize(window_, maxWidth > 0 ? maxWidth : kNoMaximum,
                                 maxHeight > 0 ? maxHeight : kNoMaximum);
    }

    void Minimize() override {
        if (window_) SDL_MinimizeWindow(window_);
    }

    void Restore() override {
        if (window_) SDL_RestoreWindow(window_);
    }

    void Raise() override {
        if (!window_) return;
        // SDL does not raise a hidden window, so it is shown first.
        SDL_ShowWindow(window_);
        SDL_RaiseWindow(window_);
    }

    bool HasFocus() const override {
        return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
    }

    void SetMouseCapture(bool capture) override {
        // Not every video driver can capture (offscreen cannot); the events
        // inside the window still arrive, so a refusal is not an error.
        if (window_) SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
    }

    void SetCursor(CursorKind cursor) override {
        // Hiding leaves the current cursor shape set and returns before the lookup, since None has
        // no system cursor.
        if (cursor == CursorKind::None) {
            SDL_ShowCursor(SDL_DISABLE);
            return;
        }
        SDL_SystemCursor id = SystemCursorFor(cursor);
        // Each system cursor is created at first use and kept until the destructor frees it. Kinds
        // that map to the same id, such as Arrow and Help, share one slot. If creation fails the
        // slot stays null, the previous shape remains, and the next call tries again.
        if (!cursors_[id]) cursors_[id] = SDL_CreateSystemCursor(id);
        if (cursors_[id]) SDL_SetCursor(cursors_[id]);
        // Needed after an earlier None, because setting a shape does not make a hidden cursor
        // visible.
        SDL_ShowCursor(SDL_ENABLE);
    }

    bool PollEvent(WindowEvent* event) override {
        SDL_Event sdlEvent;
        // SDL is asked only while pending_ is empty, which keeps events in order. One SDL event
        // may yield nothing, and then the loop goes on, or several: text "ab" queues two TextInput
        // events, so this call returns the first and the next call returns the second without
        // touching SDL's queue.
        while (pending_.empty() && SDL_PollEvent(&sdlEvent)) {
            translator_.Translate(sdlEvent, window_, &pending_);
        }
        if (pending_.empty()) return false;
        *event = pending_.front();
        pending_.pop_front();
        return true;
    }

    int32_t KeyState(int32_t vk) override {
        // The array belongs to SDL and must not be freed. SDL updates it as it processes events,
        // so its freshness depends on events being pumped, as PollEvent does.
        const Uint8* keys = SDL_GetKeyboardState(nullptr);
        bool held = false;
        switch (vk) {
            // The unsided codes 16, 17 and 18 check both keys here, because SdlKeys_Scancode
            // returns a single key and would find only the left one.
            case 16: held = keys[SDL_SCANCODE_LSHIFT] || keys[SDL_SCANCODE_RSHIFT]; break;
            case 17: held = keys[SDL_SCANCODE_LCTRL] || keys[SDL_SCANCODE_RCTRL]; break;
            case 18: held = keys[SDL_SCANCODE_LALT] || keys[SDL_SCANCODE_RALT]; break;
            default: {
                const SDL_Scancode scancode = SdlKeys_Scancode(vk);
                // SDL_SCANCODE_UNKNOWN is a valid array index, so it is excluded explicitly to
                // make an unknown code read as not held.
                held = scancode != SDL_SCANCODE_UNKNOWN && keys[scancode];
                break;
            }
        }
        const bool toggled = (SDL_GetModState() & LockModifier(vk)) != 0;
        // Caps Lock held down while its lock is on gives 0x8001; once released with the lock still
        // on it gives 1.
        return (held ? 0x8000 : 0) | (toggled ? 1 : 0);
    }

    void InjectKey(int32_t vk, bool down) override {
        const SDL_Scancode scancode = SdlKeys_Scancode(vk);
        if (scancode == SDL_SCANCODE_UNKNOWN) return;
        // Pushing an event does not change SDL's own keyboard state, so the lock is flipped by
        // hand, on the press only; a release would flip it back. This precedes the modifier read
        // below so that the event carries the new lock state.
        if (down && LockModifier(vk) != KMOD_NONE) {
            SDL_SetModState(static_cast<SDL_Keymod>(SDL_GetModState() ^ LockModifier(vk)));
        }
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.timestamp = SDL_GetTicks();
        event.key.windowID = window_ ? SDL_GetWindowID(window_) : 0;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        // The keypad gives digits or navigation by NumLock: the event says
        // whichever gives the code asked for.
        int mod = SDL_GetModState();
        // Code 97 with NumLock off: keypad 1 would translate to 35, so the NumLock bit is flipped
        // in this event and the translation gives 97. The real lock state is untouched. Sided
        // codes such as 160 also flip it, as their key translates to 16, but Shift, Control and
        // Alt ignore NumLock.
        if (SdlKeys_VirtualKey(scancode, (mod & KMOD_NUM) != 0) != vk) mod ^= KMOD_NUM;
        event.key.keysym.mod = static_cast<Uint16>(mod);
        SDL_PushEvent(&event);
    }

    bool GetCursorPosition(WindowPoint* position) override {
        // SDL reports the mouse relative to the window that has mouse focus, so the numbers mean
        // client pixels only when that is this window. On false, *position is left unchanged.
        if (!window_ || SDL_GetMouseFocus() != window_) return false;
        SDL_GetMouseState(&position->x, &position->y);
        return true;
    }

    void WarpMouse(int32_t x, int32_t y) override {
        if (window_) SDL_WarpMouseInWindow(window_, x, y);
    }

    WindowPoint GetDesktopCursorPosition() override {
        WindowPoint position;
        SDL_GetGlobalMouseState(&position.x, &position.y);
        return position;
    }

    void WarpMouseGlobal(int32_t x, int32_t y) override { SDL_WarpMouseGlobal(x, y); }

    WindowFrame GetFrameSizes() const override {
        WindowFrame frame;
        // SDL's argument order is top, left, bottom, right, unlike the field order of WindowFrame.
        // On failure the frame is reset to zeros.
        if (window_ && SDL_GetWindowBordersSize(window_, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0)
            frame = WindowFrame{};
        return frame;
    }

    bool HasClipboardText() override { return SDL_HasClipboardText() == SDL_TRUE; }

    std::string GetClipboardText() override {
        char* text = SDL_GetClipboardText();
        std::string result = text ? text : "";
        // SDL allocated the text, so it is released with SDL_free after being copied into the
        // result.
        SDL_free(text);
        return result;
    }

    void SetClipboardText(const char* text) override { SDL_SetClipboardText(text ? text : ""); }

    std::vector<DisplayInfo> GetDisplays() const override {
        std::vector<DisplayInfo> displays;
        int count = SDL_GetNumVideoDisplays();
        // A failed display count is negative, so the loop does not run and the list comes back
        // empty.
        for (int i = 0; i < count; ++i) {
            SDL_Rect bounds;
            // Without bounds a display is left out altogether; a failed mode or DPI query below
            // only leaves those fields at 0, meaning unknown.
            if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
            DisplayInfo info;
            info.x = bounds.x;
            info.y = bounds.y;
            info.width = bounds.w;
            info.height = bounds.h;
            SDL_DisplayMode mode;
            if (SDL_GetCurrentDisplayMode(i, &mode) == 0) info.refreshRate = mode.refresh_rate;
            float dpiX = 0.0f;
            float dpiY = 0.0f;
            if (SDL_GetDisplayDPI(i, nullptr, &dpiX, &dpiY) == 0) {
                info.dpiX = dpiX;
                info.dpiY = dpiY;
            }
            displays.push_back(info);
        }
        return displays;
    }

    bool ShowMessageBox(const char* title, const char* text) override {
        if (headless_) return false;
        return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title ? title : "",
                                        text ? text : "", nullptr) == 0;
    }

    DialogBackend& Dialogs() override { return *dialogs_; }

    // This is the SDL_Window pointer itself, still owned by the backend; it is dead after
    // DestroyWindow or another CreateWindow.
    void* NativeWindow() const override { return window_; }

    bool CreateGLContext(int major, int minor) override {
        // An existing context is accepted whatever version is asked for; a different version needs
        // DestroyGLContext first.
        if (glContext_) return true;
        if (!window_) return false;
        if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL) == 0) {
            Log_Write(LogLevel::Warning, "window", "the window was opened without OpenGL");
            return false;
        }
        // SDL reads the version and profile when it creates the context, so they are set before
        // SDL_GL_CreateContext.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        glContext_ = SDL_GL_CreateContext(window_);
        if (!glContext_) {
            Log_Write(LogLevel::Warning, "window", "no OpenGL %d.%d core context: %s", major,
                      minor, SDL_GetError());
            return false;
        }
        if (SDL_GL_MakeCurrent(window_, glContext_) != 0) {
            Log_Write(LogLevel::Warning, "window", "the OpenGL context cannot be made current: %s",
                      SDL_GetError());
            // Drops the unusable context so that HasGLContext answers false and a later call can
            // try again.
            DestroyGLContext();
            return false;
        }
        return true;
    }

    void DestroyGLContext() override {
        if (!glContext_) return;
        // The context is detached from the thread before it is deleted.
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(glContext_);
        glContext_ = nullptr;
    }

    bool HasGLContext() const override { return glContext_ != nullptr; }

    bool MakeGLContextCurrent() override {
        // A context implies an open window, so testing glContext_ is enough here and in the two
        // methods below.
        return glContext_ && SDL_GL_MakeCurrent(window_, glContext_) == 0;
    }

    void SwapGLWindow() override {
        if (glContext_) SDL_GL_SwapWindow(window_);
    }

    bool SetGLSwapInterval(int interval) override {
        return glContext_ && SDL_GL_SetSwapInterval(interval) == 0;
    }

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext glContext_ = nullptr;
    bool headless_ = true;
    // Events already translated but not yet taken by PollEvent, oldest first.
    std::deque<WindowEvent> pending_;
    SdlEventTranslator translator_;
    // Owned cursors indexed by SDL_SystemCursor; null until first asked for.
    SDL_Cursor* cursors_[SDL_NUM_SYSTEM_CURSORS] = {};
    std::unique_ptr<DialogBackend> dialogs_;
};

}  // namespace

// The hints come before SDL_InitSubSystem because SDL decides on signal handlers while it starts.
// The backend is built only after video is up, since its constructor queries the driver and its
// destructor gives back this start.
std::unique_ptr<WindowBackend> SdlWindow_CreateBackend() {
    // Touch arrives as finger events only; the process's signals stay the
    // runner's; closing the window is reported as a close, not as a quit.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The runner itself decides what a fullscreen window does on focus loss.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log_Write(LogLevel::Warning, "window", "SDL video could not start: %s", SDL_GetError());
        return nullptr;
    }
    Log_Write(LogLevel::Info, "window", "SDL video driver \"%s\"", SDL_GetCurrentVideoDriver());
    return std::make_unique<SdlWindowBackend>();
}

// The null window backend: window state in memory and an injected event queue.
#include "platform/window/null/null_window.h"

// Starting with one display gives SetStyle a primary rectangle to cover even when SetDisplays was
// never called.
NullWindowBackend::NullWindowBackend() {
    DisplayInfo display;
    display.width = 1024;
    display.height = 768;
    display.refreshRate = 60;
    displays_.push_back(display);
}

bool NullWindowBackend::CreateWindow(const WindowCreateParams& params) {
    // The old window goes first, so a create that fails still leaves no window open. It also
    // clears fields not set below, such as the size limits and the minimized flag.
    DestroyWindow();
    if (failCreate_) return false;
    state_.open = true;
    state_.title = params.title;
    state_.x = params.x;
    state_.y = params.y;
    state_.width = params.width;
    state_.height = params.height;
    state_.style = params.style;
    return true;
}

void NullWindowBackend::DestroyWindow() {
    // The message-box record and the clipboard belong to the process, not to
    // the window, so they survive.
    std::vector<std::string> boxes = std::move(state_.messageBoxes);
    // Warps, limits and the raise count reset here. Queued events, key states and the cursor
    // position live outside state_, so they carry over to the next window.
    state_ = NullWindowState{};
    state_.messageBoxes = std::move(boxes);
}

void NullWindowBackend::ShowWindow() {
    if (state_.open) state_.shown = true;
}

void NullWindowBackend::SetTitle(const char* title) {
    // Assigning a null pointer to std::string is undefined, so null becomes an empty title.
    if (state_.open) state_.title = title ? title : "";
}

void NullWindowBackend::SetStyle(WindowStyle style) {
    if (!state_.open) return;
    // Fullscreen covers the primary display, as a desktop-fullscreen window
    // does; leaving it gives the windowed rectangle back.
    const bool wasFullscreen = state_.style == WindowStyle::Fullscreen;
    // The rectangle is saved only on entry. Saving it again on a repeated Fullscreen call would
    // replace it with the display's. A 640 x 480 window at (10, 20) becomes 1024 x 768 on the
    // default display, then returns to 640 x 480 at (10, 20).
    if (style == WindowStyle::Fullscreen && !wasFullscreen) {
        windowed_ = {state_.x, state_.y, state_.width, state_.height};
        // With an empty display list the rectangle stays as it is, but the style still changes.
        if (!displays_.empty()) {
            state_.x = displays_[0].x;
            state_.y = displays_[0].y;
            state_.width = displays_[0].width;
            state_.height = displays_[0].height;
        }
    } else if (style != WindowStyle::Fullscreen && wasFullscreen) {
        state_.x = windowed_.x;
        state_.y = windowed_.y;
        state_.width = windowed_.width;
        state_.height = windowed_.height;
    }
    state_.style = style;
}

WindowPoint NullWindowBackend::GetPosition() const {
    if (!state_.open) return {};
    return {state_.x, state_.y};
}

void NullWindowBackend::SetPosition(int32_t x, int32_t y) {
    if (!state_.open) return;
    state_.x = x;
    state_.y = y;
}

WindowPoint NullWindowBackend::GetClientSize() const {
    // A minimized window reports a zero size, while state_ keeps the real one for after Restore.
    if (!state_.open || state_.minimized) return {};
    return {state_.width, state_.height};
}

void NullWindowBackend::SetClientSize(int32_t width, int32_t height) {
    if (!state_.open || width <= 0 || height <= 0) return;
    state_.width = width;
    state_.height = height;
}

void NullWindowBackend::SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                                      int32_t maxHeight) {
    // Limits are only recorded; SetClientSize and Resized events do not clamp to them.
    if (!state_.open) return;
    state_.minWidth = minWidth;
    state_.minHeight = minHeight;
    state_.maxWidth = maxWidth;
    state_.maxHeight = maxHeight;
}

void NullWindowBackend::Minimize() {
    // The flag changes at once and no event is queued.
    if (state_.open) state_.minimized = true;
}

void NullWindowBackend::Restore() {
    if (state_.open) state_.minimized = false;
}

void NullWindowBackend::Raise() {
    if (!state_.open) return;
    state_.shown = true;
    ++state_.raiseCount;
}

void NullWindowBackend::SetMouseCapture(bool capture) {
    if (state_.open) state_.captured = capture;
}

void NullWindowBackend::SetCursor(CursorKind cursor) {
    if (state_.open) state_.cursor = cursor;
}

bool NullWindowBackend::PollEvent(WindowEvent* event) {
    if (pending_.empty()) return false;
    *event = pending_.front();
    pending_.pop_front();
    // State changes when an event is taken, not when it is injected, so HasFocus keeps its old
    // answer until the FocusGained event is polled.
    switch (event->kind) {
        case WindowEventKind::FocusGained: state_.focused = true; break;
        case WindowEventKind::FocusLost: state_.focused = false; break;
        case WindowEventKind::Minimized: state_.minimized = true; break;
        case WindowEventKind::Shown: state_.shown = true; break;
        case WindowEventKind::Hidden: state_.shown = false; break;
        case WindowEventKind::Restored:
            state_.minimized = false;
            // A Restored event without a positive size keeps the size from before.
            if (event->width > 0 && event->height > 0) {
                state_.width = event->width;
                state_.height = event->height;
            }
            break;
        case WindowEventKind::Resized:
            if (event->width > 0 && event->height > 0) {
                state_.width = event->width;
                state_.height = event->height;
            }
            break;
        default: break;
    }
    return true;
}

int32_t NullWindowBackend::KeyState(int32_t vk) {
    // Using find rather than [] keeps a query from adding an entry for the key.
    const auto found = keyStates_.find(vk);
    return found == keyStates_.end() ? 0 : found->second;
}

void NullWindowBackend::InjectKey(int32_t vk, bool down) {
    if (vk <= 0 || vk > 255) return;
    int32_t& state = keyStates_[vk];
    const bool lock = vk == 20 || vk == 144 || vk == 145;
    // This must run before the held bit is set below, since that bit marks a repeat. From 0, the
    // first press gives 0x8001, a repeat changes nothing, release leaves 1, and the next press
    // gives 0x8000.
    if (down && lock && !(state & 0x8000)) state ^= 1;
    state = down ? (state | 0x8000) : (state & ~0x8000);
    WindowEvent event;
    event.kind = down ? WindowEventKind::KeyDown : WindowEventKind::KeyUp;
    event.vk = vk;
    // KeyState already shows the new state here, ahead of the queued event.
    pending_.push_back(event);
}

bool NullWindowBackend::GetCursorPosition(WindowPoint* position) {
    if (!state_.open || !cursorKnown_) return false;
    *position = cursor_;
    return true;
}

void NullWindowBackend::WarpMouse(int32_t x, int32_t y) {
    if (!state_.open) return;
    state_.warps.push_back({x, y});
    // Going through SetCursorPosition also marks the cursor as known, so GetCursorPosition
    // succeeds after a warp. No move event is queued.
    SetCursorPosition(x, y);
}

bool NullWindowBackend::ShowMessageBox(const char* title, const char* text) {
    // This works without a window. Null parts count as empty: a null title with text "Hi" is
    // stored as "\nHi".
    state_.messageBoxes.push_back(std::string(title ? title : "") + "\n" + (text ? text : ""));
    return false;
}

std::unique_ptr<WindowBackend> NullWindow_CreateBackend() {
    return std::make_unique<NullWindowBackend>();
}

// SDL event translation: window state changes, keys, text, mouse, wheel,
// touch fingers and device hot-plug.
#include "platform/window/sdl/sdl_events.h"

#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_touch.h>

#include <cmath>

#include "platform/audio/audio_platform.h"
#include "platform/window/sdl/sdl_keys.h"

namespace {

WindowEvent Make(WindowEventKind kind) {
    WindowEvent event;
    event.kind = kind;
    return event;
}

// SDL numbers right 3 and middle 2; the window layer numbers right 2 and
// middle 3.
int32_t ButtonNumber(uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return 1;
        case SDL_BUTTON_RIGHT: return 2;
        case SDL_BUTTON_MIDDLE: return 3;
        case SDL_BUTTON_X1: return 4;
        case SDL_BUTTON_X2: return 5;
        default: return 0;
    }
}

// Length of the UTF-8 sequence that starts with the byte, 0 for a byte that
// cannot start one.
int SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

void SdlEvents_DecodeText(const char* text, std::deque<WindowEvent>* out) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        int length = SequenceLength(*p);
        if (length == 0) {
            ++p;
            continue;
        }
        uint32_t code = length == 1 ? *p : (*p & (0x7F >> length));
        int i = 1;
        for (; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) break;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // A short sequence, an overlong form (E0/F0 leads with too small a
        // value), a surrogate or a value past U+10FFFF is skipped one byte at
        // a time so that the following characters still come through.
        bool valid = i == length && !(length == 3 && code < 0x800) &&
                     !(length == 4 && code < 0x10000) && !(code >= 0xD800 && code <= 0xDFFF) &&
                     code <= 0x10FFFF;
        if (!valid) {
            ++p;
            continue;
        }
        WindowEvent event = Make(WindowEventKind::TextInput);
        event.character = code;
        out->push_back(event);
        p += length;
    }
}

void SdlEventTranslator::Translate(const SDL_Event& event, SDL_Window* window,
                                   std::deque<WindowEvent>* out) {
    switch (event.type) {
        case SDL_QUIT: out->push_back(Make(WindowEventKind::Close)); break;
        case SDL_WINDOWEVENT: TranslateWindowEvent(event.window, window, out); break;
        case SDL_DISPLAYEVENT: {
            WindowEvent e = Make(WindowEventKind::DisplayChanged);
            e.display = static_cast<int32_t>(event.display.display);
            out->push_back(e);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const SDL_Keysym& key = event.key.keysym;
            int32_t vk = SdlKeys_VirtualKey(key.scancode, (key.mod & KMOD_NUM) != 0);
            if (vk == 0) break;
            WindowEvent e =
                Make(event.type == SDL_KEYDOWN ? WindowEventKind::KeyDown : WindowEventKind::KeyUp);
            e.vk = vk;
            e.mods = SdlKeys_Modifiers(key.mod);
            e.repeat = event.type == SDL_KEYDOWN && event.key.repeat != 0;
            e.right = SdlKeys_IsRightHand(key.scancode);
            out->push_back(e);
            break;
        }
        case SDL_TEXTINPUT: SdlEvents_DecodeText(event.text.text, out); break;
        case SDL_MOUSEMOTION: {
            // Touch input arrives as finger events; its mouse copies are dropped.
            if (event.motion.which == SDL_TOUCH_MOUSEID) break;
            WindowEvent e = Make(WindowEventKind::MouseMove);
            e.x = event.motion.x;
            e.y = event.motion.y;
            out->push_back(e);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (event.button.which == SDL_TOUCH_MOUSEID) break;
            int32_t button = ButtonNumber(event.button.button);
            if (button == 0) break;
            WindowEvent e = Make(event.type == SDL_MOUSEBUTTONDOWN
                                     ? WindowEventKind::MouseButtonDown
                                     : WindowEventKind::MouseButtonUp);
            e.button = button;
            e.x = event.button.x;
            e.y = event.button.y;
            out->push_back(e);
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID) break;
            float notches = event.wheel.preciseY;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            int32_t delta = static_cast<int32_t>(std::lround(notches * 120.0f));
            if (delta == 0) break;
            WindowEvent e = Make(WindowEventKind::MouseWheel);
            e.wheelDelta = delta;
            e.x = event.wheel.mouseX;
            e.y = event.wheel.mouseY;
            out->push_back(e);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: TranslateFinger(event.tfinger, window, out); break;
        // Game controllers are joysticks too, so the joystick events cover
        // every device once.
        case SDL_JOYDEVICEADDED: out->push_back(Make(WindowEventKind::DeviceAdded)); break;
        case SDL_JOYDEVICEREMOVED: out->push_back(Make(WindowEventKind::DeviceRemoved)); break;
        // The audio output going away stands for a change of the default
        // output: the audio layer re-opens on its next frame.
        case SDL_AUDIODEVICEREMOVED: PlatformAudio_OnDeviceRemoved(event.adevice.which, event.adevice.iscapture != 0); break;
        default: break;
    }
}

void SdlEventTranslator::TranslateWindowEvent(const SDL_WindowEvent& event, SDL_Window* window,
                                              std::deque<WindowEvent>* out) {
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE: out->push_back(Make(WindowEventKind::Close)); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out->push_back(Make(WindowEventKind::FocusGained)); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: out->push_back(Make(WindowEventKind::FocusLost)); break;
        // SIZE_CHANGED comes for every change, the program's own included;
        // RESIZED repeats it for outside changes and is therefore skipped.
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            WindowEvent e = Make(WindowEventKind::Resized);
            e.width = event.data1;
            e.height = event.data2;
            out->push_back(e);
            break;
        }
        case SDL_WINDOWEVENT_MINIMIZED: out->push_back(Make(WindowEventKind::Minimized)); break;
        case SDL_WINDOWEVENT_RESTORED: {
            WindowEvent e = Make(WindowEventKind::Restored);
            if (window) SDL_GetWindowSize(window, &e.width, &e.height);
            out->push_back(e);
            break;
        }
        case SDL_WINDOWEVENT_SHOWN: out->push_back(Make(WindowEventKind::Shown)); break;
        case SDL_WINDOWEVENT_HIDDEN: out->push_back(Make(WindowEventKind::Hidden)); break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED: {
            WindowEvent e = Make(WindowEventKind::DisplayChanged);
            e.display = event.data1;
            float dpiX = 0.0f;
            float dpiY = 0.0f;
            if (SDL_GetDisplayDPI(event.data1, nullptr, &dpiX, &dpiY) == 0) {
                e.dpiX = static_cast<int32_t>(std::lround(dpiX));
                e.dpiY = static_cast<int32_t>(std::lround(dpiY));
            }
            out->push_back(e);
            break;
        }
        default: break;
    }
}

void SdlEventTranslator::TranslateFinger(const SDL_TouchFingerEvent& event, SDL_Window* window,
                                         std::deque<WindowEvent>* out) {
    size_t index = 0;
    while (index < fingers_.size() &&
           !(fingers_[index].touch == event.touchId && fingers_[index].finger == event.fingerId)) {
        ++index;
    }
    bool known = index < fingers_.size();
    WindowEventKind kind;
    if (event.type == SDL_FINGERDOWN) {
        kind = WindowEventKind::FingerDown;
        if (!known) {
            // Ids start at 1: id 0 is the mouse's in the runner's pointer table.
            int32_t id = 1;
            for (bool taken = true; taken; ) {
                taken = false;
                for (const Finger& f : fingers_) {
                    if (f.id == id) {
                        taken = true;
                        ++id;
                        break;
                    }
                }
            }
            fingers_.push_back({event.touchId, event.fingerId, id});
            index = fingers_.size() - 1;
        }
    } else {
        // A finger that went down before this window saw it has no id.
        if (!known) return;
        kind = event.type == SDL_FINGERMOTION ? WindowEventKind::FingerMove : WindowEventKind::FingerUp;
    }
    int width = 0;
    int height = 0;
    if (window) SDL_GetWindowSize(window, &width, &height);
    WindowEvent e = Make(kind);
    e.pointerId = fingers_[index].id;
    e.x = static_cast<int32_t>(event.x * static_cast<float>(width));
    e.y = static_cast<int32_t>(event.y * static_cast<float>(height));
    out->push_back(e);
    if (kind == WindowEventKind::FingerUp) fingers_.erase(fingers_.begin() + static_cast<long>(index));
}

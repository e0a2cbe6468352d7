// Translation of SDL events into the window layer's neutral events.
#pragma once

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_video.h>

#include <deque>
#include <vector>

#include "platform/window/window_backend.h"

// Turns SDL events into WindowEvents. Keeps the small ids it gives to touch
// fingers between events. Main thread only.
class SdlEventTranslator {
public:
    // Appends the events that one SDL event stands for (none, one, or one per
    // character of text input). The window gives the client size that finger
    // positions are scaled by; it may be null.
    void Translate(const SDL_Event& event, SDL_Window* window, std::deque<WindowEvent>* out);
    // Forgets every finger (the window closed).
    void Reset() { fingers_.clear(); }

private:
    struct Finger {
        SDL_TouchID touch;
        SDL_FingerID finger;
        int32_t id;
    };

    void TranslateWindowEvent(const SDL_WindowEvent& event, SDL_Window* window,
                              std::deque<WindowEvent>* out);
    void TranslateFinger(const SDL_TouchFingerEvent& event, SDL_Window* window,
                         std::deque<WindowEvent>* out);

    std::vector<Finger> fingers_;
};

// Appends one TextInput event per code point of the UTF-8 text; malformed,
// overlong and surrogate sequences are skipped byte by byte.
void SdlEvents_DecodeText(const char* text, std::deque<WindowEvent>* out);

// Tests of the SDL event translation: virtual keys by physical position,
// modifier bits, mouse button numbering, wheel units, touch-mouse filtering,
// finger ids and UTF-8 text decoding. The SDL events are built by hand, so
// no display is needed.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "platform/window/sdl/sdl_events.h"
#include "platform/window/sdl/sdl_keys.h"

namespace {

// Feeds hand-built SDL events to the translator and compares the neutral window events that come
// out. This helper gives each call a fresh queue, so the size shows what that one event produced
// and an empty queue means it was dropped. A test keeps one translator for all its calls, because
// some results depend on earlier events: finger ids are handed out and freed, and a controller's
// announcement is swallowed after the joystick's. The key table and the UTF-8 decoder hold no such
// state here and are called directly.
std::deque<WindowEvent> Translate(SdlEventTranslator& translator, const SDL_Event& event) {
    std::deque<WindowEvent> out;
    translator.Translate(event, nullptr, &out);
    return out;
}

TEST(SdlKeysTest, PhysicalKeysGiveVirtualKeyCodes) {
    struct Case {
        SDL_Scancode scancode;
        bool numLock;
        int32_t vk;
    };
    // Letters and digits expect their ASCII codes, with letters in upper case: A is 65 and 0 is
    // 48. Left and right Shift share 16, and both Enter keys share 13, so the code alone cannot
    // tell such keys apart. NumLock matters for the keypad digits and the period: KP_0 is 96 with
    // the lock on and 45, the same as Insert, with it off.
    const Case cases[] = {
        {SDL_SCANCODE_A, false, 65},           {SDL_SCANCODE_Z, false, 90},
        {SDL_SCANCODE_1, false, 49},           {SDL_SCANCODE_0, false, 48},
        {SDL_SCANCODE_BACKSPACE, false, 8},    {SDL_SCANCODE_TAB, false, 9},
        {SDL_SCANCODE_RETURN, false, 13},      {SDL_SCANCODE_KP_ENTER, true, 13},
        {SDL_SCANCODE_LSHIFT, false, 16},      {SDL_SCANCODE_RSHIFT, false, 16},
        {SDL_SCANCODE_RCTRL, false, 17},       {SDL_SCANCODE_RALT, false, 18},
        {SDL_SCANCODE_PAUSE, false, 19},       {SDL_SCANCODE_CAPSLOCK, false, 20},
        {SDL_SCANCODE_ESCAPE, false, 27},      {SDL_SCANCODE_SPACE, false, 32},
        {SDL_SCANCODE_PAGEUP, false, 33},      {SDL_SCANCODE_DOWN, false, 40},
        {SDL_SCANCODE_INSERT, false, 45},      {SDL_SCANCODE_DELETE, false, 46},
        {SDL_SCANCODE_KP_0, true, 96},         {SDL_SCANCODE_KP_9, true, 105},
        {SDL_SCANCODE_KP_PERIOD, true, 110},   {SDL_SCANCODE_KP_MULTIPLY, false, 106},
        {SDL_SCANCODE_KP_PLUS, false, 107},    {SDL_SCANCODE_KP_MINUS, false, 109},
        {SDL_SCANCODE_KP_DIVIDE, false, 111},
        // NumLock off: the keypad is a navigation block.
        {SDL_SCANCODE_KP_1, false, 35},        {SDL_SCANCODE_KP_5, false, 12},
        {SDL_SCANCODE_KP_8, false, 38},        {SDL_SCANCODE_KP_0, false, 45},
        {SDL_SCANCODE_KP_PERIOD, false, 46},
        {SDL_SCANCODE_F1, false, 112},         {SDL_SCANCODE_F12, false, 123},
        {SDL_SCANCODE_F13, false, 124},        {SDL_SCANCODE_F24, false, 135},
        {SDL_SCANCODE_NUMLOCKCLEAR, false, 144}, {SDL_SCANCODE_SCROLLLOCK, false, 145},
        {SDL_SCANCODE_SEMICOLON, false, 186},  {SDL_SCANCODE_EQUALS, false, 187},
        {SDL_SCANCODE_COMMA, false, 188},      {SDL_SCANCODE_MINUS, false, 189},
        {SDL_SCANCODE_PERIOD, false, 190},     {SDL_SCANCODE_SLASH, false, 191},
        {SDL_SCANCODE_GRAVE, false, 192},      {SDL_SCANCODE_LEFTBRACKET, false, 219},
        {SDL_SCANCODE_BACKSLASH, false, 220},  {SDL_SCANCODE_NONUSHASH, false, 220},
        {SDL_SCANCODE_RIGHTBRACKET, false, 221}, {SDL_SCANCODE_APOSTROPHE, false, 222},
        // Keys with no code are dropped.
        {SDL_SCANCODE_APPLICATION, false, 0},  {SDL_SCANCODE_LGUI, false, 0},
    };
    // EXPECT lets the remaining rows run after a mismatch. The message adds the lock state because
    // KP_0 and KP_PERIOD appear in two rows each.
    for (const Case& c : cases) {
        EXPECT_EQ(SdlKeys_VirtualKey(c.scancode, c.numLock), c.vk)
            << SDL_GetScancodeName(c.scancode) << " numLock " << c.numLock;
    }
}

// The zeroed event leaves keysym.sym at 0, so the tests pass only if the virtual key comes from
// the physical scancode. NumLock travels in mod together with Shift, Ctrl and Alt.
SDL_Event KeyEvent(Uint32 type, SDL_Scancode scancode, Uint16 mod, Uint8 repeat = 0) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    event.key.repeat = repeat;
    return event;
}

TEST(SdlTranslateTest, KeysCarryModifiersRepeatAndTheRightHandMark) {
    SdlEventTranslator translator;
    auto out = Translate(translator, KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RCTRL, KMOD_RCTRL));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, WindowEventKind::KeyDown);
    // Code 17 stands for either Ctrl key, so the right flag is what keeps the side. KMOD_RCTRL
    // likewise becomes the sideless WINDOW_MOD_CONTROL.
    EXPECT_EQ(out[0].vk, 17);
    EXPECT_EQ(out[0].mods, WINDOW_MOD_CONTROL);
    EXPECT_TRUE(out[0].right);
    EXPECT_FALSE(out[0].repeat);

    out = Translate(translator,
                    KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LSHIFT | KMOD_LALT, 1));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].vk, 65);
    EXPECT_EQ(out[0].mods, WINDOW_MOD_SHIFT | WINDOW_MOD_ALT);
    EXPECT_TRUE(out[0].repeat);
    // The mark belongs to the key itself, and A has no right-hand twin.
    EXPECT_FALSE(out[0].right);

    // The keypad follows the NumLock state carried by the event.
    out = Translate(translator, KeyEvent(SDL_KEYUP, SDL_SCANCODE_KP_4, KMOD_NUM));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, WindowEventKind::KeyUp);
    // Keypad digits count up from 96, so 4 gives 96 + 4 = 100. With the lock off, the same key
    // below gives 37, the left arrow.
    EXPECT_EQ(out[0].vk, 100);
    out = Translate(translator, KeyEvent(SDL_KEYUP, SDL_SCANCODE_KP_4, KMOD_NONE));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].vk, 37);

    // The key table answers 0 for this key, and the translator then queues nothing instead of an
    // event with code 0.
    EXPECT_TRUE(Translate(translator, KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_APPLICATION, 0)).empty());
}

TEST(SdlTranslateTest, MouseButtonsAreRenumberedAndTouchCopiesDropped) {
    SdlEventTranslator translator;
    // SDL numbers the middle button 2 and the right one 3. The neutral events swap these two and
    // keep 1, 4 and 5.
    const struct {
        Uint8 sdlButton;
        int32_t button;
    } cases[] = {{SDL_BUTTON_LEFT, 1}, {SDL_BUTTON_RIGHT, 2}, {SDL_BUTTON_MIDDLE, 3},
                 {SDL_BUTTON_X1, 4},   {SDL_BUTTON_X2, 5}};
    for (const auto& c : cases) {
        // Zeroing leaves which at 0, an ordinary mouse, so the first translation has to go
        // through.
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = c.sdlButton;
        event.button.x = 7;
        event.button.y = 9;
        auto out = Translate(translator, event);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].kind, WindowEventKind::MouseButtonDown);
        EXPECT_EQ(out[0].button, c.button);
        EXPECT_EQ(out[0].x, 7);
        EXPECT_EQ(out[0].y, 9);

        // SDL makes mouse events out of touches and marks them with this id. Fingers are already
        // reported by their own events, so letting the copy through would report one touch twice.
        // Only this field changes between the two calls, so it alone causes the drop.
        event.button.which = SDL_TOUCH_MOUSEID;
        EXPECT_TRUE(Translate(translator, event).empty());
    }
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    // A position left of the window is negative and has to come through unclamped.
    motion.motion.x = -3;
    motion.motion.y = 12;
    auto out = Translate(translator, motion);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, WindowEventKind::MouseMove);
    EXPECT_EQ(out[0].x, -3);
    EXPECT_EQ(out[0].y, 12);
    motion.motion.which = SDL_TOUCH_MOUSEID;
    EXPECT_TRUE(Translate(translator, motion).empty());
}

TEST(SdlTranslateTest, WheelIsInHundredTwentiethsOfANotchAndNeverZero) {
    SdlEventTranslator translator;
    // The delta is preciseY times 120, with the sign turned for a flipped wheel: 0.25 gives 30,
    // and 1.0 flipped gives -120. A movement of 0.001 gives 0.12, which is 0 as a whole number, so
    // no event is sent.
    const struct {
        float preciseY;
        Uint32 direction;
        int32_t delta;  // 0: no event
    } cases[] = {
        {1.0f, SDL_MOUSEWHEEL_NORMAL, 120},
        {-2.0f, SDL_MOUSEWHEEL_NORMAL, -240},
        {1.0f, SDL_MOUSEWHEEL_FLIPPED, -120},
        {0.25f, SDL_MOUSEWHEEL_NORMAL, 30},
        {0.001f, SDL_MOUSEWHEEL_NORMAL, 0},
        {0.0f, SDL_MOUSEWHEEL_NORMAL, 0},
    };
    for (const auto& c : cases) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.preciseY = c.preciseY;
        event.wheel.direction = c.direction;
        auto out = Translate(translator, event);
        // The row ends here because out[0] must not be read from an empty queue.
        if (c.delta == 0) {
            EXPECT_TRUE(out.empty()) << c.preciseY;
            continue;
        }
        ASSERT_EQ(out.size(), 1u) << c.preciseY;
        EXPECT_EQ(out[0].wheelDelta, c.delta) << c.preciseY;
    }
}

TEST(SdlTranslateTest, WindowEventsMapToOneNeutralEventEach) {
    SdlEventTranslator translator;
    // SDL sends SIZE_CHANGED for every change of size and adds RESIZED when the change came from
    // outside the program. Mapping only the first keeps one resize from being reported twice.
    const struct {
        Uint8 sdlEvent;
        WindowEventKind kind;  // None: no event
    } cases[] = {
        {SDL_WINDOWEVENT_CLOSE, WindowEventKind::Close},
        {SDL_WINDOWEVENT_FOCUS_GAINED, WindowEventKind::FocusGained},
        {SDL_WINDOWEVENT_FOCUS_LOST, WindowEventKind::FocusLost},
        {SDL_WINDOWEVENT_SIZE_CHANGED, WindowEventKind::Resized},
        {SDL_WINDOWEVENT_RESIZED, WindowEventKind::None},
        {SDL_WINDOWEVENT_MINIMIZED, WindowEventKind::Minimized},
        {SDL_WINDOWEVENT_RESTORED, WindowEventKind::Restored},
        {SDL_WINDOWEVENT_SHOWN, WindowEventKind::Shown},
        {SDL_WINDOWEVENT_HIDDEN, WindowEventKind::Hidden},
        {SDL_WINDOWEVENT_MOVED, WindowEventKind::None},
    };
    for (const auto& c : cases) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = c.sdlEvent;
        // The sizes are filled in for every row but compared only for Resized, where data1 is the
        // width and data2 the height.
        event.window.data1 = 800;
        event.window.data2 = 600;
        auto out = Translate(translator, event);
        if (c.kind == WindowEventKind::None) {
            EXPECT_TRUE(out.empty()) << int(c.sdlEvent);
            continue;
        }
        ASSERT_EQ(out.size(), 1u) << int(c.sdlEvent);
        EXPECT_EQ(out[0].kind, c.kind);
        if (c.kind == WindowEventKind::Resized) {
            EXPECT_EQ(out[0].width, 800);
            EXPECT_EQ(out[0].height, 600);
        }
    }
    SDL_Event added{};
    added.type = SDL_JOYDEVICEADDED;
    auto out = Translate(translator, added);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, WindowEventKind::DeviceAdded);
    // A controller is also a joystick; its second announcement is not repeated.
    added.type = SDL_CONTROLLERDEVICEADDED;
    EXPECT_TRUE(Translate(translator, added).empty());
}

// All fingers share one touch device, so only fingerId tells them apart.
SDL_Event Finger(Uint32 type, SDL_FingerID finger) {
    SDL_Event event{};
    event.type = type;
    event.tfinger.touchId = 1;
    event.tfinger.fingerId = finger;
    return event;
}

TEST(SdlTranslateTest, FingersGetSmallIdsFromOneThatAreReusedAfterRelease) {
    SdlEventTranslator translator;
    // Anything but a single FingerDown event becomes -1, which no expected id equals, so a failure
    // shows as a mismatch and never reads an empty queue.
    auto down = [&](SDL_FingerID finger) {
        auto out = Translate(translator, Finger(SDL_FINGERDOWN, finger));
        return out.size() == 1 && out[0].kind == WindowEventKind::FingerDown ? out[0].pointerId : -1;
    };
    // SDL's own finger ids may be any number. They are replaced by 1 and 2 in the order the
    // fingers go down.
    EXPECT_EQ(down(1000), 1);
    EXPECT_EQ(down(2000), 2);
    auto out = Translate(translator, Finger(SDL_FINGERMOTION, 2000));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, WindowEventKind::FingerMove);
    EXPECT_EQ(out[0].pointerId, 2);
    out = Translate(translator, Finger(SDL_FINGERUP, 1000));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, WindowEventKind::FingerUp);
    // The release still carries the finger's id, which becomes free only afterwards.
    EXPECT_EQ(out[0].pointerId, 1);
    // Finger 2000 still holds id 2, so the new finger takes the freed 1 and not 3.
    EXPECT_EQ(down(3000), 1);
    // A finger this window never saw going down is not reported.
    EXPECT_TRUE(Translate(translator, Finger(SDL_FINGERMOTION, 4000)).empty());
    EXPECT_TRUE(Translate(translator, Finger(SDL_FINGERUP, 4000)).empty());
}

TEST(SdlTranslateTest, TextIsDecodedToOneEventPerCodePointSkippingBadBytes) {
    // For valid text the payload bits are joined: E2 82 AC gives 0x2000 + 0x80 + 0x2C = 0x20AC.
    // Bad bytes leave nothing behind, not even a replacement character, and the valid character
    // after them must survive: in C3 followed by z, the z is still decoded.
    const struct {
        const char* text;
        std::vector<uint32_t> codes;
    } cases[] = {
        {"ab", {'a', 'b'}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xD0\x96\xD1\x8F", {0x416, 0x44F}},
        {"a\xFFz", {'a', 'z'}},              // a byte that starts nothing
        {"\xC3z", {'z'}},                     // a sequence cut short
        {"\xC0\xAFx", {'x'}},                 // overlong '/'
        {"\xE0\x80\xAFx", {'x'}},             // overlong in three bytes
        {"\xED\xA0\x80x", {'x'}},             // a surrogate
        {"\xF4\x90\x80\x80x", {'x'}},         // past U+10FFFF
        {"\x80\x80", {}},                     // continuation bytes alone
    };
    for (const auto& c : cases) {
        std::deque<WindowEvent> out;
        SdlEvents_DecodeText(c.text, &out);
        std::vector<uint32_t> codes;
        for (const WindowEvent& event : out) {
            EXPECT_EQ(event.kind, WindowEventKind::TextInput);
            codes.push_back(event.character);
        }
        // Comparing whole lists catches a wrong order, a lost character and an extra event alike.
        EXPECT_EQ(codes, c.codes) << c.text;
    }
}

}  // namespace

// Window messages into the message state, and the per-frame poll that turns
// the message state into the frame state.
#include "runner/input/input_messages.h"

#include <cstring>

#include "runner/input/input_internal.h"

namespace {

PointerSlot g_ownPointerTable[IO_POINTER_SLOTS] = {};
PointerSlot* g_pointerTable = g_ownPointerTable;
PointerSlot g_pointerSnapshot[IO_POINTER_SLOTS] = {};

// The first poll takes over what the frame state holds, so that state set
// before the first frame (by scripts or a loaded game) is not lost.
void Resync() {
    IOMessageState& m = g_IOMessage;
    const IOFrameState& f = g_IOFrame;
    m.lastChar = f.lastChar;
    std::memcpy(m.string, f.string, sizeof m.string);
    m.lastKey = f.lastKey;
    m.currentKey = f.currentKey;
    std::memcpy(m.keyDown, f.keyDown, sizeof m.keyDown);
    std::memcpy(m.keyReleased, f.keyReleased, sizeof m.keyReleased);
    std::memcpy(m.keyPressed, f.keyPressed, sizeof m.keyPressed);
    m.lastButton = f.lastButton[0];
    m.button = f.button[0];
    std::memcpy(m.buttonDown, f.buttonDown[0], sizeof m.buttonDown);
    std::memcpy(m.buttonReleased, f.buttonReleased[0], sizeof m.buttonReleased);
    std::memcpy(m.buttonPressed, f.buttonPressed[0], sizeof m.buttonPressed);
    m.wheelUp = f.wheelUp[0];
    m.wheelDown = f.wheelDown[0];
    m.wheelX = f.wheelDx[0];
    m.wheelY = f.wheelDy[0];
    m.resync = false;
}

// Window messages carry only the generic shift key; its sides come from the
// live key state, and count as held only while the generic key is.
void DeriveShiftSide(int32_t key) {
    IOMessageState& m = g_IOMessage;
    const bool wasDown = g_IOFrame.keyDown[key] != 0;
    if (IOHook_KeyHeld(key) && m.keyDown[IO_VK_SHIFT]) {
        m.keyDown[key] = 1;
        m.keyReleased[key] = 0;
        m.keyPressed[key] = wasDown ? 0 : 1;
    } else {
        m.keyDown[key] = 0;
        m.keyPressed[key] = 0;
        // Only a side that was down can be released; a side the system
        // reports held without the generic key never went down here.
        m.keyReleased[key] = wasDown ? 1 : 0;
    }
}

// The device the mouse drives this frame: the slot it holds since its left
// button went down, else device 0 unless a touch pointer holds slot 0 (-1).
int32_t MouseDevice() {
    for (int32_t i = 0; i < IO_POINTER_DEVICES; ++i) {
        PointerSlot& slot = g_pointerTable[i];
        if (slot.pointerId == 0 && slot.state < 0) {
            slot.x = g_IOFrame.mouseX;
            slot.y = g_IOFrame.mouseY;
            slot.state = IO_POINTER_HELD;
            return i;
        }
    }
    if (g_pointerTable[0].state < 0 && g_pointerTable[0].pointerId != 0) return -1;
    return 0;
}

// Button 1 of every device follows its pointer: down while the pointer is,
// pressed when it went down, released when it went up unless a clear asked
// for no release.
void ApplyTouchBits() {
    for (int32_t device = 0; device < IO_POINTER_DEVICES; ++device) {
        int32_t& touch = g_IOMessage.touch[device];
        int32_t& previous = g_IOMessage.touchPrevious[device];
        if (touch & 1) {
            g_IOFrame.buttonDown[device][0] = 1;
            if ((touch & 1) != (previous & 1)) g_IOFrame.buttonPressed[device][0] = 1;
        } else {
            g_IOFrame.buttonDown[device][0] = 0;
            if (((touch ^ previous) & (1 | IO_TOUCH_NO_RELEASE)) == 1) g_IOFrame.buttonReleased[device][0] = 1;
        }
        touch &= ~IO_TOUCH_NO_RELEASE;
        previous = touch;
    }
}

}  // namespace

PointerSlot* IO_PointerTable() { return g_pointerTable; }
PointerSlot* IO_PointerSnapshot() { return g_pointerSnapshot; }
void IO_ClearPointerSnapshot() { std::memset(g_pointerSnapshot, 0, sizeof g_pointerSnapshot); }

void IO_SetPointerTable(PointerSlot* table) { g_pointerTable = table ? table : g_ownPointerTable; }

void IO_TakePointerSnapshot() { std::memcpy(g_pointerSnapshot, g_pointerTable, sizeof g_pointerSnapshot); }

void IO_OnKeyDown(int32_t vk, int32_t mods, bool repeat) {
    const int32_t key = IO_GetKeyMap(vk);
    if (!IO_IsKey(key)) return;
    IOMessageState& m = g_IOMessage;
    // Auto-repeat of the current key must not make it its own predecessor:
    // letting it go then returns to the key held before it.
    if (key != m.currentKey) m.previousKey = m.currentKey;
    m.currentKey = key;
    m.lastKey = key;
    if (!m.keyDown[key] && !repeat) m.keyPressed[key] = 1;
    m.keyDown[key] = 1;
}

void IO_OnKeyUp(int32_t vk, int32_t mods) {
    const int32_t key = IO_GetKeyMap(vk);
    if (!IO_IsKey(key)) return;
    IOMessageState& m = g_IOMessage;
    if (key == m.currentKey) {
        const int32_t previous = m.previousKey;
        if (IO_IsKey(previous) && m.keyDown[previous]) {
            m.currentKey = previous == key ? 0 : previous;
        } else {
            m.currentKey = 0;
        }
    }
    if (m.keyDown[key]) {
        m.keyDown[key] = 0;
        m.keyReleased[key] = 1;
    }
}

void IO_OnChar(uint32_t code) {
    IOHook_DebugOverlayChar(code);
    IOMessageState& m = g_IOMessage;
    m.lastChar = static_cast<int32_t>(code);
    int32_t& length = g_IOStringLength;
    if (code == IO_CHAR_BACKSPACE) {
        if (m.string[0] != 0 && length > 0) --length;
    } else if (code >= 32) {
        // A full string starts again from its last character, so the text
        // stays visible and within 1024 characters.
        if (length >= IO_STRING_RESTART) {
            m.string[0] = m.string[length - 1];
            length = 1;
        }
        m.string[length++] = code;
    }
    m.string[length] = 0;
}

void IO_OnMouseButtonDown(int32_t button, int32_t x, int32_t y) {
    if (!IO_IsButton(button)) return;
    IOMessageState& m = g_IOMessage;
    m.button = button;
    m.lastButton = button;
    if (!m.buttonDown[button - 1]) m.buttonPressed[button - 1] = 1;
    m.buttonDown[button - 1] = 1;
    if (button != 1) return;
    for (int32_t i = 0; i < IO_POINTER_DEVICES; ++i) {
        PointerSlot& slot = g_pointerTable[i];
        if (slot.state >= 0) {
            slot.x = x;
            slot.y = y;
            slot.pointerId = 0;
            slot.state = IO_POINTER_PRESSED;
            m.touch[i] = 1;
            return;
        }
    }
}

void IO_OnMouseButtonUp(int32_t button, int32_t x, int32_t y) {
    if (!IO_IsButton(button)) return;
    IOMessageState& m = g_IOMessage;
    m.button = 0;
    m.buttonDown[button - 1] = 0;
    m.buttonPressed[button - 1] = 0;
    m.buttonReleased[button - 1] = 1;
    if (button != 1) return;
    for (int32_t i = 0; i < IO_POINTER_DEVICES; ++i) {
        PointerSlot& slot = g_pointerTable[i];
        if (slot.pointerId == 0 && slot.state < 0) {
            slot.x = x;
            slot.y = y;
            slot.state = IO_POINTER_FREE;
            m.touch[i] = 0;
            return;
        }
    }
}

void IO_OnMouseMove(int32_t x, int32_t y) {
    g_IOMessage.cursorX = x;
    g_IOMessage.cursorY = y;
}

bool IO_LiveMouseLeft(int32_t* x, int32_t* y) {
    if (!IOHook_ReadCursor(x, y)) {
        *x = g_IOMessage.cursorX;
        *y = g_IOMessage.cursorY;
    }
    return g_IOMessage.buttonDown[0] != 0;
}

void IO_OnWheelMovement(float x, float y) {
    g_IOMessage.wheelX += x;
    g_IOMessage.wheelY += y;
}

void IO_OnWheelUp(int32_t* handled) {
    g_IOMessage.wheelUp = 1;
    if (handled) *handled = 1;
}

void IO_OnWheelDown(int32_t* handled) {
    g_IOMessage.wheelDown = 1;
    if (handled) *handled = 1;
}

void IO_OnPointerDevice(int32_t device, int32_t x, int32_t y, bool down) {
    if (!IO_IsDevice(device)) return;
    g_IOFrame.deviceX[device] = x;
    g_IOFrame.deviceY[device] = y;
    g_IOMessage.touch[device] = down ? 1 : 0;
}

void IO_PollDevices() {
    IOMessageState& m = g_IOMessage;
    IOFrameState& f = g_IOFrame;
    if (m.resync) Resync();

    DeriveShiftSide(IO_VK_LSHIFT);
    DeriveShiftSide(IO_VK_RSHIFT);

    f.lastChar = m.lastChar;
    std::memcpy(f.string, m.string, sizeof f.string);
    f.lastKey = m.lastKey;
    f.currentKey = m.currentKey;
    std::memcpy(f.keyDown, m.keyDown, sizeof f.keyDown);
    for (int32_t key = 0; key < IO_KEY_COUNT; ++key) {
        if (m.keyPressed[key]) f.keyPressed[key] = 1;
        if (m.keyReleased[key]) f.keyReleased[key] = 1;
    }

    f.lastButton[0] = m.lastButton;
    f.button[0] = m.button;
    std::memcpy(f.buttonDown[0], m.buttonDown, sizeof m.buttonDown);
    f.wheelUp[0] = m.wheelUp;
    f.wheelDown[0] = m.wheelDown;
    f.wheelDx[0] = m.wheelX;
    f.wheelDy[0] = m.wheelY;

    int32_t x = 0;
    int32_t y = 0;
    if (IOHook_ReadCursor(&x, &y)) {
        f.mouseX = x;
        f.mouseY = y;
    } else {
        f.mouseX = m.cursorX;
        f.mouseY = m.cursorY;
    }

    const int32_t mouseDevice = MouseDevice();
    if (mouseDevice >= 0) {
        f.deviceX[mouseDevice] = f.mouseX;
        f.deviceY[mouseDevice] = f.mouseY;
        for (int32_t b = 0; b < IO_BUTTON_COUNT; ++b) {
            if (m.buttonPressed[b]) f.buttonPressed[mouseDevice][b] = 1;
            if (m.buttonReleased[b]) f.buttonReleased[mouseDevice][b] = 1;
        }
    }

    ApplyTouchBits();

    std::memset(m.keyPressed, 0, sizeof m.keyPressed);
    std::memset(m.keyReleased, 0, sizeof m.keyReleased);
    std::memset(m.buttonPressed, 0, sizeof m.buttonPressed);
    std::memset(m.buttonReleased, 0, sizeof m.buttonReleased);
    m.wheelUp = 0;
    m.wheelDown = 0;
    m.wheelX = 0.0f;
    m.wheelY = 0.0f;
}

const InputWindowHandlers& Input_WindowHandlers() {
    static const InputWindowHandlers handlers = {
        IO_OnKeyDown,
        IO_OnKeyUp,
        IO_OnChar,
        IO_OnMouseButtonDown,
        IO_OnMouseButtonUp,
        IO_OnMouseMove,
        IO_OnWheelMovement,
        [] { IO_OnWheelUp(nullptr); },
        [] { IO_OnWheelDown(nullptr); },
        IO_ClearKeyboard,
        IO_ClearMouseDevice,
        IO_OnPointerDevice,
    };
    return handlers;
}

// The two copies of the keyboard and mouse state, their accessors, the
// clears, and the per-frame rebuild of the frame state.
#include "runner/input/input_state.h"

#include <cstddef>
#include <cstring>

#include "runner/input/gamepad.h"
#include "runner/input/gamepad_devices.h"
#include "runner/input/input_internal.h"
#include "runner/input/input_messages.h"
#include "runner/input/input_playback.h"
#include "runner/input/input_record_file.h"
#include "runner/input/legacy_joystick.h"
#include "runner/input/virtual_keys.h"
#include "runner/core/utf8.h"
#include "runner/gamedata/command_line_options.h"

// The queries below answer from the frame copy, while window messages write the message copy.
// Setters and clears that must outlast the next poll have to change both.
IOFrameState g_IOFrame = {};
IOMessageState g_IOMessage = {.resync = true};
// One length serves the strings of both copies, so code that changes a string must keep the two
// copies and this count in step. It stays at or below 1024, which leaves room for the terminator.
int32_t g_IOStringLength = 0;

namespace {

// Frames after a mouse-lock switch that report no movement.
constexpr int32_t kLockWarmUpFrames = 10;
// Room for 1024 characters of up to 4 bytes and the terminator.
char g_keyboardText[1024 * 4 + 1];

// Taking the arrays by reference keeps their length in the type, so sizeof covers the whole array;
// with pointers it would give the pointer's size. The order is down, pressed, released.
template <size_t N>
void ClearFlags(uint8_t (&down)[N], uint8_t (&pressed)[N], uint8_t (&released)[N]) {
    std::memset(down, 0, sizeof down);
    std::memset(pressed, 0, sizeof pressed);
    std::memset(released, 0, sizeof released);
}

void ClearAnyKeyFlags() {
    g_IOFrame.forceAnyKeyPress = 0;
    g_IOFrame.forceAnyKeyRelease = 0;
    g_IOFrame.forceAnyKeyboard = 0;
}

// Clears both copies, because the poll rebuilds the frame from the message state and a key left
// down there would come back. The typed string is not touched.
void ForgetKeysAndCharacter() {
    g_IOFrame.currentKey = 0;
    g_IOFrame.lastKey = 0;
    g_IOFrame.lastChar = 0;
    g_IOMessage.currentKey = 0;
    g_IOMessage.lastKey = 0;
    g_IOMessage.lastChar = 0;
    ClearAnyKeyFlags();
    ClearFlags(g_IOFrame.keyDown, g_IOFrame.keyPressed, g_IOFrame.keyReleased);
    ClearFlags(g_IOMessage.keyDown, g_IOMessage.keyPressed, g_IOMessage.keyReleased);
}

// The pointer of a cleared device counts as up. A pointer that is still
// held must not report a release on the next poll: the clear already
// forgot it, and the mouse's real release still arrives as a message.
void ReleaseTouchQuietly(int32_t device) { g_IOMessage.touch[device] = IO_TOUCH_NO_RELEASE; }

// Declared here because IO_Update calls it before its definition further down.
void GatherInput();

}  // namespace

// The range test comes before the index, so a key code from a script that is out of range reads as
// not down.
bool IO_KeyDown(int32_t key) { return IO_IsKey(key) && g_IOFrame.keyDown[key] != 0; }
bool IO_KeyPressed(int32_t key) { return IO_IsKey(key) && g_IOFrame.keyPressed[key] != 0; }
bool IO_KeyReleased(int32_t key) { return IO_IsKey(key) && g_IOFrame.keyReleased[key] != 0; }

// Buttons count from 1 and their flags from 0: button 2 reads entry 1.
bool IO_MouseButtonDown(int32_t button, int32_t device) {
    return IO_IsButton(button) && IO_IsDevice(device) && g_IOFrame.buttonDown[device][button - 1] != 0;
}

bool IO_MouseButtonPressed(int32_t button, int32_t device) {
    return IO_IsButton(button) && IO_IsDevice(device) && g_IOFrame.buttonPressed[device][button - 1] != 0;
}

bool IO_MouseButtonReleased(int32_t button, int32_t device) {
    return IO_IsButton(button) && IO_IsDevice(device) && g_IOFrame.buttonReleased[device][button - 1] != 0;
}

int32_t IO_GetMouseButton(int32_t device) { return IO_IsDevice(device) ? g_IOFrame.button[device] : 0; }

int32_t IO_GetMouseLastButton(int32_t device) { return IO_IsDevice(device) ? g_IOFrame.lastButton[device] : 0; }

// An invalid button or device leaves the old value in place. The message copy is not changed.
void IO_SetMouseButton(int32_t value, int32_t device) {
    if (IO_IsButton(value) && IO_IsDevice(device)) g_IOFrame.button[device] = value;
}

void IO_SetMouseLastButton(int32_t value, int32_t device) {
    if (IO_IsButton(value) && IO_IsDevice(device)) g_IOFrame.lastButton[device] = value;
}

int32_t IO_GetCurrentKey() { return g_IOFrame.currentKey; }
int32_t IO_GetLastKey() { return g_IOFrame.lastKey; }

void IO_SetCurrentKey(int32_t value) {
    if (IO_IsKey(value)) g_IOFrame.currentKey = value;
}

// Unlike IO_SetCurrentKey, this takes the value without a range test and writes both copies. It
// also drops the message state's current key, while the frame's current key stays.
void IO_SetLastKey(int32_t value) {
    g_IOFrame.lastKey = value;
    g_IOMessage.lastKey = value;
    g_IOMessage.currentKey = 0;
}

int32_t IO_GetLastChar() { return g_IOFrame.lastChar; }

void IO_SetLastChar(int32_t code) {
    g_IOFrame.lastChar = code;
    g_IOMessage.lastChar = code;
}

// The text is built in one shared buffer, so the returned pointer shows the new string after the
// next call; a caller that needs the old text must copy it.
const char* IO_GetKeyboardString() {
    TextBuilder out{g_keyboardText};
    for (int32_t i = 0; i < IO_STRING_CAPACITY - 1 && g_IOFrame.string[i] != 0; ++i) {
        out.AppendCodePoint(g_IOFrame.string[i]);
    }
    *out.cursor = '\0';
    return g_keyboardText;
}

// Null empties the string. Characters past the 1024th are dropped.
void IO_SetKeyboardString(const char* text) {
    int32_t count = 0;
    if (text != nullptr) {
        const char* cursor = text;
        while (count < IO_STRING_CAPACITY - 1 && *cursor != '\0') {
            // The decoder moves the cursor past the bytes it used, so the count is in characters:
            // a text of one 1-byte and one 2-byte character gives 2.
            g_IOFrame.string[count++] = UTF8_DecodeChar(&cursor);
        }
    }
    g_IOFrame.string[count] = 0;
    g_IOStringLength = count;
    // Without this copy the next poll would bring back the earlier string from the message side.
    std::memcpy(g_IOMessage.string, g_IOFrame.string, sizeof g_IOMessage.string);
}

// A key out of range maps to itself, like a key that was not remapped.
int32_t IO_GetKeyMap(int32_t key) { return IO_IsKey(key) ? g_IOFrame.keyMap[key] : key; }

// Only the key is tested; the stored value may be any number.
void IO_SetKeyMap(int32_t key, int32_t value) {
    if (IO_IsKey(key)) g_IOFrame.keyMap[key] = value;
}

bool IO_WheelUp(int32_t device) { return IO_IsDevice(device) && g_IOFrame.wheelUp[device] != 0; }
bool IO_WheelDown(int32_t device) { return IO_IsDevice(device) && g_IOFrame.wheelDown[device] != 0; }
float IO_WheelDeltaX(int32_t device) { return IO_IsDevice(device) ? g_IOFrame.wheelDx[device] : 0.0f; }
float IO_WheelDeltaY(int32_t device) { return IO_IsDevice(device) ? g_IOFrame.wheelDy[device] : 0.0f; }

int32_t Input_DeviceRawX(int32_t device) { return IO_IsDevice(device) ? g_IOFrame.deviceX[device] : 0; }
int32_t Input_DeviceRawY(int32_t device) { return IO_IsDevice(device) ? g_IOFrame.deviceY[device] : 0; }

int32_t IO_GetMouseDeltaX() { return g_IOFrame.mouseDeltaX; }
int32_t IO_GetMouseDeltaY() { return g_IOFrame.mouseDeltaY; }

// The count runs down in GatherInput on frames with the mouse locked: after this call ten such
// frames report no movement and the eleventh reports the first.
void IO_BeginMouseLockWarmUp() { g_IOFrame.lockWarmUp = kLockWarmUpFrames; }

// The zeroing has to come first, since the steps after it fill parts of the same state.
void IO_Init() {
    g_IOFrame = {};
    g_IOMessage = {};
    g_IOMessage.resync = true;
    g_IOStringLength = 0;
    // Each key starts mapped to itself; the zeroed map would send them all to key 0.
    for (int32_t key = 0; key < IO_KEY_COUNT; ++key) g_IOFrame.keyMap[key] = key;
    IO_ClearPointerSnapshot();
    const CommandLineOptions& options = g_CommandLineOptions;
    IO_OpenRecordFile(options.inputFileName, options.inputRecord, options.inputPlayback);
    VirtualKey_CreateTable();
}

void IO_Update() {
    ++g_IOFrame.frameCounter;
    // Presses, releases and wheel flags last one frame, so they are emptied before the new input
    // arrives. The down flags are kept, as a held key spans many frames.
    std::memset(g_IOFrame.keyPressed, 0, sizeof g_IOFrame.keyPressed);
    std::memset(g_IOFrame.keyReleased, 0, sizeof g_IOFrame.keyReleased);
    std::memset(g_IOFrame.buttonPressed, 0, sizeof g_IOFrame.buttonPressed);
    std::memset(g_IOFrame.buttonReleased, 0, sizeof g_IOFrame.buttonReleased);
    std::memset(g_IOFrame.wheelUp, 0, sizeof g_IOFrame.wheelUp);
    std::memset(g_IOFrame.wheelDown, 0, sizeof g_IOFrame.wheelDown);

    if (IO_RecordFilePlaying()) {
        // The file's frame stands for everything gathered below; once it
        // ends, the last frame's held keys and buttons stay held.
        IO_ReadRecordFrame();
    } else {
        GatherInput();
    }
    // Runs last so that a record holds the finished frame, including virtual keys and played-back
    // input. It does nothing unless a file is open for recording.
    IO_WriteRecordFrame();
}

namespace {

// The poll, the mouse movement, the pads, the virtual keys, then the debug
// recorder or player.
void GatherInput() {
    // Has to come first: the movement below is worked out from the mouse position that the poll
    // reads.
    IO_PollDevices();

    // A locked mouse is put back to the window's centre every frame, so its distance from there is
    // the movement. In an 800 by 600 window the centre is 400, 300, and a cursor read at 410, 295
    // gives 10, -5.
    if (IOHook_MouseLocked()) {
        int32_t width = 0;
        int32_t height = 0;
        IOHook_WindowSize(&width, &height);
        const int32_t centreX = width / 2;
        const int32_t centreY = height / 2;
        if (g_IOFrame.lockWarmUp > 0) {
            --g_IOFrame.lockWarmUp;
            g_IOFrame.mouseDeltaX = 0;
            g_IOFrame.mouseDeltaY = 0;
        } else {
            g_IOFrame.mouseDeltaX = g_IOFrame.mouseX - centreX;
            g_IOFrame.mouseDeltaY = g_IOFrame.mouseY - centreY;
        }
        // Also done during the warm-up, so that the first reported movement is measured from a
        // cursor already centred.
        IOHook_WarpMouse(centreX, centreY);
    } else {
        g_IOFrame.mouseDeltaX = g_IOFrame.mouseX - g_IOFrame.previousMouseX;
        g_IOFrame.mouseDeltaY = g_IOFrame.mouseY - g_IOFrame.previousMouseY;
    }
    // Kept up to date while locked too; otherwise the first unlocked frame would be compared with
    // a position from before the lock.
    g_IOFrame.previousMouseX = g_IOFrame.mouseX;
    g_IOFrame.previousMouseY = g_IOFrame.mouseY;

    Gamepad_Update();
    VirtualKey_Update();

    // Comes after the pads and virtual keys so that a recording includes their effect and a
    // playback overwrites it. The two modes exclude each other, as starting one is refused while
    // the other runs.
    if (InputPlayback_State().recording) {
        InputPlayback_RecordFrame();
    } else if (InputPlayback_State().playing) {
        InputPlayback_PlayFrame();
    }
}

}  // namespace

void IO_End() {
    Gamepad_Shutdown();
    IO_CloseRecordFile();
    // Frees buffers through the buffer table, so the table must still exist when IO_End runs.
    InputPlayback_Reset();
    Joystick_Reset();
    VirtualKey_FreeTable();
    Keyboard_ReleaseInjectedKeys();
}

void IO_ReadOptions(const IniFile* options) {}

// Covers the keyboard, the typed string and pointer device 0; the other devices keep their state.
void IO_ClearAll() {
    g_IOStringLength = 0;
    g_IOFrame.string[0] = 0;
    // The terminator in entry 0 makes both strings empty; what lies behind it is left over and not
    // read as text.
    std::memcpy(g_IOMessage.string, g_IOFrame.string, sizeof g_IOMessage.string);
    ForgetKeysAndCharacter();
    g_IOFrame.button[0] = 0;
    g_IOFrame.lastButton[0] = 0;
    g_IOMessage.button = 0;
    g_IOMessage.lastButton = 0;
    ClearFlags(g_IOFrame.buttonDown[0], g_IOFrame.buttonPressed[0], g_IOFrame.buttonReleased[0]);
    ClearFlags(g_IOMessage.buttonDown, g_IOMessage.buttonPressed, g_IOMessage.buttonReleased);
    ReleaseTouchQuietly(0);
    g_IOFrame.wheelUp[0] = 0;
    g_IOFrame.wheelDown[0] = 0;
    g_IOMessage.wheelUp = 0;
    g_IOMessage.wheelDown = 0;
}

// Leaves the typed string and its length alone, which IO_ClearAll does not.
void IO_ClearKeyboard() { ForgetKeysAndCharacter(); }

// The current and last key stay as they are, even when they name this key.
void IO_ClearKey(int32_t key) {
    if (!IO_IsKey(key)) return;
    g_IOFrame.keyDown[key] = 0;
    g_IOFrame.keyPressed[key] = 0;
    g_IOFrame.keyReleased[key] = 0;
    g_IOMessage.keyDown[key] = 0;
    g_IOMessage.keyPressed[key] = 0;
    g_IOMessage.keyReleased[key] = 0;
}

void IO_ClearMouseDevice(int32_t device) {
    if (!IO_IsDevice(device)) return;
    g_IOFrame.button[device] = 0;
    g_IOFrame.lastButton[device] = 0;
    ClearFlags(g_IOFrame.buttonDown[device], g_IOFrame.buttonPressed[device], g_IOFrame.buttonReleased[device]);
    ReleaseTouchQuietly(device);
    g_IOFrame.wheelUp[device] = 0;
    g_IOFrame.wheelDown[device] = 0;
    // The message state has a single set of mouse buttons and wheel flags, which the clears treat
    // as device 0's. Clearing another device must not release the mouse.
    if (device != 0) return;
    g_IOMessage.button = 0;
    g_IOMessage.lastButton = 0;
    ClearFlags(g_IOMessage.buttonDown, g_IOMessage.buttonPressed, g_IOMessage.buttonReleased);
    g_IOMessage.wheelUp = 0;
    g_IOMessage.wheelDown = 0;
}

void IO_ClearMouseButton(int32_t button, int32_t device) {
    if (!IO_IsButton(button) || !IO_IsDevice(device)) return;
    g_IOFrame.buttonDown[device][button - 1] = 0;
    g_IOFrame.buttonPressed[device][button - 1] = 0;
    g_IOFrame.buttonReleased[device][button - 1] = 0;
    if (device == 0) {
        g_IOMessage.buttonDown[button - 1] = 0;
        g_IOMessage.buttonPressed[button - 1] = 0;
        g_IOMessage.buttonReleased[button - 1] = 0;
    }
    // Drops this button's bit alone, where ReleaseTouchQuietly replaces the whole value. For
    // button 3 the mask is 1 << 2 = 4, so a value of 5 keeps bit 1, and the added flag holds back
    // the release.
    g_IOMessage.touch[device] = (g_IOMessage.touch[device] & ~(1 << (button - 1))) | IO_TOUCH_NO_RELEASE;
}

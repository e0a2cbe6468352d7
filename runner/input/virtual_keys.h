// On-screen virtual keys that turn touches (and the held left mouse button)
// inside a GUI rectangle into key or button state; keys that scripts inject
// into the system's key queue; and the window-to-GUI input transform. Main
// thread only.
#pragma once

#include <cstdint>

class IBuffer;

// One virtual key. The script handle is index + 1.
struct VirtualKey {
    uint16_t flags;  // VIRTUAL_KEY_IN_USE, VIRTUAL_KEY_VISIBLE
    uint16_t index;  // position in the table, fixed
    int32_t x1;      // GUI rectangle; x2 and y2 excluded
    int32_t y1;
    int32_t x2;
    int32_t y2;
    int32_t width;
    int32_t height;
    int32_t spare[2];     // always 0
    int32_t keyCode;      // the key it drives; 0: it drives mouseButton instead
    int32_t mouseButton;  // button 1..5 of device 0 when keyCode is 0
};

constexpr uint16_t VIRTUAL_KEY_IN_USE = 1;
constexpr uint16_t VIRTUAL_KEY_VISIBLE = 2;
// Entries of the table.
constexpr int32_t VIRTUAL_KEY_CAPACITY = 128;
// First word of the saved form of the table.
constexpr int32_t VIRTUAL_KEY_SAVE_TAG = 854;

// Makes the table (128 unused entries); IO_Init calls it.
void VirtualKey_CreateTable();
// Drops the table; IO_End calls it. Until the next create nothing responds.
void VirtualKey_FreeTable();
// The number of entries that handles may name: 128, or the count of a
// loaded table; 0 while there is no table.
int32_t VirtualKey_Count();
// Entry index (0..count-1), or null.
VirtualKey* VirtualKey_Get(int32_t index);
// The first entry not in use, -1 when all are (or there is no table).
int32_t VirtualKey_FindFree();
// Marks entry index (0..count-1) not in use; other indices are ignored.
void VirtualKey_Delete(int32_t index);
// Marks every entry not in use; called when a room ends.
void VirtualKey_ClearAll();
// Once per frame from IO_Update: the pointers of the snapshot (each used
// once) press, hold and release the keys whose rectangles they are in.
// Only entries 0..31 respond.
void VirtualKey_Update();
// Once per frame after the draw: the visible entries as white rectangles
// over the window.
void VirtualKey_Draw();
// Writes the table to a saved game; false when the buffer refused a write.
bool VirtualKey_Save(IBuffer* buffer);
// Reads a table written by VirtualKey_Save; false (nothing changed) when the
// buffer holds no such table.
bool VirtualKey_Load(IBuffer* buffer);

// keyboard_key_press / keyboard_key_release for codes 1..254: sends the key
// through the platform and remembers that it is held by script.
void Keyboard_InjectKey(int32_t key, bool down);
// Releases every key that script pressed and did not release; IO_End calls it.
void Keyboard_ReleaseInjectedKeys();

// Sets the window-to-GUI transform (4x4, translation in m[12] and m[13]);
// the room drawing sets it with the GUI projection each frame. Identity at start.
void Input_SetTransform(const float matrix[16]);
// A window point mapped to GUI x, to GUI y, or to both.
float Input_TransformX(float x, float y);
float Input_TransformY(float x, float y);
void Input_TransformPoint(float x, float y, float* guiX, float* guiY);

// The virtual-key table with its per-frame update, drawing and saved form,
// the keys injected by script, and the window-to-GUI input transform.
#include "runner/input/virtual_keys.h"

#include <cmath>
#include <cstring>

#include "runner/core/rvalue.h"
#include "runner/data/buffer.h"
#include "runner/input/input_internal.h"

namespace {

// Entries that can respond: one bit each in the 32-bit hit masks.
constexpr int32_t kHitMaskEntries = 32;
// The first and last codes that script may inject.
constexpr int32_t kFirstInjectable = 1;
constexpr int32_t kLastInjectable = 254;

// Entries live in this fixed array for the whole run; g_count decides how many can be reached, and
// 0 stands for no table. Unused entries are included in the count.
VirtualKey g_table[VIRTUAL_KEY_CAPACITY];
bool g_tableExists = false;
int32_t g_count = 0;
// Bit i is set while a pointer touches entry i. Comparing it with the mask of the update before
// tells a new touch or a lift from a steady state.
uint32_t g_hitMask = 0;
uint32_t g_previousHitMask = 0;

// Holds 1 for each code whose last injection was a key-down, so that shutdown can let go of
// exactly those.
uint8_t g_injected[IO_KEY_COUNT];

// Starts as the identity, so GUI coordinates equal client pixels until Input_SetTransform is
// called.
float g_transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A GUI coordinate truncated toward zero; out-of-range values saturate.
int32_t TruncateToInt(float value) {
    // Converting NaN or an out-of-range float to an integer is undefined in C++, so those cases
    // are answered first. As a float, 2147483647 rounds up to 2147483648, which is why the upper
    // test uses >=.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The right and bottom edges are excluded, so two entries sharing an edge are not both hit there:
// with x1 0 and x2 100, 99 hits and 100 does not. A rectangle of zero or negative size is not hit
// at all.
bool Hits(const VirtualKey& key, int32_t x, int32_t y) {
    return x >= key.x1 && x < key.x2 && y >= key.y1 && y < key.y2;
}

// Writes over the frame state that the poll has just rebuilt, so it has to run after the poll. A
// nonzero keyCode takes precedence and mouseButton is then ignored. An entry that is neither
// touched nor just released writes nothing, which leaves the real keyboard and mouse state as
// polled.
void DriveKey(const VirtualKey& key, bool hit, bool changed) {
    if (key.keyCode != 0) {
        // The code indexes the frame arrays directly, and VirtualKey_Load stores codes as it reads
        // them, so the range is checked here.
        if (!IO_IsKey(key.keyCode)) return;
        if (hit) {
            g_IOFrame.keyDown[key.keyCode] = 1;
            if (changed) g_IOFrame.keyPressed[key.keyCode] = 1;
        } else if (changed) {
            g_IOFrame.keyDown[key.keyCode] = 0;
            g_IOFrame.keyReleased[key.keyCode] = 1;
        }
        return;
    }
    if (!IO_IsButton(key.mouseButton)) return;
    // A button is held in every frame the key is touched, its first one too,
    // as a key is; the poll rebuilds the held state every frame.
    const int32_t b = key.mouseButton - 1;
    if (hit) {
        g_IOFrame.buttonDown[0][b] = 1;
        if (changed) g_IOFrame.buttonPressed[0][b] = 1;
    } else if (changed) {
        g_IOFrame.buttonReleased[0][b] = 1;
    }
}

bool WriteInt(IBuffer* buffer, int32_t type, int32_t number) {
    RValue value;
    RValue_InitReal(&value, number);
    return buffer->Write(type, &value) == BUFFER_OK;
}

// On a failed read *number keeps its old value, so callers must test the result before using it.
bool ReadInt(IBuffer* buffer, int32_t type, int32_t* number) {
    RValue value;
    RValue_InitUndefined(&value);
    if (buffer->Read(type, &value) != BUFFER_OK) return false;
    *number = RValue_AsInt32(&value);
    return true;
}

// The fields of an entry in their saved order, after flags and index.
int32_t* SavedFields(VirtualKey& key, int32_t field) {
    // This order is the saved format: changing it makes earlier saves load into the wrong fields.
    // The list's length must match kSavedFieldCount, which bounds the field argument.
    int32_t* fields[] = {&key.x1,    &key.y1,    &key.x2,      &key.y2,      &key.width,
                         &key.height, &key.spare[0], &key.spare[1], &key.keyCode, &key.mouseButton};
    return fields[field];
}
constexpr int32_t kSavedFieldCount = 10;

}  // namespace

void VirtualKey_CreateTable() {
    for (int32_t i = 0; i < VIRTUAL_KEY_CAPACITY; ++i) {
        g_table[i] = {};
        // Resetting the entry also zeroes its index, so the position is written back afterwards.
        g_table[i].index = static_cast<uint16_t>(i);
    }
    g_count = VIRTUAL_KEY_CAPACITY;
    g_hitMask = 0;
    g_previousHitMask = 0;
    g_tableExists = true;
}

void VirtualKey_FreeTable() {
    g_tableExists = false;
    g_count = 0;
}

int32_t VirtualKey_Count() { return g_count; }

// A null result covers a bad index and a missing table alike; an entry that is not in use is still
// returned.
VirtualKey* VirtualKey_Get(int32_t index) { return index >= 0 && index < g_count ? &g_table[index] : nullptr; }

// Returns the lowest free position without reserving it: until the caller sets VIRTUAL_KEY_IN_USE,
// the next call gives the same one. The result is -1 when the table is full or absent.
int32_t VirtualKey_FindFree() {
    for (int32_t i = 0; i < g_count; ++i) {
        if (!(g_table[i].flags & VIRTUAL_KEY_IN_USE)) return i;
    }
    return -1;
}

void VirtualKey_Delete(int32_t index) {
    if (VirtualKey* key = VirtualKey_Get(index)) key->flags = 0;
}

void VirtualKey_ClearAll() {
    for (int32_t i = 0; i < g_count; ++i) g_table[i].flags = 0;
}

// First collects which entries the pointers touch, then drives each entry once, so several fingers
// on one entry count as a single touch. If the mask goes from 8 to 9, entry 3 is merely held while
// entry 0 is pressed.
void VirtualKey_Update() {
    if (!g_tableExists) return;
    const int32_t responding = g_count < kHitMaskEntries ? g_count : kHitMaskEntries;
    g_hitMask = 0;
    PointerSlot* snapshot = IO_PointerSnapshot();
    for (int32_t s = 0; s < IO_POINTER_SLOTS; ++s) {
        PointerSlot& pointer = snapshot[s];
        // A slot in use has bit 31 set, which makes the signed state negative.
        if (pointer.state >= 0) continue;
        const float px = static_cast<float>(pointer.x);
        const float py = static_cast<float>(pointer.y);
        const int32_t gx = TruncateToInt(Input_TransformX(px, py));
        const int32_t gy = TruncateToInt(Input_TransformY(px, py));
        for (int32_t i = 0; i < responding; ++i) {
            if ((g_table[i].flags & VIRTUAL_KEY_IN_USE) && Hits(g_table[i], gx, gy)) g_hitMask |= 1u << i;
        }
        // Each copy of a pointer counts once.
        pointer.state = IO_POINTER_FREE;
    }
    for (int32_t i = 0; i < responding; ++i) {
        if (!(g_table[i].flags & VIRTUAL_KEY_IN_USE)) continue;
        const uint32_t bit = 1u << i;
        DriveKey(g_table[i], (g_hitMask & bit) != 0, ((g_hitMask ^ g_previousHitMask) & bit) != 0);
    }
    g_previousHitMask = g_hitMask;
}

void VirtualKey_Draw() {
    if (!g_tableExists) return;
    InputQuad quads[VIRTUAL_KEY_CAPACITY];
    int32_t count = 0;
    int32_t windowW = 0;
    int32_t windowH = 0;
    IOHook_WindowSize(&windowW, &windowH);
    int32_t guiW = windowW;
    int32_t guiH = windowH;
    // The hook may have written to the sizes before reporting failure, so the window size is put
    // back.
    if (!IOHook_GuiSize(&guiW, &guiH)) {
        guiW = windowW;
        guiH = windowH;
    }
    if (guiW <= 0 || guiH <= 0) return;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    IOHook_LetterboxOrigin(&offsetX, &offsetY);
    // Entries are stored in GUI units but drawn in window pixels inside the letterbox. With a
    // window height of 1200, an offset of 60 and a GUI height of 540, scaleY is (1200 - 120) / 540
    // = 2, so y1 = 100 lands at 260.
    const float scaleX = static_cast<float>(windowW - 2 * offsetX) / static_cast<float>(guiW);
    const float scaleY = static_cast<float>(windowH - 2 * offsetY) / static_cast<float>(guiH);
    for (int32_t i = 0; i < g_count; ++i) {
        const VirtualKey& key = g_table[i];
        if (!(key.flags & VIRTUAL_KEY_VISIBLE)) continue;
        quads[count++] = {static_cast<float>(key.x1) * scaleX + static_cast<float>(offsetX),
                          static_cast<float>(key.y1) * scaleY + static_cast<float>(offsetY),
                          static_cast<float>(key.x2) * scaleX + static_cast<float>(offsetX),
                          static_cast<float>(key.y2) * scaleY + static_cast<float>(offsetY)};
    }
    if (count > 0) IOHook_DrawQuads(quads, count);
}

bool VirtualKey_Save(IBuffer* buffer) {
    bool ok = WriteInt(buffer, buffer_s32, VIRTUAL_KEY_SAVE_TAG) && WriteInt(buffer, buffer_s32, g_count);
    for (int32_t i = 0; ok && i < g_count; ++i) {
        VirtualKey& key = g_table[i];
        // The 16-bit fields pass through a signed type and keep their bits: 40000 is written as
        // -25536, and the cast in VirtualKey_Load turns it back into 40000.
        ok = WriteInt(buffer, buffer_s16, static_cast<int16_t>(key.flags)) &&
             WriteInt(buffer, buffer_s16, static_cast<int16_t>(key.index));
        for (int32_t field = 0; ok && field < kSavedFieldCount; ++field) {
            ok = WriteInt(buffer, buffer_s32, *SavedFields(key, field));
        }
    }
    return ok;
}

bool VirtualKey_Load(IBuffer* buffer) {
    int32_t tag = 0;
    int32_t count = 0;
    if (!ReadInt(buffer, buffer_s32, &tag) || tag != VIRTUAL_KEY_SAVE_TAG) return false;
    // The table has room for 128 entries; a larger count is not a table.
    if (!ReadInt(buffer, buffer_s32, &count) || count < 0 || count > VIRTUAL_KEY_CAPACITY) return false;
    VirtualKey loaded[VIRTUAL_KEY_CAPACITY];
    // Reading goes into a copy, so a buffer that ends early leaves the live table untouched.
    // Positions from count upward keep their present contents.
    std::memcpy(loaded, g_table, sizeof loaded);
    for (int32_t i = 0; i < count; ++i) {
        VirtualKey& key = loaded[i];
        int32_t flags = 0;
        int32_t index = 0;
        if (!ReadInt(buffer, buffer_s16, &flags) || !ReadInt(buffer, buffer_s16, &index)) return false;
        key.flags = static_cast<uint16_t>(flags);
        // An entry's index is its position; handles are made from it.
        key.index = static_cast<uint16_t>(i);
        for (int32_t field = 0; field < kSavedFieldCount; ++field) {
            if (!ReadInt(buffer, buffer_s32, SavedFields(key, field))) return false;
        }
    }
    std::memcpy(g_table, loaded, sizeof g_table);
    g_count = count;
    g_tableExists = true;
    return true;
}

// Codes outside 1..254 are dropped before they reach the hook or the record of held keys.
void Keyboard_InjectKey(int32_t key, bool down) {
    if (key < kFirstInjectable || key > kLastInjectable) return;
    IOHook_InjectKey(key, down);
    g_injected[key] = down ? 1 : 0;
}

void Keyboard_ReleaseInjectedKeys() {
    for (int32_t key = kFirstInjectable; key <= kLastInjectable; ++key) {
        if (!g_injected[key]) continue;
        IOHook_InjectKey(key, false);
        // Clearing the mark makes a second call do nothing for this key.
        g_injected[key] = 0;
    }
}

void Input_SetTransform(const float matrix[16]) { std::memcpy(g_transform, matrix, sizeof g_transform); }

// Elements 12 and 13 hold the translation. With element 0 at 0.5, element 4 at 0 and element 12 at
// -10, x = 100 becomes 40.
float Input_TransformX(float x, float y) { return x * g_transform[0] + y * g_transform[4] + g_transform[12]; }

float Input_TransformY(float x, float y) { return x * g_transform[1] + y * g_transform[5] + g_transform[13]; }

void Input_TransformPoint(float x, float y, float* guiX, float* guiY) {
    *guiX = Input_TransformX(x, y);
    *guiY = Input_TransformY(x, y);
}

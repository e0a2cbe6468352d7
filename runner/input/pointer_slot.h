// One entry of the window's table of touch, pen and mouse pointers, as the
// input layer reads and writes it. The window owns the table and hands it to
// the input layer with IO_SetPointerTable (input_messages.h).
#pragma once

#include <cstdint>

// One pointer. A slot is in use while state has bit 31 set. The field list
// must stay identical wherever this record is declared.
struct PointerSlot {
    int32_t state;
    int32_t x;  // client pixels
    int32_t y;
    int32_t reserved;
    int32_t pointerId;  // touch pointer id; 0 the mouse; -1 after release
};
static_assert(sizeof(PointerSlot) == 20, "a pointer slot is five 32-bit words");

// Entries of the pointer table; slots 0..9 are also pointer devices 0..9.
constexpr int32_t IO_POINTER_SLOTS = 128;
constexpr int32_t IO_POINTER_DEVICES = 10;
// Slot states: just went down, moved or held, free.
constexpr int32_t IO_POINTER_PRESSED = static_cast<int32_t>(0x80000003u);
constexpr int32_t IO_POINTER_HELD = static_cast<int32_t>(0x80000002u);
constexpr int32_t IO_POINTER_FREE = 0;

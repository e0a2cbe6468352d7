// The animated GIF writer: gif_open starts an image of a fixed size,
// gif_add_surface appends a surface's pixels as a frame (the fixed 3-3-2
// palette, or a palette the quantiser makes for the frame), gif_save writes
// the file to the save area and gif_save_buffer hands it over in a buffer.
// giflib encodes into an engine buffer; the GIF table's slot index is the id
// scripts hold. Main thread.
#pragma once

#include <cstdint>
#include <span>

#include "runner/core/builtin_row.h"

// The fixed palette's entry of a colour: r x 32 + g x 4 + b from the top
// three bits of red and green and the top two of blue.
uint8_t Gif_FixedPaletteIndex(uint8_t red, uint8_t green, uint8_t blue);
// Entry i of the fixed palette as red, green, blue.
void Gif_FixedPaletteEntry(int32_t index, uint8_t rgb[3]);

// Closes every GIF still open and frees its buffer (game end and restart,
// shutdown).
void Gif_FreeAll();
// The number of slots in the table, empty ones included (tests).
int32_t Gif_SlotCount();

// gif_add_surface, gif_save, gif_save_buffer and gif_open, in the
// miscellaneous family's order.
std::span<const BuiltinRow> Builtins_GifRows();

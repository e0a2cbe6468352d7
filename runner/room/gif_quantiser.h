// The colour quantiser of the GIF writer: a neural network of 256 colours
// (NeuQuant, in its floating-point form with three reserved colours: black,
// white and the frame's first pixel) trained on one pixel in 30 of a frame,
// then used to map every pixel to the nearest of its colours.
#pragma once

#include <cstdint>

// The fewest pixels a frame must have to be trained.
constexpr int32_t GIF_QUANTISER_MIN_PIXELS = 503;

struct GifQuantised {
    uint8_t colours[256][3];  // red, green, blue of each table entry
};

// Trains the network on count pixels (each the bytes red, green, blue,
// alpha in memory; alpha is ignored), fills the colour table and writes
// each pixel's table index to indices (count bytes). False, touching
// nothing, for fewer than GIF_QUANTISER_MIN_PIXELS pixels.
bool GifQuantiser_Run(const uint32_t* pixels, int64_t count, GifQuantised* table, uint8_t* indices);

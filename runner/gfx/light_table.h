// The eight lights and the ambient colour of the built-in lit shader as
// scripts set them, kept beside the device's lighting block (which every
// change here also writes, marking it dirty). Main thread.
#pragma once

#include <cstdint>

constexpr int LIGHT_COUNT = 8;

// All zero at start (directional, disabled, black), ambient 0xFF000000.
struct LightTable {
    int32_t type[LIGHT_COUNT];         // 0 directional, 1 point
    float enabled[LIGHT_COUNT];        // 1 or 0
    float direction[LIGHT_COUNT][4];   // minus the unit direction, w 1 (directional)
    float position[LIGHT_COUNT][4];    // x, y, z, range (point)
    float colour[LIGHT_COUNT][4];      // bytes / 255, alpha 1
    uint8_t lightingEnabled;
    uint32_t ambient;
};

// The table as the built-ins left it.
const LightTable& Light_Table();
// The table back at its start values (the graphics shutdown, so that a
// further run in the process starts as the first did); the device's block is
// not written: a new device starts with its own.
void Light_Reset();
// A directional light; false (nothing changes) when the direction has no
// length or is not finite.
bool Light_DefineDirection(int index, float dx, float dy, float dz, uint32_t colour);
void Light_DefinePoint(int index, float x, float y, float z, float range, uint32_t colour);
void Light_Enable(int index, bool enabled);
void Light_SetAmbient(uint32_t colour);
void Light_SetLighting(bool enabled);
// [enabled, type, x, y, z, w, colour] of light index, as draw_light_get answers.
void Light_Get(int index, double out[7]);

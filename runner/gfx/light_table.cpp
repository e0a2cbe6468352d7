// The light table and the light built-ins: each change is kept here for
// read-back and written to the device's lighting block.
#include "runner/gfx/light_table.h"

#include <cmath>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/value_array.h"
#include "runner/gfx/builtins_3d.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/state_objects.h"

namespace {

// Keeps a readable copy of the lights, the ambient colour and the lighting switch in g_lights, and
// gives scripts the built-ins that change and read it. A setter stores its values in the table and
// then passes them on to the Lighting functions or, for the switch, to RenderStateManager, so the
// getters answer from the table without asking the device. The built-ins check the light index and
// unpack the arguments before they call the Light functions, which use the index unchecked.
constexpr float kByteToUnit = 0.003921569f;

LightTable StartTable() {
    LightTable table{};
    table.ambient = 0xFF000000u;
    return table;
}

LightTable g_lights = StartTable();

// The lowest byte goes to the first component and the top byte is dropped: 0x00FF8000 is stored as
// about (0, 0.502, 1, 1).
void StoreColour(int index, uint32_t colour) {
    float* out = g_lights.colour[index];
    out[0] = float(colour & 0xFF) * kByteToUnit;
    out[1] = float((colour >> 8) & 0xFF) * kByteToUnit;
    out[2] = float((colour >> 16) & 0xFF) * kByteToUnit;
    out[3] = 1.0f;
}

void Clear4(float* v) { v[0] = v[1] = v[2] = v[3] = 0.0f; }

}  // namespace

// The reference is to the live table, so a caller sees later changes through it.
const LightTable& Light_Table() { return g_lights; }

void Light_Reset() { g_lights = StartTable(); }

bool Light_DefineDirection(int index, float dx, float dy, float dz, uint32_t colour) {
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Written as a negated test so that a NaN length is refused too. Components whose squares
    // overflow to infinity or underflow to zero also end here, before anything is stored.
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    const float x = dx / length, y = dy / length, z = dz / length;
    g_lights.type[index] = 0;
    float* direction = g_lights.direction[index];
    // The table holds the reversed direction while the device call below gets the direction
    // itself: (0, 0, 2) is stored as (0, 0, -1) and passed on as (0, 0, 1).
    direction[0] = -x;
    direction[1] = -y;
    direction[2] = -z;
    direction[3] = 1.0f;
    // A light that was a point before must not keep its old position and range; Light_DefinePoint
    // clears the direction likewise.
    Clear4(g_lights.position[index]);
    StoreColour(index, colour);
    Lighting_SetDirectional(index, x, y, z, colour);
    return true;
}

void Light_DefinePoint(int index, float x, float y, float z, float range, uint32_t colour) {
    g_lights.type[index] = 1;
    Clear4(g_lights.direction[index]);
    float* position = g_lights.position[index];
    position[0] = x;
    position[1] = y;
    position[2] = z;
    position[3] = range;
    StoreColour(index, colour);
    Lighting_SetPoint(index, x, y, z, range, colour);
}

void Light_Enable(int index, bool enabled) {
    // Only the switch changes; type, place and colour stay, so a light can be turned off and on
    // without being defined again.
    g_lights.enabled[index] = enabled ? 1.0f : 0.0f;
    Lighting_SetEnabled(index, enabled);
}

void Light_SetAmbient(uint32_t colour) {
    g_lights.ambient = colour;
    Lighting_SetAmbient(colour);
}

void Light_SetLighting(bool enabled) {
    g_lights.lightingEnabled = enabled ? 1 : 0;
    RenderStateManager::SetLightingEnable(enabled);
}

void Light_Get(int index, double out[7]) {
    out[0] = g_lights.enabled[index] != 0.0f ? 1.0 : 0.0;
    out[1] = g_lights.type[index];
    if (g_lights.type[index] == 1) {
        for (int i = 0; i < 4; ++i) out[2 + i] = g_lights.position[index][i];
    } else {
        // Undoes the reversal made when the light was defined. A stored 0 would negate to -0, and
        // adding 0 turns that into a plain 0.
        for (int i = 0; i < 3; ++i) out[2 + i] = -g_lights.direction[index][i] + 0.0f;
        // A fixed 1, even for a light never defined, whose stored w is still 0.
        out[5] = 1.0;
    }
    const float* c = g_lights.colour[index];
    const auto byte = [](float unit) { return uint32_t(unit * 255.0f); };
    // Puts the bytes back in the order StoreColour took them apart. Alpha 1 fills the top byte, so
    // a light defined with 0x0000FF answers 0xFF0000FF, or 4278190335; a light never defined
    // answers 0.
    out[6] = double(byte(c[0]) + byte(c[1]) * 256u + byte(c[2]) * 65536u + byte(c[3]) * 16777216u);
}

namespace {

// Light indices are read as 32-bit integers and compared unsigned.
bool LightIndex(RValue* args, int argc, int* index) {
    const uint32_t value = uint32_t(Arg_GetInt32(args, argc, 0));
    // One comparison covers both ends: -1 becomes 4294967295 and fails like 8 does.
    if (value >= uint32_t(LIGHT_COUNT)) {
        Core_RaiseError("Light index out of range - must be between 0 and 7 (inclusive)");
        return false;
    }
    *index = int(value);
    return true;
}

float F(RValue* args, int argc, int i) { return Arg_GetFloat(args, argc, i); }
// The cast keeps the bit pattern, so -1 is the colour 0xFFFFFFFF.
uint32_t C(RValue* args, int argc, int i) { return uint32_t(Arg_GetInt32(args, argc, i)); }

#define BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

BUILTIN(F_LightDefineDirection) {
    (void)result;
    int index = 0;
    if (!LightIndex(args, argc, &index)) return;
    // The answer is dropped: a direction without length leaves the light as it was and raises no
    // error.
    Light_DefineDirection(index, F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), C(args, argc, 4));
}

BUILTIN(F_LightDefinePoint) {
    (void)result;
    int index = 0;
    if (!LightIndex(args, argc, &index)) return;
    Light_DefinePoint(index, F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4),
                      C(args, argc, 5));
}

BUILTIN(F_LightEnable) {
    (void)result;
    int index = 0;
    if (!LightIndex(args, argc, &index)) return;
    Light_Enable(index, Arg_GetBool(args, argc, 1));
}

BUILTIN(F_LightDefineAmbient) {
    (void)result;
    Light_SetAmbient(C(args, argc, 0));
}

BUILTIN(F_LightGetAmbient) {
    (void)argc, (void)args;
    // The colour is widened as unsigned, so the starting ambient reads as 4278190080 and not as a
    // negative number.
    RValue_InitReal(&result, double(g_lights.ambient));
}

BUILTIN(F_LightGet) {
    if (argc != 1) {
        Core_RaiseError("draw_light_get() - wrong number of arguments - should take light index");
        return;
    }
    // Checked here instead of through LightIndex because the error text differs; the unsigned
    // comparison is the same.
    const uint32_t index = uint32_t(Arg_GetInt32(args, argc, 0));
    if (index >= uint32_t(LIGHT_COUNT)) {
        Core_RaiseError("draw_light_get() - light index out of range");
        return;
    }
    double values[7];
    Light_Get(int(index), values);
    Array_FromReals(&result, values, 7);
}

BUILTIN(F_SetLighting) {
    (void)result;
    Light_SetLighting(Arg_GetBool(args, argc, 0));
}

BUILTIN(F_GetLighting) {
    (void)argc, (void)args;
    RValue_InitReal(&result, g_lights.lightingEnabled != 0 ? 1.0 : 0.0);
}

// The number in each row equals the count of arguments its function reads, index included, so the
// two must change together.
const BuiltinRow kLightRows[] = {
    {"draw_light_define_direction", 5, F_LightDefineDirection},
    {"draw_light_define_point", 6, F_LightDefinePoint},
    {"draw_light_enable", 2, F_LightEnable},
    {"draw_light_define_ambient", 1, F_LightDefineAmbient},
    {"draw_light_get_ambient", 0, F_LightGetAmbient},
    {"draw_light_get", 1, F_LightGet},
    {"draw_set_lighting", 1, F_SetLighting},
    {"draw_get_lighting", 0, F_GetLighting},
};

}  // namespace

std::span<const BuiltinRow> Builtins_LightRows() { return kLightRows; }

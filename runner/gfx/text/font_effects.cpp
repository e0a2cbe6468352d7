// The effect settings' struct form.
#include "runner/gfx/text/font_effects.h"

#include <algorithm>
#include <cmath>

#include "runner/core/object.h"
#include "runner/core/value_hooks.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_convert.h"

namespace {

// Moves font effect settings between a FontEffects record and a script struct. Reading looks each
// key up through Member and writes a field only when a value is found, so a partial struct changes
// just the keys it carries. Numbers are clamped on the way in, except the shadow offsets. Writing
// builds a new struct under the same keys, with the "Colour" spellings, so its output can be read
// back. The effectsEnabled field takes part in neither direction.
bool IsNumber(const RValue* v) {
    const uint32_t kind = RValue_Kind(v);
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// The member of a key, null when the struct lacks it (or leaves it unset).
const RValue* Member(ZQObjectBase* object, const char* key, const char* otherSpelling = nullptr) {
    const RValue* v = object->FindMemberByName(key);
    // The other spelling counts only when the first is absent or unset; with both set, the first
    // one wins.
    if ((v == nullptr || RValue_Kind(v) == VALUE_UNSET) && otherSpelling) v = object->FindMemberByName(otherSpelling);
    return v != nullptr && RValue_Kind(v) != VALUE_UNSET ? v : nullptr;
}

// A real clamped to a range; NaN takes the high end. (The bounds are exact
// in single precision, so clamping before the narrowing gives what a clamp
// in single precision would, without narrowing an out-of-range double.)
float Clamped(const RValue* v, float low, float high) {
    const double x = RValue_ToReal(v);
    if (std::isnan(x)) return high;
    // The clamp works on doubles and narrows last: with bounds 0 and 1, an alpha of 1.7 gives 1
    // and -3 gives 0.
    return float(std::clamp(x, double(low), double(high)));
}

void ReadRange(ZQObjectBase* o, const char* key, float* out, float low, float high) {
    if (const RValue* v = Member(o, key)) *out = Clamped(v, low, high);
}
void ReadFlag(ZQObjectBase* o, const char* key, uint8_t* out) {
    if (const RValue* v = Member(o, key)) *out = RValue_ToBool(v) ? 1 : 0;
}
// Colours are unsigned 32-bit words; the conversion wraps a 64-bit integer.
void ReadColour(ZQObjectBase* o, const char* key, const char* american, uint32_t* out) {
    // The cast keeps the low 32 bits, so an integer of 0x1FF000000 is stored as 0xFF000000.
    if (const RValue* v = Member(o, key, american)) *out = uint32_t(RValue_ToInt64(v));
}

}  // namespace

void FontEffects_ReadStruct(FontEffects* e, ZQObjectBase* o) {
    if (e == nullptr || o == nullptr) return;
    // Thickness alone checks the kind: a present value that is not a number gives 32, while a
    // number is clamped, so -40 becomes -32. An absent key still leaves the field alone.
    if (const RValue* v = Member(o, "thickness")) e->thickness = IsNumber(v) ? Clamped(v, -32.0f, 32.0f) : 32.0f;
    ReadColour(o, "coreColour", "coreColor", &e->coreColour);
    ReadRange(o, "coreAlpha", &e->coreAlpha, 0.0f, 1.0f);
    ReadFlag(o, "glowEnable", &e->glowEnable);
    ReadRange(o, "glowStart", &e->glowStart, 0.0f, 64.0f);
    ReadRange(o, "glowEnd", &e->glowEnd, 0.0f, 64.0f);
    ReadColour(o, "glowColour", "glowColor", &e->glowColour);
    ReadRange(o, "glowAlpha", &e->glowAlpha, 0.0f, 1.0f);
    ReadFlag(o, "outlineEnable", &e->outlineEnable);
    ReadRange(o, "outlineDistance", &e->outlineDistance, 0.0f, 64.0f);
    ReadColour(o, "outlineColour", "outlineColor", &e->outlineColour);
    ReadRange(o, "outlineAlpha", &e->outlineAlpha, 0.0f, 1.0f);
    ReadFlag(o, "dropShadowEnable", &e->dropShadowEnable);
    ReadRange(o, "dropShadowSoftness", &e->dropShadowSoftness, 0.0f, 64.0f);
    // Offsets are signed distances and take no clamp, so a shadow may lie to either side at any
    // distance.
    if (const RValue* v = Member(o, "dropShadowOffsetX")) e->dropShadowOffsetX = float(RValue_ToReal(v));
    if (const RValue* v = Member(o, "dropShadowOffsetY")) e->dropShadowOffsetY = float(RValue_ToReal(v));
    ReadColour(o, "dropShadowColour", "dropShadowColor", &e->dropShadowColour);
    ReadRange(o, "dropShadowAlpha", &e->dropShadowAlpha, 0.0f, 1.0f);
}

void FontEffects_WriteStruct(const FontEffects& e, RValue* result) {
    ZQObjectBase* o = ZQObjectBase_Alloc(Object_DefaultCapacity(), int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    o->AddRealByName("thickness", e.thickness, 0);
    // Colours go in as reals because a word such as the default 0xFFFFFFFF does not fit a signed
    // 32-bit integer; as a real it stays 4294967295.
    o->AddRealByName("coreColour", e.coreColour, 0);
    o->AddRealByName("coreAlpha", e.coreAlpha, 0);
    o->AddBoolByName("glowEnable", e.glowEnable != 0, 0);
    o->AddRealByName("glowStart", e.glowStart, 0);
    o->AddRealByName("glowEnd", e.glowEnd, 0);
    o->AddRealByName("glowColour", e.glowColour, 0);
    o->AddRealByName("glowAlpha", e.glowAlpha, 0);
    o->AddBoolByName("outlineEnable", e.outlineEnable != 0, 0);
    o->AddRealByName("outlineDistance", e.outlineDistance, 0);
    o->AddRealByName("outlineColour", e.outlineColour, 0);
    o->AddRealByName("outlineAlpha", e.outlineAlpha, 0);
    o->AddBoolByName("dropShadowEnable", e.dropShadowEnable != 0, 0);
    o->AddRealByName("dropShadowSoftness", e.dropShadowSoftness, 0);
    o->AddRealByName("dropShadowOffsetX", e.dropShadowOffsetX, 0);
    o->AddRealByName("dropShadowOffsetY", e.dropShadowOffsetY, 0);
    o->AddRealByName("dropShadowColour", e.dropShadowColour, 0);
    o->AddRealByName("dropShadowAlpha", e.dropShadowAlpha, 0);
    RValue_InitObject(result, o);
}

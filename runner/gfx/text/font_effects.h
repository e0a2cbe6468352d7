// The effect settings of distance-field fonts (fill, glow, outline and drop
// shadow) and their struct form: read from a script struct with clamps, and
// written as a new struct of all eighteen keys.
#pragma once

#include <cstdint>

struct RValue;
class ZQObjectBase;

struct FontEffects {
    uint8_t effectsEnabled = 0;
    float thickness = 0.0f;
    uint32_t coreColour = 0xFFFFFFFFu;
    float coreAlpha = 1.0f;
    uint8_t glowEnable = 0;
    float glowStart = 0.0f;
    float glowEnd = 32.0f;
    uint32_t glowColour = 0xFFFFFFFFu;
    float glowAlpha = 1.0f;
    uint8_t outlineEnable = 0;
    float outlineDistance = 1.0f;
    uint32_t outlineColour = 0xFFFFFFFFu;
    float outlineAlpha = 1.0f;
    uint8_t dropShadowEnable = 0;
    float dropShadowSoftness = 0.0f;
    float dropShadowOffsetX = 0.0f, dropShadowOffsetY = 0.0f;
    uint32_t dropShadowColour = 0xFF000000u;
    float dropShadowAlpha = 1.0f;
};

// Takes every key the struct has ("...Colour" keys also as "...Color");
// absent keys keep their values. Null changes nothing.
void FontEffects_ReadStruct(FontEffects* effects, ZQObjectBase* object);
// A new struct with the eighteen keys (colours as numbers, enables as
// booleans) in result.
void FontEffects_WriteStruct(const FontEffects& effects, RValue* result);

// The three walks that draw a room's layers: drawing every element of the
// layers of a class mask, sending one draw sub-event to the instances on
// them, and the pre-draw walk that clears the target just before the first
// instance that draws. Layers are visited from the farthest (last in the
// list) to the nearest. Main thread only.
#pragma once

#include <cstdint>

#include "runner/gfx/viewport.h"

struct RoomLayer;
struct LayerElement;
struct LayerTextElement;

// Sub-events of the draw event type.
constexpr int32_t DRAW_EVENT_NORMAL = 0;
constexpr int32_t DRAW_EVENT_GUI = 64;
constexpr int32_t DRAW_EVENT_BEGIN = 72;
constexpr int32_t DRAW_EVENT_END = 73;
constexpr int32_t DRAW_EVENT_GUI_BEGIN = 74;
constexpr int32_t DRAW_EVENT_GUI_END = 75;
constexpr int32_t DRAW_EVENT_PRE = 76;
constexpr int32_t DRAW_EVENT_POST = 77;

// Class masks of the walks: room and view-space layers, GUI-space layers.
constexpr int32_t LAYER_MASK_ROOM_AND_VIEW = 3;
constexpr int32_t LAYER_MASK_GUI = 4;

// Selects a layer's shader (shader_set) unless it is -1; the walks reset it
// after the layer.
void Layer_SetShader(int32_t shader);

// Draws every shown element of the visible layers whose class matches mask,
// in the current room; nothing without one.
void Layers_Draw(const GR_CullRect& cull, int32_t mask);
// Sends draw event (type, number) to every drawable instance on the visible
// layers whose class matches mask; the rectangle becomes the cull rectangle.
void Layers_PerformDrawEvent(const GR_CullRect& rect, int32_t type, int32_t number, int32_t mask);
// The pre-draw walk over every visible layer; with clearFirst the current
// target is cleared with the window colour just before the first instance
// that gets the event. Answers whether it cleared.
bool Layers_PerformPreDraw(const GR_CullRect& rect, int32_t type, int32_t number, bool clearFirst);
// Draws a background element: its sprite tiled or stretched over the
// cull rectangle, or without a sprite its colour over the whole viewport.
void Layer_DrawBackground(const GR_CullRect& cull, RoomLayer* layer, LayerElement* element);
// Draws a text element: moved by its origin, scaled, turned and placed at
// its x and y (the layer's offsets are not added), then laid out and drawn
// in its frame. Nothing without text.
void Layer_DrawText(const GR_CullRect& cull, RoomLayer* layer, LayerTextElement* element);

// One drawing depth for every layer instead of each layer's own
// (layer_force_draw_depth); off, at 0, until set.
void Layers_SetForcedDepth(bool force, float depth);
bool Layers_DepthForced();
float Layers_ForcedDepth();

// Clears the current target (its viewport) with a window colour (red in
// the low byte), opaque.
void Draw_ClearTarget(uint32_t colour);
// The window colour the clears use (0xFFFFFF until set).
void Draw_SetWindowColour(uint32_t colour);
uint32_t Draw_GetWindowColour();

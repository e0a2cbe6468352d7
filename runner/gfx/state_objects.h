// The state block: render and sampler states in device terms, the lighting
// block, and the state objects and built-in constant buffers made from them.
// Values arrive from the render state manager's flush (or are set directly
// around the clear quad and the back-buffer blit) and only mark what they
// feed dirty; the objects are rebuilt, from a cache of every description
// made so far, right before the next draw. Main thread only.
#pragma once

#include <cstdint>

// Dirty bits of the state block.
constexpr uint32_t D3D_DIRTY_TRANSFORM = 0x1;
constexpr uint32_t D3D_DIRTY_BLEND = 0x2;
constexpr uint32_t D3D_DIRTY_DEPTH_STENCIL = 0x4;
constexpr uint32_t D3D_DIRTY_RASTERIZER = 0x8;
constexpr uint32_t D3D_DIRTY_SAMPLER0 = 0x10;  // << stage, 8 stages
constexpr uint32_t D3D_DIRTY_PIXEL_MATERIAL = 0x1000;
constexpr uint32_t D3D_DIRTY_VERTEX_MATERIAL = 0x2000;
constexpr uint32_t D3D_DIRTY_LIGHTING = 0x4000;
constexpr uint32_t D3D_DIRTY_ALL = 0x7FFF;
// The built-in constant buffers.
constexpr uint32_t D3D_DIRTY_BUILTIN_BUFFERS =
    D3D_DIRTY_TRANSFORM | D3D_DIRTY_PIXEL_MATERIAL | D3D_DIRTY_VERTEX_MATERIAL | D3D_DIRTY_LIGHTING;

// Sizes of the built-in constant buffers in bytes.
constexpr uint32_t D3D_TRANSFORM_BUFFER_SIZE = 192;
constexpr uint32_t D3D_VERTEX_MATERIAL_BUFFER_SIZE = 16;
constexpr uint32_t D3D_PIXEL_MATERIAL_BUFFER_SIZE = 32;
constexpr uint32_t D3D_LIGHTING_BUFFER_SIZE = 528;

// Stores a render state (index and value as the render state manager keeps
// them) and marks the object it feeds; indices that feed nothing are ignored.
void GR_D3D_SetRenderState(int index, uint32_t value);
// Stores sampler state 0 to 8 of a stage; marks the stage's sampler only
// while a texture is recorded on the stage.
void GR_D3D_SetSamplerState(int stage, int index, uint32_t value);
// Marks a stage's sampler for sending: called when a texture lands on a
// stage that had none.
void GR_D3D_MarkSamplerDirty(int stage);
// Marks the transform buffer (the matrix table changed).
void GR_D3D_MarkTransformDirty();
// Marks the built-in constant buffers: a user shader has bound its own.
void GR_D3D_MarkBuiltinBuffersDirty();
// Marks everything (device creation).
void GR_D3D_SetAllDirty();
// The dirty bits now.
uint32_t GR_D3D_DirtyBits();
// The lighting value last stored (render state 21 as last applied).
bool GR_D3D_LightingEnabled();
// True when the alpha test and fog are both off, so that a built-in pair can
// draw with its plain pixel stage.
bool GR_D3D_PixelStagePlain();

// Rebuilds and binds the dirty state objects and, when a built-in pair
// draws (builtIn), uploads and binds the dirty built-in constant buffers.
// Called right before each draw.
void GR_D3D_ApplyStates(bool builtIn);
// Initial values: blending off, depth test on, factors one / zero, no
// culling, lighting on, solid fill; every object marked.
void GR_D3D_ResetStateBlock();
// Keeps one copy of all values, and puts it back (marking every object but
// the transform and lighting buffers).
void GR_D3D_SaveStateBlock();
void GR_D3D_RestoreStateBlock();
// Releases every state object, cached description and built-in buffer
// (device loss and shutdown).
void GR_D3D_ReleaseStates();

// Writers of the lighting block; each marks the lighting buffer. Indices
// above 7 are ignored. Colours are 0xBBGGRR.
void Lighting_SetDirectional(int index, float x, float y, float z, uint32_t colour);
void Lighting_SetPoint(int index, float x, float y, float z, float range, uint32_t colour);
void Lighting_SetEnabled(int index, bool enabled);
void Lighting_SetAmbient(uint32_t colour);

// Number of distinct objects of each kind made since the last release
// (the state-object caches' sizes).
struct D3DStateCacheCounts {
    int blend = 0;
    int depthStencil = 0;
    int rasterizer = 0;
    int sampler = 0;
};
D3DStateCacheCounts GR_D3D_CacheCounts();

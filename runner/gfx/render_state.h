// The render state manager: the render and sampler states that scripts and
// drawing code ask for, kept as asked (current) and as last sent to the
// state block (applied), with a dirty bit per value so that only changes are
// sent, once, when the batch is flushed; plus a stack of whole state sets.
// Main thread only.
#pragma once

#include <cstdint>
#include <cstring>

class IBuffer;
struct GPUTexture;

// Number of render states, texture stages and sampler states per stage.
constexpr int RENDER_STATE_COUNT = 38;
constexpr int TEXTURE_STAGE_COUNT = 8;
constexpr int SAMPLER_STATE_COUNT = 10;
// Depth of the state stack.
constexpr int RENDER_STATE_STACK_SIZE = 32;

// Render state indices.
enum RenderStateIndex : int {
    RS_ZTESTENABLE = 1,
    RS_FILLMODE = 2,
    RS_ZWRITEENABLE = 4,
    RS_ALPHATESTENABLE = 5,
    RS_SRCBLEND = 6,
    RS_DESTBLEND = 7,
    RS_CULLMODE = 8,
    RS_ZFUNC = 9,
    RS_ALPHATESTREF = 10,
    RS_ALPHATESTFUNC = 11,
    RS_BLENDENABLE = 12,
    RS_FOGENABLE = 13,
    RS_FOGCOLOR = 15,
    RS_FOGSTART = 17,  // float
    RS_FOGEND = 18,    // float
    RS_LIGHTING = 21,
    RS_COLORWRITEENABLE = 24,
    RS_STENCILENABLE = 25,
    RS_STENCILFAIL = 26,
    RS_STENCILZFAIL = 27,
    RS_STENCILPASS = 28,
    RS_STENCILFUNC = 29,
    RS_STENCILREF = 30,
    RS_STENCILREADMASK = 31,
    RS_STENCILWRITEMASK = 32,
    RS_SEPALPHAENABLE = 33,
    RS_SRCBLENDALPHA = 34,
    RS_DESTBLENDALPHA = 35,
    RS_BLENDOP = 36,
    RS_BLENDOPALPHA = 37,
};

// Sampler state indices (per stage).
enum SamplerStateIndex : int {
    SS_MAGFILTER = 0,
    SS_MINFILTER = 1,
    SS_ADDRESSU = 2,
    SS_ADDRESSV = 3,
    SS_MIPFILTER = 4,
    SS_MINMIP = 5,   // float
    SS_MAXMIP = 6,   // float
    SS_MIPBIAS = 7,  // float
    SS_MAXANISO = 8,
    SS_MIPENABLE = 9,
};

// Float states are kept as their bit patterns.
inline uint32_t RenderState_FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
inline float RenderState_BitsFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

class RenderStateManager {
public:
    // Sets render state index (0 to 37) as asked; only a change from the
    // applied value stays dirty.
    static void SetRenderState(int index, uint32_t value);
    // The asked value of a render state; 0 for an index outside 0 to 37.
    static uint32_t GetRenderState(int index);
    // Sets sampler state index (0 to 9) of stage (0 to 7); ignored outside.
    static void SetSamplerState(int stage, int index, uint32_t value);
    // The asked, and the applied, value of a sampler state; 0 outside the ranges.
    static uint32_t GetSamplerState(int stage, int index);
    static uint32_t GetAppliedSamplerState(int stage, int index);
    // Records the texture bound on a stage (0 to 7; others ignored). Called by
    // the texture binding code.
    static void SetTextureSlot(int stage, GPUTexture* texture);
    // The texture recorded on a stage; null outside 0 to 7.
    static GPUTexture* GetTextureSlot(int stage);
    // Forgets a texture being freed: every applied slot and stacked entry
    // holding it then holds none.
    static void ClearTexture(const GPUTexture* texture);
    // True while any render or sampler state is dirty (read by the batch).
    static bool AnyDirty();

    // Sends every dirty value to the state block. Called by the batch flush.
    static void Flush();
    // Marks every value dirty and flushes (frame start, after initialisation
    // and resets).
    static void ApplyAll();
    // The default set-up, run when the program starts, at graphics set-up
    // (then ApplyAll) and at the end of every game: render states 1 to 35
    // and every sampler state take their defaults in both copies; states 0,
    // 36 and 37 take their last sent value as asked value; no texture stays
    // bound; everything is marked dirty.
    static void SetDefaults();
    // The device the values were sent to is gone (the graphics shutdown):
    // everything goes back to its value when the program starts, the states
    // kept from the last sent ones too, since the next device starts afresh.
    static void ForgetDevice();

    // Saves the asked states and the applied textures on the stack.
    static void PushState();
    // Restores the last saved set; with restoreTextures the batch is flushed
    // and the saved textures are bound again.
    static void PopState(bool restoreTextures);
    // Takes the last saved set off the stack without restoring it; nothing
    // on an empty stack.
    static void DiscardState();
    // Render state index of the last saved set, without popping; 0 when the
    // stack is empty or the index is outside 0 to 37.
    static uint32_t PeekPrevState(int index);
    // Current stack depth (0 to 31).
    static int StackDepth();

    // Sets the colour and alpha blend factors of a particle blend kind.
    static void SetBlendKind(int kind);
    // Render state 21 (lighting) from the flag.
    static void SetLightingEnable(bool on);
    // Linear (on) or point (off) magnification and minification on every stage.
    static void SetTextureInterpolation(bool on);
    // True when stage 0's asked magnification filter is linear.
    static bool GetTextureInterpolation();
    // Writes the asked render states 1 to 37 as raw 4-byte values; answers 37.
    static int WriteRenderStates(IBuffer* buffer);
};

// The render state manager's two copies of every state, dirty bits, lazy
// flush into the state block and the state stack.
#include "runner/gfx/render_state.h"

#include "runner/core/log.h"
#include "runner/data/buffer.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/state_objects.h"

namespace {

// Tracks render and sampler states in one static Manager and passes them on in batches. Setters,
// pops and the blend and filter helpers all end in AskRender or AskSampler, which compare the
// asked value with both copies and mark or unmark its dirty bit. Flush then sends the marked
// values and copies them from current to applied. ResetValues and ApplyAll mark everything, so a
// full set can go out. Textures take a separate path: SetTextureSlot records them at once in the
// applied copy, and no dirty bit covers them.
constexpr int kSamplerValueCount = TEXTURE_STAGE_COUNT * SAMPLER_STATE_COUNT;  // 80
constexpr uint64_t kRenderBits = (uint64_t{1} << RENDER_STATE_COUNT) - 1;
constexpr uint64_t kSamplerLowBits = ~uint64_t{0};
// The 80 sampler bits fill the first word and 80 - 64 = 16 bits of the second (0xFFFF); higher
// bits belong to no slot.
constexpr uint64_t kSamplerHighBits = (uint64_t{1} << (kSamplerValueCount - 64)) - 1;

// One full set of values; float states hold their bit patterns.
struct StateBlock {
    uint32_t render[RENDER_STATE_COUNT] = {};
    uint32_t sampler[kSamplerValueCount] = {};  // stage-major, 10 per stage
    GPUTexture* textures[TEXTURE_STAGE_COUNT] = {};
};

// Entries 0, 36 and 37 only hold their places: ResetValues skips these three and keeps the applied
// value.
constexpr uint32_t kRenderDefaults[RENDER_STATE_COUNT] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4,                      // 0 to 9
    0, 5, 1, 0, 0, 0, 1, 0x00000000u, 0x3F800000u, 0,  // 10 to 19 (17, 18: 0.0f, 1.0f)
    0, 0, 0, 3, 15, 0, 1, 1, 1, 8,                     // 20 to 29
    0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6, 0, 0,        // 30 to 37
};

constexpr uint32_t kSamplerDefaults[SAMPLER_STATE_COUNT] = {
    1, 1, 1, 1, 1, 0x00000000u /* 0.0f */, 0x41800000u /* 16.0f */, 0x00000000u /* 0.0f */, 16, 2,
};

struct Manager {
    uint64_t renderDirty = 0;
    uint64_t samplerDirty[2] = {};
    StateBlock applied;
    StateBlock current;
    // Cached answer for AnyDirty, of which only zero or nonzero matters. Code that changes a dirty
    // word must call RecomputeAnyDirty afterwards; Flush, which empties them all, writes 0 itself.
    uint64_t anyDirty = 0;
    StateBlock stack[RENDER_STATE_STACK_SIZE];
    int depth = 0;

    Manager() { ResetValues(); }
    void ResetValues();
};

// Built on the first call, so the constructor's defaults are in place before anything reads or
// sets a state.
Manager& M() {
    static Manager manager;
    return manager;
}

void RecomputeAnyDirty(Manager& m) {
    m.anyDirty = m.renderDirty | ((m.samplerDirty[0] | m.samplerDirty[1]) != 0 ? 1 : 0);
}

void SetBit(uint64_t* word, int bit, bool on) {
    // The 1 has to be 64 bits wide: bit numbers reach 37 for render states and 63 for samplers,
    // too far for a 32-bit shift.
    const uint64_t mask = uint64_t{1} << bit;
    *word = on ? (*word | mask) : (*word & ~mask);
}

// The common step of setters and pops: a change of the asked value is dirty
// only while it differs from what was last sent.
void AskRender(Manager& m, int index, uint32_t value) {
    if (m.current.render[index] == value) return;
    // Comparing with applied makes a change that is taken back cost nothing: with 5 applied,
    // asking 2 sets the bit, and asking 5 again before a flush clears it.
    SetBit(&m.renderDirty, index, value != m.applied.render[index]);
    m.current.render[index] = value;
    RecomputeAnyDirty(m);
}

void AskSampler(Manager& m, int slot, uint32_t value) {
    if (m.current.sampler[slot] == value) return;
    // Slot 73, for example, is stage 7, state 3, and its bit is number 9 of word 1.
    SetBit(&m.samplerDirty[slot / 64], slot % 64, value != m.applied.sampler[slot]);
    m.current.sampler[slot] = value;
    RecomputeAnyDirty(m);
}

bool ValidSampler(int stage, int index) {
    return stage >= 0 && stage < TEXTURE_STAGE_COUNT && index >= 0 && index < SAMPLER_STATE_COUNT;
}

}  // namespace

void RenderStateManager::SetRenderState(int index, uint32_t value) {
    if (index < 0 || index >= RENDER_STATE_COUNT) return;
    AskRender(M(), index, value);
}

uint32_t RenderStateManager::GetRenderState(int index) {
    if (index < 0 || index >= RENDER_STATE_COUNT) return 0;
    return M().current.render[index];
}

void RenderStateManager::SetSamplerState(int stage, int index, uint32_t value) {
    if (!ValidSampler(stage, index)) return;
    AskSampler(M(), stage * SAMPLER_STATE_COUNT + index, value);
}

uint32_t RenderStateManager::GetSamplerState(int stage, int index) {
    if (!ValidSampler(stage, index)) return 0;
    return M().current.sampler[stage * SAMPLER_STATE_COUNT + index];
}

uint32_t RenderStateManager::GetAppliedSamplerState(int stage, int index) {
    if (!ValidSampler(stage, index)) return 0;
    return M().applied.sampler[stage * SAMPLER_STATE_COUNT + index];
}

// Only records the pointer; it binds nothing and marks nothing dirty.
void RenderStateManager::SetTextureSlot(int stage, GPUTexture* texture) {
    if (stage < 0 || stage >= TEXTURE_STAGE_COUNT) return;
    M().applied.textures[stage] = texture;
}

GPUTexture* RenderStateManager::GetTextureSlot(int stage) {
    if (stage < 0 || stage >= TEXTURE_STAGE_COUNT) return nullptr;
    return M().applied.textures[stage];
}

// Matches by address, so a later pop cannot bind the freed texture again. It changes the records
// only and unbinds nothing; passing null has no effect.
void RenderStateManager::ClearTexture(const GPUTexture* texture) {
    Manager& m = M();
    for (GPUTexture*& slot : m.applied.textures) {
        if (slot == texture) slot = nullptr;
    }
    // Every entry, not only those below the depth: an unbalanced pop reads
    // the entry at the bottom again, whatever was pushed there before.
    for (StateBlock& entry : m.stack) {
        for (GPUTexture*& slot : entry.textures) {
            if (slot == texture) slot = nullptr;
        }
    }
}

bool RenderStateManager::AnyDirty() { return M().anyDirty != 0; }

void RenderStateManager::Flush() {
    Manager& m = M();
    for (int i = 0; m.renderDirty != 0 && i < RENDER_STATE_COUNT; ++i) {
        if ((m.renderDirty >> i & 1) == 0) continue;
        GR_D3D_SetRenderState(i, m.current.render[i]);
        // Applied has to follow every send, because AskRender decides against it whether the next
        // change is dirty.
        m.applied.render[i] = m.current.render[i];
        m.renderDirty &= ~(uint64_t{1} << i);
    }
    if ((m.samplerDirty[0] | m.samplerDirty[1]) != 0) {
        for (int j = 0; j < kSamplerValueCount; ++j) {
            if ((m.samplerDirty[j / 64] >> (j % 64) & 1) == 0) continue;
            GR_D3D_SetSamplerState(j / SAMPLER_STATE_COUNT, j % SAMPLER_STATE_COUNT, m.current.sampler[j]);
            m.applied.sampler[j] = m.current.sampler[j];
        }
        m.samplerDirty[0] = m.samplerDirty[1] = 0;
    }
    m.anyDirty = 0;
}

// Sends values even where the two copies agree, for when the receiving side may not hold what
// applied says.
void RenderStateManager::ApplyAll() {
    Manager& m = M();
    m.renderDirty = kRenderBits;
    m.samplerDirty[0] = kSamplerLowBits;
    m.samplerDirty[1] = kSamplerHighBits;
    RecomputeAnyDirty(m);
    Flush();
}

void RenderStateManager::SetDefaults() { M().ResetValues(); }

void RenderStateManager::ForgetDevice() {
    Manager& m = M();
    // Must come before ResetValues, which copies these three applied values into current instead
    // of using a default.
    m.applied.render[0] = m.applied.render[RS_BLENDOP] = m.applied.render[RS_BLENDOPALPHA] = 0;
    m.ResetValues();
}

// Writes the defaults into both copies, so the comparison alone would find nothing to send; the
// dirty bits are therefore set by hand. The state stack and its depth are left alone.
void Manager::ResetValues() {
    Manager& m = *this;
    for (int i = 0; i < RENDER_STATE_COUNT; ++i) {
        // States 0 and the two blend operations have no default: they keep
        // what was last sent, which is 0 (add) when the program starts.
        if (i == 0 || i == RS_BLENDOP || i == RS_BLENDOPALPHA) {
            // A value asked for but not yet flushed is dropped here.
            m.current.render[i] = m.applied.render[i];
            continue;
        }
        m.current.render[i] = m.applied.render[i] = kRenderDefaults[i];
    }
    for (int j = 0; j < kSamplerValueCount; ++j) {
        m.current.sampler[j] = m.applied.sampler[j] = kSamplerDefaults[j % SAMPLER_STATE_COUNT];
    }
    for (GPUTexture*& slot : m.applied.textures) slot = nullptr;
    m.renderDirty = kRenderBits;
    m.samplerDirty[0] = kSamplerLowBits;
    m.samplerDirty[1] = kSamplerHighBits;
    RecomputeAnyDirty(m);
}

void RenderStateManager::PushState() {
    Manager& m = M();
    StateBlock& entry = m.stack[m.depth];
    std::memcpy(entry.render, m.current.render, sizeof entry.render);
    std::memcpy(entry.sampler, m.current.sampler, sizeof entry.sampler);
    // Textures are tracked only in the applied copy, so they are saved from there, while the
    // states come from current, flushed or not.
    std::memcpy(entry.textures, m.applied.textures, sizeof entry.textures);
    // Depth stops at 31, which keeps the next push inside the 32 entries.
    if (m.depth < RENDER_STATE_STACK_SIZE - 1) {
        ++m.depth;
    } else {
        Core_OutputPrintf("GPU state stack has run out of space\n");
    }
}

void RenderStateManager::PopState(bool restoreTextures) {
    Manager& m = M();
    if (m.depth < 1) {
        Core_OutputPrintf("Attempting to drop below bottom of GPU state stack\n");
    } else {
        --m.depth;
    }
    const StateBlock& entry = m.stack[m.depth];
    // Restoring is the same as asking, so a push, a change and a pop with no flush between them
    // leave no new state to send.
    for (int i = 0; i < RENDER_STATE_COUNT; ++i) AskRender(m, i, entry.render[i]);
    for (int j = 0; j < kSamplerValueCount; ++j) AskSampler(m, j, entry.sampler[j]);
    if (restoreTextures) {
        GR_FlushVerts();
        // Copied first: binding goes through SetTextureSlot, which writes the
        // applied slots, not the stack.
        GPUTexture* textures[TEXTURE_STAGE_COUNT];
        std::memcpy(textures, entry.textures, sizeof textures);
        for (int stage = 0; stage < TEXTURE_STAGE_COUNT; ++stage) GR_SetTexture(stage, textures[stage]);
    }
}

// The entry's contents stay in the array until a later push overwrites them; only the depth moves.
void RenderStateManager::DiscardState() {
    Manager& m = M();
    if (m.depth > 0) --m.depth;
}

uint32_t RenderStateManager::PeekPrevState(int index) {
    Manager& m = M();
    if (m.depth < 1) {
        Core_OutputPrintf(
            "RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
        return 0;
    }
    if (index < 0 || index >= RENDER_STATE_COUNT) return 0;
    // Depth points at the next free entry, so after one push the saved set is entry 0.
    return m.stack[m.depth - 1].render[index];
}

int RenderStateManager::StackDepth() { return M().depth; }

// Any kind other than 1, 2 or 3 gets the normal 5 and 6 pair. Colour and alpha share the factors,
// and whether blending is enabled is not touched here.
void RenderStateManager::SetBlendKind(int kind) {
    uint32_t source = 5, destination = 6;  // source alpha / inverse source alpha
    switch (kind) {
        case 1: source = 5; destination = 2; break;   // source alpha / one
        case 2: source = 5; destination = 4; break;   // source alpha / inverse source colour
        case 3: source = 1; destination = 4; break;   // zero / inverse source colour
        default: break;
    }
    SetRenderState(RS_SRCBLEND, source);
    SetRenderState(RS_DESTBLEND, destination);
    SetRenderState(RS_SRCBLENDALPHA, source);
    SetRenderState(RS_DESTBLENDALPHA, destination);
}

void RenderStateManager::SetLightingEnable(bool on) { SetRenderState(RS_LIGHTING, on ? 1 : 0); }

void RenderStateManager::SetTextureInterpolation(bool on) {
    for (int stage = 0; stage < TEXTURE_STAGE_COUNT; ++stage) {
        SetSamplerState(stage, SS_MAGFILTER, on ? 1 : 0);
        SetSamplerState(stage, SS_MINFILTER, on ? 1 : 0);
    }
}

// Speaks for stage 0 only; stages set one by one through SetSamplerState may differ.
bool RenderStateManager::GetTextureInterpolation() { return GetSamplerState(0, SS_MAGFILTER) == 1; }

int RenderStateManager::WriteRenderStates(IBuffer* buffer) {
    // Starts at state 1, so 37 values of 4 bytes, 148 in all, are written, including changes not
    // yet flushed.
    buffer->WriteRaw(&M().current.render[1], 4, RENDER_STATE_COUNT - 1);
    return RENDER_STATE_COUNT - 1;
}

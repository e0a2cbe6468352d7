// The state block's values, their translation into device descriptions, the
// caches of state objects made from them, and the per-draw apply.
#include "runner/gfx/state_objects.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/state_objects_internal.h"

namespace {

// A cache of state objects keyed by the words their description is made
// from. Identical descriptions give the same object, as on Direct3D 11; the
// cache is emptied, but for the bound objects, when it reaches the number
// of distinct objects Direct3D 11 allows.
constexpr size_t kCacheLimit = 4096;

// The cache owns its objects through unique_ptr, and callers hold plain pointers to them. Those
// pointers stay valid while the vector grows or entries move, because only the unique_ptr changes
// place. They end when a trim drops the entry or the whole cache is replaced.
template <typename Object, size_t N>
struct StateCache {
    struct Entry {
        std::array<uint32_t, N> key;
        std::unique_ptr<Object> object;
    };
    std::vector<Entry> entries;

    // A linear search that compares all N words of the key. Null means the description has not
    // been made yet, or was dropped by a trim.
    Object* Find(const std::array<uint32_t, N>& key) const {
        for (const Entry& entry : entries) {
            if (entry.key == key) return entry.object.get();
        }
        return nullptr;
    }
    // Keeps the entries isBound accepts and destroys the others when the old vector is replaced.
    // Below 4096 entries it does nothing. The bound objects must survive because StateObjects and
    // the device context still refer to them.
    template <typename Bound>
    void TrimIfFull(Bound isBound) {
        if (entries.size() < kCacheLimit) return;
        std::vector<Entry> kept;
        for (Entry& entry : entries) {
            if (isBound(entry.object.get())) kept.push_back(std::move(entry));
        }
        entries = std::move(kept);
    }
};

// The caches own the state objects; blend, depthStencil, rasterizer and samplers only borrow the
// ones last handed to the context. The isBound tests compare against these borrowed pointers to
// decide what a trim must keep.
struct StateObjects {
    StateCache<GfxBlendState, 8> blendCache;
    StateCache<GfxDepthStencilState, 12> depthStencilCache;
    StateCache<GfxRasterizerState, 2> rasterizerCache;
    StateCache<GfxSamplerState, 10> samplerCache;
    GfxBlendState* blend = nullptr;
    GfxDepthStencilState* depthStencil = nullptr;
    GfxRasterizerState* rasterizer = nullptr;
    GfxSamplerState* samplers[TEXTURE_STAGE_COUNT] = {};
    std::unique_ptr<GfxBuffer> buffers[4];  // transform, vertex material, pixel material, lighting
};

// The description when the program starts, before a device exists. Device
// creation resets it and graphics set-up then sends every recorded state, so
// these values only hold until then.
D3DStateValues ProgramStartValues() {
    D3DStateValues v;
    // D3DState_AlphaFactor turns codes 5 and 6 into SrcAlpha and InvSrcAlpha, so the alpha channel
    // starts with ordinary source-over factors.
    v.srcBlend = 5;
    v.destBlend = 6;
    v.srcBlendAlpha = 5;
    v.destBlendAlpha = 6;
    v.blendOp = 0;
    v.blendOpAlpha = 0;
    v.writeMask = 15;
    v.blendEnable = true;
    v.depthTest = false;
    v.depthFunc = 4;
    v.depthWrite = false;
    v.lighting = true;
    v.cullMode = 2;
    v.fillMode = 3;
    for (D3DSamplerValues& stage : v.samplers) {
        // Takes the struct's defaults, then replaces two of them: the highest level of detail goes
        // from 16 to the largest finite float, and the anisotropy from 16 to 1.
        stage = D3DSamplerValues{};
        stage.maxLod = 3.4028235e38f;
        stage.maxAnisotropy = 1;
    }
    v.alphaTest = false;
    v.alphaRef = 0;
    v.fog = false;
    v.fogColour = 0xFFFFFFFFu;
    v.fogStart = 0.0f;
    v.fogEnd = 1.0f;
    v.stencilEnable = false;
    v.stencilRef = 0;
    v.stencilReadMask = 0xFFFFFFFFu;
    v.stencilWriteMask = 0xFFFFFFFFu;
    v.stencilFunc = 8;
    v.stencilFail = 1;
    v.stencilDepthFail = 1;
    v.stencilPass = 1;
    return v;
}

// Must stay defined above g_Saved, which copies it: globals in one source file are initialised in
// the order of their definitions.
D3DStateValues g_Values = ProgramStartValues();
// The saved copy starts as a copy of the start values.
D3DStateValues g_Saved = g_Values;
D3DLightingBlock g_Lighting;
// Bits gather here between draws and are cleared only at the end of GR_D3D_ApplyStates. It starts
// full so that the first apply builds and binds everything.
uint32_t g_Dirty = D3D_DIRTY_ALL;
StateObjects g_Objects;

uint32_t Flag(bool on) { return on ? 1u : 0u; }

// Makes (or finds) the object of a description key; null when the device
// refuses, after the report.
template <typename Object, size_t N, typename Desc, typename Create, typename Bound>
Object* Obtain(StateCache<Object, N>* cache, const std::array<uint32_t, N>& key, const Desc& desc,
               Create create, const char* callText, Bound isBound) {
    if (Object* found = cache->Find(key)) return found;
    // Only a miss can trim, and it does so before the create call, so that room exists by the time
    // the device is asked for another object.
    cache->TrimIfFull(isBound);
    std::unique_ptr<Object> object;
    const GfxResult result = create(desc, &object);
    // Nothing is cached on failure, so the next request for the same key asks the device again.
    // The caller stores the null and passes it on to its bind call.
    if (GfxFailed(result)) {
        GR_ReportHResult(result, callText, __FILE__, __LINE__);
        return nullptr;
    }
    // The pointer is read before the move, since a moved-from unique_ptr is null.
    Object* made = object.get();
    cache->entries.push_back({key, std::move(object)});
    return made;
}

void ApplyBlend() {
    const GfxBlendDesc desc = D3DState_BlendDesc(g_Values);
    const GfxRenderTargetBlendDesc& rt = desc.renderTarget[0];
    // Holds each description field that can vary; D3DState_BlendDesc sets the others to constants.
    // A field that starts to vary must join the key, or two different descriptions would share one
    // object.
    const std::array<uint32_t, 8> key = {
        Flag(rt.blendEnable),
        static_cast<uint32_t>(rt.srcBlend),
        static_cast<uint32_t>(rt.destBlend),
        static_cast<uint32_t>(rt.blendOp),
        static_cast<uint32_t>(rt.srcBlendAlpha),
        static_cast<uint32_t>(rt.destBlendAlpha),
        static_cast<uint32_t>(rt.blendOpAlpha),
        rt.renderTargetWriteMask,
    };
    // The assignment happens after Obtain returns, so during a trim the isBound test still sees
    // the previous object, which the context has bound at that moment.
    g_Objects.blend = Obtain(
        &g_Objects.blendCache, key, desc,
        [](const GfxBlendDesc& d, std::unique_ptr<GfxBlendState>* o) { return g_pDevice->CreateBlendState(d, o); },
        "GR_D3D_Device->CreateBlendState", [](const GfxBlendState* o) { return o == g_Objects.blend; });
    // The constant blend factor is zero, and the full mask lets every sample be written.
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    g_pContext->OMSetBlendState(g_Objects.blend, zero, 0xFFFFFFFFu);
}

void ApplyDepthStencil() {
    const GfxDepthStencilDesc desc = D3DState_DepthStencilDesc(g_Values);
    // Only the front face is in the key because D3DState_DepthStencilDesc copies it to the back
    // face. The last two words are always 0.
    const std::array<uint32_t, 12> key = {
        Flag(desc.depthEnable),
        static_cast<uint32_t>(desc.depthWriteMask),
        static_cast<uint32_t>(desc.depthFunc),
        Flag(desc.stencilEnable),
        desc.stencilReadMask,
        desc.stencilWriteMask,
        static_cast<uint32_t>(desc.frontFace.stencilFailOp),
        static_cast<uint32_t>(desc.frontFace.stencilDepthFailOp),
        static_cast<uint32_t>(desc.frontFace.stencilPassOp),
        static_cast<uint32_t>(desc.frontFace.stencilFunc),
        0,
        0,
    };
    g_Objects.depthStencil = Obtain(
        &g_Objects.depthStencilCache, key, desc,
        [](const GfxDepthStencilDesc& d, std::unique_ptr<GfxDepthStencilState>* o) {
            return g_pDevice->CreateDepthStencilState(d, o);
        },
        "GR_D3D_Device->CreateDepthStencilState",
        [](const GfxDepthStencilState* o) { return o == g_Objects.depthStencil; });
    // The stencil reference belongs to the bind call and not to the object. A change of the
    // reference alone therefore finds the cached object and binds it again with the new number.
    g_pContext->OMSetDepthStencilState(g_Objects.depthStencil, g_Values.stencilRef);
}

void ApplyRasterizer() {
    const GfxRasterizerDesc desc = D3DState_RasterizerDesc(g_Values);
    // Fill and cull mode suffice as a key, since D3DState_RasterizerDesc sets everything else to
    // constants.
    const std::array<uint32_t, 2> key = {static_cast<uint32_t>(desc.fillMode),
                                         static_cast<uint32_t>(desc.cullMode)};
    g_Objects.rasterizer = Obtain(
        &g_Objects.rasterizerCache, key, desc,
        [](const GfxRasterizerDesc& d, std::unique_ptr<GfxRasterizerState>* o) {
            return g_pDevice->CreateRasterizerState(d, o);
        },
        "GR_D3D_Device->CreateRasterizerState",
        [](const GfxRasterizerState* o) { return o == g_Objects.rasterizer; });
    g_pContext->RSSetState(g_Objects.rasterizer);
}

void ApplySamplers() {
    const bool unlimitedLod = g_pDevice->GetFeatureLevel() <= GfxFeatureLevel::Level_9_3;
    int highest = -1;
    for (int stage = 0; stage < TEXTURE_STAGE_COUNT; ++stage) {
        // Stage 3, for example, is tested with 0x10 << 3 = 0x80. Stages that are not marked keep
        // the pointer from an earlier apply.
        if ((g_Dirty & (D3D_DIRTY_SAMPLER0 << stage)) == 0) continue;
        const GfxSamplerDesc desc = D3DState_SamplerDesc(g_Values.samplers[stage], unlimitedLod);
        uint32_t lod[3];
        // The floats enter the key as raw bits, so matching is exact: 16.0 becomes 0x41800000. A
        // conversion to integer would make 0.25 and 0.75 the same key.
        std::memcpy(&lod[0], &desc.mipLODBias, 4);
        std::memcpy(&lod[1], &desc.minLOD, 4);
        std::memcpy(&lod[2], &desc.maxLOD, 4);
        const std::array<uint32_t, 10> key = {
            desc.filter,
            static_cast<uint32_t>(desc.addressU),
            static_cast<uint32_t>(desc.addressV),
            static_cast<uint32_t>(desc.addressW),
            lod[0],
            desc.maxAnisotropy,
            lod[1],
            lod[2],
            0,
            0,
        };
        // The sampler error is reported without a call text.
        g_Objects.samplers[stage] = Obtain(
            &g_Objects.samplerCache, key, desc,
            [](const GfxSamplerDesc& d, std::unique_ptr<GfxSamplerState>* o) {
                return g_pDevice->CreateSamplerState(d, o);
            },
            "", [](const GfxSamplerState* o) {
                // One sampler object may serve several stages, so all of them are searched before
                // a trim may drop it. This includes stages already updated earlier in the same
                // loop.
                for (GfxSamplerState* bound : g_Objects.samplers) {
                    if (bound == o) return true;
                }
                return false;
            });
        highest = stage;
    }
    // Sends one run from slot 0 to the highest marked stage. With stages 0 and 3 marked, four
    // slots go out, and stages 1 and 2 are sent again with the pointers they already had.
    if (highest >= 0) g_pContext->PSSetSamplers(0, static_cast<uint32_t>(highest + 1), g_Objects.samplers);
}

struct BuiltinBuffer {
    uint32_t dirtyBit;
    uint32_t size;
    bool pixelStage;
    uint32_t slot;
};
// The row order is a contract: row i describes g_Objects.buffers[i] and case i of the switch in
// UploadBuiltinBuffers. Slot 0 appears twice without conflict, because the vertex and pixel stages
// number their slots separately.
constexpr BuiltinBuffer kBuiltinBuffers[4] = {
    {D3D_DIRTY_TRANSFORM, D3D_TRANSFORM_BUFFER_SIZE, false, 0},
    {D3D_DIRTY_VERTEX_MATERIAL, D3D_VERTEX_MATERIAL_BUFFER_SIZE, false, 1},
    {D3D_DIRTY_PIXEL_MATERIAL, D3D_PIXEL_MATERIAL_BUFFER_SIZE, true, 0},
    {D3D_DIRTY_LIGHTING, D3D_LIGHTING_BUFFER_SIZE, false, 2},
};

void UploadBuiltinBuffers() {
    for (int i = 0; i < 4; ++i) {
        const BuiltinBuffer& layout = kBuiltinBuffers[i];
        if ((g_Dirty & layout.dirtyBit) == 0) continue;
        std::unique_ptr<GfxBuffer>& buffer = g_Objects.buffers[i];
        // Each buffer is created at its first upload and then reused until GR_D3D_ReleaseStates
        // drops it.
        if (buffer == nullptr) {
            GfxBufferDesc desc;
            desc.byteWidth = layout.size;
            desc.usage = GfxUsage::Default;
            desc.bindFlags = GFX_BIND_CONSTANT_BUFFER;
            const GfxResult result = g_pDevice->CreateBuffer(desc, nullptr, &buffer);
            if (GfxFailed(result)) {
                GR_ReportHResult(result, "GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
                buffer.reset();
                continue;
            }
        }
        // Sized for the largest of the four, 528 bytes, so that one scratch array serves them all.
        // A larger built-in buffer would need this size raised.
        uint8_t bytes[D3D_LIGHTING_BUFFER_SIZE] = {};
        switch (i) {
            case 0: D3DState_FillTransform(bytes); break;
            case 1: D3DState_FillVertexMaterial(g_Values, bytes); break;
            case 2: D3DState_FillPixelMaterial(g_Values, bytes); break;
            default: D3DState_FillLighting(g_Lighting, bytes); break;
        }
        // The null box replaces the whole buffer, so byteWidth bytes are read from the scratch
        // array. Default usage permits this kind of update.
        g_pContext->UpdateSubresource(buffer.get(), 0, nullptr, bytes, 0, 0);
        GfxBuffer* bound = buffer.get();
        // Binding follows every upload, even when the bytes are unchanged. That is how a built-in
        // pair gets its slots back after GR_D3D_MarkBuiltinBuffersDirty.
        if (layout.pixelStage) {
            g_pContext->PSSetConstantBuffers(layout.slot, 1, &bound);
        } else {
            g_pContext->VSSetConstantBuffers(layout.slot, 1, &bound);
        }
    }
}

}  // namespace

// The new value is not compared with the old one, so storing the same value marks the object too.
// The cost is a cache lookup and another bind, not a new object.
void GR_D3D_SetRenderState(int index, uint32_t value) {
    const uint32_t dirty = D3DState_Store(&g_Values, index, value);
    g_Dirty |= dirty;
}

void GR_D3D_SetSamplerState(int stage, int index, uint32_t value) {
    if (stage < 0 || stage >= TEXTURE_STAGE_COUNT) return;
    // The value is kept even if the stage has no texture. GR_D3D_MarkSamplerDirty later marks the
    // stage, and the apply then picks up what was stored here.
    if (!D3DState_StoreSampler(&g_Values.samplers[stage], index, value)) return;
    if (RenderStateManager::GetTextureSlot(stage) != nullptr) g_Dirty |= D3D_DIRTY_SAMPLER0 << stage;
}

void GR_D3D_MarkSamplerDirty(int stage) {
    if (stage >= 0 && stage < TEXTURE_STAGE_COUNT) g_Dirty |= D3D_DIRTY_SAMPLER0 << stage;
}

void GR_D3D_MarkTransformDirty() { g_Dirty |= D3D_DIRTY_TRANSFORM; }
void GR_D3D_MarkBuiltinBuffersDirty() { g_Dirty |= D3D_DIRTY_BUILTIN_BUFFERS; }
void GR_D3D_SetAllDirty() { g_Dirty = D3D_DIRTY_ALL; }
uint32_t GR_D3D_DirtyBits() { return g_Dirty; }
bool GR_D3D_LightingEnabled() { return g_Values.lighting; }
bool GR_D3D_PixelStagePlain() { return !g_Values.alphaTest && !g_Values.fog; }

void GR_D3D_ApplyStates(bool builtIn) {
    // Without a device or context the bits stay set, so the pending changes are sent by the first
    // apply that has both.
    if (g_Dirty == 0 || g_pDevice == nullptr || g_pContext == nullptr) return;
    if (builtIn) UploadBuiltinBuffers();
    if (g_Dirty & D3D_DIRTY_BLEND) ApplyBlend();
    if (g_Dirty & D3D_DIRTY_DEPTH_STENCIL) ApplyDepthStencil();
    if (g_Dirty & D3D_DIRTY_RASTERIZER) ApplyRasterizer();
    // The mask is 0xFF * 0x10 = 0xFF0, the bits of the eight stages.
    if (g_Dirty & (0xFFu * D3D_DIRTY_SAMPLER0)) ApplySamplers();
    // The helpers read g_Dirty but do not clear it, so this must come last. When a user shader
    // draws, the buffer bits are carried over to the next built-in draw: 0x5 (transform and
    // depth-stencil) leaves 0x1.
    g_Dirty = builtIn ? 0 : (g_Dirty & D3D_DIRTY_BUILTIN_BUFFERS);
}

// Only the values assigned here change; the others, such as the write mask, stencil and sampler
// values, keep what they held.
void GR_D3D_ResetStateBlock() {
    g_Values.blendEnable = false;
    g_Values.depthTest = true;
    g_Values.srcBlend = 2;
    g_Values.destBlend = 1;
    g_Values.srcBlendAlpha = 2;
    g_Values.destBlendAlpha = 1;
    g_Values.cullMode = 0;
    g_Values.lighting = true;
    g_Values.fillMode = 3;
    // 0x3FFE is D3D_DIRTY_ALL without the transform bit 0x1 and the lighting bit 0x4000, since
    // neither of those buffers is filled from g_Values.
    g_Dirty |= 0x3FFE;
}

// There is one slot, so a second save overwrites the first and saves cannot be nested. The
// lighting block and the dirty bits are not part of it.
void GR_D3D_SaveStateBlock() { g_Saved = g_Values; }

void GR_D3D_RestoreStateBlock() {
    g_Values = g_Saved;
    g_Dirty |= 0x3FFE;
}

// The stored values and the lighting block survive. With every bit set, the next apply can rebuild
// the same state on a new device.
void GR_D3D_ReleaseStates() {
    // Unbound before destruction so that no draw meets a stale pointer.
    g_Objects = StateObjects{};
    g_Dirty = D3D_DIRTY_ALL;
}

const D3DLightingBlock& GR_D3D_LightingBlock() { return g_Lighting; }

// Writes the direction into position as given, without normalising it. The light's enabled flag
// and range are left alone.
void Lighting_SetDirectional(int index, float x, float y, float z, uint32_t colour) {
    if (index < 0 || index >= 8) return;
    D3DLight& light = g_Lighting.lights[index];
    light.type = 0;
    D3DState_ColourToFloats(colour, light.colour);
    light.position[0] = x;
    light.position[1] = y;
    light.position[2] = z;
    g_Dirty |= D3D_DIRTY_LIGHTING;
}

void Lighting_SetPoint(int index, float x, float y, float z, float range, uint32_t colour) {
    if (index < 0 || index >= 8) return;
    D3DLight& light = g_Lighting.lights[index];
    light.type = 1;
    D3DState_ColourToFloats(colour, light.colour);
    light.position[0] = x;
    light.position[1] = y;
    light.position[2] = z;
    light.range = range;
    g_Dirty |= D3D_DIRTY_LIGHTING;
}

// Independent of the two setters above: a light may be enabled before or after it is described.
void Lighting_SetEnabled(int index, bool enabled) {
    if (index < 0 || index >= 8) return;
    g_Lighting.lights[index].enabled = enabled;
    g_Dirty |= D3D_DIRTY_LIGHTING;
}

void Lighting_SetAmbient(uint32_t colour) {
    D3DState_ColourToFloats(colour, g_Lighting.ambient);
    g_Dirty |= D3D_DIRTY_LIGHTING;
}

// These are the entries held now, so a trim lowers them.
D3DStateCacheCounts GR_D3D_CacheCounts() {
    D3DStateCacheCounts counts;
    counts.blend = static_cast<int>(g_Objects.blendCache.entries.size());
    counts.depthStencil = static_cast<int>(g_Objects.depthStencilCache.entries.size());
    counts.rasterizer = static_cast<int>(g_Objects.rasterizerCache.entries.size());
    counts.sampler = static_cast<int>(g_Objects.samplerCache.entries.size());
    return counts;
}

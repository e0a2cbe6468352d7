// The null graphics device: no GPU behind it. It keeps the bytes of buffers
// and textures in memory (so maps, uploads, copies and read-backs round-trip),
// rasterises nothing, and records every call, with a snapshot of the bound
// state at each draw, for unit tests to inspect. Tests may also make chosen
// calls fail to drive the callers' error paths.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/gfx_device.h"

// The calls the record names.
enum class NullGfxCall : uint8_t {
    CreateBuffer,
    CreateTexture2D,
    CreateShaderResourceView,
    CreateRenderTargetView,
    CreateDepthStencilView,
    CreateBlendState,
    CreateDepthStencilState,
    CreateRasterizerState,
    CreateSamplerState,
    CreateVertexShader,
    CreatePixelShader,
    PrepareShaderPair,
    CreateInputLayout,
    CreateSwapChain,
    SetInputLayout,
    SetVertexBuffer,
    SetTopology,
    SetVertexShader,
    SetPixelShader,
    SetVSConstantBuffer,
    SetPSConstantBuffer,
    SetShaderResource,
    SetSampler,
    SetRenderTargets,
    SetBlendState,
    SetDepthStencilState,
    SetRasterizerState,
    SetViewport,
    SetScissor,
    Draw,
    ClearRenderTarget,
    ClearDepthStencil,
    Map,
    Unmap,
    UpdateSubresource,
    CopyResource,
    CopySubresourceRegion,
    ResolveSubresource,
    Flush,
    Present,
    ResizeBuffers,
    SetFullscreenState,
    GetContainingOutput,
    WaitForVBlank,
};

// One call in order. `object` is the id of the object acted on or made (0
// for none), `slot` the register, stage or subresource where one applies,
// `value` a call-specific number (the vertex count of a draw, the map mode,
// the sync interval of a present).
struct NullGfxEvent {
    NullGfxCall call = NullGfxCall::Flush;
    uint64_t object = 0;
    uint32_t slot = 0;
    uint32_t value = 0;
    GfxResult result = GFX_OK;
};

// The state a draw ran with. Ids name objects (NullGfxDevice::IdOf); state
// objects are copied as descriptions, so the record outlives them. Resources
// behind views are named by the resource's id.
struct NullGfxDraw {
    GfxPrimitiveTopology topology = GfxPrimitiveTopology::Undefined;
    uint32_t vertexCount = 0;
    uint32_t startVertex = 0;
    uint64_t vertexBuffer = 0;
    uint32_t stride = 0;
    uint32_t offset = 0;
    uint64_t inputLayout = 0;
    uint64_t vertexShader = 0;
    uint64_t pixelShader = 0;
    GfxBlendDesc blend;  // default description when none is bound
    float blendFactor[4] = {};
    GfxDepthStencilDesc depthStencil;
    uint32_t stencilRef = 0;
    GfxRasterizerDesc rasterizer;
    GfxViewport viewport;
    GfxRect scissor;
    uint64_t textures[8] = {};  // resource of the view on each unit
    bool samplerBound[8] = {};
    GfxSamplerDesc samplers[8];
    uint64_t renderTargets[4] = {};  // resources of the colour views
    uint64_t depthTarget = 0;
    uint64_t vsConstantBuffers[14] = {};
    uint64_t psConstantBuffers[14] = {};
    // Contents of the bound constant buffers at the draw.
    std::vector<uint8_t> vsConstants[14];
    std::vector<uint8_t> psConstants[14];
    // The vertex bytes drawn: vertexCount x stride from the bound offset
    // plus startVertex x stride (what remains of it when the buffer is short).
    // An indexed draw lists the vertices its indices name, in index order
    // (vertexCount is then its index count), so it reads like the same draw
    // without indices.
    std::vector<uint8_t> vertices;
    // Indexed draws: the index buffer, the first index and the base vertex.
    bool indexed = false;
    uint64_t indexBuffer = 0;
    uint32_t startIndex = 0;
    int32_t baseVertex = 0;
};

// One Map call.
struct NullGfxMap {
    uint64_t resource = 0;
    uint32_t subresource = 0;
    GfxMap mode = GfxMap::Read;
};

// One UpdateSubresource call.
struct NullGfxUpload {
    uint64_t resource = 0;
    uint32_t subresource = 0;
    bool hasBox = false;
    GfxBox box;
    uint32_t rowPitch = 0;
};

// One clear of a view.
struct NullGfxClear {
    uint64_t resource = 0;  // the view's resource
    bool depthStencil = false;
    float rgba[4] = {};
    uint32_t flags = 0;  // GFX_CLEAR_* for depth-stencil clears
    float depth = 0.0f;
    uint8_t stencil = 0;
};

// Choices for a null device.
struct NullGfxOptions {
    GfxFeatureLevel featureLevel = GfxFeatureLevel::Level_11_0;
    // Size of the one output's desktop rectangle.
    int32_t outputWidth = 1024;
    int32_t outputHeight = 768;
    // Draws keep the vertex bytes they drew (NullGfxDraw::vertices). Off,
    // that list stays empty: for measuring the caller's own cost, which the
    // copy of every vertex would otherwise swell.
    bool recordVertices = true;
};

class NullGfxDevice : public GfxDevice {
public:
    // The record, oldest first.
    virtual const std::vector<NullGfxEvent>& Events() const = 0;
    virtual const std::vector<NullGfxDraw>& Draws() const = 0;
    virtual const std::vector<NullGfxMap>& Maps() const = 0;
    virtual const std::vector<NullGfxUpload>& Uploads() const = 0;
    virtual const std::vector<NullGfxClear>& Clears() const = 0;
    // Number of events of one kind.
    virtual size_t CountOf(NullGfxCall call) const = 0;
    // Empties the record (objects and bindings stay).
    virtual void ClearRecord() = 0;

    // Presents so far over all swap chains.
    virtual uint32_t PresentCount() const = 0;
    // Id of the texture the last present showed: the back buffer, or the
    // source set in its place (0 before any present).
    virtual uint64_t LastPresentedTexture() const = 0;
    // Objects made by this device and not yet destroyed.
    virtual size_t LiveObjectCount() const = 0;
    // Current bytes of a buffer or of one level of a texture (empty for an
    // unknown subresource).
    virtual std::vector<uint8_t> Contents(const GfxResource* resource,
                                          uint32_t subresource) const = 0;

    // Makes the next `times` calls of this kind answer `result` (creations
    // then make nothing; Present counts nothing). Calls that return nothing
    // cannot fail.
    virtual void FailNext(NullGfxCall call, GfxResult result, int times = 1) = 0;
    // Makes GetDeviceRemovedReason answer this (GFX_OK again to restore).
    virtual void SetRemovedReason(GfxResult reason) = 0;

    // The id of an object made by a null device; 0 for null. Ids are never reused.
    static uint64_t IdOf(const GfxObject* object);
};

// Makes a null device; never fails.
std::unique_ptr<NullGfxDevice> NullGfx_CreateDevice(const NullGfxOptions& options = {});

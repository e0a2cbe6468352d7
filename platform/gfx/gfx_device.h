// The graphics device contract: a small device, immediate context, adapter,
// output and swap chain in the shape of Direct3D 11 and DXGI, reduced to what
// the runner's drawing code calls. Two backends implement it: gl/ (OpenGL 3.3
// core in the window's context) and null/ (records every call for tests).
//
// Rules every backend follows:
// - Main thread only; the device and everything made from it belong to the
//   thread that created the device.
// - Objects are owned by the caller through std::unique_ptr and must be
//   destroyed before the device. Destroying an object that is still bound
//   unbinds it (the context never keeps a dangling object).
// - Coordinates follow Direct3D: clip y = +1 is render-target row 0, clip z
//   runs 0 to 1, texture v = 0 is the first (top) image row, viewports and
//   scissors have their origin at the top left, clockwise triangles face the
//   viewer unless the rasteriser says otherwise. Pixel blocks are rows from
//   the top.
// - Failures answer a GfxResult and leave the out-object empty; nothing here
//   aborts on bad input.
// - Shader code is GLSL 330 text. Vertex inputs use layout(location = N) with
//   N = Gfx_SemanticLocation(semantic, index). Constant-buffer variables are
//   plain uniforms named as in the reflection; samplers are sampler2D
//   uniforms bound to their register. A uniform name used in both stages is
//   one uniform of the pair (the pixel stage's buffer is written last).
// - Tearing, fullscreen and multisampling are not supported:
//   CheckMultisampleQualityLevels answers 0 levels above one sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/gfx/gfx_types.h"

// Base of everything a device makes.
class GfxObject {
public:
    virtual ~GfxObject() = default;
};

// A buffer or a texture.
class GfxResource : public GfxObject {
public:
    // Which kind of resource this is.
    virtual GfxResourceDimension Dimension() const = 0;
};

class GfxBuffer : public GfxResource {
public:
    GfxResourceDimension Dimension() const override { return GfxResourceDimension::Buffer; }
    // The description it was created with.
    virtual const GfxBufferDesc& Desc() const = 0;
};

class GfxTexture2D : public GfxResource {
public:
    GfxResourceDimension Dimension() const override { return GfxResourceDimension::Texture2D; }
    // The description it was created with (mipLevels filled in when 0 was asked).
    virtual const GfxTexture2DDesc& Desc() const = 0;
};

// Views name the resource they were made on, which must outlive them.
class GfxShaderResourceView : public GfxObject {
public:
    virtual GfxResource* Resource() const = 0;
};
class GfxRenderTargetView : public GfxObject {
public:
    virtual GfxResource* Resource() const = 0;
};
class GfxDepthStencilView : public GfxObject {
public:
    virtual GfxResource* Resource() const = 0;
};

// Immutable state objects; each keeps its description.
class GfxBlendState : public GfxObject {
public:
    virtual const GfxBlendDesc& Desc() const = 0;
};
class GfxDepthStencilState : public GfxObject {
public:
    virtual const GfxDepthStencilDesc& Desc() const = 0;
};
class GfxRasterizerState : public GfxObject {
public:
    virtual const GfxRasterizerDesc& Desc() const = 0;
};
class GfxSamplerState : public GfxObject {
public:
    virtual const GfxSamplerDesc& Desc() const = 0;
};

// Shader stages and input layouts.
class GfxVertexShader : public GfxObject {};
class GfxPixelShader : public GfxObject {};
class GfxInputLayout : public GfxObject {};

// Binding, drawing and copying: the immediate context. Owned by the device.
class GfxContext {
public:
    virtual ~GfxContext() = default;

    // Input assembly: the layout, the vertex buffer of slot 0 (stride and
    // byte offset of the first vertex) and the topology.
    virtual void IASetInputLayout(GfxInputLayout* layout) = 0;
    virtual void IASetVertexBuffer(GfxBuffer* buffer, uint32_t stride, uint32_t offset) = 0;
    virtual void IASetPrimitiveTopology(GfxPrimitiveTopology topology) = 0;
    // The index buffer: 16-bit indices from a byte offset (null unbinds).
    virtual void IASetIndexBuffer(GfxBuffer* buffer, uint32_t offset) = 0;

    // Shader stages; null unbinds.
    virtual void VSSetShader(GfxVertexShader* shader) = 0;
    virtual void PSSetShader(GfxPixelShader* shader) = 0;
    // Constant buffers at registers start .. start + count - 1 (at most 14).
    virtual void VSSetConstantBuffers(uint32_t start, uint32_t count, GfxBuffer* const* buffers) = 0;
    virtual void PSSetConstantBuffers(uint32_t start, uint32_t count, GfxBuffer* const* buffers) = 0;
    // Textures and samplers of the pixel stage, units 0 to 7.
    virtual void PSSetShaderResources(uint32_t start, uint32_t count,
                                      GfxShaderResourceView* const* views) = 0;
    virtual void PSSetSamplers(uint32_t start, uint32_t count, GfxSamplerState* const* samplers) = 0;

    // Output merger: up to four colour targets and a depth target (any may be
    // null); a null state object means the default state.
    virtual void OMSetRenderTargets(uint32_t count, GfxRenderTargetView* const* views,
                                    GfxDepthStencilView* depth) = 0;
    virtual void OMSetBlendState(GfxBlendState* state, const float blendFactor[4],
                                 uint32_t sampleMask) = 0;
    virtual void OMSetDepthStencilState(GfxDepthStencilState* state, uint32_t stencilRef) = 0;

    // Rasteriser: state object, viewport and scissor (the first of each is used).
    virtual void RSSetState(GfxRasterizerState* state) = 0;
    virtual void RSSetViewports(uint32_t count, const GfxViewport* viewports) = 0;
    virtual void RSSetScissorRects(uint32_t count, const GfxRect* rects) = 0;

    // Draws vertexCount vertices from the bound buffer starting at startVertex.
    virtual void Draw(uint32_t vertexCount, uint32_t startVertex) = 0;
    // Draws indexCount indices of the bound index buffer from startIndex;
    // each names vertex baseVertex + index of the bound vertex buffer.
    virtual void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) = 0;

    // Clears a whole view, ignoring viewport, scissor and write masks.
    virtual void ClearRenderTargetView(GfxRenderTargetView* view, const float rgba[4]) = 0;
    virtual void ClearDepthStencilView(GfxDepthStencilView* view, uint32_t clearFlags, float depth,
                                       uint8_t stencil) = 0;

    // CPU access: dynamic buffers (WriteDiscard, WriteNoOverwrite) and staging
    // textures (Read, Write, ReadWrite). Subresource = mip level.
    virtual GfxResult Map(GfxResource* resource, uint32_t subresource, GfxMap mode, uint32_t flags,
                          GfxMappedSubresource* mapped) = 0;
    virtual void Unmap(GfxResource* resource, uint32_t subresource) = 0;
    // Replaces a region (the whole subresource when box is null) of a default
    // resource from CPU memory; rowPitch is the source's distance between rows.
    virtual GfxResult UpdateSubresource(GfxResource* dst, uint32_t dstSubresource, const GfxBox* box,
                                        const void* data, uint32_t rowPitch, uint32_t depthPitch) = 0;
    // Copies between resources of the same format (sizes must match for
    // CopyResource); either side may be a staging texture.
    virtual GfxResult CopyResource(GfxResource* dst, GfxResource* src) = 0;
    virtual GfxResult CopySubresourceRegion(GfxResource* dst, uint32_t dstSubresource, uint32_t dstX,
                                            uint32_t dstY, uint32_t dstZ, GfxResource* src,
                                            uint32_t srcSubresource, const GfxBox* srcBox) = 0;
    // Copies a multisampled texture into a single-sampled one (a plain copy
    // here, since nothing is multisampled).
    virtual GfxResult ResolveSubresource(GfxResource* dst, uint32_t dstSubresource, GfxResource* src,
                                         uint32_t srcSubresource, GfxFormat format) = 0;

    // Hands queued work to the GPU.
    virtual void Flush() = 0;
};

// A display attached to the adapter. Owned by the device.
class GfxOutput {
public:
    virtual ~GfxOutput() = default;
    // Name, desktop rectangle, monitor id and refresh rate.
    virtual GfxResult GetDesc(GfxOutputDesc* desc) const = 0;
    // Returns at the output's next vertical blank.
    virtual GfxResult WaitForVBlank() = 0;
};

// The back buffers of the window and their presentation.
class GfxSwapChain : public GfxObject {
public:
    // Shows the back buffer; syncInterval 0 presents at once, n waits for the
    // n-th vertical blank. Flags: GFX_PRESENT_*.
    virtual GfxResult Present(uint32_t syncInterval, uint32_t flags) = 0;
    // The back buffer (index 0 only); owned by the swap chain and kept
    // through ResizeBuffers, which gives it the new size.
    virtual GfxResult GetBuffer(uint32_t index, GfxTexture2D** texture) = 0;
    // Resizes the back buffers; 0 for width or height takes the window's.
    virtual GfxResult ResizeBuffers(uint32_t bufferCount, uint32_t width, uint32_t height,
                                    GfxFormat format, uint32_t flags) = 0;
    // The description, with the back buffer's current size.
    virtual GfxResult GetDesc(GfxSwapChainDesc* desc) const = 0;
    // Exclusive fullscreen is not supported: Set(true) answers
    // GFX_ERROR_NOT_CURRENTLY_AVAILABLE and the state stays windowed.
    virtual GfxResult SetFullscreenState(bool fullscreen, GfxOutput* output) = 0;
    // Always windowed here.
    virtual GfxResult GetFullscreenState(bool* fullscreen) const = 0;
    // The output the window is on.
    virtual GfxResult GetContainingOutput(GfxOutput** output) = 0;
    // Present count and the (fake) vertical blank of the last present.
    virtual GfxResult GetFrameStatistics(GfxFrameStatistics* stats) const = 0;
    // Makes Present show this texture in place of the back buffer: a colour
    // texture of this device, the back buffer's size. Null shows the back
    // buffer again. The swap chain does not own it: the caller clears it
    // before the texture goes.
    virtual void SetPresentSource(GfxTexture2D* source) = 0;
    // Writes every following presented frame as a PNG file: pathPattern holds
    // one %d (or %u), replaced by the present count; empty stops. For
    // end-to-end tests; the null backend writes nothing.
    virtual void SetFrameDump(const char* pathPattern) = 0;
};

// The adapter and its factory: outputs, the tearing check and swap chains.
// Owned by the device.
class GfxAdapter {
public:
    virtual ~GfxAdapter() = default;
    // The adapter's name (the renderer's, on OpenGL); sizes are 0.
    virtual GfxResult GetDesc(GfxAdapterDesc* desc) const = 0;
    // Output by index; GFX_ERROR_NOT_FOUND past the last one.
    virtual GfxResult EnumOutputs(uint32_t index, GfxOutput** output) = 0;
    // Whether presents may tear (never here: answers GFX_OK and false).
    virtual GfxResult CheckTearingSupport(bool* supported) const = 0;
    // Creates the swap chain of the device's window; restrictToOutput may be null.
    virtual GfxResult CreateSwapChain(const GfxSwapChainDesc& desc, GfxOutput* restrictToOutput,
                                      std::unique_ptr<GfxSwapChain>* swapChain) = 0;
    // Window-association flags (GFX_MWA_*); accepted and ignored.
    virtual GfxResult MakeWindowAssociation(uint32_t flags) = 0;
};

// The device: creates resources, views, states and shaders.
class GfxDevice {
public:
    virtual ~GfxDevice() = default;

    // Short backend name for log lines ("gl", "null").
    virtual const char* Name() const = 0;
    // The capability tier: 11_0 when 16384-texel textures are possible.
    virtual GfxFeatureLevel GetFeatureLevel() const = 0;
    // GFX_OK while the device works, else why it stopped.
    virtual GfxResult GetDeviceRemovedReason() const = 0;
    // The one context; lives as long as the device.
    virtual GfxContext& ImmediateContext() = 0;
    // The adapter the device runs on; lives as long as the device.
    virtual GfxAdapter& Adapter() = 0;

    // Resources. initialData: null (contents start zeroed), or one entry per
    // mip level (textures) / one (buffers).
    virtual GfxResult CreateBuffer(const GfxBufferDesc& desc, const GfxSubresourceData* initialData,
                                   std::unique_ptr<GfxBuffer>* buffer) = 0;
    virtual GfxResult CreateTexture2D(const GfxTexture2DDesc& desc,
                                      const GfxSubresourceData* initialData,
                                      std::unique_ptr<GfxTexture2D>* texture) = 0;
    // Views. A null desc views the whole texture in its own format.
    virtual GfxResult CreateShaderResourceView(GfxResource* resource,
                                               const GfxShaderResourceViewDesc* desc,
                                               std::unique_ptr<GfxShaderResourceView>* view) = 0;
    virtual GfxResult CreateRenderTargetView(GfxResource* resource,
                                             const GfxRenderTargetViewDesc* desc,
                                             std::unique_ptr<GfxRenderTargetView>* view) = 0;
    virtual GfxResult CreateDepthStencilView(GfxResource* resource,
                                             const GfxDepthStencilViewDesc* desc,
                                             std::unique_ptr<GfxDepthStencilView>* view) = 0;

    // State objects keep a copy of their description.
    virtual GfxResult CreateBlendState(const GfxBlendDesc& desc,
                                       std::unique_ptr<GfxBlendState>* state) = 0;
    virtual GfxResult CreateDepthStencilState(const GfxDepthStencilDesc& desc,
                                              std::unique_ptr<GfxDepthStencilState>* state) = 0;
    virtual GfxResult CreateRasterizerState(const GfxRasterizerDesc& desc,
                                            std::unique_ptr<GfxRasterizerState>* state) = 0;
    virtual GfxResult CreateSamplerState(const GfxSamplerDesc& desc,
                                         std::unique_ptr<GfxSamplerState>* state) = 0;

    // Compiles one stage from its code and reflection; a compile failure
    // answers GFX_E_FAIL (the compiler's log goes to the log).
    virtual GfxResult CreateVertexShader(const void* code, size_t size,
                                         const GfxShaderReflection& reflection,
                                         std::unique_ptr<GfxVertexShader>* shader) = 0;
    virtual GfxResult CreatePixelShader(const void* code, size_t size,
                                        const GfxShaderReflection& reflection,
                                        std::unique_ptr<GfxPixelShader>* shader) = 0;
    // Links the pair ahead of its first draw; GFX_E_FAIL when the stages do
    // not fit together. Drawing with a pair that cannot link draws nothing.
    virtual GfxResult PrepareShaderPair(GfxVertexShader* vertex, GfxPixelShader* pixel) = 0;
    // A layout for the vertex shader's inputs; GFX_E_INVALIDARG when an input
    // of the shader has no element or an element is malformed.
    virtual GfxResult CreateInputLayout(const GfxInputElementDesc* elements, uint32_t count,
                                        const GfxVertexShader* shader,
                                        std::unique_ptr<GfxInputLayout>* layout) = 0;

    // GFX_FORMAT_SUPPORT_* bits of a format.
    virtual GfxResult CheckFormatSupport(GfxFormat format, uint32_t* support) const = 0;
    // Quality levels for sampleCount samples: 1 for one sample, 0 above.
    virtual GfxResult CheckMultisampleQualityLevels(GfxFormat format, uint32_t sampleCount,
                                                    uint32_t* levels) const = 0;
};

// The attribute location that a vertex input of this semantic uses:
// POSITION0 0, COLOR0 1, NORMAL0 2, TEXCOORDn 3 + n (n < 8), COLOR1 11,
// TANGENT0 12, BINORMAL0 13, BLENDWEIGHT0 14, BLENDINDICES0 15; -1 for any
// other. Names compare without case.
int Gfx_SemanticLocation(const char* semantic, uint32_t index);

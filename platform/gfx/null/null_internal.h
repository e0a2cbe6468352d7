// The null device's objects and the shared core that holds the record, the
// failure injections and the immediate context's bindings. Null backend only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/null/null_gfx.h"

// Keeps a graphics device's state in plain CPU memory: each object class except the context
// derives from its Gfx interface and from NullTracked, which ties it to one shared core. Buffers
// and textures hold their bytes in vectors, while views, states and shaders hold just what they
// were created with. Calls append events to the core, which also hands out injected failures. The
// context keeps its bindings as raw pointers, so a destroyed object has to be dropped from them
// through Forget(). NullCore in turn points at the context without owning it, since an owning
// pointer would form a cycle with the context's shared_ptr.
class NullContext;

// What every null object and the device share. Objects keep it alive, so an
// object outliving its device is harmless.
struct NullCore {
    // Filled by Record() in call order. Failed calls are listed too, as the result is stored with
    // the event.
    std::vector<NullGfxEvent> events;
    std::vector<NullGfxDraw> draws;
    std::vector<NullGfxMap> maps;
    std::vector<NullGfxUpload> uploads;
    std::vector<NullGfxClear> clears;
    // Being a map, it holds at most one injected entry per kind of call, and different kinds do
    // not affect each other.
    std::map<NullGfxCall, std::pair<GfxResult, int>> failures;
    size_t liveObjects = 0;
    // Present() moves this and lastPresented together and only on success, so after an injected
    // failure both still describe the present before it.
    uint32_t presents = 0;
    uint64_t lastPresented = 0;  // id of the texture the last present showed
    bool recordVertices = true;  // draws copy their vertex bytes into the record
    NullContext* context = nullptr;  // null once the device is gone

    // The meaning of slot and value depends on the call: Present stores its flags and sync
    // interval there, ResizeBuffers the width and height. Read an event's numbers only together
    // with its call.
    void Record(NullGfxCall call, uint64_t object = 0, uint32_t slot = 0, uint32_t value = 0,
                GfxResult result = GFX_OK) {
        events.push_back({call, object, slot, value, result});
    }
    // The injected result for this call (GFX_OK when none), used up by one.
    GfxResult TakeFailure(NullGfxCall call);
};

// Identity and bookkeeping of every null object.
class NullTracked {
public:
    // self: the object's GfxObject part, by which bindings know it.
    NullTracked(std::shared_ptr<NullCore> core, const GfxObject* self);
    // Members of the derived class are already gone when this runs, but its Gfx base, listed
    // first, still exists. Code here may use self_ as an address but not the derived object's
    // data.
    virtual ~NullTracked();
    // A copy would carry the same id, and its self_ would still point at the original.
    NullTracked(const NullTracked&) = delete;
    NullTracked& operator=(const NullTracked&) = delete;

    // Events name an object by this number instead of its address, so the record stays readable
    // after the object is destroyed.
    uint64_t id() const { return id_; }

protected:
    std::shared_ptr<NullCore> core_;

private:
    // Stored because NullTracked is the second base of the derived classes, so its own address in
    // general differs from that of the GfxObject part.
    const GfxObject* self_;
    uint64_t id_;
};

class NullBuffer final : public GfxBuffer, public NullTracked {
public:
    // The contents start as byteWidth zero bytes, so a description with byteWidth 256 gives 256
    // zeros. The description is copied, and the caller's may go away.
    NullBuffer(std::shared_ptr<NullCore> core, const GfxBufferDesc& desc)
        : NullTracked(std::move(core), this), desc_(desc), bytes(desc.byteWidth, 0) {}
    const GfxBufferDesc& Desc() const override { return desc_; }

    GfxBufferDesc desc_;
    std::vector<uint8_t> bytes;
    // One flag covers the whole buffer, where NullTexture keeps a vector of them.
    bool mapped = false;
};

class NullTexture final : public GfxTexture2D, public NullTracked {
public:
    NullTexture(std::shared_ptr<NullCore> core, const GfxTexture2DDesc& desc);
    // Gives the texture a new description and zeroed levels.
    void Reset(const GfxTexture2DDesc& desc);
    // The reference leads into this object, so one taken before Reset() shows the new description
    // afterwards.
    const GfxTexture2DDesc& Desc() const override { return desc_; }
    uint32_t RowBytes(uint32_t level) const;
    uint32_t Rows(uint32_t level) const;

    GfxTexture2DDesc desc_;
    // A vector per level, because levels differ in size.
    std::vector<std::vector<uint8_t>> levels;
    // A vector<bool> packs its flags, so an element cannot be bound to a bool& or reached through
    // a bool*.
    std::vector<bool> mapped;
};

// One body for the three kinds of view: Base supplies the interface the context binds, ViewDesc
// the matching description.
template <class Base, class ViewDesc>
class NullView final : public Base, public NullTracked {
public:
    NullView(std::shared_ptr<NullCore> core, GfxResource* resource, const ViewDesc& desc)
        : NullTracked(std::move(core), this), resource_(resource), desc_(desc) {}
    GfxResource* Resource() const override { return resource_; }

    // Borrowed: the view does not keep its resource alive, so the resource has to outlive every
    // use of Resource().
    GfxResource* resource_;
    ViewDesc desc_;
};
using NullShaderResourceView = NullView<GfxShaderResourceView, GfxShaderResourceViewDesc>;
using NullRenderTargetView = NullView<GfxRenderTargetView, GfxRenderTargetViewDesc>;
using NullDepthStencilView = NullView<GfxDepthStencilView, GfxDepthStencilViewDesc>;

// A state object is just a copy of its description. The template differs from NullView in having
// no resource and in answering Desc() through the interface.
template <class Base, class StateDesc>
class NullState final : public Base, public NullTracked {
public:
    NullState(std::shared_ptr<NullCore> core, const StateDesc& desc)
        : NullTracked(std::move(core), this), desc_(desc) {}
    const StateDesc& Desc() const override { return desc_; }

    StateDesc desc_;
};
using NullBlendState = NullState<GfxBlendState, GfxBlendDesc>;
using NullDepthStencilState = NullState<GfxDepthStencilState, GfxDepthStencilDesc>;
using NullRasterizerState = NullState<GfxRasterizerState, GfxRasterizerDesc>;
using NullSamplerState = NullState<GfxSamplerState, GfxSamplerDesc>;

// Keeps the reflection data alone and no shader code, as nothing is executed. Base keeps vertex
// and pixel shaders apart as types.
template <class Base>
class NullShader final : public Base, public NullTracked {
public:
    NullShader(std::shared_ptr<NullCore> core, const GfxShaderReflection& reflection)
        : NullTracked(std::move(core), this), reflection_(reflection) {}
    GfxShaderReflection reflection_;
};
using NullVertexShader = NullShader<GfxVertexShader>;
using NullPixelShader = NullShader<GfxPixelShader>;

class NullInputLayout final : public GfxInputLayout, public NullTracked {
public:
    // Takes no element list: the layout has an identity to bind and record, but no contents.
    explicit NullInputLayout(std::shared_ptr<NullCore> core) : NullTracked(std::move(core), this) {}
};

// The immediate context: bindings, drawing (recorded) and CPU copies.
class NullContext final : public GfxContext {
public:
    explicit NullContext(std::shared_ptr<NullCore> core);
    ~NullContext() override;

    void IASetInputLayout(GfxInputLayout* layout) override;
    void IASetVertexBuffer(GfxBuffer* buffer, uint32_t stride, uint32_t offset) override;
    void IASetPrimitiveTopology(GfxPrimitiveTopology topology) override;
    void IASetIndexBuffer(GfxBuffer* buffer, uint32_t offset) override;
    void VSSetShader(GfxVertexShader* shader) override;
    void PSSetShader(GfxPixelShader* shader) override;
    void VSSetConstantBuffers(uint32_t start, uint32_t count, GfxBuffer* const* buffers) override;
    void PSSetConstantBuffers(uint32_t start, uint32_t count, GfxBuffer* const* buffers) override;
    void PSSetShaderResources(uint32_t start, uint32_t count,
                              GfxShaderResourceView* const* views) override;
    void PSSetSamplers(uint32_t start, uint32_t count, GfxSamplerState* const* samplers) override;
    void OMSetRenderTargets(uint32_t count, GfxRenderTargetView* const* views,
                            GfxDepthStencilView* depth) override;
    void OMSetBlendState(GfxBlendState* state, const float blendFactor[4],
                         uint32_t sampleMask) override;
    void OMSetDepthStencilState(GfxDepthStencilState* state, uint32_t stencilRef) override;
    void RSSetState(GfxRasterizerState* state) override;
    void RSSetViewports(uint32_t count, const GfxViewport* viewports) override;
    void RSSetScissorRects(uint32_t count, const GfxRect* rects) override;
    void Draw(uint32_t vertexCount, uint32_t startVertex) override;
    void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) override;
    void ClearRenderTargetView(GfxRenderTargetView* view, const float rgba[4]) override;
    void ClearDepthStencilView(GfxDepthStencilView* view, uint32_t clearFlags, float depth,
                               uint8_t stencil) override;
    GfxResult Map(GfxResource* resource, uint32_t subresource, GfxMap mode, uint32_t flags,
                  GfxMappedSubresource* mapped) override;
    void Unmap(GfxResource* resource, uint32_t subresource) override;
    GfxResult UpdateSubresource(GfxResource* dst, uint32_t dstSubresource, const GfxBox* box,
                                const void* data, uint32_t rowPitch, uint32_t depthPitch) override;
    GfxResult CopyResource(GfxResource* dst, GfxResource* src) override;
    GfxResult CopySubresourceRegion(GfxResource* dst, uint32_t dstSubresource, uint32_t dstX,
                                    uint32_t dstY, uint32_t dstZ, GfxResource* src,
                                    uint32_t srcSubresource, const GfxBox* srcBox) override;
    GfxResult ResolveSubresource(GfxResource* dst, uint32_t dstSubresource, GfxResource* src,
                                 uint32_t srcSubresource, GfxFormat format) override;
    void Flush() override;

    // Drops every binding of an object that is being destroyed.
    void Forget(const void* object);

private:
    // The record of a draw with the current bindings; vertices left empty.
    NullGfxDraw RecordDraw(uint32_t vertexCount, uint32_t startVertex);

private:
    std::shared_ptr<NullCore> core_;
    // This and the other object pointers below are borrowed, so binding an object does not extend
    // its life. A new binding member must also be cleared in Forget(), or it would dangle once its
    // object is destroyed.
    GfxInputLayout* layout_ = nullptr;
    GfxBuffer* vertexBuffer_ = nullptr;
    uint32_t stride_ = 0;
    uint32_t offset_ = 0;
    GfxBuffer* indexBuffer_ = nullptr;
    uint32_t indexOffset_ = 0;
    GfxPrimitiveTopology topology_ = GfxPrimitiveTopology::Undefined;
    GfxVertexShader* vs_ = nullptr;
    GfxPixelShader* ps_ = nullptr;
    // Valid slots are 0 to 13 for each stage: start 12 with count 2 reaches the last one.
    GfxBuffer* vsBuffers_[14] = {};
    GfxBuffer* psBuffers_[14] = {};
    // Views and samplers have slots 0 to 7 each, render targets below 0 to 3.
    GfxShaderResourceView* views_[8] = {};
    GfxSamplerState* samplers_[8] = {};
    GfxRenderTargetView* targets_[4] = {};
    GfxDepthStencilView* depth_ = nullptr;
    GfxBlendState* blend_ = nullptr;
    float blendFactor_[4] = {};
    GfxDepthStencilState* depthState_ = nullptr;
    uint32_t stencilRef_ = 0;
    GfxRasterizerState* raster_ = nullptr;
    // There is room for one viewport and one scissor rectangle, although the setters take a count.
    GfxViewport viewport_;
    GfxRect scissor_;
};

// The adapter, its one output and the swap chains (null_present.cpp).
std::unique_ptr<GfxAdapter> NullGfx_CreateAdapter(std::shared_ptr<NullCore> core,
                                                  const NullGfxOptions& options);

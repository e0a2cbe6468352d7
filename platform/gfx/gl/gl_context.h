// The OpenGL backend's immediate context: bindings are recorded and sent to
// OpenGL right before a draw, only for what changed. Drawing and state live
// in gl_context.cpp, clears in gl_clears.cpp, CPU access and copies in
// gl_transfer.cpp. OpenGL backend only.
#pragma once

#include <vector>

#include "platform/gfx/gl/gl_internal.h"

class GlContext final : public GfxContext {
public:
    explicit GlContext(std::shared_ptr<GlCore> core);
    ~GlContext() override;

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
    void Forget(const GfxObject* object);
    // Marks OpenGL state that internal work (copies, clears, presents) has
    // changed, so the next draw sends it again.
    void InvalidateState();
    // Carries out the colour clears still held for the texture, before
    // work that reads or writes it other than drawing into it.
    void ClearHeld(GlTexture& texture);
    // Holds a zero clear of every level of a target's new storage in place
    // of filling it from the CPU: the clear lands before anything reads the
    // texture, and goes with its first drawing. False when the texture's
    // storage must be filled now.
    bool HoldZeroClears(GlTexture& texture);

private:
    enum Dirty : uint32_t {
        kTargets = 1u << 0,
        kViewport = 1u << 1,
        kBlend = 1u << 2,
        kDepth = 1u << 3,
        kRaster = 1u << 4,
        kTextures = 1u << 5,
        kSamplers = 1u << 6,
        kAll = 0x7F,
    };
    // Vertices (or indices) of the first piece of a target's drawing: one
    // batch of quads (4,096 quads), so a crowded frame's rasterising is soon
    // under way. Each later piece is twice the one before, so a frame is
    // flushed a few times at most: a software rasteriser starts a new scene
    // at each flush, which costs its threads a round of waking.
    static constexpr uint32_t kWorkPiece = 24576;

    // Sends the dirty state; false when nothing can be drawn (incomplete
    // targets).
    bool ApplyState();
    // True when a clear of an attachment of this size can go to the bound
    // draw framebuffer: the targets are applied and all of that size.
    bool ClearsInPlace(uint32_t width, uint32_t height) const;
    // A colour clear of a target not bound for drawing, held until the
    // target is bound: there it goes to the draw framebuffer with the
    // drawing that follows, where a clear of its own would be a batch of
    // the software rasteriser's work on its own (every pixel written once
    // for the clear and again for the drawing).
    // A depth-stencil texture's held clear sets depth and stencil to
    // rgba[0] and rgba[1].
    struct HeldClear {
        GlTexture* texture;
        uint32_t mip;
        float rgba[4];
    };
    // Clears colour attachment i of the bound draw framebuffer.
    void ClearAttachment(GLuint attachment, const float rgba[4]);
    // Clears an attachment through the write framebuffer at once.
    void ClearNow(GlTexture& texture, uint32_t mip, const float rgba[4]);
    // Sets depth and stencil of the bound draw framebuffer.
    void ClearDepthAttachment(float depth, GLint stencil);
    // Carries out the held clears of the textures bound for sampling and of
    // the targets that cannot be cleared in place, before the state is sent.
    void ClearHeldBeforeDraw();
    // Carries out the held clears of the applied targets in place.
    void ClearHeldTargets();
    // True when the depth-stencil state tests or writes depth or stencil.
    bool DepthInUse() const;
    void ApplyTargets();
    void ApplyBlend();
    void ApplyDepth();
    void ApplyRaster();
    void ApplyTextures();
    void ApplySamplers();
    // Points the layout's attributes at the bound vertex buffer; the first
    // vertex to draw comes back in *first.
    // Applies program, states, constants and vertex bindings for a draw;
    // false when nothing can be drawn.
    bool PrepareDraw(uint32_t startVertex, GLint* first);
    bool ApplyVertices(GlInputLayout& layout, uint32_t startVertex, GLint* first);
    // Counts the vertices of a draw just sent and flushes the driver once a
    // piece's worth waits, so that a software rasteriser fills the first of
    // a crowded frame's triangles while the rest are still being sent,
    // rather than all of them only when the frame is read or shown. A flush
    // changes no pixel.
    void QueueWork(uint32_t vertices);
    void ApplyPointGrid(GlProgram& program);
    GfxResult CopyLevel(GlTexture& dst, uint32_t dstLevel, GlTexture& src, uint32_t srcLevel,
                        uint32_t dstX, uint32_t dstY, const GfxBox* srcBox);

    std::shared_ptr<GlCore> core_;
    uint32_t dirty_ = kAll;
    bool targetsComplete_ = false;
    // The draw framebuffer holds depth_: it does only while the state uses
    // depth or stencil (or nothing else is bound), because the software
    // rasteriser draws without a depth buffer on a much faster path.
    bool depthAttached_ = false;

    GlInputLayout* layout_ = nullptr;
    GlBuffer* vertexBuffer_ = nullptr;
    uint32_t stride_ = 0;
    uint32_t offset_ = 0;
    GlBuffer* indexBuffer_ = nullptr;
    uint32_t indexOffset_ = 0;
    GfxPrimitiveTopology topology_ = GfxPrimitiveTopology::Undefined;
    GlVertexShader* vs_ = nullptr;
    GlPixelShader* ps_ = nullptr;
    GfxBuffer* vsBuffers_[14] = {};
    GfxBuffer* psBuffers_[14] = {};
    GlShaderResourceView* views_[8] = {};
    GlSamplerState* samplers_[8] = {};
    GlRenderTargetView* targets_[4] = {};
    GlDepthStencilView* depth_ = nullptr;
    GlBlendState* blend_ = nullptr;
    float blendFactor_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    GlDepthStencilState* depthState_ = nullptr;
    uint32_t stencilRef_ = 0;
    GlRasterizerState* raster_ = nullptr;
    GfxViewport viewport_;
    GfxRect scissor_;
    GLuint program_ = 0;
    bool loggedNoProgram_ = false;
    // Vertices drawn since the driver was last flushed, and how many more
    // the next flush waits for.
    uint32_t unflushed_ = 0;
    uint32_t nextFlush_ = kWorkPiece;
    std::vector<HeldClear> heldClears_;
};

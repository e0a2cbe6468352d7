// The null device's immediate context: bindings, recorded draws and clears,
// and real CPU-side maps, uploads and copies over the objects' bytes.
#include <algorithm>
#include <cstring>

#include "platform/gfx/gfx_common.h"
#include "platform/gfx/null/null_internal.h"

namespace {

// Slots may be empty when a draw is recorded, so null is an ordinary argument here.
template <class T>
uint64_t IdOf(const T* object) {
    return NullGfxDevice::IdOf(object);
}

// Shader resources are recorded by the resource behind the view, so two views of one texture show
// up under the same id. An empty slot gives 0.
uint64_t ResourceIdOfView(const GfxShaderResourceView* view) {
    return view ? NullGfxDevice::IdOf(view->Resource()) : 0;
}

// Copies a rectangle of bytes between two texture levels.
void CopyRect(NullTexture& dst, uint32_t dstLevel, NullTexture& src, uint32_t srcLevel,
              const GfxCopyRegion& r) {
    GfxFormatInfo info;
    GfxFormat_TextureInfo(src.desc_.format, &info);
    uint32_t unit = info.compressed ? 4 : 1;  // pixels per stored column and row
    // Pixels are rounded up to whole blocks in both directions. A 6 x 6 region in BC3, at 16 bytes
    // a block, becomes two rows of 32 bytes.
    uint32_t bytes = (r.width + unit - 1) / unit * info.bytesPerBlock;
    uint32_t rows = (r.height + unit - 1) / unit;
    uint32_t srcPitch = src.RowBytes(srcLevel), dstPitch = dst.RowBytes(dstLevel);
    for (uint32_t row = 0; row < rows; ++row) {
        // Pixel positions are divided down to block positions before being turned into bytes. In
        // BC3, x 8 and y 4 is the third block of the second row of blocks, so one pitch plus 32
        // bytes.
        const uint8_t* from = src.levels[srcLevel].data() + (r.srcY / unit + row) * srcPitch +
                              r.srcX / unit * info.bytesPerBlock;
        uint8_t* to = dst.levels[dstLevel].data() + (r.dstY / unit + row) * dstPitch +
                      r.dstX / unit * info.bytesPerBlock;
        // The cap keeps a row's copy from being longer than one destination row.
        std::memmove(to, from, std::min(bytes, dstPitch));
    }
}

}  // namespace

// Registers the context with the core under a plain pointer, which the destructor takes back. The
// body has to use core_, because the parameter has been moved from by then.
NullContext::NullContext(std::shared_ptr<NullCore> core) : core_(std::move(core)) {
    core_->context = this;
}

// The core is shared and may outlive the context, so the pointer must not stay behind.
NullContext::~NullContext() { core_->context = nullptr; }

// Empties each slot that holds the given object. The slots are plain pointers that keep nothing
// alive, so without this a later draw would read an object that is gone. One object can sit in
// several slots, so the search does not stop at a match. A new binding member needs a line here
// too.
void NullContext::Forget(const void* object) {
    // Objects are compared through their GfxObject base address.
    auto dropObject = [object](auto*& slot) {
        // Converting a pointer to a base class can change its address, so the slot is converted
        // before comparing. The caller must pass the GfxObject address as well, or nothing will
        // match.
        if (slot && static_cast<const void*>(static_cast<const GfxObject*>(slot)) == object)
            slot = nullptr;
    };
    dropObject(layout_);
    dropObject(vertexBuffer_);
    dropObject(indexBuffer_);
    dropObject(vs_);
    dropObject(ps_);
    for (auto& b : vsBuffers_) dropObject(b);
    for (auto& b : psBuffers_) dropObject(b);
    for (auto& v : views_) dropObject(v);
    for (auto& s : samplers_) dropObject(s);
    for (auto& t : targets_) dropObject(t);
    dropObject(depth_);
    dropObject(blend_);
    dropObject(depthState_);
    dropObject(raster_);
}

// The setters that follow share this pattern: keep the pointer for later draws, then log the call.
// Null is stored like any other value and unbinds the slot.
void NullContext::IASetInputLayout(GfxInputLayout* layout) {
    layout_ = layout;
    core_->Record(NullGfxCall::SetInputLayout, IdOf(layout));
}

// Stride and offset are in bytes; Draw and DrawIndexed use them to find the vertices to record.
void NullContext::IASetVertexBuffer(GfxBuffer* buffer, uint32_t stride, uint32_t offset) {
    vertexBuffer_ = buffer;
    stride_ = stride;
    offset_ = offset;
    core_->Record(NullGfxCall::SetVertexBuffer, IdOf(buffer), stride, offset);
}

void NullContext::IASetPrimitiveTopology(GfxPrimitiveTopology topology) {
    topology_ = topology;
    core_->Record(NullGfxCall::SetTopology, 0, 0, static_cast<uint32_t>(topology));
}

// Not logged as a call of its own. The buffer's id shows up in the draws that DrawIndexed records,
// and the byte offset is used there to locate the indices.
void NullContext::IASetIndexBuffer(GfxBuffer* buffer, uint32_t offset) {
    indexBuffer_ = buffer;
    indexOffset_ = offset;
}

void NullContext::VSSetShader(GfxVertexShader* shader) {
    vs_ = shader;
    core_->Record(NullGfxCall::SetVertexShader, IdOf(shader));
}

void NullContext::PSSetShader(GfxPixelShader* shader) {
    ps_ = shader;
    core_->Record(NullGfxCall::SetPixelShader, IdOf(shader));
}

// A null array empties the named slots instead of being an error. Slots beyond the last are
// dropped without a report: start 12 with count 4 sets slots 12 and 13 and logs two calls, one for
// each slot changed.
void NullContext::VSSetConstantBuffers(uint32_t start, uint32_t count, GfxBuffer* const* buffers) {
    for (uint32_t i = 0; i < count && start + i < 14; ++i) {
        vsBuffers_[start + i] = buffers ? buffers[i] : nullptr;
        core_->Record(NullGfxCall::SetVSConstantBuffer, IdOf(vsBuffers_[start + i]), start + i);
    }
}

void NullContext::PSSetConstantBuffers(uint32_t start, uint32_t count, GfxBuffer* const* buffers) {
    for (uint32_t i = 0; i < count && start + i < 14; ++i) {
        psBuffers_[start + i] = buffers ? buffers[i] : nullptr;
        core_->Record(NullGfxCall::SetPSConstantBuffer, IdOf(psBuffers_[start + i]), start + i);
    }
}

void NullContext::PSSetShaderResources(uint32_t start, uint32_t count,
                                       GfxShaderResourceView* const* views) {
    // The same rules as for constant buffers, with 8 slots. What is logged is the id of the
    // resource, not that of the view.
    for (uint32_t i = 0; i < count && start + i < 8; ++i) {
        views_[start + i] = views ? views[i] : nullptr;
        core_->Record(NullGfxCall::SetShaderResource, ResourceIdOfView(views_[start + i]),
                      start + i);
    }
}

void NullContext::PSSetSamplers(uint32_t start, uint32_t count, GfxSamplerState* const* samplers) {
    for (uint32_t i = 0; i < count && start + i < 8; ++i) {
        samplers_[start + i] = samplers ? samplers[i] : nullptr;
        core_->Record(NullGfxCall::SetSampler, IdOf(samplers_[start + i]), start + i);
    }
}

void NullContext::OMSetRenderTargets(uint32_t count, GfxRenderTargetView* const* views,
                                     GfxDepthStencilView* depth) {
    // All four slots are rewritten on each call, so targets past count are unbound: a count of 1
    // clears slots 1 to 3. The log keeps the first target's resource, the count and whether there
    // is a depth view; the draws record all four.
    for (uint32_t i = 0; i < 4; ++i) targets_[i] = (views && i < count) ? views[i] : nullptr;
    depth_ = depth;
    core_->Record(NullGfxCall::SetRenderTargets, targets_[0] ? IdOf(targets_[0]->Resource()) : 0,
                  count, depth ? 1 : 0);
}

void NullContext::OMSetBlendState(GfxBlendState* state, const float blendFactor[4],
                                  uint32_t sampleMask) {
    blend_ = state;
    // A null factor stands for 1 in all four channels, as in Direct3D 11.
    for (int i = 0; i < 4; ++i) blendFactor_[i] = blendFactor ? blendFactor[i] : 1.0f;
    core_->Record(NullGfxCall::SetBlendState, IdOf(state), 0, sampleMask);
}

void NullContext::OMSetDepthStencilState(GfxDepthStencilState* state, uint32_t stencilRef) {
    depthState_ = state;
    stencilRef_ = stencilRef;
    core_->Record(NullGfxCall::SetDepthStencilState, IdOf(state), 0, stencilRef);
}

void NullContext::RSSetState(GfxRasterizerState* state) {
    raster_ = state;
    core_->Record(NullGfxCall::SetRasterizerState, IdOf(state));
}

void NullContext::RSSetViewports(uint32_t count, const GfxViewport* viewports) {
    // The first viewport is the one kept. With a count of zero or a null array the previous
    // viewport stays in force, though the call is still logged.
    if (count > 0 && viewports) viewport_ = viewports[0];
    core_->Record(NullGfxCall::SetViewport, 0, count);
}

void NullContext::RSSetScissorRects(uint32_t count, const GfxRect* rects) {
    // Works like the viewports: the first rectangle is kept, and an empty call changes nothing but
    // the log.
    if (count > 0 && rects) scissor_ = rects[0];
    core_->Record(NullGfxCall::SetScissor, 0, count);
}

// Gathers everything bound at this moment into one record, for Draw and DrawIndexed to complete
// with their own fields. Objects are noted by id and state objects by their description, so the
// record can be read without following pointers to objects that may since have been released.
NullGfxDraw NullContext::RecordDraw(uint32_t vertexCount, uint32_t startVertex) {
    NullGfxDraw draw;
    draw.topology = topology_;
    draw.vertexCount = vertexCount;
    draw.startVertex = startVertex;
    draw.vertexBuffer = IdOf(vertexBuffer_);
    draw.stride = stride_;
    draw.offset = offset_;
    draw.inputLayout = IdOf(layout_);
    draw.vertexShader = IdOf(vs_);
    draw.pixelShader = IdOf(ps_);
    // With no state object bound, the default description is recorded, so a reader of the draw
    // finds a complete state either way. Depth-stencil, rasterizer and sampler state work the same
    // way.
    draw.blend = blend_ ? blend_->Desc() : Gfx_DefaultBlendDesc();
    std::copy(blendFactor_, blendFactor_ + 4, draw.blendFactor);
    draw.depthStencil = depthState_ ? depthState_->Desc() : Gfx_DefaultDepthStencilDesc();
    draw.stencilRef = stencilRef_;
    draw.rasterizer = raster_ ? raster_->Desc() : Gfx_DefaultRasterizerDesc();
    draw.viewport = viewport_;
    draw.scissor = scissor_;
    for (int i = 0; i < 8; ++i) {
        draw.textures[i] = ResourceIdOfView(views_[i]);
        // Tells an empty slot apart from a bound sampler that happens to have the default
        // description, as both give the same samplers entry.
        draw.samplerBound[i] = samplers_[i] != nullptr;
        draw.samplers[i] = samplers_[i] ? samplers_[i]->Desc() : Gfx_DefaultSamplerDesc();
    }
    for (int i = 0; i < 4; ++i) draw.renderTargets[i] = targets_[i] ? IdOf(targets_[i]->Resource()) : 0;
    draw.depthTarget = depth_ ? IdOf(depth_->Resource()) : 0;
    for (int i = 0; i < 14; ++i) {
        draw.vsConstantBuffers[i] = IdOf(vsBuffers_[i]);
        draw.psConstantBuffers[i] = IdOf(psBuffers_[i]);
        // Constant contents are taken at the time of the draw, since the same buffer is often
        // rewritten between draws. The cast gives null for an empty slot, which then keeps the
        // record's initial value.
        if (auto* b = dynamic_cast<NullBuffer*>(vsBuffers_[i])) draw.vsConstants[i] = b->bytes;
        if (auto* b = dynamic_cast<NullBuffer*>(psBuffers_[i])) draw.psConstants[i] = b->bytes;
    }
    return draw;
}

void NullContext::Draw(uint32_t vertexCount, uint32_t startVertex) {
    NullGfxDraw draw = RecordDraw(vertexCount, startVertex);
    // Vertex bytes are recorded on request; with recordVertices off the buffer is treated as
    // absent and the draw carries just its state.
    auto* vb = core_->recordVertices ? dynamic_cast<NullBuffer*>(vertexBuffer_) : nullptr;
    if (vb) {
        // With offset 16, stride 24, start vertex 4 and 3 vertices, the range runs from 16 + 96 =
        // 112 to 112 + 72 = 184. The casts make the products 64-bit where size_t is.
        size_t begin = offset_ + static_cast<size_t>(startVertex) * stride_;
        size_t end = begin + static_cast<size_t>(vertexCount) * stride_;
        // Both ends are limited to the buffer's size, so a draw that runs past the end records the
        // bytes that exist, and one that starts past it records none.
        begin = std::min(begin, vb->bytes.size());
        end = std::min(end, vb->bytes.size());
        draw.vertices.assign(vb->bytes.begin() + begin, vb->bytes.begin() + end);
    }
    core_->draws.push_back(std::move(draw));
    core_->Record(NullGfxCall::Draw, 0, startVertex, vertexCount);
}

// Records the vertices already looked up, in index order, so a reader needs no index buffer to
// follow the draw. A shared vertex appears once for each index that names it.
void NullContext::DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) {
    NullGfxDraw draw = RecordDraw(indexCount, 0);
    draw.indexed = true;
    draw.indexBuffer = IdOf(indexBuffer_);
    draw.startIndex = startIndex;
    draw.baseVertex = baseVertex;
    auto* vb = dynamic_cast<NullBuffer*>(vertexBuffer_);
    auto* ib = dynamic_cast<NullBuffer*>(indexBuffer_);
    // Besides needing both buffers, a zero stride is left out, as it gives vertices no bytes to
    // record.
    if (vb && ib && stride_ > 0 && core_->recordVertices) {
        // Indices or vertices past the end of their buffers are left out.
        draw.vertices.resize(static_cast<size_t>(indexCount) * stride_);
        // The vector has room for every index, and out marks the next free place. It points into
        // the vector, so the vector must not be resized until the gathering is over.
        uint8_t* out = draw.vertices.data();
        const uint8_t* indices = ib->bytes.data();
        const size_t indexBytes = ib->bytes.size();
        // The stride arrives as a callable, so each call below builds its own version of the loop.
        // One returning a literal lets the compiler turn the memcpy into a few fixed moves.
        auto gather = [&](auto strideConstant) {
            const size_t stride = strideConstant();
            for (uint32_t i = 0; i < indexCount; ++i) {
                // Indices are 16-bit, two bytes each. An index offset of 100 and start index 6 put
                // the first one at byte 112.
                const size_t at = indexOffset_ + (static_cast<size_t>(startIndex) + i) * 2;
                // Later indices lie even further on, so the loop can end here. A vertex out of
                // range is merely skipped below, because the next index may well be valid.
                if (at + 2 > indexBytes) break;
                uint16_t index = 0;
                std::memcpy(&index, indices + at, 2);
                // Signed 64-bit arithmetic keeps a negative sum negative: index 2 with base vertex
                // -5 gives -3, which is skipped, where unsigned 32-bit would wrap to a huge
                // number. The value of begin means nothing in that case and is not used.
                const int64_t vertex = int64_t(index) + baseVertex;
                const size_t begin = offset_ + static_cast<size_t>(vertex) * stride;
                if (vertex < 0 || begin + stride > vb->bytes.size()) continue;
                std::memcpy(out, vb->bytes.data() + begin, stride);
                out += stride;
            }
        };
        // The batch's fixed strides copy with known sizes.
        if (stride_ == 24) {
            gather([] { return size_t(24); });
        } else {
            gather([this] { return size_t(stride_); });
        }
        // Cuts off the room reserved for skipped vertices. With 6 indices of stride 24 and one
        // vertex out of range, 120 of the 144 bytes remain.
        draw.vertices.resize(static_cast<size_t>(out - draw.vertices.data()));
    }
    core_->draws.push_back(std::move(draw));
    // Logged under the same call kind as Draw, with the start index and index count in place of
    // the vertex numbers; the indexed flag in the draw record tells the two apart.
    core_->Record(NullGfxCall::Draw, 0, startIndex, indexCount);
}

// The clear is recorded but the texture's bytes stay as they are, so mapping or copying it later
// does not show the colour. A null view leaves no trace at all, and a null colour is recorded as
// zeros.
void NullContext::ClearRenderTargetView(GfxRenderTargetView* view, const float rgba[4]) {
    if (!view) return;
    NullGfxClear clear;
    clear.resource = IdOf(view->Resource());
    for (int i = 0; i < 4; ++i) clear.rgba[i] = rgba ? rgba[i] : 0.0f;
    core_->clears.push_back(clear);
    core_->Record(NullGfxCall::ClearRenderTarget, clear.resource);
}

void NullContext::ClearDepthStencilView(GfxDepthStencilView* view, uint32_t clearFlags, float depth,
                                        uint8_t stencil) {
    if (!view) return;
    NullGfxClear clear;
    clear.resource = IdOf(view->Resource());
    // Colour and depth clears go into the same list in call order; this flag says which set of
    // fields applies.
    clear.depthStencil = true;
    clear.flags = clearFlags;
    clear.depth = depth;
    clear.stencil = stencil;
    core_->clears.push_back(clear);
    core_->Record(NullGfxCall::ClearDepthStencil, clear.resource, 0, clearFlags);
}

// Runs in three steps: decide the result, carry out the mapping if it succeeded, then log the call
// with its result whichever way it went. A failure from TakeFailure skips the ordinary checks, and
// a null argument overrides it with GFX_E_INVALIDARG.
GfxResult NullContext::Map(GfxResource* resource, uint32_t subresource, GfxMap mode,
                           uint32_t flags, GfxMappedSubresource* mapped) {
    GfxResult result = core_->TakeFailure(NullGfxCall::Map);
    if (!mapped || !resource) result = GFX_E_INVALIDARG;
    auto* buffer = dynamic_cast<NullBuffer*>(resource);
    auto* texture = dynamic_cast<NullTexture*>(resource);
    if (GfxSucceeded(result)) {
        if (buffer) {
            result = subresource != 0 || buffer->mapped
                         ? GFX_E_INVALIDARG
                         : Gfx_CheckMap(GfxResourceDimension::Buffer, buffer->desc_.usage,
                                        buffer->desc_.cpuAccessFlags, mode);
        } else if (texture) {
            // The range test has to come first, as it guards the index into mapped.
            result = subresource >= texture->levels.size() || texture->mapped[subresource]
                         ? GFX_E_INVALIDARG
                         : Gfx_CheckMap(GfxResourceDimension::Texture2D, texture->desc_.usage,
                                        texture->desc_.cpuAccessFlags, mode);
        } else {
            result = GFX_E_INVALIDARG;
        }
    }
    if (GfxSucceeded(result)) {
        if (buffer) {
            // The flag is what makes a second Map fail until Unmap. In the else branch texture
            // cannot be null, because any other kind of resource has already been turned into a
            // failure.
            buffer->mapped = true;
            *mapped = {buffer->bytes.data(), buffer->desc_.byteWidth, buffer->desc_.byteWidth};
        } else {
            texture->mapped[subresource] = true;
            *mapped = {texture->levels[subresource].data(), texture->RowBytes(subresource),
                       static_cast<uint32_t>(texture->levels[subresource].size())};
        }
        // This list holds successful maps alone, while the call log below also has the failed
        // ones.
        core_->maps.push_back({IdOf(resource), subresource, mode});
    } else if (mapped) {
        *mapped = {};
    }
    core_->Record(NullGfxCall::Map, IdOf(resource), subresource, static_cast<uint32_t>(mode),
                  result);
    return result;
}

// Clears the flag whether or not it was set, and logs the call in both cases. Writes went directly
// into the object's bytes, so there is nothing to copy back.
void NullContext::Unmap(GfxResource* resource, uint32_t subresource) {
    if (auto* buffer = dynamic_cast<NullBuffer*>(resource)) buffer->mapped = false;
    if (auto* texture = dynamic_cast<NullTexture*>(resource)) {
        if (subresource < texture->mapped.size()) texture->mapped[subresource] = false;
    }
    core_->Record(NullGfxCall::Unmap, IdOf(resource), subresource);
}

// Checks the arguments, writes the bytes at once, then records the upload. Each stage runs only if
// result still holds success, so a failure found anywhere falls through to the log entry at the
// end.
GfxResult NullContext::UpdateSubresource(GfxResource* dst, uint32_t dstSubresource,
                                         const GfxBox* box, const void* data, uint32_t rowPitch,
                                         uint32_t depthPitch) {
    GfxResult result = core_->TakeFailure(NullGfxCall::UpdateSubresource);
    auto* buffer = dynamic_cast<NullBuffer*>(dst);
    auto* texture = dynamic_cast<NullTexture*>(dst);
    if (GfxSucceeded(result)) {
        if (!data || (!buffer && !texture)) result = GFX_E_INVALIDARG;
        if (buffer && (buffer->desc_.usage != GfxUsage::Default || dstSubresource != 0))
            result = GFX_E_INVALIDARG;
        if (texture) {
            GfxFormatInfo info;
            GfxFormat_TextureInfo(texture->desc_.format, &info);
            if (texture->desc_.usage != GfxUsage::Default || info.depth ||
                dstSubresource >= texture->levels.size())
                result = GFX_E_INVALIDARG;
        }
    }
    if (GfxSucceeded(result) && buffer) {
        // For a buffer the box gives a byte range through left and right alone, and data points at
        // the first byte of that range. An empty range succeeds and copies nothing.
        uint32_t left = box ? box->left : 0, right = box ? box->right : buffer->desc_.byteWidth;
        if (right > buffer->desc_.byteWidth || left > right) {
            result = GFX_E_INVALIDARG;
        } else {
            std::memcpy(buffer->bytes.data() + left, data, right - left);
        }
    } else if (GfxSucceeded(result) && texture) {
        // The texture copies its rows from a source described like a level.
        uint32_t level = dstSubresource;
        uint32_t w = Gfx_LevelSize(texture->desc_.width, level);
        uint32_t h = Gfx_LevelSize(texture->desc_.height, level);
        GfxCopyRegion r;
        r.width = w;
        r.height = h;
        if (box) {
            if (box->right > w || box->bottom > h || box->left >= box->right ||
                box->top >= box->bottom) {
                result = GFX_E_INVALIDARG;
            }
            // The source position is 0, 0 because data begins at the box's own first row. For a
            // box that failed the test the sizes here may have wrapped, but the check below keeps
            // them from being used.
            r = {0, 0, box->left, box->top, box->right - box->left, box->bottom - box->top};
        }
        if (GfxSucceeded(result)) {
            GfxFormatInfo info;
            GfxFormat_TextureInfo(texture->desc_.format, &info);
            uint32_t unit = info.compressed ? 4 : 1;
            uint32_t bytes = (r.width + unit - 1) / unit * info.bytesPerBlock;
            uint32_t rows = (r.height + unit - 1) / unit;
            uint32_t pitch = texture->RowBytes(level);
            for (uint32_t row = 0; row < rows; ++row) {
                // The destination is addressed in blocks, the source by the caller's pitch. For a
                // BC1 box at x 8, y 4 the first row goes one pitch plus 16 bytes into the level,
                // and the source moves by rowPitch for each row of blocks.
                std::memcpy(texture->levels[level].data() + (r.dstY / unit + row) * pitch +
                                r.dstX / unit * info.bytesPerBlock,
                            static_cast<const uint8_t*>(data) + static_cast<size_t>(row) * rowPitch,
                            bytes);
            }
        }
    }
    // Failed updates are left out of the uploads list; the call log takes them with their result.
    if (GfxSucceeded(result)) {
        NullGfxUpload upload;
        upload.resource = IdOf(dst);
        upload.subresource = dstSubresource;
        upload.hasBox = box != nullptr;
        if (box) upload.box = *box;
        upload.rowPitch = rowPitch;
        core_->uploads.push_back(upload);
    }
    core_->Record(NullGfxCall::UpdateSubresource, IdOf(dst), dstSubresource, 0, result);
    (void)depthPitch;
    return result;
}

GfxResult NullContext::CopyResource(GfxResource* dst, GfxResource* src) {
    GfxResult result = core_->TakeFailure(NullGfxCall::CopyResource);
    auto* d = dynamic_cast<NullTexture*>(dst);
    auto* s = dynamic_cast<NullTexture*>(src);
    if (GfxSucceeded(result)) {
        // Size, level count and format family must agree before the levels are taken over whole,
        // since the destination keeps its own description and its rows would no longer match it
        // otherwise. Buffers fail the casts and are refused.
        if (!d || !s || d == s || d->desc_.width != s->desc_.width ||
            d->desc_.height != s->desc_.height || d->desc_.mipLevels != s->desc_.mipLevels ||
            !GfxFormat_Compatible(d->desc_.format, s->desc_.format) ||
            d->desc_.usage == GfxUsage::Immutable) {
            result = GFX_E_INVALIDARG;
        } else {
            d->levels = s->levels;
        }
    }
    // The log's field for the source is 32 bits wide, so its id is narrowed to fit.
    core_->Record(NullGfxCall::CopyResource, IdOf(dst), 0, static_cast<uint32_t>(IdOf(src)), result);
    return result;
}

GfxResult NullContext::CopySubresourceRegion(GfxResource* dst, uint32_t dstSubresource,
                                             uint32_t dstX, uint32_t dstY, uint32_t dstZ,
                                             GfxResource* src, uint32_t srcSubresource,
                                             const GfxBox* srcBox) {
    GfxResult result = core_->TakeFailure(NullGfxCall::CopySubresourceRegion);
    auto* d = dynamic_cast<NullTexture*>(dst);
    auto* s = dynamic_cast<NullTexture*>(src);
    GfxCopyRegion region;
    if (GfxSucceeded(result)) {
        if (!d || !s || dstZ != 0 || d->desc_.usage == GfxUsage::Immutable) {
            result = GFX_E_INVALIDARG;
        } else {
            result = Gfx_ResolveCopy(d->desc_, dstSubresource, dstX, dstY, s->desc_,
                                     srcSubresource, srcBox, &region);
            // Copies just on exactly GFX_OK. Another success code leaves region unused and the
            // destination unchanged; the log keeps that code, but the caller gets GFX_OK.
            if (result == GFX_OK) CopyRect(*d, dstSubresource, *s, srcSubresource, region);
        }
    }
    core_->Record(NullGfxCall::CopySubresourceRegion, IdOf(dst), dstSubresource,
                  static_cast<uint32_t>(IdOf(src)), result);
    return GfxSucceeded(result) ? GFX_OK : result;
}

// Leaves two log entries, this one and that of the region copy it is carried out with. A failure
// set up for CopySubresourceRegion therefore shows up here as well.
GfxResult NullContext::ResolveSubresource(GfxResource* dst, uint32_t dstSubresource,
                                          GfxResource* src, uint32_t srcSubresource,
                                          GfxFormat format) {
    core_->Record(NullGfxCall::ResolveSubresource, IdOf(dst), dstSubresource);
    (void)format;
    return CopySubresourceRegion(dst, dstSubresource, 0, 0, 0, src, srcSubresource, nullptr);
}

// There is nothing to push out, as maps, updates and copies take effect during their own calls;
// the entry just shows that a flush was asked for.
void NullContext::Flush() { core_->Record(NullGfxCall::Flush); }

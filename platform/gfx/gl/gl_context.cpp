// The OpenGL context's bindings, state application and drawing. State is
// recorded when set and sent to OpenGL right before a draw, in Direct3D's
// meaning: scissor and viewport origins at the top left (render targets keep
// their rows top first), clockwise front faces, default state for null objects.
#include "platform/gfx/gl/gl_context.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/gfx_common.h"
#include "runner/core/log.h"

namespace {

// Codes with no case, such as 12 or 13, fall to the default and count as zero. The two
// constant-colour factors read the colour that ApplyBlend sends with glBlendColor.
GLenum BlendOf(GfxBlend blend) {
    switch (blend) {
        case GfxBlend::Zero: return GL_ZERO;
        case GfxBlend::One: return GL_ONE;
        case GfxBlend::SrcColor: return GL_SRC_COLOR;
        case GfxBlend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        case GfxBlend::SrcAlpha: return GL_SRC_ALPHA;
        case GfxBlend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case GfxBlend::DestAlpha: return GL_DST_ALPHA;
        case GfxBlend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
        case GfxBlend::DestColor: return GL_DST_COLOR;
        case GfxBlend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
        case GfxBlend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
        case GfxBlend::BlendFactor: return GL_CONSTANT_COLOR;
        case GfxBlend::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
        default: return GL_ZERO;
    }
}

// Add and values with no case both give addition. Subtract is source minus destination,
// RevSubtract destination minus source, in both APIs.
GLenum BlendOpOf(GfxBlendOp op) {
    switch (op) {
        case GfxBlendOp::Subtract: return GL_FUNC_SUBTRACT;
        case GfxBlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
        case GfxBlendOp::Min: return GL_MIN;
        case GfxBlendOp::Max: return GL_MAX;
        default: return GL_FUNC_ADD;
    }
}

// Always and values with no case let everything pass.
GLenum CompareOf(GfxComparison comparison) {
    switch (comparison) {
        case GfxComparison::Never: return GL_NEVER;
        case GfxComparison::Less: return GL_LESS;
        case GfxComparison::Equal: return GL_EQUAL;
        case GfxComparison::LessEqual: return GL_LEQUAL;
        case GfxComparison::Greater: return GL_GREATER;
        case GfxComparison::NotEqual: return GL_NOTEQUAL;
        case GfxComparison::GreaterEqual: return GL_GEQUAL;
        default: return GL_ALWAYS;
    }
}

// The names cross over: GL_INCR stops at the top value, so it serves IncrSat, while Direct3D's
// plain Incr wraps from 255 to 0 and needs GL_INCR_WRAP. The same holds for the decrements. Keep
// and values with no case leave the stencil as it is.
GLenum StencilOpOf(GfxStencilOp op) {
    switch (op) {
        case GfxStencilOp::Zero: return GL_ZERO;
        case GfxStencilOp::Replace: return GL_REPLACE;
        case GfxStencilOp::IncrSat: return GL_INCR;
        case GfxStencilOp::DecrSat: return GL_DECR;
        case GfxStencilOp::Invert: return GL_INVERT;
        case GfxStencilOp::Incr: return GL_INCR_WRAP;
        case GfxStencilOp::Decr: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

// Undefined is drawn as points, like PointList. ApplyPointGrid compares with PointList itself, so
// its pixel centring does not apply to Undefined.
GLenum TopologyOf(GfxPrimitiveTopology topology) {
    switch (topology) {
        case GfxPrimitiveTopology::LineList: return GL_LINES;
        case GfxPrimitiveTopology::LineStrip: return GL_LINE_STRIP;
        case GfxPrimitiveTopology::TriangleList: return GL_TRIANGLES;
        case GfxPrimitiveTopology::TriangleStrip: return GL_TRIANGLE_STRIP;
        default: return GL_POINTS;
    }
}

// Null stays null, and an object of another class becomes null too, so the setters below record an
// empty slot rather than a pointer of the wrong type.
template <class T, class U>
T* As(U* object) {
    return object ? dynamic_cast<T*>(object) : nullptr;
}

}  // namespace

// The core gets a plain pointer back to this context. It shares ownership with others and may
// outlive the context, so the destructor has to clear that pointer.
GlContext::GlContext(std::shared_ptr<GlCore> core) : core_(std::move(core)) {
    core_->context = this;
}

GlContext::~GlContext() { core_->context = nullptr; }

// Removes an object from every binding slot and from the held clears. Both keep plain pointers
// without owning what they point to, so an object that goes away while bound would leave a
// dangling pointer for the next draw. The slots have different types, so the comparison is made on
// the common base pointer.
void GlContext::Forget(const GfxObject* object) {
    bool dropped = false;
    auto drop = [object, &dropped](auto*& slot) {
        if (slot && static_cast<const GfxObject*>(slot) == object) {
            slot = nullptr;
            dropped = true;
        }
    };
    drop(layout_);
    drop(vertexBuffer_);
    drop(indexBuffer_);
    drop(vs_);
    drop(ps_);
    for (auto& b : vsBuffers_) drop(b);
    for (auto& b : psBuffers_) drop(b);
    for (auto& v : views_) drop(v);
    for (auto& s : samplers_) drop(s);
    for (auto& t : targets_) drop(t);
    drop(depth_);
    drop(blend_);
    drop(depthState_);
    drop(raster_);
    // A texture that goes needs no clear.
    auto gone = [object](const HeldClear& held) { return static_cast<const GfxObject*>(held.texture) == object; };
    heldClears_.erase(std::remove_if(heldClears_.begin(), heldClears_.end(), gone), heldClears_.end());
    // OpenGL may still have the dropped object bound, so the next draw must send everything again.
    // An object that was in no slot costs nothing here.
    if (dropped) InvalidateState();
}

// For use after OpenGL calls made outside the recorded state, as in ClearNow. Program 0 matches no
// linked program, so PrepareDraw calls glUseProgram again.
void GlContext::InvalidateState() {
    dirty_ = kAll;
    program_ = 0;
}

// Sets no dirty bit: layout, vertex and index buffers, topology, shaders and constant buffers are
// read afresh by each draw, so recording them is enough.
void GlContext::IASetInputLayout(GfxInputLayout* layout) { layout_ = As<GlInputLayout>(layout); }

// A stride of 0 is accepted here, but ApplyVertices then refuses the draw.
void GlContext::IASetVertexBuffer(GfxBuffer* buffer, uint32_t stride, uint32_t offset) {
    vertexBuffer_ = As<GlBuffer>(buffer);
    stride_ = stride;
    offset_ = offset;
}

void GlContext::IASetPrimitiveTopology(GfxPrimitiveTopology topology) { topology_ = topology; }

// The offset is in bytes, while the start index given to DrawIndexed counts 16-bit indices.
void GlContext::IASetIndexBuffer(GfxBuffer* buffer, uint32_t offset) {
    indexBuffer_ = As<GlBuffer>(buffer);
    indexOffset_ = offset;
}
void GlContext::VSSetShader(GfxVertexShader* shader) { vs_ = As<GlVertexShader>(shader); }
void GlContext::PSSetShader(GfxPixelShader* shader) { ps_ = As<GlPixelShader>(shader); }

void GlContext::VSSetConstantBuffers(uint32_t start, uint32_t count, GfxBuffer* const* buffers) {
    // Slots from 14 on are ignored, and a null array empties the whole range. Start 12 with count
    // 4 sets slots 12 and 13.
    for (uint32_t i = 0; i < count && start + i < 14; ++i) vsBuffers_[start + i] = buffers ? buffers[i] : nullptr;
}

void GlContext::PSSetConstantBuffers(uint32_t start, uint32_t count, GfxBuffer* const* buffers) {
    for (uint32_t i = 0; i < count && start + i < 14; ++i) psBuffers_[start + i] = buffers ? buffers[i] : nullptr;
}

void GlContext::PSSetShaderResources(uint32_t start, uint32_t count,
                                     GfxShaderResourceView* const* views) {
    for (uint32_t i = 0; i < count && start + i < 8; ++i)
        views_[start + i] = views ? As<GlShaderResourceView>(views[i]) : nullptr;
    // The bit covers all eight units, so ApplyTextures rebinds each of them even if one slot
    // changed.
    dirty_ |= kTextures;
}

void GlContext::PSSetSamplers(uint32_t start, uint32_t count, GfxSamplerState* const* samplers) {
    for (uint32_t i = 0; i < count && start + i < 8; ++i)
        samplers_[start + i] = samplers ? As<GlSamplerState>(samplers[i]) : nullptr;
    dirty_ |= kSamplers;
}

void GlContext::OMSetRenderTargets(uint32_t count, GfxRenderTargetView* const* views,
                                   GfxDepthStencilView* depth) {
    // All four slots are rewritten, not just the first count: setting one target unbinds slots 1
    // to 3.
    for (uint32_t i = 0; i < 4; ++i)
        targets_[i] = (views && i < count) ? As<GlRenderTargetView>(views[i]) : nullptr;
    depth_ = As<GlDepthStencilView>(depth);
    // OpenGL still has the old targets attached until the next draw. Until then this bit keeps
    // ClearsInPlace from clearing in the wrong framebuffer.
    dirty_ |= kTargets;
}

void GlContext::OMSetBlendState(GfxBlendState* state, const float blendFactor[4],
                                uint32_t sampleMask) {
    blend_ = As<GlBlendState>(state);
    // A null factor means 1 in all four channels.
    for (int i = 0; i < 4; ++i) blendFactor_[i] = blendFactor ? blendFactor[i] : 1.0f;
    (void)sampleMask;  // one sample per pixel: the mask has nothing to select
    dirty_ |= kBlend;
}

void GlContext::OMSetDepthStencilState(GfxDepthStencilState* state, uint32_t stencilRef) {
    depthState_ = As<GlDepthStencilState>(state);
    stencilRef_ = stencilRef;
    dirty_ |= kDepth;
}

void GlContext::RSSetState(GfxRasterizerState* state) {
    raster_ = As<GlRasterizerState>(state);
    dirty_ |= kRaster;
}

void GlContext::RSSetViewports(uint32_t count, const GfxViewport* viewports) {
    // One viewport exists, so the first is taken. A count of 0 or a null array keeps the previous
    // one.
    if (count > 0 && viewports) viewport_ = viewports[0];
    dirty_ |= kViewport;
}

void GlContext::RSSetScissorRects(uint32_t count, const GfxRect* rects) {
    if (count > 0 && rects) scissor_ = rects[0];
    // The rectangle is sent by ApplyRaster together with the scissor switch, hence the raster bit.
    dirty_ |= kRaster;
}

// Attaches the recorded targets to the one framebuffer used for drawing, checks it and performs
// the clears held for them. The result stays in depthAttached_ and targetsComplete_, which
// ApplyState and the clears consult later.
void GlContext::ApplyTargets() {
    // Drawing into other targets begins a new run of pieces.
    unflushed_ = 0;
    nextFlush_ = kWorkPiece;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, core_->drawFbo);
    GLenum buffers[4];
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        GlRenderTargetView* view = targets_[i];
        // An empty slot attaches texture 0, which detaches whatever an earlier set of targets left
        // there.
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D,
                               view ? view->texture_->name : 0,
                               view ? static_cast<GLint>(view->desc_.mipSlice) : 0);
        buffers[i] = view ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
        any = any || view;
    }
    // With depth and stencil off nothing reads or writes the depth buffer,
    // so it is left out.
    depthAttached_ = depth_ != nullptr && (DepthInUse() || !any);
    // Depth is attached when it is in use or when it is the sole target, since a framebuffer
    // without attachments would not be complete. ClearHeldBeforeDraw makes the same choice and
    // must keep agreeing with this one.
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D,
                           depthAttached_ ? depth_->texture_->name : 0, 0);
    glDrawBuffers(4, buffers);
    targetsComplete_ = (any || depth_) &&
                       glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Has to come last: the held clears go through the attachments and draw buffers just set, and
    // are skipped if the framebuffer is incomplete. They also change masks and scissor, marking
    // those states dirty for ApplyState.
    ClearHeldTargets();
}

void GlContext::ApplyBlend() {
    const GfxBlendDesc& d = blend_ ? blend_->desc_ : Gfx_DefaultBlendDesc();
    // OpenGL 3.3 has one set of factors; targets other than 0 share them.
    const GfxRenderTargetBlendDesc& rt0 = d.renderTarget[0];
    for (GLuint i = 0; i < 4; ++i) {
        // With independent blending each target has its own switch and write mask; otherwise
        // target 0 decides for all four.
        const GfxRenderTargetBlendDesc& rt = d.independentBlendEnable ? d.renderTarget[i] : rt0;
        if (rt.blendEnable) {
            glEnablei(GL_BLEND, i);
        } else {
            glDisablei(GL_BLEND, i);
        }
        uint8_t m = rt.renderTargetWriteMask;
        glColorMaski(i, (m & GFX_COLOR_WRITE_RED) != 0, (m & GFX_COLOR_WRITE_GREEN) != 0,
                     (m & GFX_COLOR_WRITE_BLUE) != 0, (m & GFX_COLOR_WRITE_ALPHA) != 0);
    }
    glBlendFuncSeparate(BlendOf(rt0.srcBlend), BlendOf(rt0.destBlend), BlendOf(rt0.srcBlendAlpha),
                        BlendOf(rt0.destBlendAlpha));
    glBlendEquationSeparate(BlendOpOf(rt0.blendOp), BlendOpOf(rt0.blendOpAlpha));
    glBlendColor(blendFactor_[0], blendFactor_[1], blendFactor_[2], blendFactor_[3]);
}

// Decides whether the depth buffer is attached at all. Stencil alone is enough, because both live
// in the same texture.
bool GlContext::DepthInUse() const {
    const GfxDepthStencilDesc& d = depthState_ ? depthState_->desc_ : Gfx_DefaultDepthStencilDesc();
    return d.depthEnable || d.stencilEnable;
}

void GlContext::ApplyDepth() {
    const GfxDepthStencilDesc& d = depthState_ ? depthState_->desc_ : Gfx_DefaultDepthStencilDesc();
    if (d.depthEnable) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CompareOf(d.depthFunc));
        glDepthMask(d.depthWriteMask == GfxDepthWriteMask::All ? GL_TRUE : GL_FALSE);
    } else {
        // Direct3D writes no depth when the depth test is off, and the mask says the same.
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    }
    if (d.stencilEnable) {
        glEnable(GL_STENCIL_TEST);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    const GfxDepthStencilOpDesc* faces[2] = {&d.frontFace, &d.backFace};
    const GLenum glFaces[2] = {GL_FRONT, GL_BACK};
    for (int i = 0; i < 2; ++i) {
        // The reference is cut to the eight stencil bits, so 0x101 compares as 1. Functions and
        // operations are sent even with the test off, which leaves no stale values for when it is
        // switched on.
        glStencilFuncSeparate(glFaces[i], CompareOf(faces[i]->stencilFunc),
                              static_cast<GLint>(stencilRef_ & 0xFF), d.stencilReadMask);
        glStencilOpSeparate(glFaces[i], StencilOpOf(faces[i]->stencilFailOp),
                            StencilOpOf(faces[i]->stencilDepthFailOp),
                            StencilOpOf(faces[i]->stencilPassOp));
    }
    glStencilMask(d.stencilWriteMask);
}

void GlContext::ApplyRaster() {
    const GfxRasterizerDesc& d = raster_ ? raster_->desc_ : Gfx_DefaultRasterizerDesc();
    glPolygonMode(GL_FRONT_AND_BACK, d.fillMode == GfxFillMode::Wireframe ? GL_LINE : GL_FILL);
    if (d.cullMode == GfxCullMode::None) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(d.cullMode == GfxCullMode::Front ? GL_FRONT : GL_BACK);
    }
    // Which OpenGL winding is Direct3D's clockwise depends on how y reaches
    // window space (see GlCore::clockwiseIsGlCw).
    bool cw = core_->clockwiseIsGlCw != d.frontCounterClockwise;
    // The two flags act as an exclusive or. If clockwise is GL_CW and clockwise faces are front,
    // the front is GL_CW; changing either flag gives GL_CCW, and changing both gives GL_CW again.
    glFrontFace(cw ? GL_CW : GL_CCW);
    // The switches are opposites: clipping at the near and far planes is off in OpenGL exactly
    // when depth clamping is on.
    if (d.depthClipEnable) {
        glDisable(GL_DEPTH_CLAMP);
    } else {
        glEnable(GL_DEPTH_CLAMP);
    }
    if (d.depthBias != 0 || d.slopeScaledDepthBias != 0.0f) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(d.slopeScaledDepthBias, static_cast<float>(d.depthBias));
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    if (d.scissorEnable) {
        glEnable(GL_SCISSOR_TEST);
        // A negative size is an OpenGL error that would leave the old rectangle in force. With
        // left 100 and right 60 the width becomes 0, and nothing is drawn.
        glScissor(scissor_.left, scissor_.top, std::max(0, scissor_.right - scissor_.left),
                  std::max(0, scissor_.bottom - scissor_.top));
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

void GlContext::ApplyTextures() {
    for (GLuint unit = 0; unit < 8; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        GlShaderResourceView* view = views_[unit];
        if (!view) {
            glBindTexture(GL_TEXTURE_2D, 0);
            continue;
        }
        GlTexture& t = *view->texture_;
        glBindTexture(GL_TEXTURE_2D, t.name);
        uint32_t base = view->desc_.mostDetailedMip;
        // The last level is inclusive: base 2 with 3 levels gives 4.
        uint32_t max = base + view->desc_.mipLevels - 1;
        // The level range belongs to the texture object and not to the unit, so the last values
        // sent are remembered on the texture and resent just when a view asks for others.
        if (t.viewBase != base || t.viewMax != max) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, static_cast<GLint>(base));
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(max));
            t.viewBase = base;
            t.viewMax = max;
        }
    }
}

void GlContext::ApplySamplers() {
    for (GLuint unit = 0; unit < 8; ++unit) {
        // A bound sampler object overrides the texture's own filter and wrap settings, so an empty
        // slot gets the default sampler.
        glBindSampler(unit, samplers_[unit] ? samplers_[unit]->name : core_->defaultSampler);
    }
}

// Sends what changed since the last draw and returns false if the targets cannot be drawn into.
// The order matters: held clears first, then targets, then the rest, because the clears can change
// the framebuffer, masks and scissor and set dirty bits that the later steps pick up.
bool GlContext::ApplyState() {
    // A depth state that starts or stops using depth attaches or detaches
    // the depth buffer.
    if ((dirty_ & kDepth) && depth_ && DepthInUse() != depthAttached_) dirty_ |= kTargets;
    // Must precede ApplyTargets. A clear made here binds another framebuffer and marks everything
    // dirty, so the targets are attached again right after it.
    if (!heldClears_.empty()) ClearHeldBeforeDraw();
    if (dirty_ & kTargets) ApplyTargets();
    if (!targetsComplete_) {
        // The other bits stay set, so no state is lost while draws are skipped. targetsComplete_
        // stays false, and draws keep failing until the targets are applied again.
        dirty_ &= ~kTargets;
        return false;
    }
    if (dirty_ & kViewport) {
        // The corner is rounded down and the size to the nearest whole pixel: a left edge of 10.7
        // becomes 10 and a width of 639.5 becomes 640.
        glViewport(static_cast<GLint>(std::floor(viewport_.topLeftX)),
                   static_cast<GLint>(std::floor(viewport_.topLeftY)),
                   static_cast<GLsizei>(std::lround(viewport_.width)),
                   static_cast<GLsizei>(std::lround(viewport_.height)));
        glDepthRange(viewport_.minDepth, viewport_.maxDepth);
    }
    if (dirty_ & kBlend) ApplyBlend();
    if (dirty_ & kDepth) ApplyDepth();
    if (dirty_ & kRaster) ApplyRaster();
    if (dirty_ & kTextures) ApplyTextures();
    if (dirty_ & kSamplers) ApplySamplers();
    dirty_ = 0;
    return true;
}

// A point covers the pixel it lies in. A point at a whole coordinate lies
// on the corner of four pixels, a tie OpenGL leaves to the driver (drivers
// settle it differently, and one driver differently on different targets);
// here it covers the pixel right and below, the pixel of that coordinate,
// so a mask drawn one point per cell at (i, j) fills pixel (i, j). While
// points are drawn the vertex epilogue moves each to the centre of its
// pixel, which every driver draws alike.
void GlContext::ApplyPointGrid(GlProgram& program) {
    // A negative location means the program has no such uniform.
    if (program.pointGridLocation < 0) return;
    // A grid of 0 by 0 stands for no point drawing, and is sent when a program goes from points to
    // other shapes.
    float grid[2] = {0.0f, 0.0f};
    if (topology_ == GfxPrimitiveTopology::PointList && viewport_.width > 0 && viewport_.height > 0) {
        grid[0] = std::round(viewport_.width);
        grid[1] = std::round(viewport_.height);
    }
    // Uniform values stay with their program, so the last grid is remembered there. The program
    // must already be in use when this runs, as PrepareDraw ensures.
    if (grid[0] == program.pointGrid[0] && grid[1] == program.pointGrid[1]) return;
    glUniform2f(program.pointGridLocation, grid[0], grid[1]);
    program.pointGrid[0] = grid[0];
    program.pointGrid[1] = grid[1];
}

// Binds the layout's vertex array and points it at the current vertex buffer, giving back the
// first vertex to draw. On success the vertex array stays bound for the caller, which unbinds it
// after drawing.
bool GlContext::ApplyVertices(GlInputLayout& layout, uint32_t startVertex, GLint* first) {
    // The stride check also guards the divisions below.
    if (!vertexBuffer_ || vertexBuffer_->IsConstant() || stride_ == 0) return false;
    glBindVertexArray(layout.vao);
    // A stride-aligned offset becomes part of the first vertex, so the
    // pointers stay put while a ring buffer fills.
    uint32_t base = offset_ % stride_;
    *first = static_cast<GLint>(offset_ / stride_ + startVertex);
    // With stride 24, offsets 2400 and 4800 both give base 0 and differ in the first vertex, 100
    // and 200, so the pointers are kept. Offset 2410 gives base 10 and sets them again. The
    // buffer's serial is compared because OpenGL may reuse the name of a deleted buffer.
    if (layout.boundBuffer != vertexBuffer_->serial || layout.boundStride != stride_ ||
        layout.boundBase != base) {
        // Each pointer call captures the buffer bound at that moment, so unbinding it after the
        // loop does not disturb the vertex array.
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_->name);
        for (const GlAttribute& a : layout.attributes_) {
            const void* pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(base + a.offset));
            glEnableVertexAttribArray(a.location);
            if (a.integer) {
                glVertexAttribIPointer(a.location, a.components, a.type, stride_, pointer);
            } else {
                glVertexAttribPointer(a.location, a.components, a.type, a.normalized, stride_, pointer);
            }
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        layout.boundBuffer = vertexBuffer_->serial;
        layout.boundStride = stride_;
        layout.boundBase = base;
    }
    return true;
}

// Gathers everything a draw needs and returns false if the draw must be skipped. The program is
// looked up before any state is sent, so shaders that do not link leave the dirty bits untouched.
bool GlContext::PrepareDraw(uint32_t startVertex, GLint* first) {
    if (!core_->Usable() || !layout_ || !vs_ || !ps_) return false;
    GlProgram* program = Gl_ProgramFor(*core_, *vs_, *ps_);
    if (!program) {
        // Logged once per context, since the same failure would otherwise repeat with every draw.
        if (!loggedNoProgram_) Log_Write(LogLevel::Warning, "gfx", "draw skipped: shaders do not link");
        loggedNoProgram_ = true;
        return false;
    }
    if (!ApplyState()) return false;
    // Comes after ApplyState, where a held clear may have reset program_ to 0.
    if (program_ != program->name) {
        glUseProgram(program->name);
        program_ = program->name;
    }
    ApplyPointGrid(*program);
    // Called for every draw, since binding a constant buffer sets no dirty bit. Stage 0 takes the
    // vertex shader's buffers and stage 1 the pixel shader's.
    Gl_PushConstants(*program, 0, vsBuffers_);
    Gl_PushConstants(*program, 1, psBuffers_);
    return ApplyVertices(*layout_, startVertex, first);
}

void GlContext::Draw(uint32_t vertexCount, uint32_t startVertex) {
    GLint first = 0;
    if (vertexCount == 0 || !PrepareDraw(startVertex, &first)) return;
    glDrawArrays(TopologyOf(topology_), first, static_cast<GLsizei>(vertexCount));
    // Unbinding keeps later buffer bindings out of the layout's vertex array.
    glBindVertexArray(0);
    QueueWork(vertexCount);
}

void GlContext::DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) {
    GLint first = 0;
    // The start vertex is 0 because the vertex offset of an indexed draw arrives as baseVertex.
    if (indexCount == 0 || !indexBuffer_ || indexBuffer_->IsConstant() || !PrepareDraw(0, &first)) return;
    // The element buffer binding belongs to the vertex array just bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_->name);
    // Indices are two bytes each: an index offset of 100 and start index 6 give byte 112. Widening
    // before the multiplication avoids 32-bit overflow where pointers are 64 bits wide.
    const auto offset = static_cast<uintptr_t>(indexOffset_) + static_cast<uintptr_t>(startIndex) * 2;
    // The whole strides in the vertex buffer offset are added to every index: with first 100 and
    // baseVertex 4, index 0 reads vertex 104.
    glDrawElementsBaseVertex(TopologyOf(topology_), static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(offset), first + baseVertex);
    glBindVertexArray(0);
    QueueWork(indexCount);
}

// Hands queued drawing to the driver in growing pieces, so it can start early without a flush for
// every draw. The threshold starts at kWorkPiece and doubles with each flush, up to 1024 times
// that after the tenth. New targets or an explicit Flush start it over.
void GlContext::QueueWork(uint32_t vertices) {
    unflushed_ += vertices;
    if (unflushed_ < nextFlush_) return;
    glFlush();
    unflushed_ = 0;
    nextFlush_ = std::min(nextFlush_ * 2, kWorkPiece << 10);
}

// The counters restart even when the core is unusable and nothing is flushed.
void GlContext::Flush() {
    if (core_->Usable()) glFlush();
    unflushed_ = 0;
    nextFlush_ = kWorkPiece;
}

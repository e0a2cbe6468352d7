// Clears in the OpenGL context. A colour clear of a target that is neither
// being drawn into nor sampled is held until the target is bound, and then
// goes to the draw framebuffer with the drawing that follows: for a software
// rasteriser a clear through a framebuffer of its own is a batch of work on
// its own that writes every pixel, which the drawing then reads back. Any
// other use of a held texture (sampling, copies, uploads, presenting) clears
// it first, so what is read or shown never differs.
#include <algorithm>

#include "platform/gfx/gl/gl_context.h"

namespace {

bool SameSize(const GlTexture& a, uint32_t mipA, const GlTexture& b, uint32_t mipB) {
    return a.Width(mipA) == b.Width(mipB) && a.Height(mipA) == b.Height(mipB);
}

}  // namespace

bool GlContext::ClearsInPlace(uint32_t width, uint32_t height) const {
    // With the targets applied, the draw framebuffer holds them; a clear
    // there covers the whole attachment only when every attachment has
    // its size.
    if ((dirty_ & kTargets) || !targetsComplete_) return false;
    for (const GlRenderTargetView* view : targets_) {
        if (view && (view->texture_->Width(view->desc_.mipSlice) != width ||
                     view->texture_->Height(view->desc_.mipSlice) != height)) {
            return false;
        }
    }
    return !depthAttached_ ||
           (depth_->texture_->Width(0) == width && depth_->texture_->Height(0) == height);
}

void GlContext::ClearNow(GlTexture& texture, uint32_t mip, const float rgba[4]) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, core_->writeFbo);
    Gl_AttachForTransfer(GL_DRAW_FRAMEBUFFER, texture, mip);
    if (texture.IsDepth()) {
        ClearDepthAttachment(rgba[0], static_cast<GLint>(rgba[1]));
    } else {
        // A clear ignores scissor and write masks.
        glDisable(GL_SCISSOR_TEST);
        glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearBufferfv(GL_COLOR, 0, rgba);
    }
    InvalidateState();
}

void GlContext::ClearDepthAttachment(float depth, GLint stencil) {
    // A clear ignores scissor and write masks.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, stencil);
    dirty_ |= kDepth | kRaster;
}

bool GlContext::HoldZeroClears(GlTexture& texture) {
    const bool depth = texture.IsDepth();
    const uint32_t wanted = depth ? GFX_BIND_DEPTH_STENCIL : GFX_BIND_RENDER_TARGET;
    if (!(texture.desc_.bindFlags & wanted) || texture.IsStaging() || texture.gl.bytesPerPixel == 0 ||
        (depth && texture.desc_.mipLevels != 1) || !core_->Usable())
        return false;
    // Zero bits are 0.0 in every colour format here, and depth 0 with
    // stencil 0 is the zero texel of the depth-stencil format.
    for (uint32_t mip = 0; mip < texture.desc_.mipLevels; ++mip) {
        heldClears_.push_back(HeldClear{&texture, mip, {0.0f, 0.0f, 0.0f, 0.0f}});
    }
    texture.clearHeld = true;
    return true;
}

void GlContext::ClearAttachment(GLuint attachment, const float rgba[4]) {
    // A clear ignores scissor and write masks.
    glDisable(GL_SCISSOR_TEST);
    glColorMaski(attachment, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearBufferfv(GL_COLOR, static_cast<GLint>(attachment), rgba);
    dirty_ |= kBlend | kRaster;
}

void GlContext::ClearHeld(GlTexture& texture) {
    if (!texture.clearHeld || !core_->Usable()) return;
    texture.clearHeld = false;
    for (size_t i = 0; i < heldClears_.size();) {
        HeldClear& held = heldClears_[i];
        if (held.texture != &texture) {
            ++i;
            continue;
        }
        ClearNow(*held.texture, held.mip, held.rgba);
        heldClears_.erase(heldClears_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void GlContext::ClearHeldBeforeDraw() {
    for (GlShaderResourceView* view : views_) {
        if (view) ClearHeld(*view->texture_);
    }
    if (heldClears_.empty() || !(dirty_ & kTargets)) return;
    // The targets about to be applied: a held clear goes in place only when
    // every attachment has its size, as ApplyTargets will attach them.
    bool any = false;
    for (const GlRenderTargetView* view : targets_) any = any || view;
    const bool depth = depth_ != nullptr && (DepthInUse() || !any);
    if (depth) {
        bool fits = true;
        for (const GlRenderTargetView* view : targets_) {
            fits = fits && (!view || SameSize(*depth_->texture_, 0, *view->texture_, view->desc_.mipSlice));
        }
        if (!fits) ClearHeld(*depth_->texture_);
    }
    for (GlRenderTargetView* view : targets_) {
        if (!view) continue;
        GlTexture& texture = *view->texture_;
        const uint32_t mip = view->desc_.mipSlice;
        bool fits = !depth || SameSize(texture, mip, *depth_->texture_, 0);
        for (const GlRenderTargetView* other : targets_) {
            fits = fits && (!other || SameSize(texture, mip, *other->texture_, other->desc_.mipSlice));
        }
        if (!fits) ClearHeld(texture);
    }
}

void GlContext::ClearHeldTargets() {
    if (heldClears_.empty() || !targetsComplete_) return;
    if (depthAttached_) {
        for (size_t h = 0; h < heldClears_.size(); ++h) {
            const HeldClear& held = heldClears_[h];
            if (held.texture != depth_->texture_) continue;
            ClearDepthAttachment(held.rgba[0], static_cast<GLint>(held.rgba[1]));
            heldClears_.erase(heldClears_.begin() + static_cast<std::ptrdiff_t>(h));
            break;
        }
    }
    for (GLuint i = 0; i < 4; ++i) {
        const GlRenderTargetView* view = targets_[i];
        if (!view) continue;
        for (size_t h = 0; h < heldClears_.size(); ++h) {
            const HeldClear& held = heldClears_[h];
            if (held.texture != view->texture_ || held.mip != view->desc_.mipSlice) continue;
            ClearAttachment(i, held.rgba);
            heldClears_.erase(heldClears_.begin() + static_cast<std::ptrdiff_t>(h));
            break;
        }
    }
}

void GlContext::ClearRenderTargetView(GfxRenderTargetView* view, const float rgba[4]) {
    auto* rtv = view ? dynamic_cast<GlRenderTargetView*>(view) : nullptr;
    if (!rtv || !rgba || !core_->Usable()) return;
    GlTexture& texture = *rtv->texture_;
    const uint32_t mip = rtv->desc_.mipSlice;
    // A clear of a bound target happens where the draws go: switching
    // framebuffers for it would end the software rasteriser's batch of work
    // there and start another.
    bool drawnInto = false;
    for (GLuint i = 0; i < 4; ++i) {
        if (targets_[i] == nullptr || targets_[i]->texture_ != &texture) continue;
        drawnInto = drawnInto || !(dirty_ & kTargets);
        if (targets_[i]->desc_.mipSlice != mip || !ClearsInPlace(texture.Width(mip), texture.Height(mip)))
            continue;
        ClearAttachment(i, rgba);
        return;
    }
    bool sampled = false;
    for (const GlShaderResourceView* v : views_) sampled = sampled || (v && v->texture_ == &texture);
    if (drawnInto || sampled) {
        ClearHeld(texture);
        ClearNow(texture, mip, rgba);
        return;
    }
    // A later clear of the same level replaces the one held.
    auto same = [&](const HeldClear& held) { return held.texture == &texture && held.mip == mip; };
    auto found = std::find_if(heldClears_.begin(), heldClears_.end(), same);
    if (found == heldClears_.end()) found = heldClears_.insert(heldClears_.end(), HeldClear{&texture, mip, {}});
    texture.clearHeld = true;
    std::copy(rgba, rgba + 4, found->rgba);
}

void GlContext::ClearDepthStencilView(GfxDepthStencilView* view, uint32_t clearFlags, float depth,
                                      uint8_t stencil) {
    auto* dsv = view ? dynamic_cast<GlDepthStencilView*>(view) : nullptr;
    if (!dsv || !core_->Usable() || !(clearFlags & (GFX_CLEAR_DEPTH | GFX_CLEAR_STENCIL))) return;
    // A clear of depth and stencil both replaces a held one; a clear of
    // one of them keeps the held value of the other.
    const bool both = (clearFlags & GFX_CLEAR_DEPTH) && (clearFlags & GFX_CLEAR_STENCIL);
    if (!both) {
        ClearHeld(*dsv->texture_);
    } else {
        auto mine = [&](const HeldClear& held) { return held.texture == dsv->texture_; };
        heldClears_.erase(std::remove_if(heldClears_.begin(), heldClears_.end(), mine), heldClears_.end());
    }
    // depth_ may already name other targets not yet applied; ClearsInPlace
    // then refuses.
    const bool inPlace = depthAttached_ && depth_ != nullptr && depth_->texture_ == dsv->texture_ &&
                         ClearsInPlace(dsv->texture_->Width(0), dsv->texture_->Height(0));
    if (!inPlace) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, core_->writeFbo);
        Gl_AttachForTransfer(GL_DRAW_FRAMEBUFFER, *dsv->texture_, 0);
    }
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    GLint s = stencil;
    if ((clearFlags & GFX_CLEAR_DEPTH) && (clearFlags & GFX_CLEAR_STENCIL)) {
        glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, s);
    } else if (clearFlags & GFX_CLEAR_DEPTH) {
        glClearBufferfv(GL_DEPTH, 0, &depth);
    } else {
        glClearBufferiv(GL_STENCIL, 0, &s);
    }
    if (inPlace) {
        dirty_ |= kDepth | kRaster;
    } else {
        InvalidateState();
    }
}

// Moving bytes in the OpenGL backend: texture storage, the format table,
// maps, uploads and copies between GPU textures and CPU-side staging
// textures. Rows are kept top first everywhere, so nothing is flipped here.
#include <algorithm>
#include <cstring>

#include "platform/gfx/gfx_common.h"
#include "platform/gfx/gl/gl_context.h"

namespace {

// A unit the context never uses for drawing, for binding during uploads.
constexpr GLenum kScratchUnit = GL_TEXTURE0 + 15;

// Direct3D keeps depth in the low 24 bits and stencil in the top 8; OpenGL
// packs depth in the top 24 bits.
uint32_t DepthToGl(uint32_t texel) { return (texel << 8) | (texel >> 24); }
// The inverse of DepthToGl, used by CopyLevel on texels read back from a depth texture. Stencil
// 0xAB with depth 0x123456 is 0xAB123456 on the caller's side and 0x123456AB in OpenGL; the two
// shifts here bring the first form back.
uint32_t DepthFromGl(uint32_t texel) { return (texel >> 8) | (texel << 24); }

// Row lengths and skips are context state and stay in force until changed, so whoever sets one
// calls this straight after its transfer. A row length left behind would make the next upload or
// read-back step through memory with the wrong pitch.
void ResetPixelStore() {
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

// Sends a rectangle of rows (rowPitch bytes apart) to a texture level,
// converting depth texels to OpenGL's packing.
void UploadRect(GlTexture& t, uint32_t level, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                const uint8_t* rows, uint32_t rowPitch) {
    // Binding on the scratch unit leaves the textures bound for drawing on the other units alone.
    // The active unit itself does change, which is why callers end with InvalidateState.
    glActiveTexture(kScratchUnit);
    glBindTexture(GL_TEXTURE_2D, t.name);
    // Zero bytes per pixel is how GlFormat_Of marks a block-compressed format. Its rows are rows
    // of blocks, and they are packed without gaps because the compressed upload takes one
    // contiguous run of bytes whose size must match the rectangle.
    if (t.gl.bytesPerPixel == 0) {
        uint32_t rowBytes = GfxFormat_RowBytes(t.desc_.format, w);
        uint32_t count = GfxFormat_RowCount(t.desc_.format, h);
        std::vector<uint8_t> packed(static_cast<size_t>(rowBytes) * count);
        for (uint32_t r = 0; r < count; ++r)
            std::memcpy(packed.data() + r * rowBytes, rows + static_cast<size_t>(r) * rowPitch, rowBytes);
        glCompressedTexSubImage2D(GL_TEXTURE_2D, level, x, y, w, h, t.gl.internalFormat,
                                  static_cast<GLsizei>(packed.size()), packed.data());
    } else if (t.IsDepth() || rowPitch % t.gl.bytesPerPixel != 0) {
        // Two cases need a packed copy. Depth texels have to be rewritten, which must not happen
        // in the caller's memory, and a pitch that is not a whole number of texels cannot be given
        // to OpenGL, whose row length counts pixels: 258 bytes at 4 bytes a texel has no such
        // length.
        std::vector<uint8_t> packed(static_cast<size_t>(w) * h * t.gl.bytesPerPixel);
        for (uint32_t r = 0; r < h; ++r) {
            std::memcpy(packed.data() + static_cast<size_t>(r) * w * t.gl.bytesPerPixel,
                        rows + static_cast<size_t>(r) * rowPitch, w * t.gl.bytesPerPixel);
        }
        if (t.IsDepth()) {
            // The depth formats in GlFormat_Of take 4 bytes a texel, hence the step. The texel
            // goes through memcpy because the vector holds bytes, not uint32_t objects.
            for (size_t i = 0; i < packed.size(); i += 4) {
                uint32_t v;
                std::memcpy(&v, &packed[i], 4);
                v = DepthToGl(v);
                std::memcpy(&packed[i], &v, 4);
            }
        }
        glTexSubImage2D(GL_TEXTURE_2D, level, x, y, w, h, t.gl.format, t.gl.type, packed.data());
    } else {
        // With a pitch of whole texels OpenGL reads the caller's rows in place: 1024 bytes at 4
        // bytes a texel is a row length of 256, whatever the width of the rectangle.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowPitch / t.gl.bytesPerPixel));
        glTexSubImage2D(GL_TEXTURE_2D, level, x, y, w, h, t.gl.format, t.gl.type, rows);
        ResetPixelStore();
    }
}

// New storage is zeroed through a host block of at most this many bytes.
constexpr size_t kZeroBandBytes = size_t(4) << 20;

// Zeroes a level band by band, so that the host block stays small whatever
// the texture's size (a 16384 x 16384 RGBA32F level holds 4 GiB).
void ZeroLevel(GlTexture& t, uint32_t level, uint32_t w, uint32_t h) {
    const uint32_t rowBytes = t.RowBytes(level);
    const uint32_t rowCount = GfxFormat_RowCount(t.desc_.format, h);
    if (rowBytes == 0 || rowCount == 0) return;
    // Block formats count rows of blocks, four pixel rows each.
    const uint32_t pixelRowsPerRow = t.gl.bytesPerPixel == 0 ? 4 : 1;
    // At least one row goes into a band even if that row is larger than the limit. For 16384
    // RGBA32F texels a row takes 262144 bytes, so a band holds 16 rows and the level takes 1024
    // uploads from the same zeros.
    const uint32_t bandRows = std::min<uint32_t>(rowCount, std::max<size_t>(1, kZeroBandBytes / rowBytes));
    const std::vector<uint8_t> zeros(static_cast<size_t>(bandRows) * rowBytes, 0);
    for (uint32_t row = 0; row < rowCount; row += bandRows) {
        const uint32_t y = row * pixelRowsPerRow;
        // The last band is cut to the rows that remain, and then to the level's height in pixels.
        // A block level 6 pixels high has two rows of blocks, which would span 8 pixel rows; the
        // outer min brings that down to 6.
        const uint32_t bandHeight = std::min((std::min(bandRows, rowCount - row)) * pixelRowsPerRow, h - y);
        UploadRect(t, level, 0, y, w, bandHeight, zeros.data(), rowBytes);
    }
}

}  // namespace

// Fills in the internal format, the transfer format and type, and the bytes per pixel. An unlisted
// format returns false and leaves *gl as it was, which Allocate turns into GFX_E_INVALIDARG. A new
// entry needs a true bytes-per-pixel count, since UploadRect and CopyLevel compute addresses from
// it.
bool GlFormat_Of(GfxFormat format, GlFormat* gl) {
    switch (format) {
        case GfxFormat::R8G8B8A8_UNORM: *gl = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4}; return true;
        // Storage is the same as for R8G8B8A8; the byte order matters just in transfers, where
        // GL_BGRA tells OpenGL how the caller's bytes are laid out. Shaders therefore see red as
        // red without any swizzle.
        case GfxFormat::B8G8R8A8_UNORM: *gl = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4}; return true;
        case GfxFormat::R16_FLOAT: *gl = {GL_R16F, GL_RED, GL_HALF_FLOAT, 2}; return true;
        case GfxFormat::R32_FLOAT: *gl = {GL_R32F, GL_RED, GL_FLOAT, 4}; return true;
        // The REV type puts the first component in the lowest four bits, so with GL_BGRA blue sits
        // at the bottom of the 16-bit texel and alpha at the top.
        case GfxFormat::B4G4R4A4_UNORM:
            *gl = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2};
            return true;
        case GfxFormat::R8_UNORM: *gl = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1}; return true;
        case GfxFormat::R8G8_UNORM: *gl = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2}; return true;
        case GfxFormat::R16G16B16A16_FLOAT: *gl = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8}; return true;
        case GfxFormat::R32G32B32A32_FLOAT: *gl = {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16}; return true;
        // All three names share one storage with depth and stencil together. The 24_8 transfer
        // type expects depth in the upper 24 bits, so texels of these formats pass through
        // DepthToGl and DepthFromGl on their way in and out.
        case GfxFormat::R24G8_TYPELESS:
        case GfxFormat::D24_UNORM_S8_UINT:
        case GfxFormat::R24_UNORM_X8_TYPELESS:
            *gl = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4};
            return true;
        // Block formats go through the compressed upload calls, which take the internal format
        // alone, so the transfer format and type stay zero. The final zero is the mark that
        // UploadRect, Allocate and CopyLevel test for.
        case GfxFormat::BC1_UNORM: *gl = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0}; return true;
        case GfxFormat::BC2_UNORM: *gl = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0}; return true;
        case GfxFormat::BC3_UNORM: *gl = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0}; return true;
        case GfxFormat::BC7_UNORM: *gl = {GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, 0}; return true;
        default: return false;
    }
}

// Works on whichever framebuffer is bound to target, so bind it first. Colour and depth-stencil
// attachments are both set on each call, one to the texture and the other to nothing, because the
// transfer framebuffers are reused and would otherwise keep the attachment of an earlier copy.
void Gl_AttachForTransfer(GLenum target, GlTexture& texture, uint32_t level) {
    bool depth = texture.IsDepth();
    glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, depth ? 0 : texture.name,
                           depth ? 0 : static_cast<GLint>(level));
    glFramebufferTexture2D(target, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D,
                           depth ? texture.name : 0, 0);
    // The read and draw buffer selections belong to the framebuffer object and outlast the call,
    // so they are set for colour as well as for depth. With depth there is no colour attachment to
    // name, and GL_NONE says so.
    if (target == GL_READ_FRAMEBUFFER) {
        glReadBuffer(depth ? GL_NONE : GL_COLOR_ATTACHMENT0);
    } else {
        glDrawBuffer(depth ? GL_NONE : GL_COLOR_ATTACHMENT0);
    }
}

// Staging textures never get a name in Allocate, so there is nothing to delete for them. When the
// core is no longer usable no OpenGL call is made.
GlTexture::~GlTexture() {
    if (name && core_->Usable()) glDeleteTextures(1, &name);
}

// A format that GfxFormat_TextureInfo does not know counts as not depth, and info is not read in
// that case.
bool GlTexture::IsDepth() const {
    GfxFormatInfo info;
    return GfxFormat_TextureInfo(desc_.format, &info) && info.depth;
}

uint32_t GlTexture::Width(uint32_t level) const { return Gfx_LevelSize(desc_.width, level); }
uint32_t GlTexture::Height(uint32_t level) const { return Gfx_LevelSize(desc_.height, level); }
// The size of a row without padding, or of a row of blocks for block formats. Staging levels are
// stored with exactly this pitch, so it is also what Map reports and what CopyLevel uses to step
// through them.
uint32_t GlTexture::RowBytes(uint32_t level) const {
    return GfxFormat_RowBytes(desc_.format, Width(level));
}

// Fills gl first, since the uploads below depend on it and an unsupported format should fail
// before any OpenGL call. A staging texture then gets plain CPU memory in levels and no OpenGL
// object; any other gets a texture whose levels are each created and then filled from initialData,
// zeroed here, or left to a held clear. If given, initialData must have one entry per mip level.
GfxResult GlTexture::Allocate(const GfxSubresourceData* initialData) {
    if (!GlFormat_Of(desc_.format, &gl)) return GFX_E_INVALIDARG;
    // One flag per level, as Map and Unmap index this by subresource.
    mapped.assign(desc_.mipLevels, false);
    if (IsStaging()) {
        for (uint32_t level = 0; level < desc_.mipLevels; ++level) {
            uint32_t rowBytes = RowBytes(level);
            uint32_t rows = GfxFormat_RowCount(desc_.format, Height(level));
            levels.emplace_back(static_cast<size_t>(rowBytes) * rows, 0);
            // The caller's rows may be padded, so they are copied one at a time from rowPitch
            // steps into tight ones. Without initialData the loop does not run and the level keeps
            // the zeros it was built with.
            for (uint32_t r = 0; initialData && r < rows; ++r) {
                std::memcpy(levels[level].data() + r * rowBytes,
                            static_cast<const uint8_t*>(initialData[level].data) +
                                static_cast<size_t>(r) * initialData[level].rowPitch,
                            rowBytes);
            }
        }
        return GFX_OK;
    }
    // Takes any error still pending from earlier calls, so that the result returned at the end
    // speaks for this allocation.
    Gl_TakeError();
    glGenTextures(1, &name);
    glActiveTexture(kScratchUnit);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // Without this a one-level texture sampled with a mip filter would be
    // incomplete and sample black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(desc_.mipLevels - 1));
    // These record the base and maximum level just set on the texture, and must change together
    // with those parameters. Four mip levels give the range 0 to 3.
    viewBase = 0;
    viewMax = desc_.mipLevels - 1;
    // A target's storage is zeroed by a clear held until its first use,
    // which costs nothing when the first use is drawing after a clear of
    // its own; other storage is zeroed from the CPU here.
    const bool zeroHeld = !initialData && core_->context && core_->context->HoldZeroClears(*this);
    for (uint32_t level = 0; level < desc_.mipLevels; ++level) {
        uint32_t w = Width(level), h = Height(level);
        uint32_t rowBytes = RowBytes(level);
        uint32_t rows = GfxFormat_RowCount(desc_.format, h);
        if (gl.bytesPerPixel == 0) {
            // Even with no data, OpenGL checks the byte size against the format and dimensions, so
            // it has to be the exact size of the level.
            glCompressedTexImage2D(GL_TEXTURE_2D, level, gl.internalFormat, w, h, 0,
                                   static_cast<GLsizei>(static_cast<size_t>(rowBytes) * rows), nullptr);
        } else {
            // 8-bit RGBA storage is asked for as unsized RGBA of BGRA bytes:
            // the driver may then keep it in that order, and the software
            // rasteriser draws 2D from and into such textures on a much
            // faster path (a sized RGBA8 it keeps in RGBA order). Sampling,
            // uploads and read-backs see the same texels either way.
            GLint internalFormat = static_cast<GLint>(gl.internalFormat);
            GLenum format = gl.format;
            if (gl.internalFormat == GL_RGBA8 && gl.type == GL_UNSIGNED_BYTE) {
                internalFormat = GL_RGBA;
                format = GL_BGRA;
            }
            // A null pointer reserves storage with undefined contents, hence the filling or
            // zeroing that follows.
            glTexImage2D(GL_TEXTURE_2D, level, internalFormat, w, h, 0, format, gl.type, nullptr);
        }
        // initialData goes through UploadRect like any later update, so padded rows and depth
        // texels need no handling of their own here. With zeroHeld set, neither branch runs.
        if (initialData) {
            UploadRect(*this, level, 0, 0, w, h,
                       static_cast<const uint8_t*>(initialData[level].data),
                       initialData[level].rowPitch);
        } else if (!zeroHeld) {
            // Storage starts zeroed so that nothing depends on old memory.
            ZeroLevel(*this, level, w, h);
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // The active unit was changed without going through the context, so its record of the OpenGL
    // state can no longer be relied on. A texture may also be created while there is no context to
    // tell.
    if (core_->context) core_->context->InvalidateState();
    return Gl_TakeError();
}

// Hands out CPU memory for a buffer or one texture level. *mapped is emptied before the other
// checks, so a failed call leaves a null pointer in it. Constant buffers and staging levels give a
// pointer into the object's own bytes, while other buffers are mapped through OpenGL. Mapping
// something twice without Unmap is refused, separately for each texture level.
GfxResult GlContext::Map(GfxResource* resource, uint32_t subresource, GfxMap mode, uint32_t flags,
                         GfxMappedSubresource* mapped) {
    if (!mapped) return GFX_E_INVALIDARG;
    *mapped = {};
    if (!core_->Usable()) return GFX_ERROR_DEVICE_REMOVED;
    if (auto* buffer = dynamic_cast<GlBuffer*>(resource)) {
        if (subresource != 0 || buffer->mapped) return GFX_E_INVALIDARG;
        GfxResult result = Gfx_CheckMap(GfxResourceDimension::Buffer, buffer->desc_.usage,
                                        buffer->desc_.cpuAccessFlags, mode);
        if (GfxFailed(result)) return result;
        void* data = nullptr;
        if (buffer->IsConstant()) {
            data = buffer->bytes.data();
        } else {
            glBindBuffer(GL_ARRAY_BUFFER, buffer->name);
            // Discard lets the driver hand out fresh storage instead of waiting for draws that use
            // the old contents. The other mode skips synchronisation altogether, so the caller
            // must write only to bytes that no pending draw reads.
            GLbitfield access = GL_MAP_WRITE_BIT | (mode == GfxMap::WriteDiscard
                                                        ? GL_MAP_INVALIDATE_BUFFER_BIT
                                                        : GL_MAP_UNSYNCHRONIZED_BIT);
            data = glMapBufferRange(GL_ARRAY_BUFFER, 0, buffer->desc_.byteWidth, access);
            // The mapping belongs to the buffer object, not to the binding point, so it survives
            // the unbinding.
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            // The mapped flag is still false here, so a failed mapping can be tried again without
            // an Unmap.
            if (!data) return Gl_TakeError() == GFX_E_OUTOFMEMORY ? GFX_E_OUTOFMEMORY : GFX_E_FAIL;
        }
        buffer->mapped = true;
        *mapped = {data, buffer->desc_.byteWidth, buffer->desc_.byteWidth};
        return GFX_OK;
    }
    auto* texture = dynamic_cast<GlTexture*>(resource);
    if (!texture || subresource >= texture->desc_.mipLevels || texture->mapped[subresource])
        return GFX_E_INVALIDARG;
    GfxResult result = Gfx_CheckMap(GfxResourceDimension::Texture2D, texture->desc_.usage,
                                    texture->desc_.cpuAccessFlags, mode);
    if (GfxFailed(result)) return result;
    // Allocate fills levels for staging textures alone, so the indexing below relies on
    // Gfx_CheckMap having turned other usages away. The pointer stays good as long as the level's
    // vector is not resized.
    texture->mapped[subresource] = true;
    *mapped = {texture->levels[subresource].data(), texture->RowBytes(subresource),
               static_cast<uint32_t>(texture->levels[subresource].size())};
    return GFX_OK;
}

// Without a result to return, it ignores a buffer that is not mapped and a level out of range. The
// flag is cleared even when the core is no longer usable, but the OpenGL unmapping is then left
// out.
void GlContext::Unmap(GfxResource* resource, uint32_t subresource) {
    if (auto* buffer = dynamic_cast<GlBuffer*>(resource)) {
        if (!buffer->mapped) return;
        buffer->mapped = false;
        if (buffer->IsConstant()) {
            // The write went straight into bytes, so raising the version is what shows that the
            // contents may have changed. UpdateSubresource does the same.
            ++buffer->version;
        } else if (core_->Usable()) {
            glBindBuffer(GL_ARRAY_BUFFER, buffer->name);
            glUnmapBuffer(GL_ARRAY_BUFFER);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
        }
    } else if (auto* texture = dynamic_cast<GlTexture*>(resource)) {
        if (subresource < texture->mapped.size()) texture->mapped[subresource] = false;
    }
}

GfxResult GlContext::UpdateSubresource(GfxResource* dst, uint32_t dstSubresource, const GfxBox* box,
                                       const void* data, uint32_t rowPitch, uint32_t depthPitch) {
    if (!data) return GFX_E_INVALIDARG;
    if (!core_->Usable()) return GFX_ERROR_DEVICE_REMOVED;
    if (auto* buffer = dynamic_cast<GlBuffer*>(dst)) {
        // A buffer uses just the left and right of the box, as byte offsets, and data points at
        // the first byte to write, not at the buffer's start. A box from 64 to 128 copies 64 bytes
        // from data to offset 64; left equal to right is accepted and changes nothing.
        uint32_t left = box ? box->left : 0, right = box ? box->right : buffer->desc_.byteWidth;
        if (buffer->desc_.usage != GfxUsage::Default || dstSubresource != 0 ||
            right > buffer->desc_.byteWidth || left > right)
            return GFX_E_INVALIDARG;
        if (buffer->IsConstant()) {
            std::memcpy(buffer->bytes.data() + left, data, right - left);
            ++buffer->version;
        } else {
            glBindBuffer(GL_ARRAY_BUFFER, buffer->name);
            glBufferSubData(GL_ARRAY_BUFFER, left, right - left, data);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
        }
        return GFX_OK;
    }
    auto* texture = dynamic_cast<GlTexture*>(dst);
    if (!texture || texture->desc_.usage != GfxUsage::Default || texture->IsDepth() ||
        dstSubresource >= texture->desc_.mipLevels)
        return GFX_E_INVALIDARG;
    uint32_t w = texture->Width(dstSubresource), h = texture->Height(dstSubresource);
    uint32_t x = 0, y = 0;
    if (box) {
        // Unlike a buffer range, an empty texture box is an error. The comparisons also keep the
        // subtractions below from wrapping.
        if (box->right > w || box->bottom > h || box->left >= box->right || box->top >= box->bottom)
            return GFX_E_INVALIDARG;
        x = box->left;
        y = box->top;
        w = box->right - box->left;
        h = box->bottom - box->top;
    }
    // A zero clear may still be held from Allocate. It has to run before the upload, or it would
    // wipe the new texels when it ran later.
    ClearHeld(*texture);
    UploadRect(*texture, dstSubresource, x, y, w, h, static_cast<const uint8_t*>(data), rowPitch);
    glBindTexture(GL_TEXTURE_2D, 0);
    InvalidateState();
    (void)depthPitch;
    return Gl_TakeError();
}

// Copies one region by one of four routes, chosen by which sides are staging: CPU to CPU by memory
// moves, CPU to GPU through UploadRect, GPU to CPU by a read-back, and GPU to GPU by a blit for
// depth or a framebuffer copy for colour. Callers check that the core is usable.
GfxResult GlContext::CopyLevel(GlTexture& dst, uint32_t dstLevel, GlTexture& src,
                               uint32_t srcLevel, uint32_t dstX, uint32_t dstY,
                               const GfxBox* srcBox) {
    if (dst.desc_.usage == GfxUsage::Immutable) return GFX_E_INVALIDARG;
    // Both sides need their held clears carried out first: the source so that the copy reads zeros
    // and not undefined storage, the destination so that a late clear does not erase what is
    // copied.
    ClearHeld(src);
    ClearHeld(dst);
    GfxCopyRegion r;
    GfxResult result = Gfx_ResolveCopy(dst.desc_, dstLevel, dstX, dstY, src.desc_, srcLevel,
                                       srcBox, &r);
    // A result that is neither GFX_OK nor a failure ends the call here without copying, and the
    // caller sees plain success.
    if (result != GFX_OK) return GfxFailed(result) ? result : GFX_OK;
    uint32_t bpp = dst.gl.bytesPerPixel;
    if (src.IsStaging() && dst.IsStaging()) {
        GfxFormatInfo info;
        GfxFormat_TextureInfo(src.desc_.format, &info);
        uint32_t unit = info.compressed ? 4 : 1;
        // Sizes are rounded up to whole blocks. A BC1 region 10 pixels wide covers (10 + 3) / 4 =
        // 3 blocks, or 24 bytes at 8 bytes a block; for uncompressed formats the unit is 1 and the
        // sum is width times texel size.
        uint32_t bytes = (r.width + unit - 1) / unit * info.bytesPerBlock;
        for (uint32_t row = 0; row < (r.height + unit - 1) / unit; ++row) {
            std::memmove(dst.levels[dstLevel].data() + (r.dstY / unit + row) * dst.RowBytes(dstLevel) +
                             r.dstX / unit * info.bytesPerBlock,
                         src.levels[srcLevel].data() + (r.srcY / unit + row) * src.RowBytes(srcLevel) +
                             r.srcX / unit * info.bytesPerBlock,
                         bytes);
        }
        return GFX_OK;
    }
    // Two staging textures were dealt with above, so block formats are refused here just when at
    // least one side lives on the GPU.
    if (bpp == 0) return GFX_E_NOTIMPL;  // compressed data does not travel through OpenGL copies
    if (src.IsStaging()) {
        // Points at the region's first texel, from where UploadRect steps by the staging pitch.
        // For x 3, y 2 in an RGBA8 level 16 texels wide that is 2 * 64 + 3 * 4 = 140 bytes in.
        const uint8_t* from = src.levels[srcLevel].data() + r.srcY * src.RowBytes(srcLevel) + r.srcX * bpp;
        UploadRect(dst, dstLevel, r.dstX, r.dstY, r.width, r.height, from, src.RowBytes(srcLevel));
        glBindTexture(GL_TEXTURE_2D, 0);
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, core_->readFbo);
        Gl_AttachForTransfer(GL_READ_FRAMEBUFFER, src, srcLevel);
        if (dst.IsStaging()) {
            uint8_t* to = dst.levels[dstLevel].data() + r.dstY * dst.RowBytes(dstLevel) + r.dstX * bpp;
            // The row length counts pixels and is the width of the whole staging level, not of the
            // region, so that each row read lands exactly one staging row below the last.
            glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(dst.Width(dstLevel)));
            glReadPixels(r.srcX, r.srcY, r.width, r.height, src.gl.format, src.gl.type, to);
            ResetPixelStore();
            if (src.IsDepth()) {
                // Converts just the rectangle that was read, in place; the texels around it are
                // already in the caller's packing and would be scrambled by a second pass.
                for (uint32_t row = 0; row < r.height; ++row) {
                    uint8_t* p = to + static_cast<size_t>(row) * dst.RowBytes(dstLevel);
                    for (uint32_t i = 0; i < r.width; ++i) {
                        uint32_t v;
                        std::memcpy(&v, p + i * 4, 4);
                        v = DepthFromGl(v);
                        std::memcpy(p + i * 4, &v, 4);
                    }
                }
            }
        } else if (src.IsDepth()) {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, core_->writeFbo);
            Gl_AttachForTransfer(GL_DRAW_FRAMEBUFFER, dst, dstLevel);
            // The scissor test clips blits too, so a rectangle left over from drawing would cut
            // the copy short.
            glDisable(GL_SCISSOR_TEST);
            // Depth and stencil can be blitted only with nearest filtering, and the two rectangles
            // have equal size, so texels go across one to one.
            glBlitFramebuffer(r.srcX, r.srcY, r.srcX + r.width, r.srcY + r.height, r.dstX, r.dstY,
                              r.dstX + r.width, r.dstY + r.height, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
                              GL_NEAREST);
        } else {
            glActiveTexture(kScratchUnit);
            glBindTexture(GL_TEXTURE_2D, dst.name);
            // Reads from the framebuffer bound for reading above and writes to the texture on the
            // active unit, so both bindings must be in place before this call.
            glCopyTexSubImage2D(GL_TEXTURE_2D, dstLevel, r.dstX, r.dstY, r.srcX, r.srcY, r.width,
                                r.height);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }
    InvalidateState();
    return Gl_TakeError();
}

// Copies level by level and stops at the first failure, so earlier levels may already have changed
// when an error comes back. Formats are not compared here; that is left to Gfx_ResolveCopy inside
// CopyLevel. Buffers fail the casts and are refused.
GfxResult GlContext::CopyResource(GfxResource* dst, GfxResource* src) {
    auto* d = dynamic_cast<GlTexture*>(dst);
    auto* s = dynamic_cast<GlTexture*>(src);
    if (!d || !s || d == s || d->desc_.width != s->desc_.width ||
        d->desc_.height != s->desc_.height || d->desc_.mipLevels != s->desc_.mipLevels)
        return GFX_E_INVALIDARG;
    if (!core_->Usable()) return GFX_ERROR_DEVICE_REMOVED;
    for (uint32_t level = 0; level < d->desc_.mipLevels; ++level) {
        GfxResult result = CopyLevel(*d, level, *s, level, 0, 0, nullptr);
        if (GfxFailed(result)) return result;
    }
    return GFX_OK;
}

// Textures are two-dimensional here, so a depth offset other than zero is an error. The
// subresource numbers are mip levels.
GfxResult GlContext::CopySubresourceRegion(GfxResource* dst, uint32_t dstSubresource, uint32_t dstX,
                                           uint32_t dstY, uint32_t dstZ, GfxResource* src,
                                           uint32_t srcSubresource, const GfxBox* srcBox) {
    auto* d = dynamic_cast<GlTexture*>(dst);
    auto* s = dynamic_cast<GlTexture*>(src);
    if (!d || !s || dstZ != 0) return GFX_E_INVALIDARG;
    if (!core_->Usable()) return GFX_ERROR_DEVICE_REMOVED;
    return CopyLevel(*d, dstSubresource, *s, srcSubresource, dstX, dstY, srcBox);
}

// Done as a plain copy of the whole level, with no averaging of samples; format is not used.
GfxResult GlContext::ResolveSubresource(GfxResource* dst, uint32_t dstSubresource, GfxResource* src,
                                        uint32_t srcSubresource, GfxFormat format) {
    (void)format;
    return CopySubresourceRegion(dst, dstSubresource, 0, 0, 0, src, srcSubresource, nullptr);
}

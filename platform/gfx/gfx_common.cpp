// Rules shared by the graphics backends: formats, level sizes and argument checks.
#include "platform/gfx/gfx_common.h"

#include <cstring>

#include "platform/gfx/gfx_device.h"
#include "runner/core/log.h"

namespace {

constexpr uint32_t kMaxTextureSize = 16384;

// Logs the reason and returns the error code, so a check can refuse in a single return statement.
GfxResult Refuse(const char* what) {
    Log_Write(LogLevel::Warning, "gfx", "%s", what);
    return GFX_E_INVALIDARG;
}

}  // namespace

// The values in each case are bytes per block, compressed, depth and renderable; for an
// uncompressed format a block is one pixel. On an unknown format info is left untouched, and a
// null info just asks whether the format is supported.
bool GfxFormat_TextureInfo(GfxFormat format, GfxFormatInfo* info) {
    GfxFormatInfo result;
    switch (format) {
        case GfxFormat::R8G8B8A8_UNORM:
        case GfxFormat::B8G8R8A8_UNORM:
        case GfxFormat::R32_FLOAT: result = {4, false, false, true}; break;
        case GfxFormat::R16_FLOAT:
        case GfxFormat::R8G8_UNORM:
        case GfxFormat::B4G4R4A4_UNORM: result = {2, false, false, true}; break;
        case GfxFormat::R8_UNORM: result = {1, false, false, true}; break;
        case GfxFormat::R16G16B16A16_FLOAT: result = {8, false, false, true}; break;
        case GfxFormat::R32G32B32A32_FLOAT: result = {16, false, false, true}; break;
        case GfxFormat::R24G8_TYPELESS:
        case GfxFormat::D24_UNORM_S8_UINT:
        case GfxFormat::R24_UNORM_X8_TYPELESS: result = {4, false, true, false}; break;
        // A compressed block covers 4 by 4 pixels: 8 bytes in BC1, 16 in the other three.
        case GfxFormat::BC1_UNORM: result = {8, true, false, false}; break;
        case GfxFormat::BC2_UNORM:
        case GfxFormat::BC3_UNORM:
        case GfxFormat::BC7_UNORM: result = {16, true, false, false}; break;
        default: return false;
    }
    if (info) *info = result;
    return true;
}

// Two different formats match only when both belong to the depth group, such as R24G8_TYPELESS and
// D24_UNORM_S8_UINT. Equal formats match without a lookup, even ones the table does not hold.
bool GfxFormat_Compatible(GfxFormat a, GfxFormat b) {
    if (a == b) return true;
    GfxFormatInfo ia, ib;
    return GfxFormat_TextureInfo(a, &ia) && GfxFormat_TextureInfo(b, &ib) && ia.depth && ib.depth;
}

// Compressed widths round up to whole blocks: 10 pixels of BC1 are (10 + 3) / 4 = 3 blocks, so 24
// bytes, while 10 pixels of R8G8B8A8_UNORM are 40 bytes. An unsupported format gives 0.
uint32_t GfxFormat_RowBytes(GfxFormat format, uint32_t width) {
    GfxFormatInfo info;
    if (!GfxFormat_TextureInfo(format, &info)) return 0;
    return info.compressed ? (width + 3) / 4 * info.bytesPerBlock : width * info.bytesPerBlock;
}

// Counts rows of blocks for compressed formats, so a height of 10 gives 3 rows and a height of 1
// still gives 1. Together with GfxFormat_RowBytes this gives the size of a tightly packed level.
uint32_t GfxFormat_RowCount(GfxFormat format, uint32_t height) {
    GfxFormatInfo info;
    if (!GfxFormat_TextureInfo(format, &info)) return 0;
    return info.compressed ? (height + 3) / 4 : height;
}

// Halves the larger side, rounding down, until it reaches 1. For 1000 by 300 the sizes run 1000,
// 500, 250, 125, 62, 31, 15, 7, 3, 1, which makes 10 levels.
uint32_t Gfx_FullMipCount(uint32_t width, uint32_t height) {
    uint32_t size = width > height ? width : height;
    uint32_t levels = 1;
    while (size > 1) {
        size >>= 1;
        ++levels;
    }
    return levels;
}

GfxResult Gfx_CheckBufferDesc(const GfxBufferDesc& desc, const GfxSubresourceData* initialData) {
    if (desc.byteWidth == 0) return Refuse("buffer of 0 bytes");
    if (desc.bindFlags & GFX_BIND_CONSTANT_BUFFER) {
        if (desc.byteWidth % 16 != 0) return Refuse("constant buffer size not a multiple of 16");
        // Equality, not a bit test: a constant buffer may not double as a vertex or index buffer.
        if (desc.bindFlags != GFX_BIND_CONSTANT_BUFFER)
            return Refuse("constant buffer with other bind flags");
    }
    switch (desc.usage) {
        case GfxUsage::Default:
            if (desc.cpuAccessFlags != 0) return Refuse("default buffer with CPU access");
            break;
        case GfxUsage::Immutable:
            // An immutable buffer cannot be mapped later (see Gfx_CheckMap), so its contents have
            // to arrive at creation.
            if (!initialData || !initialData->data) return Refuse("immutable buffer without data");
            if (desc.cpuAccessFlags != 0) return Refuse("immutable buffer with CPU access");
            break;
        case GfxUsage::Dynamic:
            // Write access must be the sole flag; adding read access is refused as well.
            if (desc.cpuAccessFlags != GFX_CPU_ACCESS_WRITE)
                return Refuse("dynamic buffer without CPU write access alone");
            break;
        case GfxUsage::Staging: return Refuse("staging buffers are not supported");
        default: return Refuse("unknown buffer usage");
    }
    // The inverted mask catches any bit outside the three known ones. A buffer with no bind flags
    // at all passes.
    if (desc.bindFlags & ~(GFX_BIND_VERTEX_BUFFER | GFX_BIND_INDEX_BUFFER | GFX_BIND_CONSTANT_BUFFER))
        return Refuse("buffer bind flags other than vertex, index or constant buffer");
    return GFX_OK;
}

// Also completes the description: a level count of 0 is replaced by the full chain, so callers
// should read mipLevels back from desc. That change stays even if a later check refuses the
// texture.
GfxResult Gfx_CheckTextureDesc(GfxTexture2DDesc* desc, const GfxSubresourceData* initialData) {
    GfxFormatInfo info;
    if (!GfxFormat_TextureInfo(desc->format, &info)) return Refuse("texture format not supported");
    if (desc->width == 0 || desc->height == 0 || desc->width > kMaxTextureSize ||
        desc->height > kMaxTextureSize)
        return Refuse("texture size out of range");
    if (desc->arraySize != 1) return Refuse("texture arrays are not supported");
    if (desc->sampleCount != 1 || desc->sampleQuality != 0)
        return Refuse("multisampled textures are not supported");
    uint32_t full = Gfx_FullMipCount(desc->width, desc->height);
    if (desc->mipLevels == 0) desc->mipLevels = full;
    // A 256 by 64 texture has 9 levels at most, so asking for 10 is refused.
    if (desc->mipLevels > full) return Refuse("more mip levels than the size allows");
    const uint32_t knownBinds = GFX_BIND_SHADER_RESOURCE | GFX_BIND_RENDER_TARGET |
                                GFX_BIND_DEPTH_STENCIL;
    if (desc->bindFlags & ~knownBinds) return Refuse("texture bind flags not supported");
    if ((desc->bindFlags & GFX_BIND_RENDER_TARGET) && !info.renderable)
        return Refuse("format cannot be a render target");
    if ((desc->bindFlags & GFX_BIND_DEPTH_STENCIL) && !info.depth)
        return Refuse("format cannot be a depth target");
    // Tested after 0 has been expanded, so a depth texture larger than 1 by 1 must ask for one
    // level explicitly.
    if (info.depth && desc->mipLevels != 1) return Refuse("depth textures have one level");
    switch (desc->usage) {
        case GfxUsage::Default:
            if (desc->cpuAccessFlags != 0) return Refuse("default texture with CPU access");
            break;
        case GfxUsage::Immutable:
            // Only the array's presence is tested here; the loop at the end checks the data of
            // each level.
            if (!initialData) return Refuse("immutable texture without data");
            if (desc->cpuAccessFlags != 0 || (desc->bindFlags & ~GFX_BIND_SHADER_RESOURCE))
                return Refuse("immutable texture with CPU access or target binding");
            break;
        case GfxUsage::Staging:
            if (desc->bindFlags != 0) return Refuse("staging texture with bind flags");
            // Either read or write access is enough; which one was given later limits the modes
            // Gfx_CheckMap accepts.
            if ((desc->cpuAccessFlags & (GFX_CPU_ACCESS_READ | GFX_CPU_ACCESS_WRITE)) == 0)
                return Refuse("staging texture without CPU access");
            break;
        default: return Refuse("texture usage not supported");
    }
    if (initialData && info.depth) return Refuse("depth textures take no initial data");
    if (initialData) {
        // initialData must hold one entry per level, counted after the expansion of 0: a 256 by
        // 256 texture created with mipLevels 0 needs 9 entries.
        for (uint32_t level = 0; level < desc->mipLevels; ++level) {
            if (!initialData[level].data) return Refuse("initial data missing for a level");
        }
    }
    return GFX_OK;
}

// Works in two passes: first each element must be usable by itself, then each shader input must
// find an element. Elements the shader does not read are accepted.
GfxResult Gfx_CheckInputElements(const GfxInputElementDesc* elements, uint32_t count,
                                 const GfxShaderReflection& vertexInputs) {
    if (count == 0 || !elements) return Refuse("input layout without elements");
    for (uint32_t i = 0; i < count; ++i) {
        const GfxInputElementDesc& e = elements[i];
        if (!e.semanticName) return Refuse("input element without a semantic");
        if (e.inputSlot != 0 || e.perInstance != 0)
            return Refuse("input elements read slot 0 per vertex only");
        switch (e.format) {
            case GfxFormat::R32_FLOAT:
            case GfxFormat::R32G32_FLOAT:
            case GfxFormat::R32G32B32_FLOAT:
            case GfxFormat::R32G32B32A32_FLOAT:
            case GfxFormat::R8G8B8A8_UNORM:
            case GfxFormat::R8G8B8A8_UINT: break;
            default: return Refuse("input element format not supported");
        }
        // A negative location means the semantic has no place among the vertex attributes.
        if (Gfx_SemanticLocation(e.semanticName, e.semanticIndex) < 0)
            return Refuse("input element semantic has no attribute location");
    }
    // Every input the shader reads must be fed.
    for (const GfxShaderInputInfo& input : vertexInputs.inputs) {
        int location = Gfx_SemanticLocation(input.semantic.c_str(), input.index);
        bool fed = false;
        for (uint32_t i = 0; i < count && !fed; ++i) {
            // Compared by attribute location rather than by semantic name, since the location is
            // what ties an element to an input. The first pass has already ruled out negative
            // locations on the element side, so an input without a location stays unfed.
            fed = Gfx_SemanticLocation(elements[i].semanticName, elements[i].semanticIndex) ==
                  location;
        }
        if (!fed) return GFX_E_INVALIDARG;
    }
    return GFX_OK;
}

// Decides by usage first: dynamic resources take the two write modes whatever their dimension,
// staging textures take the modes their CPU access covers, and everything else is refused.
GfxResult Gfx_CheckMap(GfxResourceDimension dimension, GfxUsage usage, uint32_t cpuAccess,
                       GfxMap mode) {
    if (usage == GfxUsage::Dynamic) {
        if (mode == GfxMap::WriteDiscard || mode == GfxMap::WriteNoOverwrite) return GFX_OK;
        return Refuse("dynamic resources map with discard or no-overwrite only");
    }
    if (usage == GfxUsage::Staging && dimension == GfxResourceDimension::Texture2D) {
        bool read = (cpuAccess & GFX_CPU_ACCESS_READ) != 0;
        bool write = (cpuAccess & GFX_CPU_ACCESS_WRITE) != 0;
        // ReadWrite needs both access flags, so a staging texture made for reading alone accepts
        // just Read.
        if ((mode == GfxMap::Read && read) || (mode == GfxMap::Write && write) ||
            (mode == GfxMap::ReadWrite && read && write))
            return GFX_OK;
        return Refuse("map mode does not fit the staging texture's CPU access");
    }
    return Refuse("resource cannot be mapped");
}

// Turns a copy request into a checked region with explicit offsets and size. GFX_OK means there is
// something to copy, GFX_FALSE a valid request that copies nothing; when a check refuses, region
// is not written.
GfxResult Gfx_ResolveCopy(const GfxTexture2DDesc& dst, uint32_t dstLevel, uint32_t dstX,
                          uint32_t dstY, const GfxTexture2DDesc& src, uint32_t srcLevel,
                          const GfxBox* srcBox, GfxCopyRegion* region) {
    if (dstLevel >= dst.mipLevels || srcLevel >= src.mipLevels)
        return Refuse("copy level out of range");
    if (!GfxFormat_Compatible(dst.format, src.format)) return Refuse("copy between formats");
    // Bounds are those of the chosen levels, not of the whole textures, because box and offsets
    // are in level pixels.
    uint32_t sw = Gfx_LevelSize(src.width, srcLevel), sh = Gfx_LevelSize(src.height, srcLevel);
    uint32_t dw = Gfx_LevelSize(dst.width, dstLevel), dh = Gfx_LevelSize(dst.height, dstLevel);
    GfxCopyRegion r;
    if (srcBox) {
        // Must come before the subtractions below, which are unsigned and would wrap for a
        // reversed box. It also precedes the bounds test, so an empty box lying outside the source
        // still counts as nothing to copy.
        if (srcBox->right <= srcBox->left || srcBox->bottom <= srcBox->top) {
            *region = r;  // an empty box copies nothing
            return GFX_FALSE;
        }
        if (srcBox->right > sw || srcBox->bottom > sh) return Refuse("copy box outside the source");
        r.srcX = srcBox->left;
        r.srcY = srcBox->top;
        r.width = srcBox->right - srcBox->left;
        r.height = srcBox->bottom - srcBox->top;
    } else {
        r.width = sw;
        r.height = sh;
    }
    if (dstX + r.width > dw || dstY + r.height > dh)
        return Refuse("copy region outside the destination");
    GfxFormatInfo info;
    GfxFormat_TextureInfo(src.format, &info);
    // A depth copy has to start at the origin on both sides and cover the destination level
    // completely.
    if (info.depth && (r.srcX || r.srcY || dstX || dstY || r.width != dw || r.height != dh))
        return Refuse("depth textures copy whole levels only");
    // ORing the four offsets tests them together: 8, 4, 0 and 12 give 12, whose low two bits are
    // clear, while a single 6 sets bit 1 and is refused.
    if (info.compressed && ((r.srcX | r.srcY | dstX | dstY) & 3))
        return Refuse("compressed copies start on block boundaries");
    r.dstX = dstX;
    r.dstY = dstY;
    *region = r;
    return GFX_OK;
}

// Returns one shared object, built on the first call from the struct's own default values and
// valid for the rest of the program. The three functions below work the same way.
const GfxBlendDesc& Gfx_DefaultBlendDesc() {
    static const GfxBlendDesc desc;
    return desc;
}

const GfxDepthStencilDesc& Gfx_DefaultDepthStencilDesc() {
    static const GfxDepthStencilDesc desc;
    return desc;
}

const GfxRasterizerDesc& Gfx_DefaultRasterizerDesc() {
    static const GfxRasterizerDesc desc;
    return desc;
}

const GfxSamplerDesc& Gfx_DefaultSamplerDesc() {
    static const GfxSamplerDesc desc;
    return desc;
}

// Copies at most capacity - 1 characters and then ends the string, so "Color" with a capacity of 4
// becomes "Col". The capacity must be at least 1, because the terminator is written in every case.
// Each char is widened by itself, which suits ASCII but not multi-byte text.
void Gfx_CopyName(char16_t* dst, uint32_t capacity, const char* ascii) {
    uint32_t i = 0;
    for (; ascii[i] && i + 1 < capacity; ++i) dst[i] = static_cast<char16_t>(ascii[i]);
    dst[i] = 0;
}

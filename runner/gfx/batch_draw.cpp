// One draw call: the vertex buffers behind it, the choice of shader pair and
// input layout, and the built-in pairs with their fixed-format layouts.
#include <cstring>
#include <vector>

#include "runner/core/log.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/batch_internal.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/state_objects.h"

namespace {

// Pairs are numbered from 1 in the code and stored at index number - 1. Pair 3 draws position and
// colour, pair 4 adds texture coordinates, and pairs 1 and 2 draw the formats with normals,
// without and with lighting.
constexpr int kPairCount = 4;

// A built-in pair with its input signature and its layouts for built formats.
struct BuiltinShaderPair {
    std::unique_ptr<GfxVertexShader> vertex;
    std::unique_ptr<GfxPixelShader> pixel;
    // The pixel stage without the alpha test and fog; null when it could not
    // be made (pixel then draws every draw).
    std::unique_ptr<GfxPixelShader> plainPixel;
    // Filled last in MakePair, so it stays empty when either main stage could not be made.
    // ChooseBuiltin passes it to Shader_GetInputLayout to find the layout of a built format.
    std::vector<ShaderInputSlot> inputs;
    // Belongs to this pair's vertex shader and must be cleared whenever that shader is released.
    InputLayoutCache layouts;
};

BuiltinShaderPair g_Pairs[kPairCount];
// Layouts of the fixed formats 16, 24 and 36.
std::unique_ptr<GfxInputLayout> g_Layout16;
std::unique_ptr<GfxInputLayout> g_Layout24;
// Made against the vertex shader of pair 1 but also used with pair 2 when lighting is on, so both
// vertex shaders must take the same inputs.
std::unique_ptr<GfxInputLayout> g_Layout36;
// The quad batches' static index buffer.
std::unique_ptr<GfxBuffer> g_QuadIndices;

// Fills indices for 65536 / 4 = 16384 quads, 98304 in all. The last quad starts at vertex 65532
// and ends at 65535, the highest value a 16-bit index can hold, so a larger GR_MaxQuadBatchVerts
// would wrap.
void MakeQuadIndices() {
    constexpr int kQuads = GR_MaxQuadBatchVerts / 4;
    std::vector<uint16_t> indices(static_cast<size_t>(kQuads) * 6);
    static const uint16_t kOrder[6] = {0, 1, 2, 2, 3, 0};
    for (int q = 0; q < kQuads; ++q) {
        // Quad 1, for example, becomes 4, 5, 6, 6, 7, 4.
        for (int k = 0; k < 6; ++k) indices[static_cast<size_t>(q) * 6 + size_t(k)] = uint16_t(q * 4 + kOrder[k]);
    }
    GfxBufferDesc desc;
    desc.byteWidth = static_cast<uint32_t>(indices.size() * sizeof(uint16_t));
    desc.bindFlags = GFX_BIND_INDEX_BUFFER;
    // An immutable buffer cannot be written later, so its contents have to go in with the creation
    // call.
    desc.usage = GfxUsage::Immutable;
    GfxSubresourceData data;
    data.data = indices.data();
    const GfxResult result = g_pDevice->CreateBuffer(desc, &data, &g_QuadIndices);
    if (GfxFailed(result)) {
        g_QuadIndices.reset();
        GR_REPORT(result, "GR_D3D_Device->CreateBuffer");
    }
}

GfxPrimitiveTopology TopologyOf(int primitive) {
    switch (primitive) {
        case PRIM_LINELIST: return GfxPrimitiveTopology::LineList;
        case PRIM_LINESTRIP: return GfxPrimitiveTopology::LineStrip;
        case PRIM_TRIANGLELIST: return GfxPrimitiveTopology::TriangleList;
        case PRIM_TRIANGLESTRIP: return GfxPrimitiveTopology::TriangleStrip;
        // Takes every code without a case of its own, PRIM_TRIANGLEFAN included, so a fan has to
        // be turned into another primitive before it gets here.
        default: return GfxPrimitiveTopology::PointList;
    }
}

GfxInputElementDesc Element(const char* semantic, GfxFormat format, uint32_t offset) {
    GfxInputElementDesc element;
    element.semanticName = semantic;
    element.format = format;
    element.alignedByteOffset = offset;
    return element;
}

// The pair number counts from 1. The device checks the elements against that pair's vertex shader;
// if the shader is absent or the call fails, the layout stays null and GR_DrawPrimitive drops
// draws that need it.
void MakeFixedLayout(const GfxInputElementDesc* elements, uint32_t count, int pair,
                     std::unique_ptr<GfxInputLayout>* layout) {
    const GfxVertexShader* shader = g_Pairs[pair - 1].vertex.get();
    if (shader == nullptr) return;
    const GfxResult result = g_pDevice->CreateInputLayout(elements, count, shader, layout);
    if (GfxFailed(result)) {
        layout->reset();
        GR_REPORT(result, "GR_D3D_Device->CreateInputLayout");
    }
}

// Answers false when code or reflection is lacking or a main stage is refused. Failures after that
// point are only reported, and the pair remains usable.
bool MakePair(int pair) {
    GfxBuiltinShaderCode code;
    if (!GR_GetBuiltinShaderCode(pair, &code) || code.vertexCode == nullptr || code.pixelCode == nullptr ||
        code.vertexReflection == nullptr || code.pixelReflection == nullptr) {
        Log_Write(LogLevel::Error, "gfx", "no code for built-in shader pair %d", pair);
        return false;
    }
    BuiltinShaderPair& p = g_Pairs[pair - 1];
    GfxResult result = g_pDevice->CreateVertexShader(code.vertexCode, std::strlen(code.vertexCode),
                                                     *code.vertexReflection, &p.vertex);
    if (GfxFailed(result)) {
        GR_REPORT(result, "GR_D3D_Device->CreateVertexShader");
        return false;
    }
    result = g_pDevice->CreatePixelShader(code.pixelCode, std::strlen(code.pixelCode), *code.pixelReflection,
                                          &p.pixel);
    if (GfxFailed(result)) {
        GR_REPORT(result, "GR_D3D_Device->CreatePixelShader");
        return false;
    }
    result = g_pDevice->PrepareShaderPair(p.vertex.get(), p.pixel.get());
    if (GfxFailed(result)) GR_REPORT(result, "GR_D3D_Device->PrepareShaderPair");
    if (code.plainPixelCode != nullptr) {
        result = g_pDevice->CreatePixelShader(code.plainPixelCode, std::strlen(code.plainPixelCode),
                                              *code.pixelReflection, &p.plainPixel);
        // Preparing runs only after a successful creation, so result holds the first failure and
        // the one check below covers both steps. Dropping the shader there sends draws back to the
        // full pixel stage.
        if (!GfxFailed(result)) result = g_pDevice->PrepareShaderPair(p.vertex.get(), p.plainPixel.get());
        if (GfxFailed(result)) {
            GR_REPORT(result, "GR_D3D_Device->CreatePixelShader");
            p.plainPixel.reset();
        }
    }
    p.inputs = ShaderInput_FromReflection(*code.vertexReflection);
    return true;
}

// The built-in pair and layout that draw a format; layout null when none fits.
void ChooseBuiltin(int32_t format, BuiltinShaderPair** pair, GfxInputLayout** layout) {
    const int litPair = GR_D3D_LightingEnabled() ? 2 : 1;
    // An unknown fixed format keeps pair 3 and a null layout: the caller can still read the
    // shaders from the pair, then stops at its layout check.
    int index = 3;
    *layout = nullptr;
    if ((format & VERTEX_FORMAT_CUSTOM_BIT) != 0) {
        // Mask 6 is position and colour. Mask 22 shares pair 4 with fixed format 24, and mask 30
        // shares the lighting-dependent pair with fixed format 36.
        switch (VertexFormat_UsageMask(format)) {
            case 6: index = 3; break;
            case 22: index = 4; break;
            case 30: index = litPair; break;
            // No pair of its own: the position and colour pair, fed from the
            // format's own elements when it has them.
            default: index = 3; break;
        }
        BuiltinShaderPair& p = g_Pairs[index - 1];
        *pair = &p;
        *layout = Shader_GetInputLayout(format, &p.layouts, p.inputs, p.vertex.get());
        return;
    }
    switch (format) {
        case VERTEX_FORMAT_POS_COLOUR: index = 3; *layout = g_Layout16.get(); break;
        case VERTEX_FORMAT_TEX_COLOUR_POS: index = 4; *layout = g_Layout24.get(); break;
        case VERTEX_FORMAT_POS_NORMAL_COLOUR_TEX: index = litPair; *layout = g_Layout36.get(); break;
        default: break;
    }
    *pair = &g_Pairs[index - 1];
}

}  // namespace

// The true answer does not mean a buffer exists: without a device, or after a refused creation,
// the sizes are set but buffer is null. Size is in bytes, so 100 vertices of stride 24 give 2400.
bool GPUVertexBuffer::Create(int32_t formatId, int32_t vertexCount, uint32_t createFlags) {
    format = formatId;
    stride = VertexFormat_Stride(formatId);
    size = static_cast<uint32_t>(vertexCount) * static_cast<uint32_t>(stride);
    flags = createFlags;
    offset = 0;
    // Dropped before anything can fail, so an old device buffer never remains beside the new
    // format and size.
    buffer.reset();
    if (g_pDevice == nullptr) return true;
    GfxBufferDesc desc;
    desc.byteWidth = size;
    desc.bindFlags = GFX_BIND_VERTEX_BUFFER;
    if ((flags & GPU_VERTEX_BUFFER_DYNAMIC) != 0) {
        desc.usage = GfxUsage::Dynamic;
        desc.cpuAccessFlags = GFX_CPU_ACCESS_WRITE;
    } else {
        desc.usage = GfxUsage::Default;
    }
    const GfxResult result = g_pDevice->CreateBuffer(desc, nullptr, &buffer);
    if (GfxFailed(result)) {
        buffer.reset();
        GR_REPORT(result, "GR_D3D_Device->CreateBuffer");
    }
    return true;
}

void GPUVertexBuffer::Upload(const void* data, uint32_t bytes) {
    if (buffer == nullptr || g_pContext == nullptr) return;
    GfxBox box;
    // For a buffer the box counts bytes across and is one row high. With size 2400, a request for
    // 3000 bytes copies 2400.
    box.right = bytes < size ? bytes : size;
    box.bottom = 1;
    const GfxResult result = g_pContext->UpdateSubresource(buffer.get(), 0, &box, data, 0, 0);
    if (GfxFailed(result)) GR_REPORT(result, "GR_D3D_Context->UpdateSubresource");
}

void GPUVertexBuffer::Release() { buffer.reset(); }

// Does not draw the pending batch itself; a caller drawing from another buffer must flush first,
// as GR_DrawVertexBuffer does.
void GR_DrawPrimitive(int primitive, int count, uint32_t byteOffset, int32_t format, GPUVertexBuffer* buffer) {
    if (g_pContext == nullptr || buffer == nullptr || buffer->buffer == nullptr) return;
    const int32_t stride = VertexFormat_Stride(format);
    GfxUserShaderDraw draw;
    bool builtIn = false;
    if (GR_Shader_PrepareDraw(format, &draw)) {
        // The user shader bound its own buffers over the built-in ones.
        GR_D3D_MarkBuiltinBuffersDirty();
    } else {
        BuiltinShaderPair* pair = nullptr;
        ChooseBuiltin(format, &pair, &draw.layout);
        draw.vertexShader = pair->vertex.get();
        draw.pixelShader = pair->plainPixel != nullptr && GR_D3D_PixelStagePlain() ? pair->plainPixel.get()
                                                                                   : pair->pixel.get();
        builtIn = true;
    }
    // Checked before the vertex buffer, topology and shaders are bound, so a dropped draw leaves
    // those bindings alone.
    if (draw.layout == nullptr) {
        Core_OutputPrintf("Draw failed due to invalid input layout\n");
        return;
    }
    const bool quads = primitive == PRIM_QUADLIST && g_QuadIndices != nullptr;
    g_pContext->IASetVertexBuffer(buffer->buffer.get(), static_cast<uint32_t>(stride), byteOffset);
    g_pContext->IASetPrimitiveTopology(quads ? GfxPrimitiveTopology::TriangleList : TopologyOf(primitive));
    g_pContext->IASetInputLayout(draw.layout);
    g_pContext->VSSetShader(draw.vertexShader);
    g_pContext->PSSetShader(draw.pixelShader);
    GR_D3D_ApplyStates(builtIn);
    if (quads) {
        g_pContext->IASetIndexBuffer(g_QuadIndices.get(), 0);
        // The division comes first and drops an incomplete quad: 10 vertices give 2 quads and 12
        // indices.
        g_pContext->DrawIndexed(static_cast<uint32_t>(count / 4 * 6), 0, 0);
        return;
    }
    g_pContext->Draw(static_cast<uint32_t>(count), 0);
}

void GR_DrawVertexBuffer(int primitive, int count, uint32_t byteOffset, int32_t format, GPUTexture* texture,
                         GPUVertexBuffer* gpuBuffer) {
    if (gpuBuffer == nullptr) return;
    // Pending vertices were queued earlier and belong to the previous texture, so they are drawn
    // before the texture changes.
    GR_FlushVerts();
    GR_SetTexture(g_BaseTextureStage, texture);
    GR_DrawPrimitive(primitive, count, byteOffset, format, gpuBuffer);
    Batch_CountBatch();
}

void GR_VertexBuilder_Init() {
    GR_VertexBuilder_Release();
    if (g_pDevice == nullptr) return;
    // A failed pair does not stop the others from being made. The fixed layouts come afterwards
    // because each needs a finished vertex shader.
    for (int pair = 1; pair <= kPairCount; ++pair) MakePair(pair);

    const GfxInputElementDesc layout36[] = {
        Element("POSITION", GfxFormat::R32G32B32_FLOAT, 0),
        Element("NORMAL", GfxFormat::R32G32B32_FLOAT, 12),
        Element("COLOR", GfxFormat::R8G8B8A8_UNORM, 24),
        Element("TEXCOORD", GfxFormat::R32G32_FLOAT, 28),
    };
    const GfxInputElementDesc layout16[] = {
        Element("POSITION", GfxFormat::R32G32B32_FLOAT, 0),
        Element("COLOR", GfxFormat::R8G8B8A8_UNORM, 12),
    };
    // The offsets, not the order of the list, give the memory layout: texture coordinates at 0,
    // colour at 8, position from 12 to 24.
    const GfxInputElementDesc layout24[] = {
        Element("POSITION", GfxFormat::R32G32B32_FLOAT, 12),
        Element("COLOR", GfxFormat::R8G8B8A8_UNORM, 8),
        Element("TEXCOORD", GfxFormat::R32G32_FLOAT, 0),
    };
    MakeFixedLayout(layout36, 4, 1, &g_Layout36);
    MakeFixedLayout(layout16, 2, 3, &g_Layout16);
    MakeFixedLayout(layout24, 3, 4, &g_Layout24);
    MakeQuadIndices();
}

// Null before GR_VertexBuilder_Init, after a release, or when the buffer could not be created.
GfxBuffer* Batch_QuadIndices() { return g_QuadIndices.get(); }

void GR_VertexBuilder_Release() {
    // The batch may still be writing into the current ring member, so it has to leave the ring
    // before the members are destroyed.
    Batch_LeaveRing();
    BatchRing& ring = Batch_Ring();
    ring.members.clear();
    // Stands for no current member, since the list is now empty.
    ring.current = -1;
    g_Layout16.reset();
    g_Layout24.reset();
    g_Layout36.reset();
    g_QuadIndices.reset();
    for (BuiltinShaderPair& pair : g_Pairs) {
        pair.layouts.Clear();
        pair.vertex.reset();
        pair.pixel.reset();
        pair.plainPixel.reset();
        pair.inputs.clear();
    }
}

// Vertex formats: the three fixed formats the runner's own drawing uses, the
// formats scripts build element by element (ids with bit 0x1000000), their
// registry, the element type and usage tables, and the input layouts made
// for a vertex shader and a format. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/gfx_device.h"

// Bit that marks a format built by a script; ids without it are the fixed
// formats, whose id is their stride.
constexpr int32_t VERTEX_FORMAT_CUSTOM_BIT = 0x1000000;
// The fixed formats.
constexpr int32_t VERTEX_FORMAT_POS_COLOUR = 16;
constexpr int32_t VERTEX_FORMAT_TEX_COLOUR_POS = 24;
constexpr int32_t VERTEX_FORMAT_POS_NORMAL_COLOUR_TEX = 36;

// One vertex of the fixed format 24: texture coordinates, colour, position.
struct VertexTexColourPos {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(VertexTexColourPos) == VERTEX_FORMAT_TEX_COLOUR_POS, "format 24 layout");

// Element type codes.
constexpr int32_t VERTEX_TYPE_FLOAT1 = 1;
constexpr int32_t VERTEX_TYPE_FLOAT2 = 2;
constexpr int32_t VERTEX_TYPE_FLOAT3 = 3;
constexpr int32_t VERTEX_TYPE_FLOAT4 = 4;
constexpr int32_t VERTEX_TYPE_COLOUR = 5;
constexpr int32_t VERTEX_TYPE_UBYTE4 = 6;

// Element usage codes (the ones the runner itself names).
constexpr int32_t VERTEX_USAGE_POSITION = 1;
constexpr int32_t VERTEX_USAGE_COLOUR = 2;
constexpr int32_t VERTEX_USAGE_NORMAL = 3;
constexpr int32_t VERTEX_USAGE_TEXCOORD = 4;
constexpr int32_t VERTEX_USAGE_BLENDWEIGHT = 5;
constexpr int32_t VERTEX_USAGE_BLENDINDICES = 6;
// Usage codes run from 0 to this - 1.
constexpr int32_t VERTEX_USAGE_COUNT = 15;

// Bytes, components and bytes per component of an element type; 0 outside 1..6.
int32_t VertexType_Size(int32_t type);
int32_t VertexType_ComponentCount(int32_t type);
int32_t VertexType_ComponentBytes(int32_t type);
// The device format an element type is read as (R32G32B32A32_FLOAT for an
// unknown type).
GfxFormat VertexType_GfxFormat(int32_t type);
// The semantic name of a usage code ("INVALID" outside the table).
const char* VertexUsage_SemanticName(int32_t usage);
// The usage code of a shader input's semantic name, compared without case;
// names outside the table count as TEXCOORD.
int32_t VertexUsage_FromSemantic(const char* semantic);

// One element of a built format, in declaration order.
struct VertexFormatElement {
    int32_t offset = 0;
    int32_t type = 0;
    int32_t usage = 0;
    uint32_t bit = 0;  // 1 << k for the k-th element; 0 past the 32nd
};

// An input element description of one element: the usage code stands in
// for the semantic name until a layout is made.
struct VertexInputElement {
    int32_t usage = 0;
    uint32_t semanticIndex = 0;
    GfxFormat format = GfxFormat::UNKNOWN;
    uint32_t offset = 0;
};

// A format built by a script. Owned by the registry once ended.
class VertexFormat {
public:
    // Appends an element of type and usage (both already checked) with the
    // given element bit; offsets, stride and masks follow.
    void AddElement(int32_t type, int32_t usage, uint32_t bit);
    // Builds (and frees) the input element descriptions of every element.
    void BuildInputElements();
    void FreeInputElements();

    int32_t id = 0;
    std::vector<VertexFormatElement> elements;
    std::vector<VertexInputElement> inputElements;  // empty while under construction
    uint32_t completeMask = 0;
    int32_t stride = 0;
    uint32_t usageMask = 0;
};

// Starts a new, empty format; false while another is under construction.
bool VertexFormat_Begin();
// True while a format is under construction.
bool VertexFormat_IsBuilding();
// Why an element could not be added.
enum class VertexFormatAdd { Added, NotStarted, TooManyElements };
// Adds an element (type 1..6, usage as stored) to the format under
// construction; refused while idle and past 32 elements.
VertexFormatAdd VertexFormat_AddElement(int32_t type, int32_t usage);
// Registers the format under construction; -1 when there is none.
int32_t VertexFormat_End();

// The registered format of an id, or null (fixed ids have no record).
VertexFormat* VertexFormat_Find(int32_t id);
// Registers a finished format under the next id and builds its input
// element descriptions; answers the id.
int32_t VertexFormat_Register(std::unique_ptr<VertexFormat> format);
// Removes a format after drawing the vertices pending in the batch; nothing
// for an unknown id.
void VertexFormat_Delete(int32_t id);
// True when two formats have the same elements (offsets, types, usages, bits).
bool VertexFormat_Equal(const VertexFormat* a, const VertexFormat* b);
// Number of registered formats.
int32_t VertexFormat_Count();
// Frees every format and numbers the next from the start again (shutdown:
// a run started again in this process makes the ids a fresh process makes).
void VertexFormat_FreeAll();

// The stride of a format id: the id itself for fixed formats, the record's
// stride for built ones; an unknown built id logs "Invalid vertex format"
// and answers 1.
int32_t VertexFormat_Stride(int32_t id);
// The usage mask of a format id (0 for an unknown one).
uint32_t VertexFormat_UsageMask(int32_t id);

// Reverses the byte order of every 4-byte component of `count` vertices of
// `format` in `data`, starting at byte `start`. Without wrap the count is cut
// to what fits between start and `size` (a negative size sets no limit);
// with wrap a negative size does nothing and offsets past the end wrap.
void VertexData_SwapByteOrder(const VertexFormat* format, uint8_t* data, int32_t count,
                              int32_t start, int32_t size, bool wrap);

// One vertex-shader input: usage code and semantic index.
struct ShaderInputSlot {
    int32_t usage = 0;
    uint32_t index = 0;
};
// The inputs of a shader stage's reflection as usage codes.
std::vector<ShaderInputSlot> ShaderInput_FromReflection(const GfxShaderReflection& reflection);

// Input layouts made for one vertex shader, per format id, kept also when
// none could be made so that the attempt is not repeated.
struct InputLayoutCache {
    struct Entry {
        int32_t formatId = 0;
        std::unique_ptr<GfxInputLayout> layout;  // null: none could be made
    };
    std::vector<Entry> entries;
    int lastUsed = -1;

    // Releases every layout and forgets every format.
    void Clear();
};

// The layout that feeds the shader's inputs from a format: taken from the
// cache, else made from the inputs the format can feed and cached (also when
// none results). Null without a layout; a layout the device refuses logs
// once. Needs a device.
GfxInputLayout* Shader_GetInputLayout(int32_t formatId, InputLayoutCache* cache,
                                      const std::vector<ShaderInputSlot>& inputs,
                                      const GfxVertexShader* shader);

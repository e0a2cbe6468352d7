// Vertex format records, their registry and the element type and usage
// tables; input layouts are in vertex_format_layout.cpp.
#include "runner/gfx/vertex_format.h"

#include <strings.h>

#include <array>
#include <cassert>
#include <utility>

#include "runner/core/log.h"
#include "runner/gfx/batch.h"

namespace {

// In the table below, size equals components times componentBytes, and a component is 4 bytes in
// the rows that have one. VertexData_SwapByteOrder steps through vertex data on that basis, so a
// type with narrower components would need a change there too.
struct VertexTypeInfo {
    int32_t size;
    int32_t components;
    int32_t componentBytes;
    GfxFormat format;
};

// Indexed by type code; colour and ubyte4 count as one 4-byte component.
constexpr VertexTypeInfo kVertexTypes[7] = {
    {0, 0, 0, GfxFormat::R32G32B32A32_FLOAT},
    {4, 1, 4, GfxFormat::R32_FLOAT},
    {8, 2, 4, GfxFormat::R32G32_FLOAT},
    {12, 3, 4, GfxFormat::R32G32B32_FLOAT},
    {16, 4, 4, GfxFormat::R32G32B32A32_FLOAT},
    {4, 1, 4, GfxFormat::R8G8B8A8_UNORM},
    {4, 1, 4, GfxFormat::R8G8B8A8_UINT},
};

// The position in this list is the usage code that elements store and that
// VertexUsage_FromSemantic returns, so reordering the names changes what existing codes mean.
constexpr const char* kUsageNames[VERTEX_USAGE_COUNT] = {
    "INVALID", "POSITION", "COLOR",     "NORMAL",     "TEXCOORD", "BLENDWEIGHT", "BLENDINDICES", "PSIZE",
    "TANGENT", "BINORMAL", "TESSFACTOR", "POSITIONT", "FOG",      "DEPTH",       "SAMPLE",
};

// A code outside 1..6 lands on row 0, whose size and component count are 0, so an unknown type
// adds nothing to a stride and has nothing to swap.
const VertexTypeInfo& TypeInfo(int32_t type) { return kVertexTypes[(type >= 1 && type <= 6) ? type : 0]; }

// The registry: 128 buckets by the id's low bits, entries in the order they
// were added, and the record last found.
constexpr int32_t kBucketCount = 128;
// The buckets own the records through unique_ptr, so a record stays at its address while its
// bucket grows. The cached pointer owns nothing and must be cleared before its record is
// destroyed.
struct Registry {
    std::array<std::vector<std::unique_ptr<VertexFormat>>, kBucketCount> buckets;
    int32_t count = 0;
    VertexFormat* cached = nullptr;
    int32_t nextCounter = 0;  // ids are never reused within a run
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// The format under construction and the bit its next element gets (0 once
// 32 elements are in, and while idle).
struct Construction {
    // A non-null pointer is what marks a construction as running; Begin, AddElement and End all
    // test it.
    std::unique_ptr<VertexFormat> format;
    uint32_t nextBit = 0;
};

Construction& Building() {
    static Construction construction;
    return construction;
}

// The four addresses are worked out before the swap so that a component may straddle the end when
// wrapping. With size 10 and offset 8 they are bytes 8, 9, 0 and 1, and 8 trades with 1 and 9 with
// 0.
void SwapFourBytes(uint8_t* data, int32_t offset, int32_t size, bool wrap) {
    uint8_t* p[4];
    for (int32_t i = 0; i < 4; ++i) p[i] = data + (wrap ? (offset + i) % size : offset + i);
    std::swap(*p[0], *p[3]);
    std::swap(*p[1], *p[2]);
}

}  // namespace

int32_t VertexType_Size(int32_t type) { return TypeInfo(type).size; }
int32_t VertexType_ComponentCount(int32_t type) { return TypeInfo(type).components; }
int32_t VertexType_ComponentBytes(int32_t type) { return TypeInfo(type).componentBytes; }

GfxFormat VertexType_GfxFormat(int32_t type) { return TypeInfo(type).format; }

const char* VertexUsage_SemanticName(int32_t usage) {
    return (usage >= 0 && usage < VERTEX_USAGE_COUNT) ? kUsageNames[usage] : kUsageNames[0];
}

int32_t VertexUsage_FromSemantic(const char* semantic) {
    // Only the codes up to FOG name shader inputs; DEPTH and SAMPLE do not.
    for (int32_t usage = 1; usage <= 12; ++usage) {
        if (strcasecmp(semantic, kUsageNames[usage]) == 0) return usage;
    }
    return VERTEX_USAGE_TEXCOORD;
}

// Elements are packed without padding: the offset is the sum of the earlier sizes. FLOAT3, COLOUR,
// FLOAT2 get offsets 0, 12 and 16, and the stride ends at 24.
void VertexFormat::AddElement(int32_t type, int32_t usage, uint32_t bit) {
    VertexFormatElement element;
    for (const VertexFormatElement& earlier : elements) element.offset += VertexType_Size(earlier.type);
    element.type = type;
    element.usage = usage;
    element.bit = bit;
    elements.push_back(element);
    completeMask |= bit;
    stride = element.offset + VertexType_Size(type);
    // The mask with 31 keeps the shift within the width of the word. Position (1) and colour (2)
    // together give 2 | 4 = 6.
    usageMask |= 1u << (usage & 31);
}

void VertexFormat::BuildInputElements() {
    inputElements.clear();
    inputElements.reserve(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        VertexInputElement input;
        input.usage = elements[i].usage;
        for (size_t j = 0; j < i; ++j) {
            // Elements that share a usage are numbered in declaration order, so two TEXCOORD
            // elements become indices 0 and 1.
            if (elements[j].usage == elements[i].usage) ++input.semanticIndex;
        }
        input.format = VertexType_GfxFormat(elements[i].type);
        input.offset = static_cast<uint32_t>(elements[i].offset);
        inputElements.push_back(input);
    }
}

void VertexFormat::FreeInputElements() {
    inputElements.clear();
    inputElements.shrink_to_fit();
}

bool VertexFormat_Begin() {
    Construction& building = Building();
    // Refusing a second start keeps the format in progress from being replaced and lost.
    if (building.format != nullptr) return false;
    building.format = std::make_unique<VertexFormat>();
    building.nextBit = 1;
    return true;
}

bool VertexFormat_IsBuilding() { return Building().format != nullptr; }

VertexFormatAdd VertexFormat_AddElement(int32_t type, int32_t usage) {
    Construction& building = Building();
    if (building.format == nullptr) return VertexFormatAdd::NotStarted;
    // While idle the bit is 0 as well, so the null test has to come first for the caller to learn
    // which of the two reasons applies.
    if (building.nextBit == 0) return VertexFormatAdd::TooManyElements;
    building.format->AddElement(type, usage, building.nextBit);
    // The 32nd element takes bit 31; shifting that out of the unsigned word leaves 0, which makes
    // the next call answer TooManyElements.
    building.nextBit <<= 1;
    return VertexFormatAdd::Added;
}

int32_t VertexFormat_End() {
    Construction& building = Building();
    if (building.format == nullptr) return -1;
    building.nextBit = 0;
    // Moving the pointer out leaves the construction idle again, so a new VertexFormat_Begin
    // succeeds.
    return VertexFormat_Register(std::move(building.format));
}

VertexFormat* VertexFormat_Find(int32_t id) {
    Registry& registry = TheRegistry();
    if (registry.cached != nullptr && registry.cached->id == id) return registry.cached;
    VertexFormat* found = nullptr;
    for (const std::unique_ptr<VertexFormat>& format : registry.buckets[id & (kBucketCount - 1)]) {
        if (format->id == id) {
            found = format.get();
            break;
        }
    }
    // A miss stores null here, so the next lookup searches its bucket again instead of trusting an
    // old record.
    registry.cached = found;
    return found;
}

int32_t VertexFormat_Register(std::unique_ptr<VertexFormat> format) {
    assert(format != nullptr);
    Registry& registry = TheRegistry();
    // The counter fills the bits below the custom bit: the first id is 0x1000000, the next
    // 0x1000001. Consecutive ids therefore go to consecutive buckets, and counter 133 shares
    // bucket 5 with counter 5.
    format->id = VERTEX_FORMAT_CUSTOM_BIT | registry.nextCounter++;
    format->BuildInputElements();
    // The id is copied out because the move below leaves format null.
    const int32_t id = format->id;
    registry.buckets[id & (kBucketCount - 1)].push_back(std::move(format));
    ++registry.count;
    return id;
}

void VertexFormat_Delete(int32_t id) {
    // Vertices pending in this format must be drawn while it still exists.
    GR_FlushVerts();
    Registry& registry = TheRegistry();
    auto& bucket = registry.buckets[id & (kBucketCount - 1)];
    for (auto it = bucket.begin(); it != bucket.end(); ++it) {
        if ((*it)->id != id) continue;
        (*it)->FreeInputElements();
        // The cache must let go before the erase destroys the record, or the next
        // VertexFormat_Find would read freed memory.
        if (registry.cached == it->get()) registry.cached = nullptr;
        bucket.erase(it);
        --registry.count;
        return;
    }
}

// Ids are not compared, so two formats registered separately with the same elements are equal. Two
// nulls are equal; a null and a format are not.
bool VertexFormat_Equal(const VertexFormat* a, const VertexFormat* b) {
    if (a == nullptr || b == nullptr) return a == b;
    if (a->elements.size() != b->elements.size()) return false;
    for (size_t i = 0; i < a->elements.size(); ++i) {
        const VertexFormatElement& x = a->elements[i];
        const VertexFormatElement& y = b->elements[i];
        if (x.offset != y.offset || x.type != y.type || x.usage != y.usage || x.bit != y.bit) return false;
    }
    return true;
}

int32_t VertexFormat_Count() { return TheRegistry().count; }

void VertexFormat_FreeAll() {
    GR_FlushVerts();
    Registry& registry = TheRegistry();
    for (auto& bucket : registry.buckets) bucket.clear();
    registry.count = 0;
    registry.cached = nullptr;
    registry.nextCounter = 0;
}

int32_t VertexFormat_Stride(int32_t id) {
    if ((id & VERTEX_FORMAT_CUSTOM_BIT) == 0) return id;
    const VertexFormat* format = VertexFormat_Find(id);
    if (format == nullptr) {
        Core_OutputPrintf("Invalid vertex format: 0x%x\n", static_cast<unsigned>(id));
        // The fallback is 1 rather than 0 so that a byte count can still be divided by it.
        return 1;
    }
    return format->stride;
}

// The fixed masks follow the scheme of AddElement, 1 << usage: 6 is position and colour, 22 adds
// texcoord (16), and 30 adds normal (8) as well.
uint32_t VertexFormat_UsageMask(int32_t id) {
    switch (id) {
        case VERTEX_FORMAT_POS_COLOUR: return 6;
        case VERTEX_FORMAT_TEX_COLOUR_POS: return 22;
        case VERTEX_FORMAT_POS_NORMAL_COLOUR_TEX: return 30;
        default: break;
    }
    if ((id & VERTEX_FORMAT_CUSTOM_BIT) == 0) return 0;
    const VertexFormat* format = VertexFormat_Find(id);
    return format != nullptr ? format->usageMask : 0;
}

void VertexData_SwapByteOrder(const VertexFormat* format, uint8_t* data, int32_t count,
                              int32_t start, int32_t size, bool wrap) {
    if (format == nullptr || data == nullptr || format->stride <= 0 || count <= 0 || start < 0) return;
    const int32_t stride = format->stride;
    if (wrap) {
        if (size <= 0) return;
        // No more vertices than fit once in the ring are taken, since a second pass over the same
        // bytes would swap them back. Size 100 with stride 24 allows 4.
        if (count > size / stride) count = size / stride;
    } else if (size >= 0) {
        // Only whole vertices after start count: size 100, start 10 and stride 24 leave 90 / 24 =
        // 3. A start at or past the end leaves 0.
        const int32_t room = size > start ? (size - start) / stride : 0;
        if (count > room) count = room;
    }
    for (int32_t v = 0; v < count; ++v) {
        const int32_t base = start + v * stride;
        for (const VertexFormatElement& element : format->elements) {
            const int32_t components = VertexType_ComponentCount(element.type);
            for (int32_t c = 0; c < components; ++c) {
                SwapFourBytes(data, base + element.offset + c * 4, size, wrap);
            }
        }
    }
}

// Fuzz target for the vector sprite readers: the first byte picks the
// reader (0 the SWF data of a sprite entry, 1 the vector data of a sprite
// entry with the version in the second byte, any other value a ".zqs" file
// through CSprite::LoadVectorBytes) and the rest is its data. Whatever reads
// must be safe to draw: every triangle and edge index lies inside its
// vertex array, the colour and offset arrays match their vertices, every
// display item that draws names an item of the dictionary.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/core/load_budget.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/sprite.h"
#include "tests/fuzz/fuzz_chunk_walk.h"

namespace {

template <typename T>
void CheckIndices(const std::vector<T>& list, size_t limit) {
    for (const T& e : list) {
        const uint16_t* first = &e.i0;
        for (size_t k = 0; k < sizeof(T) / sizeof(uint16_t); ++k) {
            if (first[k] >= limit) __builtin_trap();
        }
    }
}

void CheckShape(const VectorShape* shape) {
    if (!shape) return;
    for (const VectorSubShape& sub : shape->subshapes) {
        for (const VectorMesh& m : sub.meshes) {
            CheckIndices(m.D, m.A.size());
            CheckIndices(m.G, m.A.size());
            CheckIndices(m.F, m.E.size());
            CheckIndices(m.I, m.E.size());
            if (!m.B.empty() && m.B.size() != m.A.size()) __builtin_trap();
            if (!m.H.empty() && m.H.size() != m.A.size()) __builtin_trap();
            if (!m.J.empty() && m.J.size() != m.E.size()) __builtin_trap();
        }
    }
}

void Check(CSprite& s) {
    for (const SWFItem& item : s.swfShapes) CheckShape(item.shape.get());
    for (const auto& shape : s.vectorFrames) CheckShape(shape.get());
    if (s.swfData) {
        for (const SWFFrame& f : s.swfData->frames) {
            for (const SWFDisplayItem& d : f.items) {
                if (d.kind != 0 && (d.dictionaryIndex < 0 || d.dictionaryIndex >= s.swfShapeCount)) __builtin_trap();
            }
        }
    }
    for (int32_t frame = -1; frame <= s.frameCount && frame < 8; ++frame) s.GetFrameBounds(frame);
    const SpriteMaskRef mask = s.GetMaskData(0);
    s.PointInMask(s.bboxLeft, s.bboxTop, mask, 1, 1, false);
    s.PointInMask(s.bboxRight, s.bboxBottom, mask, 1, 1, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Quiet();
    if (size < 2) return 0;
    // A block of exactly the data's size, so that a stray read is seen.
    std::vector<uint8_t> bytes(data + 2, data + size);
    {
        CSprite s;
        std::string error;
        LoadBudget words(bytes.size() / 2 + 64);
        if (data[0] == 0) {
            s.fromGameData = 1;
            if (s.ReadSWFData(bytes.data(), bytes.size(), 0, 0, 0, &words, &error)) Check(s);
        } else if (data[0] == 1) {
            s.fromGameData = 1;
            if (s.ReadVectorData(bytes.data(), bytes.size(), 0, 0, 0, data[1], &words, &error)) Check(s);
        } else if (s.LoadVectorBytes(bytes.data(), bytes.size(), 3, 4)) {
            Check(s);
        }
    }
    GR_Texture_FreeAll();
    GR_Texture_FreeAllGPU();
    return 0;
}

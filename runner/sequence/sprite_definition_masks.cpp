// The collision masks of a sprite made from a definition: the given mask
// bytes, or an ellipse or diamond drawn over the box.
#include <algorithm>
#include <cmath>
#include <string>

#include "runner/sequence/sprite_definition.h"
#include "runner/sprite/sprite.h"

namespace {

constexpr int32_t kKindNone = -1;
constexpr int32_t kKindSkeleton = 4;

std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }

// Draws the ellipse or diamond inscribed in the box into the mask.
void DrawShape(const CSprite& s, int32_t kind, SpriteMask* m) {
    const float left = s.bboxLeft, top = s.bboxTop, right = s.bboxRight, bottom = s.bboxBottom;
    const float cx = (left + right) / 2, rx = cx - left + 0.5f;
    const float cy = (top + bottom) / 2, ry = cy - top + 0.5f;
    if (!(rx > 0 && ry > 0)) return;
    // The box lies within the int32 range (the mask layout checked it); the
    // far edges may lie just past it, so positions are counted in 64 bits.
    const auto x0 = int64_t(left), x1 = int64_t(right), y0 = int64_t(top), y1 = int64_t(bottom);
    for (int64_t y = y0; y <= y1; ++y) {
        const float v = (float(y) - cy) / ry;
        const int64_t row = int64_t(float(y) - top);
        for (int64_t x = x0; x <= x1; ++x) {
            const float u = (float(x) - cx) / rx;
            const bool solid = kind == MASK_KIND_ELLIPSE ? u * u + v * v < 1 : std::fabs(u) + std::fabs(v) < 1;
            if (!solid) continue;
            const int64_t column = int64_t(float(x) - left);
            const int64_t byte = row * m->rowBytes + (column >> 3);
            if (byte >= 0 && byte < m->size) m->bytes[size_t(byte)] |= uint8_t(0x80u >> (column & 7));
        }
    }
}

}  // namespace

void SpriteDefinition_BuildMasks(CSprite* s, const char* name, const std::vector<SpriteDefMask>& masks,
                                 int32_t bboxKind) {
    if (bboxKind < 0 && masks.empty()) return;
    const MaskLayout layout = Mask_Layout(s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom);
    const int32_t size = layout.rows * layout.rowBytes;
    if (size == 0) return;
    const bool precise = bboxKind == kKindNone || bboxKind == MASK_KIND_PRECISE;
    const int32_t count = precise && masks.size() > 1 ? std::max(s->frameCount, 0) : 1;
    // A box set far past any image, times every frame, would ask for
    // gigabytes: such a sprite gets no masks and collides by its box.
    if (int64_t(count) * size > SPRITE_DEFINITION_MAX_MASK_BYTES) {
        SpriteDefinition_Log("error collision masks of sprite " + Quoted(name) + " would take " +
                             std::to_string(int64_t(count) * size) + " bytes, more than " +
                             std::to_string(SPRITE_DEFINITION_MAX_MASK_BYTES));
        return;
    }
    s->FreeRuntimeMasks();
    s->perFrameMasks = count > 1 ? 1 : 0;
    SpriteMask blank;
    blank.left = int32_t(s->bboxLeft);
    blank.top = int32_t(s->bboxTop);
    blank.width = layout.width;
    blank.rows = layout.rows;
    blank.rowBytes = layout.rowBytes;
    blank.size = size;
    blank.bytes.assign(size_t(size), 0);
    s->runtimeMasks.assign(size_t(count), blank);

    if (precise) {
        if (size_t(count) != masks.size()) {
            SpriteDefinition_Log("error unexpected number of masks for sprite " + Quoted(name) + " expected " +
                                 std::to_string(count) + " got " + std::to_string(masks.size()));
        }
        const size_t filled = std::min(size_t(count), masks.size());
        for (size_t i = 0; i < filled; ++i) {
            const SpriteDefMask& given = masks[i];
            const int32_t n = std::min(size, given.length);
            if (given.length > size) {
                SpriteDefinition_Log("error unexpected size of mask " + std::to_string(i) + " for sprite " +
                                     Quoted(name) + " expected " + std::to_string(n) + " got " +
                                     std::to_string(given.length));
            }
            std::copy_n(given.bytes.begin(), size_t(n), s->runtimeMasks[i].bytes.begin());
        }
    } else if (bboxKind == MASK_KIND_ELLIPSE || bboxKind == MASK_KIND_DIAMOND) {
        DrawShape(*s, bboxKind, &s->runtimeMasks[0]);
    } else if (bboxKind == kKindSkeleton) {
        SpriteDefinition_Log("error unable to set a spine collision for sprite " + Quoted(name));
    }
}

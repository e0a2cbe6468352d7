// Timeline kinds and animation ownership.
#include "runner/sprite/skeleton/animation.h"

namespace skel {
namespace {

struct KindRow {
    const char* name;
    int32_t channels;
};

// In TimelineKind order.
constexpr KindRow kKinds[] = {
    {"rotate", 1}, {"translate", 2}, {"translatex", 1}, {"translatey", 1}, {"scale", 2},
    {"scalex", 1}, {"scaley", 1}, {"shear", 2}, {"shearx", 1}, {"sheary", 1},
    {"attachment", 0}, {"rgba", 4}, {"rgb", 3}, {"alpha", 1}, {"rgba2", 7},
    {"rgb2", 6}, {"deform", 1}, {"drawOrder", 0}, {"events", 0},
};
static_assert(sizeof kKinds / sizeof kKinds[0] == size_t(TimelineKind::Event) + 1);

}  // namespace

int32_t Timeline_Channels(TimelineKind kind) { return kKinds[size_t(kind)].channels; }

const char* Timeline_KindName(TimelineKind kind) { return kKinds[size_t(kind)].name; }

void DeformTimeline::KeyVertices(int32_t key, float* out) const {
    for (int32_t i = 0; i < deformLength; ++i) out[i] = 0;
    const int32_t start = keyStart[size_t(key)], count = keyCount[size_t(key)], offset = keyOffset[size_t(key)];
    for (int32_t i = 0; i < count; ++i) out[offset + i] = values[size_t(start + i)];
}

void DrawOrderTimeline::OrderAt(int32_t key, int32_t* out) const {
    for (int32_t i = 0; i < slotCount; ++i) out[i] = hasOrder[size_t(key)] ? -1 : i;
    if (!hasOrder[size_t(key)]) return;
    // The moved slots take their places; the others fill the places left in
    // their setup order. The reader checked that places are in range and
    // distinct and slots ascending, so the counts match.
    const int32_t* pair = moves.data() + 2 * size_t(keyStart[size_t(key)]);
    const int32_t count = keyCount[size_t(key)];
    int32_t place = 0;
    for (int32_t k = 0; k < count; ++k) out[pair[2 * k] + pair[2 * k + 1]] = pair[2 * k];
    int32_t k = 0;
    for (int32_t slot = 0; slot < slotCount; ++slot) {
        if (k < count && pair[2 * k] == slot) {
            ++k;
            continue;
        }
        while (out[place] != -1) ++place;
        out[place++] = slot;
    }
}

Animation::~Animation() {
    for (Timeline* t : timelines) delete t;
}

}  // namespace skel

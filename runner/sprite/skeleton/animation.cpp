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

Animation::~Animation() {
    for (Timeline* t : timelines) delete t;
}

}  // namespace skel

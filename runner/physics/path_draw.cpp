// Drawing a path: vertices at even steps of its length, as line strips in the
// vertex batch with the current colour, alpha and depth.
#include <algorithm>
#include <cmath>

#include "runner/gfx/batch.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/vertex_format.h"
#include "runner/gfx/viewport.h"
#include "runner/physics/path_asset.h"

namespace {

// The most vertices one path draws: 2^20, one every four pixels of a path
// 256 times as long as the side of the largest texture; a longer path has
// them spread evenly over its length. A path with a point far away would
// otherwise draw up to INT_MAX vertices, most of them at one place: the
// steps of 1 / count are summed in single precision, and past 2^24 of them
// the sum no longer reaches the path's end.
constexpr double kMostVertices = 1048576.0;

struct PathVertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(PathVertex) == VERTEX_FORMAT_POS_COLOUR, "format 16 layout");

}  // namespace

void PathAsset::Draw(float x, float y, bool absolute) const {
    // One vertex every 4 pixels of length, rounded to nearest with ties to
    // even.
    const double steps = std::nearbyint(double(length_ * 0.25f));
    if (!(steps >= 1.0)) return;
    const int64_t count = int64_t(std::min(steps, kMostVertices)) + (closed_ ? 1 : 0);
    const float step = 1.0f / float(count);
    float offsetX = 0, offsetY = 0;
    if (!absolute) {
        const PathPosition start = GetPosition(0.0f);
        offsetX = x - start.x;
        offsetY = y - start.y;
    }
    const float z = GR_GetDepth();
    const uint32_t colour = Draw_GetColourWord();
    // A long path goes out as consecutive strips that each fit the batch;
    // each strip starts at the vertex the one before ended on.
    float t = 0.0f;
    int64_t k = 0;
    PathVertex last{};
    bool haveLast = false;
    while (k < count) {
        const int64_t fresh = std::min<int64_t>(count - k, GR_MaxBatchVerts - (haveLast ? 1 : 0));
        const int strip = int(fresh) + (haveLast ? 1 : 0);
        auto* v = static_cast<PathVertex*>(GR_AllocVerts(PRIM_LINESTRIP, nullptr, VERTEX_FORMAT_POS_COLOUR, strip));
        if (v == nullptr) return;
        int at = 0;
        if (haveLast) v[at++] = last;
        for (int64_t i = 0; i < fresh; ++i, ++k) {
            const PathPosition p = GetPosition(t);
            v[at++] = PathVertex{p.x + offsetX, p.y + offsetY, z, colour};
            t += step;
        }
        last = v[at - 1];
        haveLast = true;
    }
}

/*
 * Lays out the PATH chunk in two passes, first the count and one offset slot per path, then the
 * records, with each present path's slot pointed at its record, so an absent path still holds its
 * index.
 */
#include "tools/databuild/databuild_paths.h"

#include "tools/databuild/databuild.h"

namespace databuild {

void WritePaths(ChunkBuilder& c, const std::vector<PathDescription>& paths) {
    c.U32(uint32_t(paths.size()));
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < paths.size(); ++i) slots.push_back(c.Placeholder());
    for (size_t i = 0; i < paths.size(); ++i) {
        const PathDescription& path = paths[i];
        if (!path.present) continue;  // the placeholder stays 0
        // Done before the first field goes out, while the size is still the record's start.
        c.PointAt(slots[i], c.Size());
        c.String(path.name);
        c.U32(path.kind);
        c.U32(path.closed ? 1 : 0);
        c.U32(path.precision);
        c.U32(uint32_t(path.points.size()));
        for (const auto& point : path.points) {
            for (float field : point) c.F32(field);
        }
    }
}

}  // namespace databuild

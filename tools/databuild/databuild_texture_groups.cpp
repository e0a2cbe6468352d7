// The TGIN writer and the naming of dynamic groups' page files.
#include "tools/databuild/databuild_texture_groups.h"

#include "tools/databuild/databuild.h"

namespace databuild {

// Serialises texture groups into a chunk: a version word and a count, a table of offset slots,
// then one record per group whose own four slots lead to its lists. The page and sprite lists in
// the placement are matched to groups by position, the same index the name lookup returns, so the
// group order must not change between placing and writing.
int32_t TextureGroupIndex(const std::vector<TextureGroupDescription>& groups, const std::string& name) {
    for (size_t i = 0; i < groups.size(); ++i) {
        if (!name.empty() && groups[i].name == name) return int32_t(i);
    }
    return 0;
}

std::string TextureGroupPageName(const TextureGroupDescription& group, int32_t n) {
    const std::string file = group.name + "_" + std::to_string(n) + group.extension;
    return group.directory.empty() ? file : group.directory + "/" + file;
}

void WriteTextureGroups(ChunkBuilder& c, const TexturePageGroups& placed) {
    const std::vector<TextureGroupDescription>& groups = *placed.groups;
    c.S32(1);
    c.S32(int32_t(groups.size()));
    std::vector<uint32_t> slots;
    // The slots are reserved in one run before any record, so the table stays contiguous; each is
    // filled once its record's position is known.
    for (size_t i = 0; i < groups.size(); ++i) slots.push_back(c.Placeholder());
    auto list = [&c](const std::vector<int32_t>& values) {
        c.S32(int32_t(values.size()));
        for (int32_t v : values) c.S32(v);
    };
    const std::vector<int32_t> none;
    for (size_t i = 0; i < groups.size(); ++i) {
        const TextureGroupDescription& g = groups[i];
        c.PointAt(slots[i], c.Size());
        c.String(g.name);
        c.String(g.directory.empty() ? std::nullopt : std::optional<std::string>(g.directory));
        c.String(g.extension);
        c.S32(g.loadType);
        // Braced initialisers run left to right, so the four slots lie in the order the lists
        // follow.
        const uint32_t lists[4] = {c.Placeholder(), c.Placeholder(), c.Placeholder(), c.Placeholder()};
        c.PointAt(lists[0], c.Size());
        // A placement with fewer entries than groups still works: the missing list is written as a
        // count of 0.
        list(i < placed.pages.size() ? placed.pages[i] : none);
        c.PointAt(lists[1], c.Size());
        list(i < placed.sprites.size() ? placed.sprites[i] : none);
        c.PointAt(lists[2], c.Size());
        list(g.fonts);
        c.PointAt(lists[3], c.Size());
        list(g.tilesets);
    }
}

}  // namespace databuild

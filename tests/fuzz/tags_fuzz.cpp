// Fuzz target for the TAGS reader: the input is a game-data file whose start
// is the TAGS chunk (tag texts and asset records at file offsets). What loads
// is then asked for the tags of the first few assets of each kind, and for
// the assets carrying each of their tags.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/asset/tag_manager.h"
#include "runner/gamedata/game_data_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    GameDataFile file(data, size);
    if (Tags_LoadChunk(data, uint32_t(size), file)) {
        TagManager& tags = Tags_Manager();
        for (AssetKind kind = 0; kind < 4; ++kind) {
            for (int32_t index = 0; index < 4; ++index) {
                const AssetTagList* list = tags.GetTags(index, kind);
                if (list == nullptr) continue;
                const std::vector<const char*> carried = list->tags;
                tags.HasTags(index, kind, carried, true);
                tags.GetAssetIds(carried, -1);
            }
        }
    }
    Tags_Reset();
    return 0;
}

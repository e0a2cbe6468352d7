// Fuzz target for the game's structure sources: the first byte chooses an
// object, a particle system, a room or the skill tree's layout (its node
// table and room file apart by a 0x01 byte), the rest is the text, read
// against small tables. Whatever is accepted must hold together: a room's
// tile maps have exactly width x height cells and 8 views, a system's
// emitters lie in the emitter list, a laid-out room file reads back as JSON.
#include <json-c/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_structure.h"

namespace {

databuild::CheckedAssets Tables() {
    databuild::CheckedAssets checked;
    const auto add = [&](vnl::AssetKind kind, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            databuild::CheckedAsset entry;
            entry.name = name;
            checked[kind].push_back(entry);
        }
    };
    add(vnl::AssetKind::Sprite, {"spr_a", "spr_b"});
    add(vnl::AssetKind::Object, {"obj_a", "obj_b"});
    add(vnl::AssetKind::TileSet, {"ts_a"});
    add(vnl::AssetKind::ParticleSystem, {"ps_a"});
    add(vnl::AssetKind::Room, {"rm_a"});
    return checked;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const std::vector<game::PaletteColour> palette = {{"ink", 0x0d, 0x0b, 0x14, 255},
                                                             {"white", 255, 255, 255, 255}};
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    databuild::CheckedAssets checked = Tables();
    game::TableRow row;
    row.index = 0;
    row.source = "fuzz.json";
    std::vector<std::string> errors;
    bool ok = false;
    switch (data[0] % 4) {
        case 0: {
            row.name = "obj_a";
            databuild::ObjectDescription object;
            ok = game::CompileObjectText(text, {}, row, &checked, &object, &errors);
            if (ok && (object.parent < -1 || object.parent > 1)) std::abort();
            break;
        }
        case 1: {
            row.name = "ps_a";
            databuild::ParticleSystemDescription system;
            std::vector<databuild::ParticleEmitterDescription> emitters;
            ok = game::CompileParticleSystemText(text, palette, row, checked, &system, &emitters, &errors);
            for (int32_t e : ok ? system.emitters : std::vector<int32_t>()) {
                if (e < 0 || size_t(e) >= emitters.size()) std::abort();
            }
            break;
        }
        case 2: {
            row.name = "rm_a";
            databuild::CheckedAsset entry = checked[vnl::AssetKind::Room][0];
            databuild::RoomDescription room;
            ok = game::CompileRoomText(text, palette, {}, checked, row, &entry, &room, &errors);
            if (ok && room.views.size() != 8) std::abort();
            for (const databuild::LayerRecord& layer : ok ? room.layers : std::vector<databuild::LayerRecord>()) {
                if (layer.type == databuild::LAYER_TYPE_TILEMAP &&
                    layer.cells.size() != size_t(layer.tileWidth) * size_t(layer.tileHeight))
                    std::abort();
            }
            break;
        }
        default: {
            const size_t split = text.find('\x01');
            const std::string table = text.substr(0, split);
            const std::string roomText = split == std::string::npos ? std::string() : text.substr(split + 1);
            std::string out;
            ok = game::LayoutTree(table, "tree.txt", roomText, "room.json", &out, &errors);
            if (ok) {
                json_object* back = json_tokener_parse(out.c_str());
                if (!back) std::abort();
                json_object_put(back);
            }
            break;
        }
    }
    if (!ok && errors.empty()) std::abort();
    return 0;
}

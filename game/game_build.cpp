// Making the game's data from its assets folder: scripts from the manifest,
// each kind by its compiler or its placeholders, gaps filled, ids assigned.
#include <json-c/json.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "game/game_assets.h"
#include "game/game_manifest.h"
#include "game/game_shaders.h"
#include "tools/databuild/databuild_manifest.h"

namespace game {

namespace {

using vnl::AssetKind;

// The first placed instance's id; object indices stay below it.
constexpr int32_t kFirstInstanceId = 100000;
// Every room until the room compiler lands: the camera view at zoom 1.
constexpr uint32_t kRoomWidth = 720, kRoomHeight = 405;
constexpr int32_t kPortWidth = 1280, kPortHeight = 720;
constexpr int32_t kViewCount = 8;

// The table rows of a kind by index.
std::map<int32_t, const TableRow*> ByIndex(const std::vector<TableRow>& rows) {
    std::map<int32_t, const TableRow*> byIndex;
    for (const TableRow& row : rows) byIndex[row.index] = &row;
    return byIndex;
}

// The checked entries of a kind: every table row's placeholder under its
// name, every gap below the highest index its gap placeholder.
std::vector<databuild::CheckedAsset> Entries(AssetKind kind, const std::vector<TableRow>& rows) {
    std::vector<databuild::CheckedAsset> entries;
    const auto byIndex = ByIndex(rows);
    const int32_t count = byIndex.empty() ? 0 : byIndex.rbegin()->first + 1;
    for (int32_t i = 0; i < count; ++i) {
        databuild::CheckedAsset entry;
        entry.placeholder = true;
        const auto row = byIndex.find(i);
        if (row == byIndex.end()) {
            entry.gap = true;
            entry.name = GapName(kind, i);
            entry.where = std::string(TableFile(kind)) + ": gap " + std::to_string(i);
        } else {
            entry.name = row->second->name;
            entry.where = std::string(TableFile(kind)) + ":" + std::to_string(row->second->line);
        }
        if (kind == AssetKind::Sprite) {
            entry.width = entry.height = entry.frames = 1;
        } else if (kind == AssetKind::Room) {
            entry.width = int32_t(kRoomWidth);
            entry.height = int32_t(kRoomHeight);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The value of a "name=value" flag, or empty.
std::string FlagValue(const TableRow& row, const std::string& name) {
    for (const std::string& flag : row.flags) {
        if (flag.compare(0, name.size() + 1, name + "=") == 0) return flag.substr(name.size() + 1);
    }
    return std::string();
}

// Whether every index of a kind's table up to its highest has a row with a
// source: a kind's compiler makes its chunk only then (a gap would need a
// placeholder its writer cannot make yet).
bool AllSourced(const std::vector<TableRow>& rows, size_t entries) {
    if (rows.empty() || rows.size() != entries) return false;
    for (const TableRow& row : rows) {
        if (row.source.empty()) return false;
    }
    return true;
}

// The fonts, when every table row names its face: rasterised by the data
// builder from the face at the row's size, for ASCII and, with "ranges=full",
// the Cyrillic letters of the game's texts (the missing-glyph box U+25AF
// comes with every face that has it; a "full" font must have it). Each
// compiled entry carries the glyphs the writer writes, for the font checks
// and the texts' coverage. Until then every font is its placeholder and FONT
// is left out.
bool CompileFonts(const std::vector<TableRow>& rows, const std::string& fontDir,
                  std::vector<databuild::CheckedAsset>* checked,
                  std::optional<std::vector<databuild::FontDescription>>* out,
                  std::vector<std::string>* errors) {
    if (!AllSourced(rows, checked->size())) return true;
    bool ok = true;
    std::vector<databuild::FontDescription> fonts;
    for (const TableRow& row : rows) {
        const std::string where =
            std::string(TableFile(AssetKind::Font)) + ":" + std::to_string(row.line);
        databuild::FontDescription font;
        font.name = row.name;
        font.file = fontDir + "/" + row.source;
        const std::string size = FlagValue(row, "size");
        const std::string ranges = FlagValue(row, "ranges");
        if (size.empty() || ranges.empty()) {
            if (errors) errors->push_back(where + ": a font needs size= and ranges= flags");
            ok = false;
            continue;
        }
        if (!std::filesystem::is_regular_file(font.file)) {
            if (errors)
                errors->push_back(where + ": the face " + row.source + " is not in " + fontDir);
            ok = false;
            continue;
        }
        font.size = float(std::stoi(size));
        font.bold = HasFlag(row, "bold");
        font.antialias = HasFlag(row, "mono") ? 0 : 1;
        font.ranges = {databuild::FontRange{32, 126}};
        if (ranges == "full") {
            font.ranges.push_back({0x401, 0x401});
            font.ranges.push_back({0x410, 0x44F});
            font.ranges.push_back({0x451, 0x451});
        }
        // The checks see the glyphs the writer will write.
        databuild::CheckedFont glyphs;
        std::string error;
        if (!databuild::CheckedFontOf(font, &glyphs, &error)) {
            if (errors) errors->push_back(where + ": " + error);
            ok = false;
            continue;
        }
        glyphs.needsMissingGlyph = ranges == "full";
        (*checked)[size_t(row.index)].placeholder = false;
        (*checked)[size_t(row.index)].font = std::move(glyphs);
        fonts.push_back(std::move(font));
    }
    if (ok) *out = std::move(fonts);
    return ok;
}

// The curves: each row's source a JSON file holding one curve in the data
// builder's form without its name ({"channels": [...]}, read by the same
// reader), named by its row.
bool CompileCurves(const std::vector<TableRow>& rows, const std::string& folder,
                   std::vector<databuild::CheckedAsset>* checked,
                   std::optional<std::vector<databuild::CurveDescription>>* out,
                   std::vector<std::string>* errors) {
    if (!AllSourced(rows, checked->size())) return true;
    bool ok = true;
    std::vector<databuild::CurveDescription> curves;
    for (const TableRow& row : rows) {
        const auto fail = [&](const std::string& text) {
            if (errors) errors->push_back(row.source + ": " + text);
            ok = false;
        };
        std::string text;
        if (!ReadTextFile(folder + "/" + row.source, &text)) {
            fail("cannot be read (" + std::string(TableFile(AssetKind::Curve)) + ":" +
                 std::to_string(row.line) + ")");
            continue;
        }
        json_tokener_error parseError = json_tokener_success;
        json_object* curve = json_tokener_parse_verbose(text.c_str(), &parseError);
        if (!curve) {
            fail(std::string("JSON: ") + json_tokener_error_desc(parseError));
            continue;
        }
        json_object* list = json_object_new_array();
        json_object_array_add(list, curve);
        std::string error;
        std::vector<databuild::CurveDescription> read;
        if (!json_object_is_type(curve, json_type_object)) {
            fail("a curve file holds one JSON object");
        } else if (json_object_object_get_ex(curve, "name", nullptr)) {
            fail("the curve's name is set in " + std::string(TableFile(AssetKind::Curve)) +
                 ", not in its file");
        } else if (json_object_object_add(curve, "name", json_object_new_string(row.name.c_str())),
                   !databuild::CurvesFromJson(list, &read, &error)) {
            fail(error);
        } else {
            (*checked)[size_t(row.index)].placeholder = false;
            curves.push_back(std::move(read[0]));
        }
        json_object_put(list);
    }
    if (ok) *out = std::move(curves);
    return ok;
}

}  // namespace

bool HasFlag(const TableRow& row, const char* flag) {
    return std::find(row.flags.begin(), row.flags.end(), flag) != row.flags.end();
}

std::string GapName(vnl::AssetKind kind, int32_t index) {
    static const char* const kPrefixes[] = {"spr", "snd", "shd", "fnt", "ts",
                                            "ps",  "ac",  "obj", "rm"};
    static_assert(std::size(kPrefixes) == size_t(vnl::kAssetKindCount));
    return std::string(kPrefixes[size_t(kind)]) + "_unused_" + std::to_string(index);
}

databuild::RoomDescription PlaceholderRoom(const std::string& name) {
    databuild::RoomDescription room;
    room.name = name;
    room.width = kRoomWidth;
    room.height = kRoomHeight;
    room.speed = 60;
    room.flags = 1;  // views on
    room.entryVersion = 4;
    for (int32_t v = 0; v < kViewCount; ++v) {
        databuild::RoomViewRecord view;
        view.visible = v == 0;
        view.wview = int32_t(kRoomWidth);
        view.hview = int32_t(kRoomHeight);
        view.wport = kPortWidth;
        view.hport = kPortHeight;
        room.views.push_back(view);
    }
    return room;
}

int32_t AssignIds(std::vector<databuild::RoomDescription>* rooms) {
    int32_t nextInstance = kFirstInstanceId;
    int32_t nextLayer = 1;
    for (databuild::RoomDescription& room : *rooms) {
        if (!room.present) continue;
        std::vector<int32_t> ids;
        for (databuild::RoomInstance& instance : room.instances) {
            instance.id = nextInstance++;
            ids.push_back(instance.id);
        }
        const auto idOf = [&](int32_t place) {
            return place >= 0 && size_t(place) < ids.size() ? ids[size_t(place)] : -1;
        };
        for (int32_t& entry : room.creationOrder) entry = idOf(entry);
        for (databuild::LayerRecord& layer : room.layers) {
            layer.id = nextLayer++;
            for (int32_t& entry : layer.instances) entry = idOf(entry);
        }
    }
    return nextInstance - 1;
}

bool MakeGameData(const AssetFolder& folder, std::span<const vnl::ManifestEntry> manifest,
                  const std::string& fontDir, GameData* out, std::vector<std::string>* errors,
                  const BuildSwitches& switches) {
    GameData data;
    databuild::Description& d = data.description;
    d = folder.whole;
    databuild::ApplyManifest(manifest.data(), manifest.size(), &d);
    // The manifest has no game-end scripts and the code asks for no features.
    d.gameEndCode.emplace();
    d.features.emplace();
    // The game has no translated texts: its language tables are empty.
    d.languages.emplace();
    for (int32_t k = 0; k < vnl::kAssetKindCount; ++k) {
        data.checked.kinds[size_t(k)] = Entries(AssetKind(k), folder.tables[size_t(k)]);
    }
    data.checked.texts = folder.texts;
    bool ok = true;
    // A source given for a kind no compiler reads yet would be dropped
    // without a word; it is refused instead.
    for (int32_t k = 0; k < vnl::kAssetKindCount; ++k) {
        if (AssetKind(k) == AssetKind::Font || AssetKind(k) == AssetKind::Curve ||
            AssetKind(k) == AssetKind::Sprite || AssetKind(k) == AssetKind::TileSet ||
            AssetKind(k) == AssetKind::Sound || AssetKind(k) == AssetKind::Shader ||
            AssetKind(k) == AssetKind::Object || AssetKind(k) == AssetKind::Room ||
            AssetKind(k) == AssetKind::ParticleSystem)
            continue;
        for (const TableRow& row : folder.tables[size_t(k)]) {
            if (row.source.empty()) continue;
            if (errors) {
                errors->push_back(
                    std::string(TableFile(AssetKind(k))) + ":" + std::to_string(row.line) + ": " +
                    databuild::AssetKindName(AssetKind(k)) + " sources are not compiled yet; " +
                    row.source + " would not be read");
            }
            ok = false;
        }
    }
    if (!ok ||
        !CompileFonts(folder.tables[size_t(AssetKind::Font)], fontDir,
                      &data.checked[AssetKind::Font], &d.fonts, errors) ||
        !CompileCurves(folder.tables[size_t(AssetKind::Curve)], folder.path,
                       &data.checked[AssetKind::Curve], &d.curves, errors) ||
        !CompileImages(folder, fontDir, &d, &data.checked, errors) ||
        !CompileSounds(folder, switches, &d, &data.checked, &data.sounds, errors) ||
        !CompileShaders(folder, &data.checked[AssetKind::Shader], &d.shaders, errors)) {
        return false;
    }
    // Objects, rooms and particle systems from their sources (the others
    // their placeholders); the kinds without a chunk writer are left out of
    // the file, their entries only checked.
    std::vector<databuild::ObjectDescription> objects;
    std::vector<databuild::RoomDescription> rooms;
    if (!CompileObjects(folder, manifest, &data.checked, &objects, errors) ||
        !CompileParticleSystems(folder, &data.checked, &d, errors) ||
        !CompileRooms(folder, manifest, &data.checked, &rooms, errors)) {
        return false;
    }
    const int32_t lastId = AssignIds(&rooms);
    d.objects = std::move(objects);
    d.rooms = std::move(rooms);
    // The game defines no UI layer: its data carries an empty UILR chunk.
    d.uiLayers = std::vector<databuild::UINodeDescription>{};
    if (!d.header) {
        if (errors) errors->push_back("game.json: the header is missing");
        return false;
    }
    d.header->lastInstanceId = uint32_t(std::max(lastId, kFirstInstanceId));
    for (uint32_t room : d.header->roomOrder) {
        if (room >= d.rooms->size()) {
            if (errors)
                errors->push_back("game.json: the room order names room " + std::to_string(room) +
                                  ", which " + TableFile(AssetKind::Room) + " does not reach");
            ok = false;
        }
    }
    if (ok) *out = std::move(data);
    return ok;
}

databuild::CodeUses GameCodeUses() {
    databuild::CodeUses uses;
    uses.manifest = kManifest;
    uses.sprites = kSprites;
    uses.sounds = kSounds;
    uses.shaders = kShaders;
    uses.fonts = kFonts;
    uses.tileSets = kTileSets;
    uses.particleSystems = kParticleSystems;
    uses.curves = kCurves;
    uses.objects = kObjects;
    uses.rooms = kRooms;
    uses.tileMaps = kTileMaps;
    uses.lookups = kNameLookups;
    uses.texts = kTexts;
    return uses;
}

std::vector<databuild::Finding> CheckGameAgainstCode(const databuild::CheckedAssets& checked) {
    std::vector<databuild::Finding> findings = databuild::CheckAgainstCode(GameCodeUses(), checked);
    for (size_t i = 0; i < kTexts.size(); ++i) {
        const std::string text = kTexts[i].text != nullptr ? kTexts[i].text : "";
        std::vector<std::string> fonts;
        std::istringstream words(kTexts[i].fonts != nullptr ? kTexts[i].fonts : "");
        for (std::string font; words >> font;) fonts.push_back(font);
        const bool found =
            std::any_of(checked.texts.begin(), checked.texts.end(), [&](const databuild::CheckedText& row) {
                return row.text == text && std::all_of(fonts.begin(), fonts.end(), [&](const std::string& font) {
                           return std::find(row.fonts.begin(), row.fonts.end(), font) != row.fonts.end();
                       });
            });
        if (!found) {
            findings.push_back({databuild::FindingLevel::Fault, "code text " + std::to_string(i),
                                "the text \"" + text + "\" (" + (kTexts[i].fonts ? kTexts[i].fonts : "") +
                                    ") has no row in the text table in its fonts"});
        }
    }
    return findings;
}

}  // namespace game

// The image side of the game's data: sprites and tile sets compiled from
// their pixel maps (placeholders where a row has no source, and in gaps),
// the collision sprite of each tile set, and the one texture group.
#include <algorithm>
#include <map>
#include <sstream>

#include "game/game_assets.h"
#include "game/game_generate.h"
#include "game/game_pixmap.h"

namespace game {

namespace {

using vnl::AssetKind;

// The tile of a tile set's placeholder, and of the game's tile sets.
constexpr int32_t kPlaceholderTile = 16;

std::string Where(AssetKind kind, const TableRow& row) {
    return std::string(TableFile(kind)) + ":" + std::to_string(row.line);
}

// Reads the pixel map a row names; false (with the problem) when the
// source is not a pixel map or the map is not sound.
bool ReadAssetFile(const AssetFolder& folder, const std::string& file, std::string* text) {
    return ReadTextFile(folder.path + "/" + file, text);
}

bool ReadRowMap(const AssetFolder& folder, AssetKind kind, const TableRow& row, PixelMap* map,
                std::vector<std::string>* errors) {
    if (!EndsWith(row.source, ".px")) {
        if (errors)
            errors->push_back(Where(kind, row) + ": " + databuild::AssetKindName(kind) + " sources other than " +
                              (kind == AssetKind::Sprite ? ".px pixel maps and .gen generators" : ".px pixel maps") +
                              " are not compiled yet; " + row.source + " would not be read");
        return false;
    }
    std::string text;
    if (!ReadAssetFile(folder, row.source, &text)) {
        if (errors) errors->push_back(row.source + ": cannot be read (" + Where(kind, row) + ")");
        return false;
    }
    return ReadPixelMap(text, row.source, folder.palette, map, errors);
}

// The tiles of a tile map side by side in one image.
databuild::Image TileStrip(const PixelMap& map) {
    const int32_t n = int32_t(map.frames.size());
    databuild::Image strip{map.width * n, map.height, {}};
    strip.rgba.assign(size_t(strip.width) * size_t(strip.height) * 4, 0);
    for (int32_t t = 0; t < n; ++t) {
        for (int32_t y = 0; y < map.height; ++y) {
            const uint8_t* src = &map.frames[size_t(t)].rgba[size_t(y) * size_t(map.width) * 4];
            std::copy(src, src + size_t(map.width) * 4,
                      &strip.rgba[(size_t(y) * size_t(strip.width) + size_t(t) * size_t(map.width)) * 4]);
        }
    }
    return strip;
}

bool Clear(const databuild::Image& image) {
    for (size_t i = 3; i < image.rgba.size(); i += 4) {
        if (image.rgba[i] != 0) return false;
    }
    return true;
}

// The tile sets: each row's map cut into its tiles (one frame per tile, in
// one row, no border or separation); rows without a source and gaps hold
// one empty tile. strips receives each map's tiles side by side, by source.
bool CompileTilesets(const AssetFolder& folder, std::vector<databuild::CheckedAsset>* checked,
                     std::vector<databuild::TilesetDescription>* out,
                     std::map<std::string, databuild::Image>* strips, std::vector<std::string>* errors) {
    bool ok = true;
    std::map<int32_t, const TableRow*> rows;
    for (const TableRow& row : folder.tables[size_t(AssetKind::TileSet)]) rows[row.index] = &row;
    for (size_t i = 0; i < checked->size(); ++i) {
        databuild::TilesetDescription set;
        set.name = (*checked)[i].name;
        set.tileWidth = set.tileHeight = kPlaceholderTile;
        set.source = databuild::Image{kPlaceholderTile, kPlaceholderTile,
                                      std::vector<uint8_t>(size_t(kPlaceholderTile) * kPlaceholderTile * 4, 0)};
        const auto row = rows.find(int32_t(i));
        if (row != rows.end() && !row->second->source.empty()) {
            PixelMap map;
            if (!ReadRowMap(folder, AssetKind::TileSet, *row->second, &map, errors)) {
                ok = false;
                continue;
            }
            if (!Clear(map.frames[0])) {
                if (errors) errors->push_back(row->second->source + ":" + std::to_string(map.frameLines[0]) +
                                              ": tile 0 is the empty tile and must be clear");
                ok = false;
                continue;
            }
            set.tileWidth = map.width;
            set.tileHeight = map.height;
            set.source = TileStrip(map);
            (*strips)[row->second->source] = set.source;
            (*checked)[i].placeholder = false;
        }
        set.columns = set.source.width / set.tileWidth;
        // The checks see a tile set's tile count as its frames.
        (*checked)[i].frames = set.columns * (set.source.height / set.tileHeight);
        out->push_back(std::move(set));
    }
    return ok;
}

// The nine-slice borders of a "nine-slice=l:t:r:b" flag.
std::optional<databuild::NineSlice> NineSliceOf(const TableRow& row) {
    for (const std::string& flag : row.flags) {
        if (flag.compare(0, 11, "nine-slice=") != 0) continue;
        databuild::NineSlice n;
        std::istringstream parts(flag.substr(11));
        std::string part;
        int32_t* sides[4] = {&n.left, &n.top, &n.right, &n.bottom};
        for (int32_t* side : sides) {
            if (!std::getline(parts, part, ':')) return std::nullopt;
            *side = std::stoi(part);  // the table reader has checked the digits
        }
        return n;
    }
    return std::nullopt;
}

// The nine-slice flag's borders as left, top, right, bottom.
std::optional<std::vector<int32_t>> NineSliceSides(const TableRow& row) {
    const std::optional<databuild::NineSlice> n = NineSliceOf(row);
    if (!n) return std::nullopt;
    return std::vector<int32_t>{n->left, n->top, n->right, n->bottom};
}

// A sprites row's image: its pixel map, or what its generator file makes.
bool ReadRowImage(const AssetFolder& folder, const std::string& fontDir, const TableRow& row, GeneratedImage* out,
                  std::vector<std::string>* errors) {
    if (!EndsWith(row.source, ".gen")) return ReadRowMap(folder, AssetKind::Sprite, row, &out->map, errors);
    std::string text;
    if (!ReadAssetFile(folder, row.source, &text)) {
        if (errors) errors->push_back(row.source + ": cannot be read (" + Where(AssetKind::Sprite, row) + ")");
        return false;
    }
    GenerateSources sources;
    sources.palette = &folder.palette;
    sources.fontDir = fontDir;
    sources.readFile = [&folder](const std::string& file, std::string* contents) {
        // Only files inside the assets folder, named by their path in it.
        if (file.empty() || file[0] == '/' || file.find("..") != std::string::npos) return false;
        return ReadAssetFile(folder, file, contents);
    };
    return GenerateImage(text, row.source, row.name, NineSliceSides(row), sources, out, errors);
}

// A sprite from its row's map (or the tiles of a tile set's map); false
// with the problem when the row's flags and the map disagree.
bool CompileSprite(const TableRow& row, const PixelMap& map, const databuild::Image* tiles,
                   databuild::Sprite* out, databuild::CheckedAsset* entry, std::vector<std::string>* errors) {
    const auto fail = [&](int32_t line, const std::string& text) {
        if (errors) errors->push_back(row.source + ":" + std::to_string(line) + ": " + text);
        return false;
    };
    databuild::Sprite& s = *out;
    s.name = row.name;
    s.version = 3;
    s.trim = false;
    s.transparent = true;
    s.playbackSpeedType = 0;
    s.playbackSpeed = map.fps;
    const bool precise = tiles || HasFlag(row, "precise");
    s.masks = precise;
    s.rectMask = !precise;
    s.collisionKind = precise ? 1 : 0;
    s.packing = HasFlag(row, "own")       ? databuild::SpritePacking::Own
                : HasFlag(row, "own-pot") ? databuild::SpritePacking::OwnPowerOfTwo
                                          : databuild::SpritePacking::Shared;
    if (tiles) {
        s.frames = {*tiles};
    } else {
        s.frames = map.frames;
        s.originX = map.originX;
        s.originY = map.originY;
    }
    if (s.packing == databuild::SpritePacking::Own && s.frames.size() > 1)
        return fail(map.frameLines[1], "an own sprite has one frame (" + Where(AssetKind::Sprite, row) + ")");
    const int32_t w = s.frames[0].width, h = s.frames[0].height;
    s.nineSlice = NineSliceOf(row);
    if (s.nineSlice && (s.nineSlice->left + s.nineSlice->right > w || s.nineSlice->top + s.nineSlice->bottom > h)) {
        if (errors)
            errors->push_back(Where(AssetKind::Sprite, row) + ": the nine-slice borders are wider than the " +
                              std::to_string(w) + " x " + std::to_string(h) + " frame of " + row.source);
        return false;
    }
    entry->width = w;
    entry->height = h;
    entry->originX = s.originX;
    entry->originY = s.originY;
    entry->frames = int32_t(s.frames.size());
    entry->page = HasFlag(row, "mask-only") ? vnl::SpritePage::MaskOnly
                  : s.packing == databuild::SpritePacking::Own ? vnl::SpritePage::Own
                  : s.packing == databuild::SpritePacking::OwnPowerOfTwo ? vnl::SpritePage::OwnPowerOfTwo
                                                                          : vnl::SpritePage::Shared;
    entry->placeholder = false;
    return true;
}

}  // namespace

databuild::Sprite PlaceholderSprite(const std::string& name) {
    databuild::Sprite sprite;
    sprite.name = name;
    sprite.frames.push_back(databuild::Image{1, 1, std::vector<uint8_t>(4, 0)});
    sprite.trim = false;  // frames are never trimmed
    sprite.playbackSpeedType = 0;
    return sprite;
}

bool CompileImages(const AssetFolder& folder, const std::string& fontDir, databuild::Description* d,
                   databuild::CheckedAssets* checked, std::vector<std::string>* errors) {
    std::vector<databuild::TilesetDescription> tilesets;
    std::map<std::string, databuild::Image> strips;
    bool ok = CompileTilesets(folder, &(*checked)[AssetKind::TileSet], &tilesets, &strips, errors);

    std::map<int32_t, const TableRow*> rows;
    for (const TableRow& row : folder.tables[size_t(AssetKind::Sprite)]) rows[row.index] = &row;
    std::vector<databuild::CheckedAsset>& entries = (*checked)[AssetKind::Sprite];
    std::vector<databuild::Sprite> sprites;
    std::map<std::string, PixelMap> maps;  // by sprite name: what aliases repeat
    std::vector<std::pair<size_t, std::string>> aliases;
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto row = rows.find(int32_t(i));
        if (row == rows.end() || row->second->source.empty()) {
            sprites.push_back(PlaceholderSprite(entries[i].name));
            continue;
        }
        // A tile set's map: its tiles side by side are the set's collision sprite.
        const auto strip = strips.find(row->second->source);
        GeneratedImage image;
        if (strip == strips.end() && !ReadRowImage(folder, fontDir, *row->second, &image, errors)) {
            ok = false;
            continue;
        }
        if (!image.aliasOf.empty()) {
            aliases.emplace_back(i, image.aliasOf);
            sprites.push_back(PlaceholderSprite(entries[i].name));
            continue;
        }
        const PixelMap& map = image.map;
        databuild::Sprite sprite;
        if (!CompileSprite(*row->second, map, strip == strips.end() ? nullptr : &strip->second, &sprite,
                           &entries[i], errors)) {
            ok = false;
            continue;
        }
        if (strip == strips.end()) maps[row->second->name] = std::move(image.map);
        for (size_t t = 0; strip != strips.end() && t < tilesets.size(); ++t) {
            const auto setRow = std::find_if(
                folder.tables[size_t(AssetKind::TileSet)].begin(), folder.tables[size_t(AssetKind::TileSet)].end(),
                [&](const TableRow& r) { return size_t(r.index) == t && r.source == row->second->source; });
            if (setRow != folder.tables[size_t(AssetKind::TileSet)].end()) tilesets[t].spriteIndex = int32_t(i);
        }
        sprites.push_back(std::move(sprite));
    }
    // An alias repeats the pixels, origin and speed of a row compiled from
    // its own map or generator.
    for (const auto& [i, target] : aliases) {
        const TableRow& row = *rows[int32_t(i)];
        const auto map = maps.find(target);
        if (map == maps.end()) {
            if (errors)
                errors->push_back(row.source + ": member \"of\": " + target +
                                  " is not a sprite made from a pixel map or a generator");
            ok = false;
            continue;
        }
        if (!CompileSprite(row, map->second, nullptr, &sprites[i], &entries[i], errors)) ok = false;
    }
    if (!ok) return false;

    // One group, loaded at the start, holds every image: the text library
    // reads the groups when it starts and needs the fonts resident.
    databuild::TextureGroupDescription group;
    for (size_t f = 0; f < (d->fonts ? d->fonts->size() : 0); ++f) group.fonts.push_back(int32_t(f));
    for (size_t t = 0; t < tilesets.size(); ++t) group.tilesets.push_back(int32_t(t));
    d->textureGroups = std::vector<databuild::TextureGroupDescription>{group};
    d->sprites = std::move(sprites);
    d->tilesets = std::move(tilesets);
    d->texturePagePadding = kSharedPagePadding;
    return true;
}

}  // namespace game

// Shared by the texture group tests: a game-data file with a Default group
// and dynamic groups whose pages the writer puts in files, read back as the
// chunk walk does (TPAG, TXTR, TGIN, then the group lists remapped), and a
// folder of page files that is removed again.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runner/gfx/texture_group.h"
#include "runner/gfx/texture_table.h"
#include "tests/support/game_data_bytes.h"
#include "tools/databuild/databuild.h"

namespace texgroup_test {

// A w x h image of one opaque colour (R, G, B).
inline databuild::Image Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    databuild::Image image{w, h, {}};
    for (int i = 0; i < w * h; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, 255});
    return image;
}

// Colours of the sample sprites, by sprite index.
constexpr uint8_t kColours[5][3] = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {200, 200, 10}, {10, 200, 200}};

// Groups: 0 "Default" (pages in the data), 1 "Levels" (loaded whole, files
// in "pages/"), 2 "Bits" (texture by texture, files beside the data), 3
// "Empty" (dynamic, no textures), 4 "__ZQ__Runner" (internal). Sprites: 0 in
// Default, 1 and 2 in Levels (on pages of 8 x 8, so one page each), 3 in
// Bits, 4 in the internal group.
inline databuild::Description GroupedDescription() {
    databuild::Description d;
    d.texturePageSize = 8;
    std::vector<databuild::Sprite> sprites;
    const char* groups[5] = {"", "Levels", "Levels", "Bits", "__ZQ__Runner"};
    for (int i = 0; i < 5; ++i) {
        databuild::Sprite s;
        s.name = "spr_" + std::to_string(i);
        s.frames = {Solid(6, 6, kColours[i][0], kColours[i][1], kColours[i][2])};
        s.trim = false;
        s.textureGroup = groups[i];
        sprites.push_back(s);
    }
    d.sprites = sprites;
    std::vector<databuild::TextureGroupDescription> g(5);
    g[1].name = "Levels";
    g[1].directory = "pages";
    g[1].loadType = 1;
    g[1].fonts = {7};
    g[2].name = "Bits";
    g[2].loadType = 2;
    g[2].tilesets = {0, 2};
    g[3].name = "Empty";
    g[3].loadType = 1;
    g[4].name = "__ZQ__Runner";
    g[4].loadType = 0;
    d.textureGroups = g;
    return d;
}

// Empties the tables, then reads TPAG, TXTR and TGIN in file order and
// remaps the group lists. False with the reason in error when a reader
// refused its chunk.
inline bool LoadGroupData(const std::vector<uint8_t>& f, std::string* error) {
    GR_Texture_FreeAll();
    TexturePage_FreeAll();
    TextureGroup_FreeAll();
    const bool ok = ForEachChunk(f, [&f, error](const std::string& tag, const uint8_t* data, uint32_t size) {
        if (tag == "TPAG") return TexturePage_LoadChunk(f.data(), f.size(), data, size, error);
        if (tag == "TXTR") return Texture_LoadTXTR(f.data(), f.size(), data, size, error);
        if (tag == "TGIN") return TextureGroup_LoadChunk(f.data(), f.size(), data, size, error);
        return true;
    });
    TextureGroup_RemapTextures();
    TextureGroup_MarkTextures();
    return ok;
}

// A folder of its own under the temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder() {
        char name[] = "/tmp/texgroup_XXXXXX";
        path_ = mkdtemp(name) ? std::string(name) + "/" : std::string();
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // The folder, ending in '/'.
    const std::string& Path() const { return path_; }
    // Writes the files (paths relative to the folder).
    void Write(const std::vector<databuild::ExternalFile>& files) const {
        for (const databuild::ExternalFile& file : files) {
            const std::filesystem::path target = std::filesystem::path(path_) / file.path;
            std::filesystem::create_directories(target.parent_path());
            std::ofstream out(target, std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
        }
    }

private:
    std::string path_;
};

}  // namespace texgroup_test

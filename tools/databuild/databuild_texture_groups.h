// Texture groups for the game-data writer: which group each texture page
// belongs to, the TGIN chunk, and the page files of dynamic groups, which are
// written beside the data file under the runner's naming rule
// ("<directory>/<group>_<n><extension>", or "<group>_<n><extension>").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace databuild {

class ChunkBuilder;

// One group. The first group of a description takes every image that names
// no group (embedded images, font glyphs, tile sets and sprites without one).
struct TextureGroupDescription {
    std::string name = "Default";
    std::string directory;           // folder of the page files, relative to the data file; "" none
    std::string extension = ".png";
    int32_t loadType = 0;            // 0 Default: pages inside the data file; else dynamic
    std::vector<int32_t> fonts;      // asset lists written as given
    std::vector<int32_t> tilesets;
};

// A file to write beside the data file (path relative to its folder).
struct ExternalFile {
    std::string path;
    std::vector<uint8_t> bytes;
};

// How the image writer places pages into groups: in, the groups; out, each
// group's pages (TXTR indices) and sprites, and the page files of dynamic
// groups.
struct TexturePageGroups {
    const std::vector<TextureGroupDescription>* groups = nullptr;
    std::vector<std::vector<int32_t>> pages;
    std::vector<std::vector<int32_t>> sprites;
    std::vector<ExternalFile> files;
};

// The group index a sprite's group name stands for: the named group, or 0
// for "" or a name no group has.
int32_t TextureGroupIndex(const std::vector<TextureGroupDescription>& groups, const std::string& name);
// The page file name of page number n of a group.
std::string TextureGroupPageName(const TextureGroupDescription& group, int32_t n);

// Writes TGIN (version 1): each group's name, directory, extension, load
// type and its texture, sprite, font and tile-set lists.
void WriteTextureGroups(ChunkBuilder& chunk, const TexturePageGroups& placed);

}  // namespace databuild

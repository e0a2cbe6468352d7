// Images for the game-data writer: RGBA pixel blocks, PNG encoding and
// decoding over libpng, the shelf packer that places sprite frames and
// embedded images on texture pages, and the writers of the TXTR, TPAG,
// SPRT and EMBI chunks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/databuild/databuild_sequences.h"
#include "tools/databuild/databuild_vector.h"

namespace databuild {

class ChunkBuilder;
class ContainerWriter;
struct TexturePageGroups;

// width x height pixels, rows top to bottom, bytes R, G, B, A.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

// The PNG encoding of an image; empty on failure.
std::vector<uint8_t> EncodePng(const Image& image);
// Decodes PNG bytes or a PNG file into RGBA; false with the reason in error.
bool DecodePng(const std::vector<uint8_t>& bytes, Image* out, std::string* error);
bool LoadPngFile(const std::string& path, Image* out, std::string* error);

// The nine-slice block of a sprite.
struct NineSlice {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = true;
    int32_t tileModes[5] = {};
};

// Where a sprite's frames are packed: on the shared pages, each alone on a
// page of exactly its size (no padding: texture coordinates run 0 to 1), or
// each alone at the corner of a page whose sides are powers of two.
enum class SpritePacking { Shared, Own, OwnPowerOfTwo };

// The skeleton of a skeleton sprite: its JSON and atlas texts as they are
// (the writer scrambles them). The sprite's frames are then the atlas
// pages' images, in the atlas's page order, each packed alone on a texture
// page of its size.
struct SkeletonDescription {
    std::string json;
    std::string atlas;
};

// One bitmap sprite; its frames all have the sprite's size. An absent one is
// written as offset 0.
struct Sprite {
    bool present = true;
    std::string name;
    int32_t originX = 0, originY = 0;
    std::vector<Image> frames;
    // Layout: -1 the legacy entry (frame count at 56), else the version of
    // the versioned entry (1 to 3).
    int32_t version = 1;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;
    int32_t bboxMode = 0;
    int32_t collisionKind = 1;
    bool transparent = false, smooth = false, preload = true;
    // One precise mask per frame (alpha above 0 inside the bounding box).
    bool masks = false;
    // Instead: one mask solid over the whole bounding box (clear when no
    // frame has an opaque pixel).
    bool rectMask = false;
    SpritePacking packing = SpritePacking::Shared;
    // Frames are packed trimmed to their opaque pixels.
    bool trim = true;
    std::optional<NineSlice> nineSlice;
    // The sprite's sequence block (versions 2 and 3): its frame sequence.
    std::optional<SequenceDescription> sequence;
    // The texture group of its frames (see databuild_texture_groups.h);
    // "" the first group.
    std::string textureGroup;
    // A skeleton sprite (versioned entries only): written as type 2 with its
    // skeleton part of version 3, no masks.
    std::optional<SkeletonDescription> skeleton;
    // A SWF vector (type 1) or vector (type 3) sprite, always in a versioned
    // entry: its frames are the bitmaps its fills use, its box and size
    // those its data gives, its masks inside its data.
    std::optional<VectorSpriteDescription> vector;
};

// A named image of the embedded image list.
struct EmbeddedImageDescription {
    std::string name;
    Image image;
};

// Where a packed image lies: page, place on the page, trim offset and size.
struct PackedImage {
    int32_t page = 0;
    int32_t x = 0, y = 0;
    int32_t trimX = 0, trimY = 0, width = 0, height = 0;
    int32_t fullWidth = 0, fullHeight = 0;
};

// Shelf packing: images sorted by height, placed left to right in rows of
// pages of pageSize (an image larger than that gets a page of its own),
// one pixel apart. Each input is the rectangle (trimX, trimY, width,
// height) of an image of size fullWidth x fullHeight. With padding, each
// image keeps that many pixels free on every side within its page (the
// writer fills them by extruding the image's edge).
std::vector<PackedImage> PackImages(const std::vector<PackedImage>& inputs, int32_t pageSize,
                                    std::vector<std::pair<int32_t, int32_t>>* pageSizes, int32_t padding = 0);
// The smallest power of two at least n (n from 1 to 2^30).
int32_t PowerOfTwoAtLeast(int32_t n);

// Where the writer put the sprites' frames: the size of every texture page,
// and per sprite (in the sprites' order) the place of each frame; absent
// sprites have none.
struct TextureLayout {
    std::vector<std::pair<int32_t, int32_t>> pages;
    std::vector<std::vector<PackedImage>> spriteFrames;
};

// Writes the sprites and embedded images: their frames packed onto PNG
// pages (TXTR), their texture page entries (TPAG), the sprites (SPRT) and
// the image list (EMBI, only when there are images). Further images (font
// glyph images) are packed untrimmed with them; extraEntries receives the
// local offset in TPAG of each one's entry. With groups, each group's images
// are packed onto pages of their own; pages of dynamic groups become page
// files (groups->files) and their TXTR records hold no data. Images on
// shared pages keep padding pixels of extruded edge around them; frames of
// own and own-pot sprites follow each group's shared pages, one page each.
// With layout, the frames' places are reported there. Answers the TPAG
// chunk.
const ChunkBuilder* WriteSpriteChunks(ContainerWriter& writer, const std::vector<Sprite>& sprites,
                                      const std::vector<EmbeddedImageDescription>& images, int32_t pageSize,
                                      const std::vector<const Image*>& extraImages = {},
                                      std::vector<uint32_t>* extraEntries = nullptr,
                                      TexturePageGroups* groups = nullptr, int32_t padding = 0,
                                      TextureLayout* layout = nullptr);

}  // namespace databuild

struct json_object;

namespace databuild {

// The JSON forms (see databuild_images_json.cpp); false with the reason in
// error. Image files are read relative to baseDir.
bool SpritesFromJson(json_object* array, std::vector<Sprite>* out, std::string* error, const std::string& baseDir);
bool EmbeddedImagesFromJson(json_object* array, std::vector<EmbeddedImageDescription>* out, std::string* error,
                            const std::string& baseDir);

}  // namespace databuild

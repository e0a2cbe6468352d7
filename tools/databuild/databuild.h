// Writing game-data files: a container writer with a shared string table,
// and writers for the chunks that start-up reads (GEN8, STRG, OPTN, SCPT,
// GLOB, VNEN, FEAT, TAGS and EXTN). Tests build their fixtures in
// memory with it; the databuild tool writes files from a JSON description.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/databuild/databuild_code.h"
#include "tools/databuild/databuild_curves.h"
#include "tools/databuild/databuild_extensions.h"
#include "tools/databuild/databuild_fonts.h"
#include "tools/databuild/databuild_images.h"
#include "tools/databuild/databuild_objects.h"
#include "tools/databuild/databuild_paths.h"
#include "tools/databuild/databuild_particles.h"
#include "tools/databuild/databuild_room.h"
#include "tools/databuild/databuild_sequences.h"
#include "tools/databuild/databuild_shaders.h"
#include "tools/databuild/databuild_sounds.h"
#include "tools/databuild/databuild_texture_groups.h"
#include "tools/databuild/databuild_tilesets.h"
#include "tools/databuild/databuild_ui_layers.h"

namespace databuild {

class ContainerWriter;

// The data of one chunk being written. String and offset fields are written
// as placeholders and filled in when the container is finished.
class ChunkBuilder {
public:
    ChunkBuilder(ContainerWriter& owner, const char* tag);

    void U8(uint8_t value);
    void U32(uint32_t value);
    void S32(int32_t value);
    void U64(uint64_t value);
    void F32(float value);
    void Bytes(const void* data, size_t size);
    // Zero bytes up to the local offset (no-op when already there).
    void PadTo(uint32_t offset);
    // Zero bytes up to the next local multiple of 4.
    void AlignTo4();
    // The chunk's data starts at a multiple of 4 in the file (the chunk
    // laid out before it gets up to 3 zero bytes more); with AlignTo4, a
    // record inside it then starts at a file offset that is one too.
    void AlignStart() { alignStart_ = true; }
    // A string field: the file offset of the text in the string table, or 0
    // for no text.
    void String(const std::optional<std::string>& text);
    // A u32 placeholder; returns its local offset.
    uint32_t Placeholder();
    // Makes the placeholder at `at` hold the file offset of local offset
    // `target` of this chunk.
    void PointAt(uint32_t at, uint32_t target);
    // Makes the placeholder at `at` hold the file offset of local offset
    // `target` of another chunk of the same writer.
    void PointAtChunk(uint32_t at, const ChunkBuilder& other, uint32_t target);
    // The current local offset.
    uint32_t Size() const { return uint32_t(body_.size()); }

private:
    friend class ContainerWriter;
    struct Fixup {
        uint32_t at;
        bool isString;  // false: a local offset
        uint32_t value;
        const ChunkBuilder* chunk = nullptr;  // the chunk a local offset is in; null: this one
    };
    ContainerWriter& owner_;
    char tag_[4];
    std::vector<uint8_t> body_;
    std::vector<Fixup> fixups_;
    bool alignStart_ = false;
};

// A container ("FORM", size, chunks) whose strings go into one STRG chunk.
class ContainerWriter {
public:
    ContainerWriter();
    ~ContainerWriter();
    ContainerWriter(const ContainerWriter&) = delete;
    ContainerWriter& operator=(const ContainerWriter&) = delete;

    // Appends a chunk with this 4-letter tag; the builder lives with the writer.
    ChunkBuilder& AddChunk(const char* tag);
    // Places the STRG chunk here (otherwise it goes last when strings exist).
    void AddStringTable();
    // The index of text in the string table, adding it when new.
    uint32_t Intern(const std::string& text);
    // The finished file.
    std::vector<uint8_t> Finish();

private:
    std::vector<std::unique_ptr<ChunkBuilder>> chunks_;
    std::vector<std::string> strings_;
    std::map<std::string, uint32_t> stringIndex_;
    int32_t stringTablePosition_ = -1;  // chunk index of STRG, -1: last
};

// The header fields a fixture sets; the rest are written as 0.
struct Header {
    uint8_t quiet = 0;
    uint8_t version = 15;
    std::optional<std::string> name = std::string("Test Game");
    uint32_t lastInstanceId = 100000;
    uint32_t lastTileId = 10000000;
    uint32_t gameId = 0;
    std::optional<std::string> folderName = std::string("TestGame");
    uint32_t windowWidth = 800;
    uint32_t windowHeight = 480;
    uint32_t optionWord = 0;
    std::optional<std::string> displayName = std::string("Test Game");
    uint64_t featureMask = 0;
    std::vector<uint32_t> roomOrder;
    float gameSpeed = 60.0f;
};

// The OPTN chunk: marker (negative for the current layout), layout version,
// option bits, window colour and the name/value list.
struct Options {
    int32_t marker = -1;
    uint32_t layoutVersion = 2;
    uint64_t bits = 0;
    uint32_t windowColour = 0xFFFFFF;
    std::vector<std::pair<std::string, std::string>> entries;
};

// One SCPT entry; an absent one is written as offset 0.
struct Script {
    bool present = true;
    std::string name;
    uint32_t codeIndex = 0;
};

// One asset's tags in the TAGS chunk (key: kind << 24 | index).
struct AssetTags {
    uint32_t key = 0;
    std::vector<std::string> tags;
};

struct Tags {
    uint32_t version = 1;
    std::vector<std::string> tags;
    std::vector<AssetTags> assets;
};

// The language tables (LANG): entry names, and per language its name, its
// region and one text per entry (none: offset 0).
struct LanguageDescription {
    std::optional<std::string> name;
    std::optional<std::string> region;
    std::vector<std::optional<std::string>> strings;
};
struct Languages {
    std::vector<std::optional<std::string>> entries;
    std::vector<LanguageDescription> languages;
};

// One effect type of the FEDS chunk: its type name and its info as JSON
// text (an absent text is written as offset 0).
struct EffectDescription {
    std::string typeName;
    std::optional<std::string> info;
};

// A whole game-data file; chunks that are absent are not written.
struct Description {
    std::optional<Header> header = Header{};
    std::vector<std::string> strings;  // further STRG entries
    std::optional<Options> options;
    std::optional<std::vector<Script>> scripts;
    std::optional<std::vector<uint32_t>> globalScripts;
    std::optional<std::vector<uint32_t>> gameEndCode;
    std::optional<std::vector<std::string>> features;
    std::optional<Tags> tags;
    std::optional<Languages> languages;  // the LANG chunk
    bool emptyExtensions = true;
    // The EXTN chunk's packages; when given, written in place of the empty
    // chunk.
    std::optional<std::vector<ExtensionPackageDescription>> extensions;
    // Bitmap sprites and embedded images, packed onto texture pages of this
    // size (TXTR, TPAG, SPRT, EMBI).
    std::optional<std::vector<Sprite>> sprites;
    std::vector<EmbeddedImageDescription> embeddedImages;
    int32_t texturePageSize = 1024;
    // Pixels of extruded edge kept around each image on a shared page (0:
    // images one pixel apart, nothing extruded).
    int32_t texturePagePadding = 0;
    std::optional<std::vector<RoomDescription>> rooms;  // the ROOM chunk
    std::optional<std::vector<ObjectDescription>> objects;  // the OBJT chunk
    std::optional<std::vector<TimelineDescription>> timelines;  // the TMLN chunk
    // Fonts rasterised from their files (FONT), their glyph images packed
    // with the sprites.
    std::optional<std::vector<FontDescription>> fonts;
    // Texture groups (TGIN): pages are packed per group, and the pages of
    // dynamic groups are written as files beside the data file.
    std::optional<std::vector<TextureGroupDescription>> textureGroups;
    std::optional<std::vector<TilesetDescription>> tilesets;  // the BGND chunk
    std::optional<std::vector<CurveDescription>> curves;  // the ACRV chunk
    // The SEQN chunk, written before ROOM so that the rooms' sequence lists
    // find their sequences.
    std::optional<std::vector<SequenceDescription>> sequences;
    std::optional<std::vector<PathDescription>> paths;    // the PATH chunk
    std::optional<std::vector<ShaderDescription>> shaders;  // the SHDR chunk
    // The runner's distance-field text shaders, appended to SHDR after the
    // description's own; always when a font has a spread above 0.
    bool engineShaders = false;
    // SOND, AUDO (group 0's images) and AGRP; the other groups' images go
    // into their group files beside the data file.
    std::optional<std::vector<SoundDescription>> sounds;
    std::optional<std::vector<AudioGroupDescription>> audioGroups;
    std::optional<std::vector<ParticleEmitterDescription>> particleEmitters;  // the PSEM chunk
    std::optional<std::vector<ParticleSystemDescription>> particleSystems;    // the PSYS chunk
    std::optional<std::vector<EffectDescription>> effects;                    // the FEDS chunk
    std::optional<std::vector<UINodeDescription>> uiLayers;                   // the UILR chunk
    // Byte code: CODE, with FUNC when it calls functions and VARI when it
    // names variables.
    std::optional<ByteCodeDescription> byteCode;
};

// Chunk writers, usable on their own for fixtures.
void WriteHeader(ChunkBuilder& chunk, const Header& header);
void WriteOptions(ChunkBuilder& chunk, const Options& options);
void WriteScripts(ChunkBuilder& chunk, const std::vector<Script>& scripts);
void WriteWordList(ChunkBuilder& chunk, const std::vector<uint32_t>& words);
void WriteTextList(ChunkBuilder& chunk, const std::vector<std::string>& texts);
void WriteTags(ChunkBuilder& chunk, const Tags& tags);
// Words: 1, the entry count, the entries' offsets; each entry the type name
// and the info text.
void WriteEffects(ChunkBuilder& chunk, const std::vector<EffectDescription>& effects);
// Words: 1, the language count, the entry count, the entry names, then per
// language its name, region and texts (each a text's file offset or 0). A
// language with fewer texts than entries gets 0 for the rest.
void WriteLanguages(ChunkBuilder& chunk, const Languages& languages);

// The file of a description: GEN8, OPTN, SCPT, GLOB, VNEN, FEAT, TAGS, LANG, EXTN,
// FONT, the image chunks, SEQN, ROOM, OBJT, TMLN, CODE, FUNC, VARI, ACRV, PATH, SHDR, PSEM, PSYS, FEDS, UILR, then
// STRG. A font that cannot be
// rasterised gives an empty file, with the reason in error when given.
std::vector<uint8_t> Build(const Description& description, std::string* error = nullptr);
// Build, with the page files of dynamic texture groups into files (paths
// relative to the data file's folder) and, with layout, where the sprites'
// frames were placed on the texture pages.
std::vector<uint8_t> BuildWithFiles(const Description& description, std::vector<ExternalFile>* files,
                                    std::string* error = nullptr, TextureLayout* layout = nullptr);
// Builds the description and writes the game-data file and, beside it, the
// page files of dynamic texture groups; false (nothing promised about the
// files) when one cannot be written.
bool BuildToFile(const Description& description, const char* path);

// Reads a JSON description (shape in databuild_json.cpp); false with a
// message in error when the text is not a valid description.
// Image files it names are read relative to baseDir (empty: the working
// folder).
bool DescriptionFromJson(const std::string& text, Description* out, std::string* error,
                         const std::string& baseDir = std::string());

// The whole of a file the description names (an image, a sound); false when
// it cannot be read.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* out);

}  // namespace databuild

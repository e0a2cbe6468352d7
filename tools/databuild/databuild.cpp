// The container writer and the chunk writers.
#include "tools/databuild/databuild.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace databuild {

namespace {

// Turns a Description into the bytes of a data file: an outer FORM head around tagged chunks, each
// with its size in front. BuildWithFiles opens the chunks in file order and lets a writer function
// append to each one. Texts and pointers are first written as zero words with a fixup, because
// their file offsets are unknown until the chunks are complete. Finish then lays out the chunks
// and the shared string table, patches the fixups and joins the bytes. BuildToFile also stores the
// external files that the build hands back, in places relative to the main file.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// The local offset at which the room order count sits for a header version.
uint32_t RoomOrderOffset(uint8_t version) {
    // Each step follows from the fields WriteHeader puts in front of the count. Before version 8
    // the last one is the folder name at 0x28, so the count follows at 0x2C. Version 10 adds the
    // display name word at 0x64, which moves it to 0x68, and version 12 adds eight bytes of
    // feature mask at 0x70, which moves it to 0x78. The two must be changed together, since
    // padding cannot move a count back.
    if (version < 8) return 0x2C;
    if (version < 10) return 0x64;
    if (version == 10) return 0x68;
    if (version == 11) return 0x70;
    if (version == 12) return 0x78;
    if (version == 13) return 0x7C;
    return 0x80;
}

}  // namespace

// The builder keeps a reference to its writer for interning texts, so the writer must outlive it.
// The tag must be exactly four characters and is copied without its terminator.
ChunkBuilder::ChunkBuilder(ContainerWriter& owner, const char* tag) : owner_(owner) {
    assert(std::strlen(tag) == 4);
    std::memcpy(tag_, tag, 4);
}

void ChunkBuilder::U8(uint8_t value) { body_.push_back(value); }

void ChunkBuilder::U32(uint32_t value) {
    // The low byte goes first whatever the host's byte order: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) body_.push_back(uint8_t(value >> (8 * i)));
}

void ChunkBuilder::S32(int32_t value) { U32(uint32_t(value)); }

void ChunkBuilder::U64(uint64_t value) {
    // The low word goes first, which keeps the eight bytes little-endian as a whole.
    U32(uint32_t(value));
    U32(uint32_t(value >> 32));
}

void ChunkBuilder::F32(float value) {
    uint32_t raw = 0;
    // The bits are copied, not the value converted, so 1.0 is written as 0x3F800000 and not as 1.
    std::memcpy(&raw, &value, sizeof raw);
    U32(raw);
}

void ChunkBuilder::Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    body_.insert(body_.end(), p, p + size);
}

// Rounds the size up to a multiple of 4: 5 becomes 8, and 8 stays 8. The count is from the start
// of the chunk's data, so it aligns within the file only if that data itself starts at a multiple
// of 4.
void ChunkBuilder::AlignTo4() { PadTo((Size() + 3) & ~3u); }

void ChunkBuilder::PadTo(uint32_t offset) {
    // It only ever grows the body. An offset that has already been passed changes nothing, so
    // fields must be written in ascending order.
    if (body_.size() < offset) body_.resize(offset, 0);
}

void ChunkBuilder::String(const std::optional<std::string>& text) {
    // An absent text is a plain 0 without a fixup, while an empty text is interned and gets a real
    // offset, so a reader can tell the two apart.
    if (!text) {
        U32(0);
        return;
    }
    // The fixup is recorded before the zero word is appended, because Size() is then still the
    // position of that word.
    fixups_.push_back(Fixup{Size(), true, owner_.Intern(*text)});
    U32(0);
}

uint32_t ChunkBuilder::Placeholder() {
    // The returned position is meant for PointAt or PointAtChunk later on. A slot that is not
    // pointed anywhere keeps its 0.
    const uint32_t at = Size();
    U32(0);
    return at;
}

// The target counts from the start of this chunk's data; Finish adds the chunk's position in the
// file.
void ChunkBuilder::PointAt(uint32_t at, uint32_t target) { fixups_.push_back(Fixup{at, false, target}); }

void ChunkBuilder::PointAtChunk(uint32_t at, const ChunkBuilder& other, uint32_t target) {
    // The address of the other builder is stored, and Finish looks it up among its own chunks, so
    // it must belong to the same writer.
    fixups_.push_back(Fixup{at, false, target, &other});
}

ContainerWriter::ContainerWriter() = default;
ContainerWriter::~ContainerWriter() = default;

ChunkBuilder& ContainerWriter::AddChunk(const char* tag) {
    // Builders are held by pointer, so the returned reference stays valid while the list grows.
    // BuildWithFiles relies on that when it opens FONT early and fills it after other chunks have
    // been added.
    chunks_.push_back(std::make_unique<ChunkBuilder>(*this, tag));
    return *chunks_.back();
}

// Only the place is noted, namely before the chunk that is added next. The contents are read in
// Finish, so texts interned after this call are still included.
void ContainerWriter::AddStringTable() { stringTablePosition_ = int32_t(chunks_.size()); }

uint32_t ContainerWriter::Intern(const std::string& text) {
    // emplace leaves an existing entry alone, so a repeated text gets its first index: "a", "b",
    // "a" give 0, 1, 0. The result is an index, which Finish turns into a file offset.
    auto [it, added] = stringIndex_.emplace(text, uint32_t(strings_.size()));
    if (added) strings_.push_back(text);
    return it->second;
}

std::vector<uint8_t> ContainerWriter::Finish() {
    // The string table goes where it was placed, else last when it has entries.
    size_t tablePosition = chunks_.size();
    if (stringTablePosition_ >= 0) tablePosition = size_t(stringTablePosition_);
    const bool writeTable = stringTablePosition_ >= 0 || !strings_.empty();
    // A count word, one offset word per text, then the texts with their terminating zeros. "ab"
    // and "c" need 4 + 8 + 3 + 2 = 17 bytes.
    uint32_t tableSize = 4 + 4 * uint32_t(strings_.size());
    for (const std::string& s : strings_) tableSize += uint32_t(s.size()) + 1;

    // Lay the chunks out to know where each one's data starts.
    std::vector<uint32_t> dataStart(chunks_.size());
    // Zero bytes after a chunk's data (counted in its size) so that the
    // next one's data starts at a multiple of 4 when it asks for that.
    std::vector<uint32_t> padAfter(chunks_.size(), 0);
    uint32_t tablePad = 0;
    uint32_t tableStart = 0;
    // Starts behind the FORM tag and its size word.
    uint32_t offset = 8;
    uint32_t* lastPad = nullptr;  // the pad of what was laid out last
    // One round more than there are chunks, so that a table placed after the last chunk is laid
    // out as well.
    for (size_t i = 0; i <= chunks_.size(); ++i) {
        if (writeTable && i == tablePosition) {
            tableStart = offset + 8;
            offset += 8 + tableSize;
            lastPad = &tablePad;
        }
        if (i == chunks_.size()) break;
        // The first chunk's data starts at 16, so something lies before.
        if (chunks_[i]->alignStart_ && (offset + 8) % 4 != 0 && lastPad != nullptr) {
            // The padding is charged to whatever lies before, so a reader that steps by chunk size
            // still lands on the next head. With the 17-byte table laid out first, offset is 33
            // and the next data would start at 41; a pad of 3 moves it to 44 and makes the table
            // 20 bytes long.
            const uint32_t pad = 4 - (offset + 8) % 4;
            *lastPad += pad;
            offset += pad;
        }
        dataStart[i] = offset + 8;
        offset += 8 + chunks_[i]->Size();
        lastPad = &padAfter[i];
    }
    tableSize += tablePad;
    std::vector<uint32_t> textOffset(strings_.size());
    // The texts start behind the count and the offset words. With the table's data at 16 and the
    // texts "ab" and "c", they lie at 28 and 31.
    uint32_t textAt = tableStart + 4 + 4 * uint32_t(strings_.size());
    for (size_t i = 0; i < strings_.size(); ++i) {
        textOffset[i] = textAt;
        textAt += uint32_t(strings_[i].size()) + 1;
    }

    std::vector<uint8_t> file;
    file.reserve(offset);
    auto appendHead = [&file](const char* tag, uint32_t size) {
        for (int i = 0; i < 4; ++i) file.push_back(uint8_t(tag[i]));
        for (int i = 0; i < 4; ++i) file.push_back(uint8_t(size >> (8 * i)));
    };
    // The outer size leaves out its own eight-byte head, as the chunk sizes do.
    appendHead("FORM", offset - 8);
    auto appendTable = [&]() {
        appendHead("STRG", tableSize);
        const size_t at = file.size();
        // Room for the count and the offsets is made first, because Put32 overwrites existing
        // bytes and does not append.
        file.resize(file.size() + 4 + 4 * strings_.size());
        Put32(file, at, uint32_t(strings_.size()));
        for (size_t i = 0; i < strings_.size(); ++i) Put32(file, at + 4 + 4 * i, textOffset[i]);
        for (const std::string& s : strings_) file.insert(file.end(), s.c_str(), s.c_str() + s.size() + 1);
        file.resize(file.size() + tablePad, 0);
    };
    // Chunks and table must be emitted in the order the layout loop used, with the same padding,
    // or the offsets computed there would point elsewhere.
    for (size_t i = 0; i < chunks_.size(); ++i) {
        if (writeTable && i == tablePosition) appendTable();
        ChunkBuilder& chunk = *chunks_[i];
        // The fixups are applied to a copy, so the builder keeps its local form.
        std::vector<uint8_t> body = chunk.body_;
        for (const ChunkBuilder::Fixup& f : chunk.fixups_) {
            uint32_t start = dataStart[i];
            // Without another chunk the loop ends at once and the pointer counts from this chunk's
            // own data.
            for (size_t k = 0; f.chunk && k < chunks_.size(); ++k) {
                if (chunks_[k].get() == f.chunk) start = dataStart[k];
            }
            // A text pointer is already a file offset. Other targets are local: a target of 12 in
            // a chunk whose data starts at 44 becomes 56.
            Put32(body, f.at, f.isString ? textOffset[f.value] : start + f.value);
        }
        // The pad is added before the head is written, so that the size in the head includes it.
        body.resize(body.size() + padAfter[i], 0);
        appendHead(chunk.tag_, uint32_t(body.size()));
        file.insert(file.end(), body.begin(), body.end());
    }
    if (writeTable && tablePosition == chunks_.size()) appendTable();
    return file;
}

void WriteHeader(ChunkBuilder& c, const Header& h) {
    const uint8_t v = h.version;
    c.U8(h.quiet);
    c.U8(v);
    // The two bytes written so far are followed by six zeros, which puts the name at 0x08. The
    // later PadTo calls fix positions in the same way and leave the fields between them at zero.
    c.PadTo(0x08);
    c.String(h.name);
    c.U32(h.lastInstanceId);
    c.U32(h.lastTileId);
    c.U32(h.gameId);
    c.PadTo(0x28);
    c.String(h.folderName);
    if (v >= 8) {
        c.PadTo(0x3C);
        c.U32(h.windowWidth);
        c.U32(h.windowHeight);
        c.U32(h.optionWord);
        c.PadTo(0x64);
    }
    if (v >= 10) c.String(h.displayName);
    if (v >= 11) c.PadTo(0x70);
    if (v >= 12) c.U64(h.featureMask);
    c.PadTo(RoomOrderOffset(v));
    c.U32(uint32_t(h.roomOrder.size()));
    for (uint32_t room : h.roomOrder) c.U32(room);
    if (v >= 14) {
        // This tail follows the room list, so its position depends on the room count. With three
        // rooms in version 14 the list ends at 0x90, and the speed lies behind forty zero bytes at
        // 0xB8.
        for (int i = 0; i < 5; ++i) c.U64(0);
        c.F32(h.gameSpeed);
    }
}

void WriteOptions(ChunkBuilder& c, const Options& o) {
    c.S32(o.marker);
    c.U32(o.layoutVersion);
    c.U64(o.bits);
    c.PadTo(0x14);
    c.U32(o.windowColour);
    c.PadTo(0x3C);
    c.U32(uint32_t(o.entries.size()));
    // Each entry is two text pointers, so entry i starts at 0x40 + 8 * i.
    for (const auto& [name, value] : o.entries) {
        c.String(name);
        c.String(value);
    }
}

void WriteScripts(ChunkBuilder& c, const std::vector<Script>& scripts) {
    c.U32(uint32_t(scripts.size()));
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < scripts.size(); ++i) slots.push_back(c.Placeholder());
    for (size_t i = 0; i < scripts.size(); ++i) {
        // An absent script keeps a 0 in its slot, so the scripts after it keep their indices. With
        // the second of three absent, the slots lie at 4, 8 and 12, the records at 16 and 24, and
        // the word at 8 stays 0.
        if (!scripts[i].present) continue;
        c.PointAt(slots[i], c.Size());
        c.String(scripts[i].name);
        c.U32(scripts[i].codeIndex);
    }
}

void WriteWordList(ChunkBuilder& c, const std::vector<uint32_t>& words) {
    c.U32(uint32_t(words.size()));
    for (uint32_t w : words) c.U32(w);
}

void WriteTextList(ChunkBuilder& c, const std::vector<std::string>& texts) {
    c.U32(uint32_t(texts.size()));
    // The list holds pointers and not the characters, so it takes 4 bytes per text plus the count.
    // An empty text still gets a pointer.
    for (const std::string& t : texts) c.String(t);
}

void WriteTags(ChunkBuilder& c, const Tags& t) {
    c.U32(t.version);
    WriteTextList(c, t.tags);
    c.U32(uint32_t(t.assets.size()));
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < t.assets.size(); ++i) slots.push_back(c.Placeholder());
    for (size_t i = 0; i < t.assets.size(); ++i) {
        // Records differ in length with their number of tags, so each one is reached through its
        // slot. An asset with two tags takes 16 bytes: key, count and two pointers.
        c.PointAt(slots[i], c.Size());
        c.U32(t.assets[i].key);
        WriteTextList(c, t.assets[i].tags);
    }
}

void WriteEffects(ChunkBuilder& c, const std::vector<EffectDescription>& effects) {
    c.U32(1);
    c.U32(uint32_t(effects.size()));
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < effects.size(); ++i) slots.push_back(c.Placeholder());
    for (size_t i = 0; i < effects.size(); ++i) {
        c.PointAt(slots[i], c.Size());
        c.String(effects[i].typeName);
        c.String(effects[i].info);
    }
}

void WriteLanguages(ChunkBuilder& c, const Languages& l) {
    c.U32(1);
    c.U32(uint32_t(l.languages.size()));
    c.U32(uint32_t(l.entries.size()));
    for (const std::optional<std::string>& name : l.entries) c.String(name);
    // Languages follow one another without slots. A reader can step over them because each takes 8
    // + 4 * entries bytes, whatever it has translated.
    for (const LanguageDescription& language : l.languages) {
        c.String(language.name);
        c.String(language.region);
        for (size_t e = 0; e < l.entries.size(); ++e) {
            // Missing strings become 0 and surplus ones are left out, which keeps that record
            // length. With three entries, a language with two strings gets 0 as its third word.
            c.String(e < language.strings.size() ? language.strings[e] : std::nullopt);
        }
    }
}

// External files are not handed back here, so a description that produces them needs
// BuildWithFiles.
std::vector<uint8_t> Build(const Description& d, std::string* error) { return BuildWithFiles(d, nullptr, error); }

std::vector<uint8_t> BuildWithFiles(const Description& d, std::vector<ExternalFile>* files, std::string* error,
                                    TextureLayout* layout) {
    // A part that is set gets its chunk even when its list is empty; a part that is not set gets
    // none. The order of the calls is the order in the file.
    ContainerWriter writer;
    if (d.header) WriteHeader(writer.AddChunk("GEN8"), *d.header);
    if (d.options) WriteOptions(writer.AddChunk("OPTN"), *d.options);
    if (d.scripts) WriteScripts(writer.AddChunk("SCPT"), *d.scripts);
    if (d.globalScripts) WriteWordList(writer.AddChunk("GLOB"), *d.globalScripts);
    if (d.gameEndCode) WriteWordList(writer.AddChunk("VNEN"), *d.gameEndCode);
    if (d.features) WriteTextList(writer.AddChunk("FEAT"), *d.features);
    if (d.tags) WriteTags(writer.AddChunk("TAGS"), *d.tags);
    if (d.languages) WriteLanguages(writer.AddChunk("LANG"), *d.languages);
    if (d.extensions) {
        WriteExtensions(writer.AddChunk("EXTN"), *d.extensions);
    } else if (d.emptyExtensions) {
        writer.AddChunk("EXTN").U32(0);
    }
    // FONT comes before the image chunks, where every chunk so far is whole
    // words long, so its glyph records keep their 2-byte alignment.
    ChunkBuilder* fontChunk = d.fonts ? &writer.AddChunk("FONT") : nullptr;
    std::vector<FontRaster> rasters;
    std::vector<GlyphAtlas> atlases;
    std::vector<const Image*> glyphImages;
    for (const FontDescription& f : d.fonts ? *d.fonts : std::vector<FontDescription>{}) {
        // An absent font gets an empty raster as well, so rasters and atlases keep the same
        // indices as the fonts.
        rasters.emplace_back();
        // A ready raster takes precedence over the font file. Otherwise the size is used without
        // its sign and rounded, halves upward, so -12.5 is rasterised at 13.
        if (f.present && f.raster) {
            rasters.back() = *f.raster;
        } else if (f.present &&
            !RasteriseFont(f.file, int32_t(std::lround(std::fabs(f.size))), f.ranges, f.kerning, &rasters.back(), error,
                           f.antialias != 0, f.spread)) {
            // A font that cannot be rasterised ends the whole build with an empty result.
            return {};
        }
        atlases.push_back(PackGlyphs(rasters.back()));
    }
    // The pointers are taken only once atlases is complete, because growing the vector would move
    // the images they refer to.
    for (const GlyphAtlas& a : atlases) glyphImages.push_back(&a.image);
    // Tile-set images are packed after the glyph images.
    std::vector<Image> tilesetImages;
    for (const TilesetDescription& t : d.tilesets ? *d.tilesets : std::vector<TilesetDescription>{}) {
        // A tile set without an image still gets an entry, which keeps this list parallel to the
        // tile sets.
        tilesetImages.push_back(t.present && t.withImage ? TilesetLayout(t) : Image{});
    }
    std::vector<const Image*> extraImages = glyphImages;
    for (const Image& image : tilesetImages) {
        if (image.width > 0) extraImages.push_back(&image);
    }
    const ChunkBuilder* tpag = nullptr;
    std::vector<uint32_t> glyphEntries;
    TexturePageGroups groups;
    groups.groups = d.textureGroups ? &*d.textureGroups : nullptr;
    if (d.sprites || !d.embeddedImages.empty() || !extraImages.empty()) {
        tpag = WriteSpriteChunks(writer, d.sprites ? *d.sprites : std::vector<Sprite>{}, d.embeddedImages,
                                 d.texturePageSize, extraImages, &glyphEntries, d.textureGroups ? &groups : nullptr,
                                 d.texturePagePadding, layout);
    }
    if (d.textureGroups) WriteTextureGroups(writer.AddChunk("TGIN"), groups);
    // The caller's list is replaced here, after the TGIN writer has used the groups. Audio group
    // files are appended further down, so this must come first.
    if (files) *files = std::move(groups.files);
    if (d.tilesets) {
        std::vector<uint32_t> tilesetEntries(tilesetImages.size(), 0);
        // The glyph images were passed first, so the tile sets' entries begin behind them. With
        // two fonts and tile sets of which only the first and third have images, they get entries
        // 2 and 3, and the second keeps 0.
        size_t next = glyphImages.size();
        for (size_t i = 0; i < tilesetImages.size(); ++i) {
            if (tilesetImages[i].width > 0 && next < glyphEntries.size()) tilesetEntries[i] = glyphEntries[next++];
        }
        WriteTilesets(writer.AddChunk("BGND"), *d.tilesets, tpag, tilesetEntries);
    }
    if (fontChunk) {
        // The glyph entries exist only once the image chunks are written, which is why the chunk
        // opened earlier is filled here. Without a header, the version is that of a default
        // Header.
        WriteFonts(*fontChunk, *d.fonts, rasters, atlases, tpag, glyphEntries,
                   d.header ? d.header->version : Header{}.version);
    }
    if (d.sequences) WriteSequences(writer.AddChunk("SEQN"), *d.sequences);
    if (d.rooms) WriteRooms(writer.AddChunk("ROOM"), *d.rooms);
    if (d.objects) WriteObjects(writer.AddChunk("OBJT"), *d.objects, d.header ? d.header->version : Header{}.version);
    if (d.timelines) WriteTimelines(writer.AddChunk("TMLN"), *d.timelines);
    if (d.byteCode) {
        ChunkBuilder& codeChunk = writer.AddChunk("CODE");
        // The code must be written before FUNC and VARI, since both take the layout returned here.
        // Those chunks are added only when at least one code entry lists functions or variables.
        const CodeLayout codeLayout = WriteCode(writer, codeChunk, *d.byteCode);
        bool calls = false, names = false;
        for (const CodeEntryDescription& e : d.byteCode->entries) {
            calls = calls || !e.functions.empty();
            names = names || !e.variables.empty();
        }
        if (calls) WriteFunctions(writer.AddChunk("FUNC"), *d.byteCode, codeChunk, codeLayout);
        if (names) WriteVariables(writer.AddChunk("VARI"), *d.byteCode, codeChunk, codeLayout);
    }
    if (d.curves) WriteCurves(writer.AddChunk("ACRV"), *d.curves);
    if (d.paths) WritePaths(writer.AddChunk("PATH"), *d.paths);
    bool distanceFields = d.engineShaders;
    for (const FontDescription& f : d.fonts ? *d.fonts : std::vector<FontDescription>{}) {
        // One present font with a spread above 0 is enough to bring in the engine's shaders, even
        // if the game has none of its own.
        distanceFields = distanceFields || (f.present && f.spread > 0);
    }
    if (d.shaders || distanceFields) {
        // The game's own shaders keep their indices.
        std::vector<ShaderDescription> shaders = d.shaders ? *d.shaders : std::vector<ShaderDescription>{};
        if (distanceFields) {
            // Appended last, so with three game shaders the first engine shader gets index 3.
            for (ShaderDescription& engine : EngineSdfShaders()) shaders.push_back(std::move(engine));
        }
        WriteShaders(writer.AddChunk("SHDR"), shaders);
    }
    if (d.sounds) {
        WriteSounds(writer.AddChunk("SOND"), *d.sounds);
        WriteAudio(writer.AddChunk("AUDO"), *d.sounds);
    }
    if (d.audioGroups) {
        WriteAudioGroups(writer.AddChunk("AGRP"), *d.audioGroups);
        if (files) {
            for (ExternalFile& f : GroupFiles(d.sounds ? *d.sounds : std::vector<SoundDescription>{}, *d.audioGroups)) {
                files->push_back(std::move(f));
            }
        }
    }
    if (d.particleEmitters) WriteParticleEmitters(writer.AddChunk("PSEM"), *d.particleEmitters);
    if (d.particleSystems) WriteParticleSystems(writer.AddChunk("PSYS"), *d.particleSystems);
    if (d.effects) WriteEffects(writer.AddChunk("FEDS"), *d.effects);
    if (d.uiLayers) WriteUILayers(writer.AddChunk("UILR"), *d.uiLayers);
    // Texts that a chunk has already interned are not added twice, so only new ones extend the
    // table.
    for (const std::string& s : d.strings) writer.Intern(s);
    writer.AddStringTable();
    return writer.Finish();
}

bool BuildToFile(const Description& description, const char* path) {
    std::vector<ExternalFile> pages;
    const std::vector<uint8_t> file = BuildWithFiles(description, &pages);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // Closing flushes what is still buffered, so the stream is tested afterwards; a disk that
    // fills up at the end is then noticed.
    out.close();
    if (!out) return false;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (const ExternalFile& page : pages) {
        const std::filesystem::path target = folder / page.path;
        // The error code overload does not throw for a folder that cannot be made; the failure
        // shows when the file in it is opened and written.
        std::error_code ignored;
        std::filesystem::create_directories(target.parent_path(), ignored);
        std::ofstream pageOut(target, std::ios::binary | std::ios::trunc);
        pageOut.write(reinterpret_cast<const char*>(page.bytes.data()), std::streamsize(page.bytes.size()));
        pageOut.close();
        // Stops at the first external file that fails. The main file and those written before it
        // stay on disk.
        if (!pageOut) return false;
    }
    return true;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    // The stream was opened at its end, so the position is the file's size.
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    out->resize(size_t(size));
    in.seekg(0);
    // An empty file counts as read and leaves the output empty. A short read gives false, with the
    // output already resized.
    return size == 0 || bool(in.read(reinterpret_cast<char*>(out->data()), size));
}

}  // namespace databuild

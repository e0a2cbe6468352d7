// The game's data from its assets folder: the palette, one index table per
// asset kind (the only place where an index or a name is set), and
// game.json with the whole-file items. The folder is read, every kind is
// made by its compiler or held by placeholders, gaps are filled, and the
// result is checked against the game's manifest header. game_databuild and
// the tests make the game's data the same way.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runner/vm/authoring_assets.h"
#include "tools/databuild/databuild.h"
#include "tools/databuild/databuild_check.h"

namespace game {

// A named colour of palette.txt.
struct PaletteColour {
    std::string name;
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// One row of an index table: index, name, source file (empty: none yet)
// and flags, with the line it stands on.
struct TableRow {
    int32_t index = 0;
    std::string name;
    std::string source;
    std::vector<std::string> flags;
    int32_t line = 0;
};

// A room a drawn text must fit, in the pixels of the space it is drawn in,
// as its font measures it (string_width, string_height).
struct TextLimit {
    enum class Measure {
        Width,   // the widest line
        Height,  // all the lines
        Word,    // each word alone: a text wrapped at that width
    };
    Measure measure = Measure::Width;
    bool below = false;  // strictly below the pixels ("<"), else up to them ("<=")
    int32_t pixels = 0;
};

// Where a text of the text table is drawn: its preview sheet, its space and
// the limits of its layout.
struct TextLayout {
    std::string group;  // empty: before any "[group]" line
    bool room = false;  // drawn in room space, shown 8/3 times larger than the GUI
    std::vector<TextLimit> limits;
};

// Whether a measured size meets a limit.
bool FitsLimit(const TextLimit& limit, double pixels);
// A limit as the table writes it ("height<90", "word<=460").
std::string LimitText(const TextLimit& limit);

// The contents of an assets folder.
struct AssetFolder {
    std::string path;
    std::vector<PaletteColour> palette;
    std::array<std::vector<TableRow>, vnl::kAssetKindCount> tables;
    std::vector<databuild::CheckedText> texts;  // the text table
    std::vector<TextLayout> textLayouts;        // one per text, in the same order
    databuild::Description whole;  // game.json: header, options, tags, embedded images
};

// Whether a table row gives a bare flag ("own", "precise").
bool HasFlag(const TableRow& row, const char* flag);
// Whether text ends with suffix (a source's extension).
bool EndsWith(const std::string& text, std::string_view suffix);
// The whole of a file as text; false when it cannot be read.
bool ReadTextFile(const std::string& path, std::string* text);

// The table file of a kind, relative to the assets folder ("index/sprites.txt").
const char* TableFile(vnl::AssetKind kind);

// Parsers of the folder's text files; each problem is added to errors as
// "file:line: text", and the result is false when there was any.
bool ReadPalette(const std::string& text, const std::string& file, std::vector<PaletteColour>* out,
                 std::vector<std::string>* errors);
bool ReadIndexTable(const std::string& text, const std::string& file, vnl::AssetKind kind,
                    std::vector<TableRow>* out, std::vector<std::string>* errors);
// The text table, relative to the assets folder: the texts the game draws,
// one a line, each with the fonts that draw it.
inline constexpr const char* kTextTableFile = "fonts/texts.txt";
// The text table: per line not blank or a comment ("#" first), the fonts'
// names apart by commas, then the text in double quotes (\" a quote, \\ a
// backslash, \n a line break), then its layout words: "room" and limits
// ("width", "height" or "word", then "<" or "<=", then whole pixels from 1
// to 99999). A line "[group]" names the preview group of the texts below it.
// layouts, when given, gets one entry per text of out.
bool ReadTextTable(const std::string& text, const std::string& file,
                   std::vector<databuild::CheckedText>* out, std::vector<std::string>* errors,
                   std::vector<TextLayout>* layouts = nullptr);
// game.json: a data-builder description that may hold only the whole-file
// items (no sprites, objects, rooms, fonts or scripts: the tables and the
// manifest give them).
bool ReadWholeFile(const std::string& text, const std::string& file, const std::string& folder,
                   databuild::Description* out, std::vector<std::string>* errors);
// Reads palette.txt, every index table, the text table and game.json of the
// folder.
bool ReadAssetFolder(const std::string& folder, AssetFolder* out, std::vector<std::string>* errors);

// A sound as its compiler rendered it (interleaved 16-bit samples at
// 44,100 Hz), kept for the preview and the tests.
struct RenderedSound {
    std::string name;
    std::string source;  // empty: a placeholder
    int32_t channels = 1;
    std::vector<int16_t> samples;
    bool loops = false;  // played looped or restarted: its end leads into its start
};

// The game's data made from a folder: the description to write, what the
// check against the code sees, and the sounds as rendered.
struct GameData {
    databuild::Description description;
    databuild::CheckedAssets checked;
    std::vector<RenderedSound> sounds;
};

// Choices of one build of the data.
struct BuildSwitches {
    // Sounds as in-memory WAV images (type 101) instead of Ogg Vorbis, for
    // tests of that path.
    bool wavSounds = false;
    // A folder of sounds rendered before (game_sound_cache.h): a recipe
    // found there is not rendered again; empty for none.
    std::string soundCache;
    // Whether sounds rendered now are added to that folder.
    bool writeSoundCache = false;
};

// The placeholder name of a gap at index of a kind ("spr_unused_106").
std::string GapName(vnl::AssetKind kind, int32_t index);
// Pixels of extruded edge around each image on the shared texture pages.
constexpr int32_t kSharedPagePadding = 2;
// A sprite's placeholder: one 1 x 1 clear frame on a shared page.
databuild::Sprite PlaceholderSprite(const std::string& name);
// The images of the game's data (game_images.cpp): every sprites and
// tilesets row with a source compiled from its pixel map ("sprites/<name>.px",
// "tilesets/<name>.px"), the others and the gaps their placeholders (a tile
// set one empty 16 x 16 tile); a sprites row whose source is a tile set's map
// is that set's collision sprite, its tiles side by side in one frame with
// precise masks. Sets the sprites, tile sets, the one texture group
// "Default" (every sprite, tile set and font, loaded at the start) and the
// shared pages' padding of d, fills the checked entries of the compiled
// ones, and adds each problem with its file and line to errors. Sprites rows
// may also name generator files (game_generate.h); glyph atlases are
// rasterised from faces of fontDir.
bool CompileImages(const AssetFolder& folder, const std::string& fontDir, databuild::Description* d,
                   databuild::CheckedAssets* checked, std::vector<std::string>* errors);
// The sounds of the game's data (game_sounds.cpp): every sounds row with a
// source rendered from its recipe ("sounds/<name>.sfx": an effect, mono,
// decoded whole on load, type 103; "sounds/<name>.mus": music, stereo,
// decoded while playing, type 102) and encoded as Ogg Vorbis (or WAV, type
// 101, with the switch); rows without one and the gaps 50 ms of silence.
// Every sound is in audio group 0 at its own index, gain 1; the one group
// is "audiogroup_default". Sets d's sounds and groups, fills the checked
// entries and rendered, and adds each problem with its file and line.
bool CompileSounds(const AssetFolder& folder, const BuildSwitches& switches, databuild::Description* d,
                   databuild::CheckedAssets* checked, std::vector<RenderedSound>* rendered,
                   std::vector<std::string>* errors);
// The objects of the game's data (game_objects.cpp): every objects row with
// a source compiled from it ("objects/<name>.json"; its form is described
// there), the others and the gaps their placeholders (the name alone). An
// event runs the code at its unit's place in the manifest; a unit not
// written yet gives an event without code, which the check lists. Fills the
// checked entries and adds each problem with its file.
bool CompileObjects(const AssetFolder& folder, std::span<const vnl::ManifestEntry> manifest,
                    databuild::CheckedAssets* checked, std::vector<databuild::ObjectDescription>* out,
                    std::vector<std::string>* errors);
// The particle systems (game_objects.cpp): every particles row with a
// source compiled from it ("particles/<name>.json"), its emitters given
// PSEM entries in system order; rows without one and the gaps systems
// without emitters. Sets d's emitters and systems.
bool CompileParticleSystems(const AssetFolder& folder, databuild::CheckedAssets* checked, databuild::Description* d,
                            std::vector<std::string>* errors);
// The rooms (game_rooms.cpp): every rooms row with a source compiled from it
// ("rooms/<name>.json"; its form is described there), the others and the
// gaps their placeholders. Instances and layers list instances by place;
// AssignIds numbers them.
bool CompileRooms(const AssetFolder& folder, std::span<const vnl::ManifestEntry> manifest,
                  databuild::CheckedAssets* checked, std::vector<databuild::RoomDescription>* out,
                  std::vector<std::string>* errors);
// A room's placeholder: empty, 720 x 405, with the game's view set-up (8
// views, view 0 the 720 x 405 camera view on a 1280 x 720 port).
databuild::RoomDescription PlaceholderRoom(const std::string& name);
// Makes the game's data: scripts from the manifest, every kind up to its
// table's highest index (placeholders where no compiler has made an entry,
// gaps filled), instance and layer ids assigned, GEN8's last instance id
// the highest placed one. Font sources are face files in fontDir. False
// with the problems in errors.
bool MakeGameData(const AssetFolder& folder, std::span<const vnl::ManifestEntry> manifest,
                  const std::string& fontDir, GameData* out, std::vector<std::string>* errors,
                  const BuildSwitches& switches = {});
// Numbers the rooms' instances from 100000 and their layers from 1, over the
// whole game in room order, so that both are unique; each room's creation
// order and instance layers, which list instances by their place in the
// room, then list ids. Answers the highest id given (99999 when none).
int32_t AssignIds(std::vector<databuild::RoomDescription>* rooms);

// The skill tree's layout (game_layout.cpp): table holds one node a line,
// "<block number> <node id> <prerequisite>" ("-" for the root; "#" starts a
// comment). The nodes are laid out as a radial tree around the room's
// centre: each subtree in a wedge in proportion to its leaves, each node in
// the middle of its wedge as near the centre as lets it stand at least 64
// pixels beyond its parent and from every other node, and every node 64
// pixels inside the room's edge. The room file's instance whose
// pre-creation unit ends "_<block>_PreCreate" gets the node's position;
// out is the room file written anew (the same inputs give the same text).
// False with the problems in errors (every node needs its instance).
bool LayoutTree(const std::string& table, const std::string& tableFile, const std::string& roomText,
                const std::string& roomFile, std::string* out, std::vector<std::string>* errors);

// What the game's code uses, from its manifest header.
databuild::CodeUses GameCodeUses();

// The game's data checked against its code (databuild::CheckAgainstCode on
// GameCodeUses()), and every text the code draws found as a row of the text
// table in each of its fonts (a fault, named "code text <n>", for one the
// table lacks: the table is where its layout is checked and its preview is
// drawn).
std::vector<databuild::Finding> CheckGameAgainstCode(const databuild::CheckedAssets& checked);

// Writes the preview into folder: one contact sheet per sprite group
// ("sprites_<group>.png": every frame at 1x and 4x, index, name and texture
// pages under it), each texture page as the data file gets it with its
// boundary and every frame's place marked ("page_<n>.png"), each compiled
// font's page ("font_<name>.png"), each group of the text table drawn in its
// fonts ("texts_<group>.png": GUI texts at 1x, room-space texts 8/3 times
// larger, each with its measured box and limits), each rendered sound ("sound_<name>.wav")
// and "listing.txt" (every table: index, name, size, origin, frames, page
// kind, and each frame's page and place; for sounds length, peak and
// loudness).
// labelFont is the font file the sheets' labels are drawn with.
bool WritePreview(const AssetFolder& folder, const GameData& data, const std::string& outFolder,
                  const std::string& labelFont, std::string* error);

}  // namespace game

// The check of a game's data against its code: what the code's manifest
// header says it uses (asset indices with their names and constraints,
// names it looks up, its compiled functions) against what the data holds
// (assets with where they come from, object events and room code by unit).
// Every finding is reported at once, each with its file and line or entry.
// Both the sample game and the game check their data with it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runner/vm/authoring_assets.h"
#include "runner/vm/authoring_manifest.h"

namespace databuild {

struct Description;
struct FontDescription;

// What the code uses, as its manifest header lists it.
struct CodeUses {
    std::span<const vnl::ManifestEntry> manifest;
    std::span<const vnl::SpriteUse> sprites;
    std::span<const vnl::AssetUse> sounds;
    std::span<const vnl::ShaderUse> shaders;
    std::span<const vnl::FontUse> fonts;
    std::span<const vnl::AssetUse> tileSets;
    std::span<const vnl::AssetUse> particleSystems;
    std::span<const vnl::AssetUse> curves;
    std::span<const vnl::ObjectUse> objects;
    std::span<const vnl::RoomUse> rooms;
    std::span<const vnl::TileMapUse> tileMaps;
    std::span<const vnl::NameLookup> lookups;
    std::span<const vnl::TextUse> texts;
};

// Code the data runs: a unit named by function name, or by code index
// (unit empty; -1: none).
struct CodeRef {
    std::string unit;
    int32_t code = -1;
};

// One object event: type, sub-event and the code it runs.
struct CheckedEvent {
    int32_t type = 0;
    uint32_t subEvent = 0;
    CodeRef run;
};

// Code a room runs: its creation code or an instance's creation codes.
struct CheckedRoomCode {
    std::string what;  // "creation code", "instance 100004 creation code", ...
    CodeRef run;
};

// A compiled font as the writer writes it: its glyphs (ascending codes) with
// their boxes on the font's page, and what the checks need besides.
struct CheckedGlyph {
    uint32_t ch = 0;
    int32_t x = 0, y = 0, width = 0, height = 0, shift = 0;
};
struct CheckedFont {
    std::string face;  // the face file, for messages
    int32_t ascender = 0;
    int32_t pageWidth = 0, pageHeight = 0;
    std::vector<CheckedGlyph> glyphs;
    std::vector<uint32_t> missing;   // characters of its ranges the face lacks
    bool needsMissingGlyph = false;  // U+25AF must be a glyph
};

// A text the data's text table says is drawn, in which fonts (by name).
struct CheckedText {
    std::string text;  // UTF-8
    std::vector<std::string> fonts;
    std::string where;  // "file:line"
};

// A placed instance as the checks see it: its object by index (-1 with the
// name: an object the table does not have) and where it stands.
struct CheckedInstance {
    int32_t object = -1;
    std::string objectName;
    std::string where;
};

// A tile map of a room: its layer, tile set and size in cells.
struct CheckedTileMap {
    std::string layer;
    int32_t tileSet = -1;
    int32_t width = 0, height = 0;
};

// One asset as the data holds it. Only the members of its kind matter.
struct CheckedAsset {
    bool present = true;
    bool gap = false;          // a placeholder filling an index no table gives
    bool placeholder = false;  // held by its placeholder until its compiler lands
    std::string name;
    std::string where;  // "file:line" or an entry such as "sprite 3"
    int32_t width = 0, height = 0, originX = 0, originY = 0, frames = 0;  // a tile set's frames: its tiles
    vnl::SpritePage page = vnl::SpritePage::Shared;
    std::vector<std::string> uniforms;  // "name:form", forms as in vnl::ShaderUse
    std::vector<std::string> samplers;
    bool raster = true;
    std::vector<CheckedEvent> events;
    std::vector<std::string> layers;
    std::vector<CheckedRoomCode> codes;
    int32_t parent = -1;      // an object's parent
    bool persistent = false;  // an object's persistent flag
    std::vector<CheckedInstance> instances;  // a room's placed instances
    std::vector<CheckedTileMap> tileMaps;    // a room's tile maps
    std::optional<CheckedFont> font;  // a compiled font
};

struct CheckedAssets {
    std::array<std::vector<CheckedAsset>, vnl::kAssetKindCount> kinds;
    std::vector<CheckedText> texts;

    std::vector<CheckedAsset>& operator[](vnl::AssetKind kind) { return kinds[size_t(kind)]; }
    const std::vector<CheckedAsset>& operator[](vnl::AssetKind kind) const {
        return kinds[size_t(kind)];
    }
};

// Faults fail the build; units the code has not written yet and uses still
// held by a placeholder are listed and fail only a strict build.
enum class FindingLevel { Fault, NotYetWritten, Placeholder };

struct Finding {
    FindingLevel level = FindingLevel::Fault;
    std::string where;
    std::string text;
};

// The name of an asset kind in messages ("sprite", "tile set", ...).
const char* AssetKindName(vnl::AssetKind kind);
// The event-type name of compiled event units ("Create", "KeyPress", ...),
// or null for a type without one.
const char* EventTypeName(int32_t type);
// The unit an object's event must run: vnl_Object_<object>_<type>_<sub>;
// empty for a type without a name.
std::string EventUnitName(const std::string& object, int32_t type, uint32_t subEvent);

// A font as the writer would write it, for the checks: rasterised and
// packed as the writer does (the characters of its ranges the face has, and
// U+25AF when it has it); the characters it lacks listed. False with the
// reason in error when the face cannot be read.
bool CheckedFontOf(const FontDescription& font, CheckedFont* out, std::string* error);

// Every finding of the data against the code, in a fixed order. Beside the
// uses of each kind: the checks of every compiled font (a space glyph, an
// ascender above 0, every character of its ranges present in the face,
// U+25AF where needed, visible glyphs advancing and inside their page) and
// the coverage of every drawn text (the code's and the text table's) by
// each font that draws it.
std::vector<Finding> CheckAgainstCode(const CodeUses& uses, const CheckedAssets& data);
// Whether the findings fail the build (strict: any finding does).
bool FindingsFail(const std::vector<Finding>& findings, bool strict);
// One line per finding: "where: text", the listed ones marked
// "(not yet written)" or "(placeholder)".
std::string FormatFindings(const std::vector<Finding>& findings);

// The sprites, objects and rooms of a description as the check sees them,
// their code by index. where names the source (entries are
// "<where>: sprite 3" and so on).
CheckedAssets CheckedAssetsOf(const Description& description, const std::string& where);

}  // namespace databuild

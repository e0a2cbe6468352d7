// Shared by the compilers of the game's structure (objects, rooms and
// particle systems): each source is one JSON object in the form of the data
// builder's reader, with assets named by their table names, code by unit
// name and colours by palette name. The compilers resolve the names and
// hand the result to the data builder's readers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "runner/vm/authoring_manifest.h"

struct json_object;

namespace game {

// A source's text as its JSON object; the problems (not JSON, not one
// object) are added as "source: text". The caller releases it.
json_object* ParseSourceObject(const std::string& text, const std::string& source, std::vector<std::string>* errors);

// A source file's JSON object, with the problems of reading it (cannot be
// read, not JSON, not one object) added as "file: text" naming the row's
// table line. The caller releases it with json_object_put.
json_object* ReadSourceObject(const AssetFolder& folder, vnl::AssetKind kind, const TableRow& row,
                              std::vector<std::string>* errors);

// Whether every member of object is one of allowed; each other one is added
// to errors as "where: unknown member \"m\"".
bool KnownMembers(json_object* object, std::initializer_list<const char*> allowed, const std::string& where,
                  std::vector<std::string>* errors);

// The index of the entry of a kind named name (gap placeholders included),
// or -1.
int32_t IndexByName(const databuild::CheckedAssets& checked, vnl::AssetKind kind, const std::string& name);

// The code index of a unit: its position in the manifest, or -1 when the
// code has not written it yet.
int32_t UnitCode(std::span<const vnl::ManifestEntry> manifest, const std::string& unit);

// A colour as "name" (palette.txt) or "#rrggbb", optionally followed by an
// alpha from 0 to 1 ("foam 0.6"), as the data's colour word: alpha x 255 in
// the top byte, then blue, green, red. False with the reason in error.
bool ColourWord(const std::string& text, const std::vector<PaletteColour>& palette, uint32_t* word,
                std::string* error);

// The member key of object as a text, or empty when absent; false (with a
// problem added) when it is there and not a text.
bool TextMember(json_object* object, const char* key, const std::string& where, std::string* out,
                std::vector<std::string>* errors);

// One source's text compiled as its kind's compiler does with the file of
// row (the entry at row.index of checked gets what the checks see; a room's
// entry is given apart). For the fuzz targets and tests of one source.
bool CompileObjectText(const std::string& text, std::span<const vnl::ManifestEntry> manifest, const TableRow& row,
                       databuild::CheckedAssets* checked, databuild::ObjectDescription* out,
                       std::vector<std::string>* errors);
bool CompileParticleSystemText(const std::string& text, const std::vector<PaletteColour>& palette,
                               const TableRow& row, const databuild::CheckedAssets& checked,
                               databuild::ParticleSystemDescription* system,
                               std::vector<databuild::ParticleEmitterDescription>* emitters,
                               std::vector<std::string>* errors);
bool CompileRoomText(const std::string& text, const std::vector<PaletteColour>& palette,
                     std::span<const vnl::ManifestEntry> manifest, const databuild::CheckedAssets& checked,
                     const TableRow& row, databuild::CheckedAsset* entry, databuild::RoomDescription* out,
                     std::vector<std::string>* errors);

}  // namespace game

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

}  // namespace game

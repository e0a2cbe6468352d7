// The rooms of the game's data from their JSON sources ("rooms/<name>.json"):
//   {"size": [720, 405], "speed": 60, "persistent": false,
//    "creationCode": "vnl_Room_rm_skill_tree_Create",
//    "creationOrder": [1, 0],
//    "layers": [
//      {"name": "Camera", "kind": "instances", "depth": 10000,
//       "instances": [{"object": "obj_camera", "x": 0, "y": 0, "scale": [1, 1],
//                      "angle": 0, "colour": "white 1", "imageIndex": 0,
//                      "imageSpeed": 1, "preCreate": "vnl_RoomCC_rm_x_0_PreCreate",
//                      "create": "vnl_RoomCC_rm_x_0_Create"}]},
//      {"name": "Background", "kind": "background", "depth": 9000, "colour": "night"},
//      {"name": "Decor_bg", "kind": "assets", "depth": 7000, "offset": [0, 0],
//       "sprites": [{"sprite": "spr_cliffs", "x": 0, "y": 0, "frame": 0, "scale": [1, 1],
//                    "colour": "white", "rotation": 0}],
//       "particles": [{"system": "ps_hub_motes", "x": 100, "y": 80}]},
//      {"name": "Tiles_hub", "kind": "tile map", "depth": 5000, "tileSet": "ts_hub",
//       "legend": {".": 0, "#": 1}, "rows": ["....", "####"]},
//      {"name": "Tiles_World", "kind": "tile map", "depth": 5000, "tileSet": "ts_world",
//       "empty": [625, 625]}]}
// Every member is optional but a layer's name and kind; a room without a
// size is 720 x 405, its speed 60. Objects, sprites,
// tile sets and particle systems are named by their table names, code by
// unit name, colours by palette name or #rrggbb with an alpha. No ids are
// given: instances are numbered over the game when the data is made.
// Instances are created in file order unless "creationOrder" lists their
// places (their order in the file, from 0). Without "views" the room has the
// game's view set-up. A tile map is a grid of one character a cell with the
// file's legend of characters to tiles, or "empty" with its size in cells.
#include <json-c/json.h>

#include <map>

#include "game/game_structure.h"
#include "tools/databuild/databuild.h"

namespace game {

namespace {

using vnl::AssetKind;

// The most cells a tile map may have: 2048 x 2048, far above the game's
// largest (625 x 625); what costs memory in proportion to a given size is
// refused above it.
constexpr int64_t kMaxTileCells = int64_t(2048) * 2048;

// Compiles one room. It translates the source's JSON into a second JSON tree, the form, in the
// layout that databuild::RoomsFromJson reads, and notes in entry what the room refers to. Problems
// are gathered in errors while the work goes on, and ok decides at the end whether the form is
// read at all. The references and pointers are borrowed and must outlive the object, which is used
// for a single room.
struct RoomCompiler {
    const std::vector<PaletteColour>& palette;
    std::span<const vnl::ManifestEntry> manifest;
    const databuild::CheckedAssets& checked;
    const TableRow& row;
    // May be null in Fail, which then only clears ok.
    std::vector<std::string>* errors;
    // Filled as the room is read, also when the room fails later; a caller that needs the old
    // entry must pass a copy.
    databuild::CheckedAsset* entry;
    std::string file;
    // Goes from true to false and never back, so one problem anywhere rejects the room, however
    // much is read after it.
    bool ok = true;
    // Counts over all layers, not per layer. The number an instance gets here is its index in the
    // form's instance list and what "creationOrder" refers to.
    int32_t places = 0;  // instances so far, in file order
    std::map<int32_t, std::vector<uint32_t>> cells;  // tile map cells by layer

    // Records a problem and returns, so that one run can report many. Callers decide themselves
    // whether to go on.
    void Fail(const std::string& where, const std::string& text) {
        if (errors) errors->push_back(where + ": " + text);
        ok = false;
    }

    // The pointer is borrowed from o and must not be released. json-c keeps a JSON null as a null
    // pointer, so a member set to null is treated like an absent one.
    static json_object* Member(json_object* o, const char* key) {
        json_object* value = nullptr;
        return json_object_object_get_ex(o, key, &value) ? value : nullptr;
    }

    // Shares the value between both trees and does not clone it. json_object_object_add takes over
    // a reference, so json_object_get adds one first; without it, releasing both trees would free
    // the value twice. An absent member leaves the target as it is, so a default put there earlier
    // survives. The value's type is not looked at here.
    static void Copy(json_object* from, json_object* to, const char* key, const char* as = nullptr) {
        json_object* value = Member(from, key);
        if (value) json_object_object_add(to, as ? as : key, json_object_get(value));
    }

    // A two-number member [a, b] copied to keys a and b.
    void Pair(json_object* from, const char* key, json_object* to, const char* a, const char* b,
              const std::string& where) {
        // An absent member leaves both keys alone, which keeps earlier defaults: "size": [720,
        // 405] sets width 720 and height 405, and no size leaves what Compile put in. The elements
        // are handed on as they are.
        json_object* value = Member(from, key);
        if (!value) return;
        if (!json_object_is_type(value, json_type_array) || json_object_array_length(value) != 2) {
            Fail(where, std::string(key) + " must be two numbers");
            return;
        }
        json_object_object_add(to, a, json_object_get(json_object_array_get_idx(value, 0)));
        json_object_object_add(to, b, json_object_get(json_object_array_get_idx(value, 1)));
    }

    // An asset named by member key as its index under as; -1 with the
    // problem when unknown (or when required and absent).
    int32_t Asset(json_object* from, const char* key, AssetKind kind, const std::string& where,
                  bool required = false) {
        // Name stays empty when the member is absent. TextMember is given the error list itself,
        // so here only ok has to be cleared.
        std::string name;
        if (!TextMember(from, key, where, &name, errors)) {
            ok = false;
            return -1;
        }
        // An optional reference that is absent gives -1 without a problem, as for a background
        // that has only a colour.
        if (name.empty()) {
            if (required) Fail(where, std::string("needs ") + key);
            return -1;
        }
        const int32_t index = IndexByName(checked, kind, name);
        if (index < 0)
            Fail(where, std::string(key) + " \"" + name + "\" is no " + databuild::AssetKindName(kind) + " of " +
                            TableFile(kind));
        return index;
    }

    void Colour(json_object* from, const char* key, json_object* to, const std::string& where) {
        json_object* value = Member(from, key);
        if (!value) return;
        uint32_t word = 0;
        // Holds the message for a value that is not a string. For such a value the || below stops
        // before ColourWord, which otherwise gets the chance to replace the text with its own.
        std::string error = std::string(key) + " must be a text";
        if (!json_object_is_type(value, json_type_string) ||
            !ColourWord(json_object_get_string(value), palette, &word, &error)) {
            Fail(where, error);
            return;
        }
        // Written as 64 bits because the word is unsigned: with the top bit set it would not fit a
        // signed 32-bit number.
        json_object_object_add(to, key, json_object_new_int64(word));
    }

    // A unit named by member key: its code index under as (-1: not written
    // yet) and the checked reference.
    void Unit(json_object* from, const char* key, json_object* to, const char* as, const std::string& what,
              const std::string& where) {
        std::string unit;
        if (!TextMember(from, key, where, &unit, errors)) {
            ok = false;
            return;
        }
        // No unit named: neither the form nor the list of code references gets anything.
        if (unit.empty()) return;
        json_object_object_add(to, as, json_object_new_int(UnitCode(manifest, unit)));
        // The reference keeps the unit's name, so it can still be checked when the form holds only
        // -1. The text in what says which code of the room it is.
        entry->codes.push_back(databuild::CheckedRoomCode{what, databuild::CodeRef{unit, -1}});
    }

    // Each element of the array member key, an object.
    template <typename F>
    void Each(json_object* from, const char* key, const std::string& where, F item) {
        // Calls item for each object in the list, with a place such as "instances 2" added to
        // where for its messages. An absent list is an empty one. An element that is no object is
        // reported and skipped, and the rest are still read.
        json_object* list = Member(from, key);
        if (!list) return;
        if (!json_object_is_type(list, json_type_array)) {
            Fail(where, std::string(key) + " must be an array");
            return;
        }
        for (size_t i = 0; i < json_object_array_length(list); ++i) {
            json_object* element = json_object_array_get_idx(list, i);
            const std::string at = where + " " + key + " " + std::to_string(i);
            if (!element || !json_object_is_type(element, json_type_object)) {
                Fail(at, "must be an object");
                continue;
            }
            item(element, at);
        }
    }

    // Splits what the source nests: the full record of each instance goes to the room-wide list
    // instanceForms, and the layer keeps only the place numbers. With two instances in the first
    // layer and three in the next, the layers hold [0, 1] and [2, 3, 4].
    void Instances(json_object* layer, json_object* layerForm, json_object* instanceForms, const std::string& where) {
        json_object* places = json_object_new_array();
        // The layer's form owns the array from here on, and it is filled afterwards through the
        // borrowed pointer.
        json_object_object_add(layerForm, "instances", places);
        Each(layer, "instances", where, [&](json_object* in, const std::string& at) {
            // On an unknown member the || clears ok, and reading goes on so that further problems
            // of the same instance are reported too. The same pattern stands at the other
            // KnownMembers calls.
            KnownMembers(in, {"object", "x", "y", "scale", "angle", "colour", "imageIndex", "imageSpeed", "preCreate",
                              "create"},
                         at, errors) ||
                (ok = false);
            json_object* form = json_object_new_object();
            std::string objectName;
            TextMember(in, "object", at, &objectName, errors) || (ok = false);
            if (objectName.empty()) Fail(at, "needs object");
            // An object the table does not have is left to the check, which
            // reports it with the others.
            const int32_t object = IndexByName(checked, AssetKind::Object, objectName);
            json_object_object_add(form, "object", json_object_new_int(object));
            Copy(in, form, "x");
            Copy(in, form, "y");
            Copy(in, form, "angle");
            Copy(in, form, "imageIndex");
            Copy(in, form, "imageSpeed");
            Pair(in, "scale", form, "xscale", "yscale", at);
            Colour(in, "colour", form, at);
            // The member is meant, hence this->; the plain name is the local array. The number is
            // the one this instance is about to get.
            const std::string what = "instance " + std::to_string(this->places) + " (" + objectName + ")";
            Unit(in, "create", form, "creationCode", what + " creation code", at);
            Unit(in, "preCreate", form, "preCreationCode", what + " pre-creation code", at);
            // Pushed together with the form below, so entry->instances and instanceForms share the
            // same indices.
            entry->instances.push_back(databuild::CheckedInstance{object, objectName, at});
            json_object_array_add(instanceForms, form);
            // The count goes up only here, after the instance's place has been used in its
            // messages and its record has been added.
            json_object_array_add(places, json_object_new_int(this->places++));
        });
    }

    // Adds both arrays to the layer even when the source has neither, and fills them in file
    // order. Sprite and particle system are required here, so leaving one out is reported and not
    // taken as "none".
    void Assets(json_object* layer, json_object* layerForm, const std::string& where) {
        json_object* sprites = json_object_new_array();
        json_object* particles = json_object_new_array();
        json_object_object_add(layerForm, "sprites", sprites);
        json_object_object_add(layerForm, "particles", particles);
        Each(layer, "sprites", where, [&](json_object* s, const std::string& at) {
            KnownMembers(s, {"name", "sprite", "x", "y", "frame", "scale", "colour", "rotation", "speed"}, at,
                         errors) ||
                (ok = false);
            json_object* form = json_object_new_object();
            Copy(s, form, "name");
            json_object_object_add(form, "index", json_object_new_int(Asset(s, "sprite", AssetKind::Sprite, at, true)));
            Copy(s, form, "x");
            Copy(s, form, "y");
            Copy(s, form, "frame");
            Copy(s, form, "rotation");
            // The source's "speed" is called animationSpeed in the form, the one member here that
            // is copied under another name.
            Copy(s, form, "speed", "animationSpeed");
            Pair(s, "scale", form, "xscale", "yscale", at);
            Colour(s, "colour", form, at);
            json_object_array_add(sprites, form);
        });
        Each(layer, "particles", where, [&](json_object* p, const std::string& at) {
            KnownMembers(p, {"name", "system", "x", "y", "scale", "colour", "rotation"}, at, errors) || (ok = false);
            json_object* form = json_object_new_object();
            Copy(p, form, "name");
            json_object_object_add(form, "asset",
                                   json_object_new_int(Asset(p, "system", AssetKind::ParticleSystem, at, true)));
            // A source has no member for this id, so the form has -1 for each particle system.
            json_object_object_add(form, "systemId", json_object_new_int(-1));
            Copy(p, form, "x");
            Copy(p, form, "y");
            Copy(p, form, "rotation");
            Pair(p, "scale", form, "xscale", "yscale", at);
            Colour(p, "colour", form, at);
            json_object_array_add(particles, form);
        });
    }

    // A non-negative whole number.
    static bool Count(json_object* v, int64_t* out) {
        // Only JSON integers pass; 3.0 is a double and is refused. Null is allowed in, so the
        // result of an array lookup can be passed directly. A negative number is stored in out
        // before it is refused, so out counts only when the result is true.
        if (!v || !json_object_is_type(v, json_type_int)) return false;
        *out = json_object_get_int64(v);
        return *out >= 0;
    }

    // Reads the tile map's size and cells, either as an empty grid or from rows of characters. The
    // cells are not written into the form but kept in the member cells under layerPlace, and
    // Compile moves them into the finished room. Every early return has gone through Fail, so a
    // half-read grid never reaches a room.
    void TileMap(json_object* layer, json_object* layerForm, int32_t layerPlace, const std::string& where,
                 const std::string& name) {
        const int32_t tileSet = Asset(layer, "tileSet", AssetKind::TileSet, where, true);
        json_object_object_add(layerForm, "tileSet", json_object_new_int(tileSet));
        json_object* empty = Member(layer, "empty");
        json_object* rows = Member(layer, "rows");
        json_object* legend = Member(layer, "legend");
        int64_t width = 0, height = 0;
        std::vector<uint32_t> grid;
        // True when both members are there or both are missing; exactly one of them must be given.
        if ((empty != nullptr) == (rows != nullptr)) {
            Fail(where, "a tile map is either \"empty\" with its size or \"rows\" with a \"legend\"");
            return;
        }
        if (empty) {
            if (!json_object_is_type(empty, json_type_array) || json_object_array_length(empty) != 2 ||
                !Count(json_object_array_get_idx(empty, 0), &width) ||
                !Count(json_object_array_get_idx(empty, 1), &height)) {
                Fail(where, "empty must be [width, height] in cells");
                return;
            }
            // Each side alone first, so that the product cannot overflow and
            // an empty side does not let the other run unbounded.
            if (width > kMaxTileCells || height > kMaxTileCells || width * height > kMaxTileCells) {
                Fail(where, "a tile map may have at most " + std::to_string(kMaxTileCells) + " cells");
                return;
            }
            // All cells start as tile 0. The product was bounded just above, so 625 x 625 asks for
            // 390625 cells.
            grid.assign(size_t(width * height), 0);
        } else {
            // Left uninitialised on purpose of the table beside it: an entry is read only when
            // known says that the legend has set it.
            uint32_t tileOf[256];
            bool known[256] = {};
            if (!legend || !json_object_is_type(legend, json_type_object)) {
                Fail(where, "a grid of rows needs a legend of characters to tiles");
                return;
            }
            json_object_object_foreach(legend, key, value) {
                int64_t tile = 0;
                // The size counts bytes, so a character outside ASCII, which takes two or more in
                // UTF-8, is refused. That is what makes a table of 256 entries enough.
                if (std::string(key).size() != 1 || !Count(value, &tile) || tile > int64_t(UINT32_MAX)) {
                    Fail(where, std::string("the legend's \"") + key + "\" is not one character to a tile number");
                    continue;
                }
                // The cast matters where char is signed: a byte above 127 would otherwise become a
                // negative index.
                known[uint8_t(key[0])] = true;
                tileOf[uint8_t(key[0])] = uint32_t(tile);
            }
            if (!json_object_is_type(rows, json_type_array)) {
                Fail(where, "rows must be an array of texts");
                return;
            }
            height = int64_t(json_object_array_length(rows));
            // Also stops when the legend or anything earlier in the room has failed. The grid is
            // then incomplete, but Compile rejects the room before cells are used.
            for (int64_t y = 0; y < height && ok; ++y) {
                json_object* line = json_object_array_get_idx(rows, size_t(y));
                if (!line || !json_object_is_type(line, json_type_string)) {
                    Fail(where, "row " + std::to_string(y) + " is not a text");
                    return;
                }
                const std::string text = json_object_get_string(line);
                // The first row sets the width and the others must match it. The rows "...." and
                // "####" with "." as 0 and "#" as 1 give width 4, height 2 and the cells 0 0 0 0 1
                // 1 1 1.
                if (y == 0) width = int64_t(text.size());
                if (int64_t(text.size()) != width) {
                    Fail(where, "row " + std::to_string(y) + " has " + std::to_string(text.size()) +
                                    " cells, the first has " + std::to_string(width));
                    return;
                }
                // Tested before the row is added, so the grid never grows past the limit.
                if (int64_t(grid.size()) + width > kMaxTileCells) {
                    Fail(where, "a tile map may have at most " + std::to_string(kMaxTileCells) + " cells");
                    return;
                }
                for (size_t x = 0; x < text.size(); ++x) {
                    if (!known[uint8_t(text[x])]) {
                        Fail(where, "row " + std::to_string(y) + " column " + std::to_string(x) + ": \"" +
                                        text.substr(x, 1) + "\" is not in the legend");
                        return;
                    }
                    // Cells are stored row by row from the top, so the cell at (x, y) ends up at y
                    // * width + x.
                    grid.push_back(tileOf[uint8_t(text[x])]);
                }
            }
        }
        // The cells go into the record after reading: exactly width x height.
        json_object_object_add(layerForm, "tileWidth", json_object_new_int64(width));
        json_object_object_add(layerForm, "tileHeight", json_object_new_int64(height));
        // Keyed by the layer's place in the file, which is also its index among the layer forms.
        cells[layerPlace] = std::move(grid);
        entry->tileMaps.push_back(databuild::CheckedTileMap{name, tileSet, int32_t(width), int32_t(height)});
    }

    // Builds the form of one layer and returns it to the caller, who takes ownership. A form comes
    // back even after a problem, so each source layer still has one at its own place. The shared
    // members are read first, then the kind decides which members are allowed and who reads the
    // rest.
    json_object* Layer(json_object* layer, int32_t place, json_object* instanceForms) {
        const std::string where = file + ": layer " + std::to_string(place);
        json_object* form = json_object_new_object();
        if (!layer || !json_object_is_type(layer, json_type_object)) {
            Fail(where, "must be an object");
            return form;
        }
        std::string name, kind;
        if (!TextMember(layer, "name", where, &name, errors) || !TextMember(layer, "kind", where, &kind, errors))
            ok = false;
        if (name.empty()) Fail(where, "needs a name");
        // From here on messages name the layer instead of giving its number, which is easier to
        // find in the source.
        const std::string at = file + ": layer \"" + name + "\"";
        json_object_object_add(form, "name", json_object_new_string(name.c_str()));
        Copy(layer, form, "depth");
        Copy(layer, form, "visible");
        Pair(layer, "offset", form, "xoffset", "yoffset", at);
        entry->layers.push_back(name);
        // Each kind lists the members it allows, so one that belongs to another kind, such as
        // "rows" on a background, is reported and not silently ignored.
        if (kind == "background") {
            KnownMembers(layer, {"name", "kind", "depth", "visible", "offset", "sprite", "colour", "htiled", "vtiled",
                                 "stretch"},
                         at, errors) ||
                (ok = false);
            json_object_object_add(form, "type", json_object_new_int(databuild::LAYER_TYPE_BACKGROUND));
            json_object* background = json_object_new_object();
            // The sprite is optional: without one the form gets -1, and the layer may have just a
            // colour.
            json_object_object_add(background, "sprite",
                                   json_object_new_int(Asset(layer, "sprite", AssetKind::Sprite, at)));
            Colour(layer, "colour", background, at);
            for (const char* key : {"htiled", "vtiled", "stretch"}) Copy(layer, background, key);
            json_object_object_add(form, "background", background);
        } else if (kind == "instances") {
            KnownMembers(layer, {"name", "kind", "depth", "visible", "offset", "instances"}, at, errors) || (ok = false);
            json_object_object_add(form, "type", json_object_new_int(databuild::LAYER_TYPE_INSTANCES));
            // Needs the room-wide list as well, because instances are stored per room and not per
            // layer.
            Instances(layer, form, instanceForms, at);
        } else if (kind == "assets") {
            KnownMembers(layer, {"name", "kind", "depth", "visible", "offset", "sprites", "particles"}, at, errors) ||
                (ok = false);
            json_object_object_add(form, "type", json_object_new_int(databuild::LAYER_TYPE_ASSETS));
            Assets(layer, form, at);
        } else if (kind == "tile map") {
            KnownMembers(layer, {"name", "kind", "depth", "visible", "offset", "tileSet", "empty", "legend", "rows"},
                         at, errors) ||
                (ok = false);
            json_object_object_add(form, "type", json_object_new_int(databuild::LAYER_TYPE_TILEMAP));
            TileMap(layer, form, place, at, name);
        } else {
            Fail(at, "kind \"" + kind + "\" is not background, instances, assets or tile map");
        }
        return form;
    }

    // Sets up the form with defaults, lays the source's members over them, compiles the layers,
    // settles the creation order and has RoomsFromJson turn the form into a room. Only when all of
    // that succeeds is out written.
    bool Compile(json_object* source, databuild::RoomDescription* out) {
        // Must come first: it opens the messages of this room.
        file = row.source;
        KnownMembers(source, {"size", "speed", "persistent", "views", "creationCode", "creationOrder", "layers"}, file,
                     errors) ||
            (ok = false);
        json_object* form = json_object_new_object();
        json_object_object_add(form, "name", json_object_new_string(row.name.c_str()));
        json_object_object_add(form, "entryVersion", json_object_new_int(4));
        // The defaults go in before the copies below. Adding a key that exists replaces its value,
        // so the source wins where it has the member and the default stays where it has not.
        json_object_object_add(form, "speed", json_object_new_int(60));
        json_object_object_add(form, "flags", json_object_new_int(1));  // views on
        // Without a size: the camera view at zoom 1, as a placeholder room.
        json_object_object_add(form, "width", json_object_new_int(int32_t(PlaceholderRoom("").width)));
        json_object_object_add(form, "height", json_object_new_int(int32_t(PlaceholderRoom("").height)));
        Pair(source, "size", form, "width", "height", file);
        Copy(source, form, "speed");
        Copy(source, form, "persistent");
        Copy(source, form, "views");
        Unit(source, "creationCode", form, "creationCode", "creation code", file);
        json_object* instanceForms = json_object_new_array();
        json_object* layerForms = json_object_new_array();
        // Both arrays are attached to the form while empty and filled afterwards. The form owns
        // them, so they are released with it.
        json_object_object_add(form, "instances", instanceForms);
        json_object_object_add(form, "layers", layerForms);
        json_object* layers = Member(source, "layers");
        if (layers && !json_object_is_type(layers, json_type_array)) {
            Fail(file, "layers must be an array");
            // Treated as a room without layers from here on, so the rest can still be checked.
            layers = nullptr;
        }
        const size_t layerCount = layers ? json_object_array_length(layers) : 0;
        // Has to run before the creation order is read, because it is what counts the instances in
        // places.
        for (size_t i = 0; i < layerCount; ++i)
            json_object_array_add(layerForms, Layer(json_object_array_get_idx(layers, i), int32_t(i), instanceForms));
        // Creation order: the file's unless the room lists one, which must
        // name every place once.
        json_object* order = Member(source, "creationOrder");
        json_object* orderForm = json_object_new_array();
        if (order) {
            // One mark per instance, so that a place named twice is noticed.
            std::vector<bool> listed(size_t(places), false);
            const bool isArray = json_object_is_type(order, json_type_array);
            for (size_t i = 0; isArray && i < json_object_array_length(order); ++i) {
                int64_t place = -1;
                // The order of the tests matters: the range is checked before the place is used as
                // an index into listed. With three instances [2, 0, 1] passes, while [0, 0, 1]
                // fails at entry 1.
                if (!Count(json_object_array_get_idx(order, i), &place) || place >= places || listed[size_t(place)]) {
                    Fail(file, "creationOrder entry " + std::to_string(i) +
                                   " is not the place of an instance not listed before (0 to " +
                                   std::to_string(places - 1) + ")");
                    continue;
                }
                listed[size_t(place)] = true;
                json_object_array_add(orderForm, json_object_new_int(int32_t(place)));
            }
            // Together with the test of each entry this makes the list complete: as many entries
            // as instances, all in range and none repeated, means that each is there once. A value
            // that is no array is caught first, so its length is not asked for.
            if (!isArray || int32_t(json_object_array_length(order)) != places)
                Fail(file, "creationOrder must list each of the room's " + std::to_string(places) + " instances once");
        } else {
            // File order: with three instances the list is 0, 1, 2.
            for (int32_t i = 0; i < places; ++i) json_object_array_add(orderForm, json_object_new_int(i));
        }
        json_object_object_add(form, "creationOrder", orderForm);
        // RoomsFromJson reads an array of rooms, so the one form is wrapped in a list, which takes
        // ownership of it.
        json_object* list = json_object_new_array();
        json_object_array_add(list, form);
        std::vector<databuild::RoomDescription> read;
        std::string error;
        // Skipped when a problem was found before, since the form may then lack parts and would
        // only add follow-up messages.
        if (ok && !databuild::RoomsFromJson(list, &read, &error)) Fail(file, error);
        // Releases the form and everything below it. Values shared with the source lose one
        // reference and live on in the source, which the caller releases. It comes before the
        // return so that a failed room is released too.
        json_object_put(list);
        if (!ok) return false;
        databuild::RoomDescription room = std::move(read[0]);
        // A room without views takes those of a placeholder room, the same source as its default
        // size.
        if (room.views.empty()) room.views = PlaceholderRoom(room.name).views;
        if (room.views.size() != 8) {
            Fail(file, "views must hold 8 view records");
            return false;
        }
        // The layers were added in file order, one form for each, so the place in the file is the
        // index in room.layers. The cells are moved, not copied, as a grid can be large.
        for (auto& [place, grid] : cells) room.layers[size_t(place)].cells = std::move(grid);
        // Taken from the finished room and not from the source, so the default size is recorded
        // when none was given.
        entry->width = int32_t(room.width);
        entry->height = int32_t(room.height);
        entry->placeholder = false;
        entry->where = file;
        *out = std::move(room);
        return true;
    }
};

// Compiles a parsed source into entry and out, and leaves source to the caller. On failure out is
// untouched, but entry may already hold part of the new room.
bool CompileRoomSource(json_object* source, const std::vector<PaletteColour>& palette,
                       std::span<const vnl::ManifestEntry> manifest, const databuild::CheckedAssets& checked,
                       const TableRow& row, databuild::CheckedAsset* entry, databuild::RoomDescription* out,
                       std::vector<std::string>* errors) {
    // The compiler only appends to these four lists. Without clearing them, a room compiled twice
    // would hold its layers, codes, instances and tile maps twice.
    entry->layers.clear();
    entry->codes.clear();
    entry->instances.clear();
    entry->tileMaps.clear();
    // The values follow the order of the struct's members, so moving a member means changing this
    // line. The last {} is the file name, which Compile sets; ok, places and cells take their
    // defaults.
    RoomCompiler compiler{palette, manifest, checked, row, errors, entry, {}};
    return compiler.Compile(source, out);
}

}  // namespace

// Compiles a single room from a text instead of from the asset folder. A text that does not parse
// gives a null source, and the && then skips the compiling.
bool CompileRoomText(const std::string& text, const std::vector<PaletteColour>& palette,
                     std::span<const vnl::ManifestEntry> manifest, const databuild::CheckedAssets& checked,
                     const TableRow& row, databuild::CheckedAsset* entry, databuild::RoomDescription* out,
                     std::vector<std::string>* errors) {
    json_object* source = ParseSourceObject(text, row.source, errors);
    const bool ok = source && CompileRoomSource(source, palette, manifest, checked, row, entry, out, errors);
    // json-c accepts null here, so a failed parse needs no case of its own.
    json_object_put(source);
    return ok;
}

// Goes through all room entries even after a failure, so that one run reports the problems of
// every room. The list out is replaced only when all succeed, whereas entries of rooms that
// compiled are updated in checked either way.
bool CompileRooms(const AssetFolder& folder, std::span<const vnl::ManifestEntry> manifest,
                  databuild::CheckedAssets* checked, std::vector<databuild::RoomDescription>* out,
                  std::vector<std::string>* errors) {
    std::map<int32_t, const TableRow*> rows;
    // Rows are found by their own index, so their order in the table does not matter.
    for (const TableRow& row : folder.tables[size_t(AssetKind::Room)]) rows[row.index] = &row;
    bool ok = true;
    std::vector<databuild::RoomDescription> rooms;
    std::vector<databuild::CheckedAsset>& entries = (*checked)[AssetKind::Room];
    for (size_t i = 0; i < entries.size(); ++i) {
        // Stands for a room without a row or without a source. CompileRoomSource overwrites it
        // only on success.
        databuild::RoomDescription room = PlaceholderRoom(entries[i].name);
        const auto row = rows.find(int32_t(i));
        if (row != rows.end() && !row->second->source.empty()) {
            json_object* source = ReadSourceObject(folder, AssetKind::Room, *row->second, errors);
            // Works on a copy because compiling changes the entry step by step; a room that fails
            // then leaves its old entry whole.
            databuild::CheckedAsset compiled = entries[i];
            if (source && CompileRoomSource(source, folder.palette, manifest, *checked, *row->second, &compiled, &room,
                                            errors))
                entries[i] = std::move(compiled);
            else
                ok = false;
            json_object_put(source);
        }
        // Pushed for every entry, failed ones included, so that a room's position in the list
        // stays its index in the table.
        rooms.push_back(std::move(room));
    }
    if (ok) *out = std::move(rooms);
    return ok;
}

}  // namespace game

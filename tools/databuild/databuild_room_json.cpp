// The "rooms" member of the JSON description. Shape (every member optional;
// numbers may be given as texts such as "0xFF00FF00"):
//
// "rooms": [{"name": "rm_a", "caption": null, "width": 640, "height": 480,
//            "speed": 30, "persistent": false, "creationCode": -1, "flags": 0,
//            "entryVersion": 4, "physics": false, "gravityX": 0, "gravityY": 0,
//            "pixToMeters": 0.1, "creationOrder": [100001], "sequences": [0],
//            "views": [{"visible": true, "xview": 0, "yview": 0, "wview": 640,
//                       "hview": 480, "xport": 0, "yport": 0, "wport": 640,
//                       "hport": 480, "hborder": 32, "vborder": 32,
//                       "hspeed": -1, "vspeed": -1, "object": -1}],
//            "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001,
//                           "creationCode": -1, "preCreationCode": -1,
//                           "xscale": 1, "yscale": 1, "imageSpeed": 1,
//                           "imageIndex": 0, "colour": 4294967295, "angle": 0}],
//            "layers": [{"name": "Instances", "id": 1, "type": 2, "depth": 0,
//                        "xoffset": 0, "yoffset": 0, "hspeed": 0, "vspeed": 0,
//                        "visible": true, "effectEnabled": true,
//                        "effectType": null,
//                        "effectParams": [{"type": 0, "name": "n", "value": "1"}],
//                        "instances": [100001],
//                        "background": {"visible": true, "sprite": 0, ...},
//                        "tiles": [...], "sprites": [...], "sequences": [...],
//                        "particles": [...], "texts": [...],
//                        "tileSet": 0, "tileWidth": 2, "tileHeight": 2,
//                        "cells": [1, 2, 3, 4]}]},
//           null]                     (null: an empty room slot)
#include <json-c/json.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "tools/databuild/databuild.h"

namespace databuild {

namespace {

// Fills the description structs from JSON objects. The readers return false on the first problem
// and are chained with ||, so reading stops there and the message travels through the shared error
// pointer, which is not owned and may be null.
struct RoomReader {
    std::string* error;

    // Keeps the first message, so the innermost and most exact one survives when an outer reader
    // fails in its turn. A text already in *error on entry is kept too. The constant false lets
    // callers return the call itself.
    bool Fail(const std::string& text) {
        if (error && error->empty()) *error = text;
        return false;
    }

    // Brings the accepted spellings of a number to one double, which holds any 32-bit integer
    // exactly. Booleans count as 1 and 0. Range and target type are left to the caller.
    bool Number(json_object* value, const char* what, double* out) {
        if (json_object_is_type(value, json_type_int) || json_object_is_type(value, json_type_double)) {
            *out = json_object_get_double(value);
            return true;
        }
        if (json_object_is_type(value, json_type_boolean)) {
            *out = json_object_get_boolean(value) ? 1.0 : 0.0;
            return true;
        }
        if (json_object_is_type(value, json_type_string)) {
            const char* text = json_object_get_string(value);
            char* end = nullptr;
            errno = 0;
            // Base 0 takes the base from the prefix: "0x10" is 16, "010" is 8 and "10" is 10. The
            // end test refuses empty texts and trailing characters, so "12px" and "1.5" fail.
            const long long n = std::strtoll(text, &end, 0);
            if (errno == 0 && end != text && *end == '\0') {
                *out = double(n);
                return true;
            }
            // The second try is for values above the signed 64-bit range, such as
            // "0xFFFFFFFFFFFFFFFF", for which strtoll reports ERANGE. errno must be cleared again
            // or that failure would be taken for this call's.
            errno = 0;
            const unsigned long long u = std::strtoull(text, &end, 0);
            if (errno == 0 && end != text && *end == '\0') {
                *out = double(u);
                return true;
            }
        }
        return Fail(std::string(what) + " is not a number");
    }

    // Reads one optional number into a field of any arithmetic type. The field must hold its
    // default beforehand, because a missing key leaves it untouched.
    template <typename T>
    bool Get(json_object* object, const char* key, T* out) {
        json_object* value = nullptr;
        // json-c hands back JSON null as a null pointer, so a null member counts as missing here
        // and keeps the default.
        if (!json_object_object_get_ex(object, key, &value) || !value) return true;
        double n = 0;
        if (!Number(value, key, &n)) return false;
        // A bool takes any nonzero number as true. Floating-point fields get a plain conversion,
        // while integers go through the range test below.
        if constexpr (std::is_same_v<T, bool>) {
            *out = n != 0;
        } else if constexpr (std::is_floating_point_v<T>) {
            *out = T(n);
        } else {
            // Tested while still a double, since converting an out-of-range value to an integer is
            // undefined. For a uint32_t colour 4294967295 passes, but 4294967296 and -1 are
            // refused. A fraction within range is cut towards zero, so 2.9 becomes 2.
            if (n < double(std::numeric_limits<T>::min()) || n > double(std::numeric_limits<T>::max())) {
                return Fail(std::string(key) + " is out of range");
            }
            *out = T(n);
        }
        return true;
    }

    // Reads an optional text. Numbers are not turned into texts: "name": 5 is an error. The
    // characters are copied, so the result outlives the JSON tree.
    bool Text(json_object* object, const char* key, std::optional<std::string>* out) {
        json_object* value = nullptr;
        if (!json_object_object_get_ex(object, key, &value)) return true;
        // Null is a value of its own here, unlike in Get: it clears the field, whereas a missing
        // key leaves it as it was.
        if (!value) {
            *out = std::nullopt;
            return true;
        }
        if (!json_object_is_type(value, json_type_string)) return Fail(std::string(key) + " must be a text");
        *out = json_object_get_string(value);
        return true;
    }

    // Calls item(element) for every element of the array member key.
    template <typename F>
    bool Each(json_object* object, const char* key, F item) {
        json_object* array = nullptr;
        // A missing or null array counts as empty, which makes every list optional.
        if (!json_object_object_get_ex(object, key, &array) || !array) return true;
        if (!json_object_is_type(array, json_type_array)) return Fail(std::string(key) + " must be an array");
        for (size_t i = 0; i < json_object_array_length(array); ++i) {
            json_object* element = json_object_array_get_idx(array, i);
            // A JSON null element reaches item as a null pointer, so item has to check for it.
            // Elements handled before a failure stay in the caller's vector.
            if (!item(element)) return false;
        }
        return true;
    }

    // Appends the array's numbers to *out without clearing it. Unlike Get, it makes no range test
    // against T.
    template <typename T>
    bool Numbers(json_object* object, const char* key, std::vector<T>* out) {
        return Each(object, key, [&](json_object* v) {
            double n = 0;
            // When Number has already failed, its own message stands; this text is for null
            // elements.
            if (!v || !Number(v, key, &n)) return Fail(std::string(key) + " must hold numbers");
            // Going through int64_t keeps the whole uint32_t range and gives negative numbers a
            // defined result: in cells, 2147483649 stays as it is and -1 becomes 0xFFFFFFFF.
            out->push_back(T(int64_t(n)));
            return true;
        });
    }

    // The null test covers missing elements. Fail runs only when the check does not hold, and its
    // false becomes the result.
    bool Object(json_object* v, const char* what) {
        return (v && json_object_is_type(v, json_type_object)) || Fail(std::string(what) + " must be an object");
    }

    // Reads the sprites and the sequences of a layer, which share one item type; key picks the
    // array and also names it in messages.
    bool Sprites(json_object* o, const char* key, std::vector<SpriteItem>* out) {
        return Each(o, key, [&](json_object* v) {
            SpriteItem s;
            if (!Object(v, key) || !Text(v, "name", &s.name) || !Get(v, "index", &s.index) || !Get(v, "x", &s.x) ||
                !Get(v, "y", &s.y) || !Get(v, "xscale", &s.xscale) || !Get(v, "yscale", &s.yscale) ||
                !Get(v, "colour", &s.colour) || !Get(v, "animationSpeed", &s.animationSpeed) ||
                !Get(v, "speedType", &s.speedType) || !Get(v, "frame", &s.frame) || !Get(v, "rotation", &s.rotation)) {
                return false;
            }
            out->push_back(s);
            return true;
        });
    }

    // Reads all members whatever the layer's type, and leaves it to WriteLayer to pick those that
    // count. codedCells is not set from JSON, so a tile layer read here has its cells coded by
    // EncodeTileCells.
    bool Layer(json_object* v, LayerRecord* l) {
        if (!Object(v, "layer") || !Text(v, "name", &l->name) || !Get(v, "id", &l->id) || !Get(v, "type", &l->type) ||
            !Get(v, "depth", &l->depth) || !Get(v, "xoffset", &l->xoffset) || !Get(v, "yoffset", &l->yoffset) ||
            !Get(v, "hspeed", &l->hspeed) || !Get(v, "vspeed", &l->vspeed) || !Get(v, "visible", &l->visible) ||
            !Get(v, "effectEnabled", &l->effectEnabled) || !Text(v, "effectType", &l->effectType) ||
            !Numbers(v, "instances", &l->instances) || !Get(v, "tileSet", &l->tileSet) ||
            !Get(v, "tileWidth", &l->tileWidth) || !Get(v, "tileHeight", &l->tileHeight) ||
            !Numbers(v, "cells", &l->cells) || !Sprites(v, "sprites", &l->sprites) ||
            !Sprites(v, "sequences", &l->sequences)) {
            return false;
        }
        json_object* b = nullptr;
        // Without this member the background keeps its struct defaults, such as sprite -1 and
        // visible true, even on a background layer.
        if (json_object_object_get_ex(v, "background", &b) && b) {
            BackgroundData& d = l->background;
            if (!Object(b, "background") || !Get(b, "visible", &d.visible) || !Get(b, "reserved", &d.reserved) ||
                !Get(b, "sprite", &d.sprite) || !Get(b, "htiled", &d.htiled) || !Get(b, "vtiled", &d.vtiled) ||
                !Get(b, "stretch", &d.stretch) || !Get(b, "colour", &d.colour) ||
                !Get(b, "imageIndex", &d.imageIndex) || !Get(b, "imageSpeed", &d.imageSpeed) ||
                !Get(b, "speedType", &d.speedType)) {
                return false;
            }
        }
        // The remaining lists are chained with &&, so a bad effect parameter stops the reading
        // before tiles, particles and texts.
        return Each(v, "effectParams",
                    [&](json_object* p) {
                        EffectParamEntry e;
                        // Text needs an optional to write to, while the entry holds plain strings,
                        // hence the two locals. A value must be given as text even when it is a
                        // number: "1" is read, 1 is refused.
                        std::optional<std::string> name, value;
                        if (!Object(p, "effect parameter") || !Get(p, "type", &e.type) || !Text(p, "name", &name) ||
                            !Text(p, "value", &value)) {
                            return false;
                        }
                        // A missing and a null text both end up as an empty string, so the
                        // difference is lost for effect parameters.
                        e.name = name.value_or("");
                        e.value = value.value_or("");
                        l->effectParams.push_back(e);
                        return true;
                    }) &&
               Each(v, "tiles",
                    [&](json_object* p) {
                        // A fresh item per element starts from the struct's defaults, so nothing
                        // carries over from the tile before. An empty object gives a tile with
                        // sprite -1 and scales of 1.
                        TileItem t;
                        if (!Object(p, "tile") || !Get(p, "x", &t.x) || !Get(p, "y", &t.y) ||
                            !Get(p, "sprite", &t.sprite) || !Get(p, "sourceLeft", &t.sourceLeft) ||
                            !Get(p, "sourceTop", &t.sourceTop) || !Get(p, "width", &t.width) ||
                            !Get(p, "height", &t.height) || !Get(p, "xscale", &t.xscale) ||
                            !Get(p, "yscale", &t.yscale) || !Get(p, "colour", &t.colour)) {
                            return false;
                        }
                        l->tiles.push_back(t);
                        return true;
                    }) &&
               Each(v, "particles",
                    [&](json_object* p) {
                        // Name and numbers are filled in before the push, so a particle item with
                        // an error does not reach the layer.
                        ParticleItem s;
                        if (!Object(p, "particle system") || !Text(p, "name", &s.name) ||
                            !Get(p, "systemId", &s.systemId) || !Get(p, "asset", &s.asset) || !Get(p, "x", &s.x) ||
                            !Get(p, "y", &s.y) || !Get(p, "xscale", &s.xscale) || !Get(p, "yscale", &s.yscale) ||
                            !Get(p, "colour", &s.colour) || !Get(p, "rotation", &s.rotation)) {
                            return false;
                        }
                        l->particles.push_back(s);
                        return true;
                    }) &&
               Each(v, "texts", [&](json_object* p) {
                   // The alignments are 8-bit fields, so Get limits them to 0 to 255, and a halign
                   // of 256 is reported as out of range. With no frame size given, both frame
                   // members stay at -1.
                   TextItem t;
                   if (!Object(p, "text item") || !Text(p, "name", &t.name) || !Get(p, "x", &t.x) ||
                       !Get(p, "y", &t.y) || !Get(p, "font", &t.font) || !Get(p, "xscale", &t.xscale) ||
                       !Get(p, "yscale", &t.yscale) || !Get(p, "angle", &t.angle) || !Get(p, "colour", &t.colour) ||
                       !Get(p, "xorigin", &t.xorigin) || !Get(p, "yorigin", &t.yorigin) || !Text(p, "text", &t.text) ||
                       !Get(p, "halign", &t.halign) || !Get(p, "valign", &t.valign) ||
                       !Get(p, "charSpacing", &t.charSpacing) || !Get(p, "lineSpacing", &t.lineSpacing) ||
                       !Get(p, "paragraphSpacing", &t.paragraphSpacing) || !Get(p, "frameWidth", &t.frameWidth) ||
                       !Get(p, "frameHeight", &t.frameHeight) || !Get(p, "wrap", &t.wrap) ||
                       !Get(p, "wrapMode", &t.wrapMode) || !Get(p, "origin", &t.origin)) {
                       return false;
                   }
                   l->texts.push_back(t);
                   return true;
               });
    }

    // Fills a room that starts out with its defaults, so an empty object gives a 640 by 480 room
    // at speed 30. The legacy list lengths have no key here and stay 0.
    bool Room(json_object* v, RoomDescription* r) {
        std::optional<std::string> name;
        if (!Object(v, "room") || !Text(v, "name", &name) || !Text(v, "caption", &r->caption) ||
            !Get(v, "width", &r->width) || !Get(v, "height", &r->height) || !Get(v, "speed", &r->speed) ||
            !Get(v, "persistent", &r->persistent) || !Get(v, "creationCode", &r->creationCode) ||
            !Get(v, "flags", &r->flags) || !Get(v, "entryVersion", &r->entryVersion) ||
            !Get(v, "physics", &r->physics) || !Get(v, "gravityX", &r->gravityX) ||
            !Get(v, "gravityY", &r->gravityY) || !Get(v, "pixToMeters", &r->pixToMeters) ||
            !Numbers(v, "creationOrder", &r->creationOrder) || !Numbers(v, "sequences", &r->sequences)) {
            return false;
        }
        // The room's name is a plain string, so a missing or null name becomes empty; the caption
        // is optional and stays absent.
        r->name = name.value_or("");
        // Views, instances and layers are read in this order after the plain members, and the
        // first failure ends the room.
        return Each(v, "views",
                    [&](json_object* p) {
                        // Members left out keep the view's defaults, among them borders of 32 and
                        // -1 for both speeds and the object.
                        RoomViewRecord w;
                        if (!Object(p, "view") || !Get(p, "visible", &w.visible) || !Get(p, "xview", &w.xview) ||
                            !Get(p, "yview", &w.yview) || !Get(p, "wview", &w.wview) || !Get(p, "hview", &w.hview) ||
                            !Get(p, "xport", &w.xport) || !Get(p, "yport", &w.yport) || !Get(p, "wport", &w.wport) ||
                            !Get(p, "hport", &w.hport) || !Get(p, "hborder", &w.hborder) ||
                            !Get(p, "vborder", &w.vborder) || !Get(p, "hspeed", &w.hspeed) ||
                            !Get(p, "vspeed", &w.vspeed) || !Get(p, "object", &w.object)) {
                            return false;
                        }
                        r->views.push_back(w);
                        return true;
                    }) &&
               Each(v, "instances",
                    [&](json_object* p) {
                        // The key "object" fills objectIndex. Both creation code members stay at
                        // -1 when their keys are left out.
                        RoomInstance n;
                        if (!Object(p, "instance") || !Get(p, "x", &n.x) || !Get(p, "y", &n.y) ||
                            !Get(p, "object", &n.objectIndex) || !Get(p, "id", &n.id) ||
                            !Get(p, "creationCode", &n.creationCode) ||
                            !Get(p, "preCreationCode", &n.preCreationCode) || !Get(p, "xscale", &n.xscale) ||
                            !Get(p, "yscale", &n.yscale) || !Get(p, "imageSpeed", &n.imageSpeed) ||
                            !Get(p, "imageIndex", &n.imageIndex) || !Get(p, "colour", &n.colour) ||
                            !Get(p, "angle", &n.angle)) {
                            return false;
                        }
                        r->instances.push_back(n);
                        return true;
                    }) &&
               Each(v, "layers", [&](json_object* p) {
                   // Built apart from the room and added only once it has been read in full, then
                   // moved, which spares copying its cell and item lists.
                   LayerRecord l;
                   if (!Layer(p, &l)) return false;
                   r->layers.push_back(std::move(l));
                   return true;
               });
    }
};

}  // namespace

// Appends one description per array element to *out, which is not cleared first. On failure the
// rooms read before the bad one remain there, so the caller should rely on the contents only when
// the result is true.
bool RoomsFromJson(json_object* array, std::vector<RoomDescription>* out, std::string* error) {
    // A null array fails this test too, so the caller has to leave the call out when the
    // description has no rooms.
    if (!json_object_is_type(array, json_type_array)) {
        if (error && error->empty()) *error = "rooms must be an array";
        return false;
    }
    RoomReader reader{error};
    for (size_t i = 0; i < json_object_array_length(array); ++i) {
        json_object* v = json_object_array_get_idx(array, i);
        RoomDescription room;
        // A null element still adds an entry, because a room's index is its place in the array.
        // With a room, null and a room, the last one keeps index 2 and WriteRooms leaves slot 1
        // unpointed.
        if (!v) {
            room.present = false;
        } else if (!reader.Room(v, &room)) {
            return false;
        }
        out->push_back(std::move(room));
    }
    return true;
}

}  // namespace databuild

// The JSON description of a game-data file, read with json-c. Shape (every
// member optional; numbers may also be given as texts such as "0x1F"):
//
// {
//   "header": {"version": 15, "quiet": 0, "name": "Game", "folderName": "Game",
//              "displayName": "Game", "gameId": 1, "lastInstanceId": 100000,
//              "lastTileId": 10000000, "windowWidth": 800, "windowHeight": 480,
//              "optionWord": 0, "featureMask": 0, "roomOrder": [0, 1],
//              "gameSpeed": 60},            (null: no GEN8 chunk)
//   "strings": ["more", "table", "entries"],
//   "options": {"marker": -1, "layoutVersion": 2, "bits": 0, "windowColour": 16777215,
//               "entries": [["@@SleepMargin", "5"], ["name", "value"]]},
//   "scripts": [{"name": "vnl_Script_a", "code": 0}, null],
//   "globalScripts": [0], "gameEndCode": [1], "features": ["name"],
//   "tags": {"version": 1, "tags": ["a"], "assets": [{"key": 16777216, "tags": ["a"]}]},
//   "emptyExtensions": true,
//   "rooms": [...]                     (shape in databuild_room_json.cpp)
//   "sprites": [...], "embeddedImages": [...], "texturePageSize": 1024
//                                      (shape in databuild_images_json.cpp)
//   "curves": [...]                    (shape in databuild_curves.h)
//   "particleEmitters": [...], "particleSystems": [...]
//                                      (shape in databuild_particles.h)
// }
//
// A text member given as null is written as "no string".
#include <json-c/json.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "tools/databuild/databuild.h"

namespace databuild {

namespace {

// Reading state: the first error stops everything.
struct Reader {
    // May be null; the reading then works the same and only the reason is lost.
    std::string* error;
    // Needed for the sprites and embedded images, whose members name other files.
    std::string baseDir;

    // Keeps the first message and ignores later ones. The general texts, such as the one for
    // option entries, thus appear only when no inner call has already given a more exact reason.
    bool Fail(const std::string& text) {
        if (error && error->empty()) *error = text;
        return false;
    }

    // Reads a non-negative number from a JSON integer or a text, up to and including max. The
    // target is written only on success.
    bool Unsigned(json_object* value, const char* what, uint64_t max, uint64_t* out) {
        if (json_object_is_type(value, json_type_int)) {
            // The sign has to be tested through the signed getter, because json_object_get_uint64
            // answers 0 for a negative integer and -1 would pass as 0. Values above the signed
            // range are clamped to its maximum by this getter, so they are not mistaken for
            // negative ones.
            if (json_object_get_int64(value) < 0) return Fail(std::string(what) + " must not be negative");
            const uint64_t n = json_object_get_uint64(value);
            if (n <= max) {
                *out = n;
                return true;
            }
        } else if (json_object_is_type(value, json_type_string)) {
            const char* text = json_object_get_string(value);
            char* end = nullptr;
            // Cleared first because strtoull sets errno on overflow but leaves it alone on
            // success.
            errno = 0;
            const unsigned long long n = std::strtoull(text, &end, 0);
            // strtoull accepts "-1" and wraps it to a huge value, hence the look at the first
            // character. The two tests of end refuse a text without digits and one with something
            // after the number.
            if (errno == 0 && end != text && *end == '\0' && text[0] != '-' && n <= max) {
                *out = n;
                return true;
            }
        }
        // Reached by values of another type, by malformed texts and by numbers above max alike.
        return Fail(std::string(what) + " is not a number in range");
    }

    // The type of the target field sets the limit: for a uint8_t, 255 is accepted and 256 is
    // refused rather than cut down to 0. Negative numbers are refused even when T is signed. A
    // missing member leaves the field at its default.
    template <typename T>
    bool Member(json_object* object, const char* key, T* out) {
        json_object* value = nullptr;
        if (!json_object_object_get_ex(object, key, &value)) return true;
        uint64_t n = 0;
        if (!Unsigned(value, key, std::numeric_limits<T>::max(), &n)) return false;
        *out = T(n);
        return true;
    }

    bool Text(json_object* value, const char* what, std::string* out) {
        if (!json_object_is_type(value, json_type_string)) return Fail(std::string(what) + " must be a text");
        *out = json_object_get_string(value);
        return true;
    }

    // Tells three cases apart: a missing member keeps the default, a null clears the value, and a
    // text replaces it. Anything else is an error.
    bool OptionalText(json_object* object, const char* key, std::optional<std::string>* out) {
        json_object* value = nullptr;
        if (!json_object_object_get_ex(object, key, &value)) return true;
        if (!value) {
            *out = std::nullopt;
            return true;
        }
        std::string text;
        if (!Text(value, key, &text)) return false;
        *out = text;
        return true;
    }

    // Answers true with a null result for a missing member and for one given as null, so callers
    // must test the pointer before they use it. A false result may leave a value of the wrong type
    // in it, which must not be used.
    bool Array(json_object* object, const char* key, json_object** out) {
        *out = nullptr;
        if (!json_object_object_get_ex(object, key, out) || !*out) return true;
        if (!json_object_is_type(*out, json_type_array)) return Fail(std::string(key) + " must be an array");
        return true;
    }

    // Appends to the list without clearing it; it expects a fresh one. A bad element stops the
    // reading, with the earlier ones already added.
    bool Words(json_object* array, const char* what, std::vector<uint32_t>* out) {
        for (size_t i = 0; i < json_object_array_length(array); ++i) {
            uint64_t n = 0;
            if (!Unsigned(json_object_array_get_idx(array, i), what, UINT32_MAX, &n)) return false;
            out->push_back(uint32_t(n));
        }
        return true;
    }

    // Like Words, but a null element is an error: the list has no way to hold "no string".
    bool Texts(json_object* array, const char* what, std::vector<std::string>* out) {
        for (size_t i = 0; i < json_object_array_length(array); ++i) {
            std::string text;
            if (!Text(json_object_array_get_idx(array, i), what, &text)) return false;
            out->push_back(text);
        }
        return true;
    }

    // The chain of && stops at the first bad member, so nothing after it is read and its message
    // stands. Members that are not given keep the defaults of Header.
    bool ReadHeader(json_object* o, Header* h) {
        json_object* rooms = nullptr;
        json_object* speed = nullptr;
        bool ok = Member(o, "version", &h->version) && Member(o, "quiet", &h->quiet) &&
                  OptionalText(o, "name", &h->name) && OptionalText(o, "folderName", &h->folderName) &&
                  OptionalText(o, "displayName", &h->displayName) && Member(o, "gameId", &h->gameId) &&
                  Member(o, "lastInstanceId", &h->lastInstanceId) && Member(o, "lastTileId", &h->lastTileId) &&
                  Member(o, "windowWidth", &h->windowWidth) && Member(o, "windowHeight", &h->windowHeight) &&
                  Member(o, "optionWord", &h->optionWord) && Member(o, "featureMask", &h->featureMask) &&
                  Array(o, "roomOrder", &rooms) && (!rooms || Words(rooms, "roomOrder", &h->roomOrder));
        // Read apart from the chain because it may have a fraction, which Member does not accept.
        // Unlike the whole numbers above, it cannot be given as a text.
        if (ok && json_object_object_get_ex(o, "gameSpeed", &speed)) {
            if (!json_object_is_type(speed, json_type_double) && !json_object_is_type(speed, json_type_int)) {
                return Fail("gameSpeed must be a number");
            }
            h->gameSpeed = float(json_object_get_double(speed));
        }
        return ok;
    }

    bool ReadOptions(json_object* o, Options* out) {
        json_object* marker = nullptr;
        // Goes around Member because the marker may be negative, as the -1 in the example above,
        // and Member refuses negative numbers.
        if (json_object_object_get_ex(o, "marker", &marker)) out->marker = json_object_get_int(marker);
        json_object* entries = nullptr;
        if (!Member(o, "layoutVersion", &out->layoutVersion) || !Member(o, "bits", &out->bits) ||
            !Member(o, "windowColour", &out->windowColour) || !Array(o, "entries", &entries)) {
            return false;
        }
        // The null test covers a missing list; the loop then does not run and the options have no
        // entries from here.
        for (size_t i = 0; entries && i < json_object_array_length(entries); ++i) {
            json_object* pair = json_object_array_get_idx(entries, i);
            std::string name;
            std::string value;
            // The shape is checked before the elements are fetched. The pairs are kept in order,
            // and a name given twice is stored twice.
            if (!json_object_is_type(pair, json_type_array) || json_object_array_length(pair) != 2 ||
                !Text(json_object_array_get_idx(pair, 0), "option name", &name) ||
                !Text(json_object_array_get_idx(pair, 1), "option value", &value)) {
                return Fail("each option entry must be [name, value]");
            }
            out->entries.emplace_back(name, value);
        }
        return true;
    }

    bool ReadScripts(json_object* array, std::vector<Script>* out) {
        for (size_t i = 0; i < json_object_array_length(array); ++i) {
            json_object* entry = json_object_array_get_idx(array, i);
            Script script;
            json_object* name = nullptr;
            // A null entry still fills a slot, so the scripts after it keep their index.
            if (!entry) {
                script.present = false;
            } else if (!json_object_object_get_ex(entry, "name", &name) || !Text(name, "script name", &script.name) ||
                       !Member(entry, "code", &script.codeIndex)) {
                return Fail("each script must be null or {\"name\": text, \"code\": number}");
            }
            out->push_back(script);
        }
        return true;
    }

    // Reads the tag names and the tags per asset as two separate lists; a tag used by an asset is
    // not looked up in the first one.
    bool ReadTags(json_object* o, Tags* out) {
        json_object* tags = nullptr;
        json_object* assets = nullptr;
        if (!Member(o, "version", &out->version) || !Array(o, "tags", &tags) || !Array(o, "assets", &assets) ||
            (tags && !Texts(tags, "tag", &out->tags))) {
            return false;
        }
        for (size_t i = 0; assets && i < json_object_array_length(assets); ++i) {
            json_object* entry = json_object_array_get_idx(assets, i);
            AssetTags asset;
            json_object* list = nullptr;
            // An entry may leave out its key or its tags and then keeps the defaults, but a null
            // entry is refused, unlike in the script list.
            if (!entry || !Member(entry, "key", &asset.key) || !Array(entry, "tags", &list) ||
                (list && !Texts(list, "asset tag", &asset.tags))) {
                return Fail("each tagged asset must be {\"key\": number, \"tags\": [texts]}");
            }
            out->assets.push_back(asset);
        }
        return true;
    }

    // Reads the parts one after another and stops at the first failure, which can leave d half
    // filled; the caller throws it away then. For most parts emplace marks the part as present, so
    // it is called only when there is a value that is not null.
    bool ReadAll(json_object* root, Description* d) {
        if (!json_object_is_type(root, json_type_object)) return Fail("the description must be a JSON object");
        json_object* value = nullptr;
        if (json_object_object_get_ex(root, "header", &value)) {
            // A missing header keeps what the Description starts with, a null one leaves none, and
            // an object starts again from the defaults of Header.
            d->header.reset();
            if (value && !ReadHeader(value, &d->header.emplace())) return false;
        }
        // The variable value is reused for all the parts. That works because Array and the json-c
        // lookup both set it to null when the member is missing, so no earlier part shows through.
        if (!Array(root, "strings", &value) || (value && !Texts(value, "string", &d->strings))) return false;
        if (json_object_object_get_ex(root, "options", &value) && value &&
            !ReadOptions(value, &d->options.emplace())) {
            return false;
        }
        // An empty array and a null differ: [] makes a present list with no scripts, while null or
        // a missing member makes no list.
        if (!Array(root, "scripts", &value) || (value && !ReadScripts(value, &d->scripts.emplace()))) return false;
        if (!Array(root, "globalScripts", &value) ||
            (value && !Words(value, "globalScripts", &d->globalScripts.emplace()))) {
            return false;
        }
        if (!Array(root, "gameEndCode", &value) ||
            (value && !Words(value, "gameEndCode", &d->gameEndCode.emplace()))) {
            return false;
        }
        if (!Array(root, "features", &value) || (value && !Texts(value, "feature", &d->features.emplace()))) {
            return false;
        }
        if (json_object_object_get_ex(root, "tags", &value) && value && !ReadTags(value, &d->tags.emplace())) {
            return false;
        }
        if (json_object_object_get_ex(root, "rooms", &value) && value &&
            !RoomsFromJson(value, &d->rooms.emplace(), error)) {
            return false;
        }
        if (json_object_object_get_ex(root, "objects", &value) && value &&
            !ObjectsFromJson(value, &d->objects.emplace(), error)) {
            return false;
        }
        // No array check is needed here, since SpritesFromJson makes its own. It gets the same
        // error string, which is still empty at this point, so its reason is kept.
        if (json_object_object_get_ex(root, "sprites", &value) && value &&
            !SpritesFromJson(value, &d->sprites.emplace(), error, baseDir)) {
            return false;
        }
        // Goes straight into the list without emplace, so an empty array and a missing member come
        // to the same here.
        if (json_object_object_get_ex(root, "embeddedImages", &value) && value &&
            !EmbeddedImagesFromJson(value, &d->embeddedImages, error, baseDir)) {
            return false;
        }
        if (json_object_object_get_ex(root, "curves", &value) && value &&
            !CurvesFromJson(value, &d->curves.emplace(), error)) {
            return false;
        }
        if (json_object_object_get_ex(root, "particleEmitters", &value) && value &&
            !ParticleEmittersFromJson(value, &d->particleEmitters.emplace(), error)) {
            return false;
        }
        if (json_object_object_get_ex(root, "particleSystems", &value) && value &&
            !ParticleSystemsFromJson(value, &d->particleSystems.emplace(), error)) {
            return false;
        }
        if (json_object_object_get_ex(root, "texturePageSize", &value)) {
            // Kept in 64 bits until the range check has passed, so that a large number cannot wrap
            // into the range. A null reads as 0 and is refused.
            const int64_t n = json_object_get_int64(value);
            if (n < 1 || n > 16384) return Fail("texturePageSize must be 1 to 16384");
            d->texturePageSize = int32_t(n);
        }
        if (json_object_object_get_ex(root, "emptyExtensions", &value)) {
            d->emptyExtensions = json_object_get_boolean(value);
        }
        return true;
    }
};

}  // namespace

// Parses the text, reads the tree into a local Description and hands that over only when
// everything was read, so out is untouched on failure.
bool DescriptionFromJson(const std::string& text, Description* out, std::string* error, const std::string& baseDir) {
    // Fail writes only into an empty string, so a message left from an earlier call would hide the
    // new one.
    if (error) error->clear();
    json_tokener_error parseError = json_tokener_success;
    json_object* root = json_tokener_parse_verbose(text.c_str(), &parseError);
    if (!root) {
        if (error) *error = std::string("JSON: ") + json_tokener_error_desc(parseError);
        return false;
    }
    Description d;
    Reader reader{error, baseDir};
    const bool ok = reader.ReadAll(root, &d);
    // Frees the whole tree on success and failure alike. It must come after ReadAll, because the
    // values the lookups hand out there are borrowed from the tree and end with it.
    json_object_put(root);
    if (ok) *out = std::move(d);
    return ok;
}

}  // namespace databuild

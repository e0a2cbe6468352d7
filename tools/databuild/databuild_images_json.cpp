// The JSON form of sprites and embedded images:
//
//   "texturePageSize": 256,
//   "sprites": [{"name": "spr_a", "origin": [8, 8], "version": 1,
//                "speed": 30, "speedType": 0, "bboxMode": 0, "collisionKind": 1,
//                "transparent": false, "smooth": false, "preload": true,
//                "masks": false, "trim": true,
//                "nineSlice": {"left": 1, "top": 1, "right": 1, "bottom": 1,
//                              "enabled": true, "tileModes": [0, 0, 0, 0, 0]},
//                "frames": [{"file": "a.png"},
//                           {"width": 2, "height": 1, "pixels": ["0xFF0000FF", 4278190335]}]},
//               null],
//   "embeddedImages": [{"name": "fallbacktexture", "file": "f.png"}]
//
// A pixel is 0xRRGGBBAA; "version" -1 writes the legacy sprite entry; a null
// sprite is an empty slot. Every frame of a sprite must have the same size,
// but for a skeleton sprite ("skeleton": {"json": "x.json", "atlas":
// "x.atlas"}), whose frames are its atlas pages' images.
#include <json-c/json.h>

#include <cerrno>
#include <cstdlib>

#include "tools/databuild/databuild.h"
#include "tools/databuild/databuild_images.h"

namespace databuild {

namespace {

// One reader serves one conversion call. It holds a pointer to the error and a reference to
// baseDir, so both must outlive it; the two entry points keep it as a local variable. Its methods
// answer false on failure, and each caller passes that false on at once.
struct ImageReader {
    std::string* error;
    const std::string& baseDir;

    // Stores a text only while the error is still empty, so the innermost reason wins: an outer
    // Fail reached afterwards changes nothing. The error string must therefore be empty on entry
    // for a reason to be stored. The false result lets callers write return Fail(...).
    bool Fail(const std::string& text) {
        if (error && error->empty()) *error = text;
        return false;
    }

    // Takes a JSON integer or a text and checks it against the inclusive range lo to hi. A null,
    // boolean or fractional value matches neither type and is refused. The result is written only
    // on success, so a refused value leaves the target as it was.
    bool Number(json_object* value, const char* what, int64_t lo, int64_t hi, int64_t* out) {
        int64_t n = 0;
        if (json_object_is_type(value, json_type_int)) {
            n = json_object_get_int64(value);
        } else if (json_object_is_type(value, json_type_string)) {
            const char* text = json_object_get_string(value);
            char* end = nullptr;
            // strtoll reports overflow through errno and does not clear it, so an old value would
            // make a good number look bad.
            errno = 0;
            // Base 0 picks the base from the prefix: "0x1F" gives 31, "31" gives 31 and "010" is
            // octal, giving 8.
            n = std::strtoll(text, &end, 0);
            // The pointer tests catch what errno does not: end equals text when there were no
            // digits at all, and a leftover character means trailing text, as in "12px".
            if (errno != 0 || end == text || *end != '\0') return Fail(std::string(what) + " is not a number");
        } else {
            return Fail(std::string(what) + " is not a number");
        }
        if (n < lo || n > hi) return Fail(std::string(what) + " is out of range");
        *out = n;
        return true;
    }

    // A missing member is not an error: the target keeps the value it had, which is how the
    // defaults of Sprite and NineSlice survive. A member given as null is present and is refused
    // by Number.
    bool Int(json_object* o, const char* key, int32_t* out) {
        json_object* v = nullptr;
        if (!json_object_object_get_ex(o, key, &v)) return true;
        int64_t n = 0;
        // These bounds make the cast below lossless.
        if (!Number(v, key, INT32_MIN, INT32_MAX, &n)) return false;
        *out = int32_t(n);
        return true;
    }

    // Uses json-c's own conversion to a boolean, so the integer 0 counts as false and other
    // integers as true. It has no failing case; the bool result is there so that calls can be
    // chained with those of Int.
    bool Bool(json_object* o, const char* key, bool* out) {
        json_object* v = nullptr;
        if (json_object_object_get_ex(o, key, &v)) *out = json_object_get_boolean(v);
        return true;
    }

    // The whole text of the file named by the member (relative to baseDir).
    bool ReadText(json_object* o, const char* key, std::string* out) {
        json_object* file = nullptr;
        // A missing member, a null and a non-text all end here, since the type test is false for a
        // null value.
        if (!json_object_object_get_ex(o, key, &file) || !json_object_is_type(file, json_type_string)) {
            return Fail(std::string("a skeleton needs a \"") + key + "\" file name");
        }
        std::string path = json_object_get_string(file);
        // Joins the folder only to relative names: with baseDir "data", "x.json" becomes
        // "data/x.json", while a name starting with a slash is used as given. An empty baseDir
        // leaves the name relative to the working directory.
        if (!baseDir.empty() && !path.empty() && path[0] != '/') path = baseDir + "/" + path;
        std::vector<uint8_t> bytes;
        if (!ReadFileBytes(path, &bytes)) return Fail("cannot read " + path);
        out->assign(bytes.begin(), bytes.end());
        return true;
    }

    // Reads one image from a PNG file or from inline pixels. A "file" member takes precedence:
    // width, height and pixels are then not looked at.
    bool ReadImage(json_object* o, Image* out) {
        if (!o || !json_object_is_type(o, json_type_object)) return Fail("an image must be an object");
        json_object* file = nullptr;
        if (json_object_object_get_ex(o, "file", &file)) {
            if (!json_object_is_type(file, json_type_string)) return Fail("an image file must be a text");
            std::string path = json_object_get_string(file);
            if (!baseDir.empty() && !path.empty() && path[0] != '/') path = baseDir + "/" + path;
            std::string why;
            if (!LoadPngFile(path, out, &why)) return Fail(why);
            return true;
        }
        int32_t w = 0, h = 0;
        json_object* pixels = nullptr;
        if (!Int(o, "width", &w) || !Int(o, "height", &h)) return false;
        // Missing sizes are still 0 and are refused here too. The upper limit bounds the buffer
        // below: 16384 x 16384 x 4 bytes is 2^30.
        if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return Fail("an image needs a width and height of 1 to 16384");
        // The order of the tests matters: the length may be asked only of a value already known to
        // be an array.
        if (!json_object_object_get_ex(o, "pixels", &pixels) || !json_object_is_type(pixels, json_type_array) ||
            json_object_array_length(pixels) != size_t(w) * size_t(h)) {
            return Fail("an image needs \"file\" or width x height \"pixels\"");
        }
        out->width = w;
        out->height = h;
        out->rgba.resize(size_t(w) * size_t(h) * 4);
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
            int64_t p = 0;
            if (!Number(json_object_array_get_idx(pixels, i), "pixel", 0, 0xFFFFFFFFll, &p)) return false;
            // Peels the bytes off from the top with shifts of 24, 16, 8 and 0. For 0xFF8000C0 that
            // stores FF, 80, 00, C0, which is the R, G, B, A order Image wants whatever the byte
            // order of the machine.
            for (int c = 0; c < 4; ++c) out->rgba[i * 4 + size_t(c)] = uint8_t(uint32_t(p) >> (24 - 8 * c));
        }
        return true;
    }

    // Fills a sprite that starts with its defaults. Only "name" and "frames" are required; the
    // other members replace a default when they are present.
    bool ReadSprite(json_object* o, Sprite* s) {
        json_object* v = nullptr;
        if (!json_object_is_type(o, json_type_object)) return Fail("a sprite must be an object or null");
        if (!json_object_object_get_ex(o, "name", &v) || !json_object_is_type(v, json_type_string)) {
            return Fail("a sprite needs a \"name\" text");
        }
        s->name = json_object_get_string(v);
        if (json_object_object_get_ex(o, "origin", &v)) {
            int64_t x = 0, y = 0;
            // The length is checked before the two elements are fetched. If Number refuses one of
            // them, its message is already stored and the general one below is dropped.
            if (!json_object_is_type(v, json_type_array) || json_object_array_length(v) != 2 ||
                !Number(json_object_array_get_idx(v, 0), "origin", INT32_MIN, INT32_MAX, &x) ||
                !Number(json_object_array_get_idx(v, 1), "origin", INT32_MIN, INT32_MAX, &y)) {
                return Fail("a sprite origin must be [x, y]");
            }
            s->originX = int32_t(x);
            s->originY = int32_t(y);
        }
        if (json_object_object_get_ex(o, "speed", &v)) s->playbackSpeed = float(json_object_get_double(v));
        if (!Int(o, "version", &s->version) || !Int(o, "speedType", &s->playbackSpeedType) ||
            !Int(o, "bboxMode", &s->bboxMode) || !Int(o, "collisionKind", &s->collisionKind) ||
            !Bool(o, "transparent", &s->transparent) || !Bool(o, "smooth", &s->smooth) ||
            !Bool(o, "preload", &s->preload) || !Bool(o, "masks", &s->masks) || !Bool(o, "trim", &s->trim)) {
            return false;
        }
        // Int accepts the whole 32-bit range, so the layouts are narrowed down here; 0 is refused
        // along with 4 and above.
        if (s->version != -1 && (s->version < 1 || s->version > 3)) return Fail("a sprite version is -1 or 1 to 3");
        // A null block counts as no block, the same as a missing one.
        if (json_object_object_get_ex(o, "nineSlice", &v) && v) {
            // Built apart and stored once complete. Sides that are not given stay 0, and a block
            // without "enabled" is enabled.
            NineSlice n;
            json_object* modes = nullptr;
            if (!Int(v, "left", &n.left) || !Int(v, "top", &n.top) || !Int(v, "right", &n.right) ||
                !Int(v, "bottom", &n.bottom) || !Bool(v, "enabled", &n.enabled)) {
                return false;
            }
            if (json_object_object_get_ex(v, "tileModes", &modes)) {
                // The count must match the fixed tileModes array, which the loop below fills by
                // index.
                if (!json_object_is_type(modes, json_type_array) || json_object_array_length(modes) != 5) {
                    return Fail("nine-slice tileModes must list 5 numbers");
                }
                for (size_t i = 0; i < 5; ++i) {
                    int64_t m = 0;
                    if (!Number(json_object_array_get_idx(modes, i), "tile mode", INT32_MIN, INT32_MAX, &m)) {
                        return false;
                    }
                    n.tileModes[i] = int32_t(m);
                }
            }
            s->nineSlice = n;
        }
        // Must be read before the frames, because the size check in their loop is skipped when the
        // sprite has a skeleton.
        if (json_object_object_get_ex(o, "skeleton", &v) && v) {
            SkeletonDescription skeleton;
            if (!ReadText(v, "json", &skeleton.json) || !ReadText(v, "atlas", &skeleton.atlas)) return false;
            s->skeleton = std::move(skeleton);
        }
        // The array must be there, but it may be empty; the sprite then has no frames.
        if (!json_object_object_get_ex(o, "frames", &v) || !json_object_is_type(v, json_type_array)) {
            return Fail("a sprite needs a \"frames\" array");
        }
        for (size_t i = 0; i < json_object_array_length(v); ++i) {
            Image image;
            if (!ReadImage(json_object_array_get_idx(v, i), &image)) return false;
            // Comparing with the first frame is enough to keep them all equal. After a 16 x 16
            // frame, one of 16 x 8 is refused, unless the sprite has a skeleton.
            if (!s->skeleton && !s->frames.empty() &&
                (image.width != s->frames[0].width || image.height != s->frames[0].height)) {
                return Fail("the frames of sprite " + s->name + " differ in size");
            }
            s->frames.push_back(std::move(image));
        }
        return true;
    }
};

}  // namespace

// Appends to out as it goes, so after a failure the sprites read before the bad one are still in
// it.
bool SpritesFromJson(json_object* array, std::vector<Sprite>* out, std::string* error, const std::string& baseDir) {
    ImageReader r{error, baseDir};
    if (!json_object_is_type(array, json_type_array)) return r.Fail("sprites must be an array");
    for (size_t i = 0; i < json_object_array_length(array); ++i) {
        json_object* entry = json_object_array_get_idx(array, i);
        Sprite s;
        // An empty slot still takes a place in the list, so later sprites keep their index: in [a,
        // null, b], b stays number 2.
        if (!entry) {
            s.present = false;
        } else if (!r.ReadSprite(entry, &s)) {
            return false;
        }
        out->push_back(std::move(s));
    }
    return true;
}

// Works like SpritesFromJson, but a null entry is an error here, as this list has no empty slots.
bool EmbeddedImagesFromJson(json_object* array, std::vector<EmbeddedImageDescription>* out, std::string* error,
                            const std::string& baseDir) {
    ImageReader r{error, baseDir};
    if (!json_object_is_type(array, json_type_array)) return r.Fail("embeddedImages must be an array");
    for (size_t i = 0; i < json_object_array_length(array); ++i) {
        json_object* entry = json_object_array_get_idx(array, i);
        json_object* name = nullptr;
        EmbeddedImageDescription d;
        if (!entry || !json_object_object_get_ex(entry, "name", &name) ||
            !json_object_is_type(name, json_type_string)) {
            return r.Fail("an embedded image needs a \"name\" text");
        }
        d.name = json_object_get_string(name);
        // The entry is itself the image object: "name" sits beside "file" or the pixel members.
        if (!r.ReadImage(entry, &d.image)) return false;
        out->push_back(std::move(d));
    }
    return true;
}

}  // namespace databuild

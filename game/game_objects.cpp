// The objects and particle systems of the game's data from their JSON
// sources, and the helpers the structure compilers share.
//
// An object ("objects/<name>.json"):
//   {"parent": "obj_light_source", "sprite": "spr_shop", "mask": "spr_shop",
//    "visible": true, "solid": false, "persistent": false, "depth": 0,
//    "events": {"Create_0": null, "KeyPress_77": "vnl_Object_obj_ui_KeyPress_77"}}
// Every member is optional. An event is named by its unit's suffix
// (<type>_<sub>, the type as the compiled units name it); its unit is
// vnl_Object_<name>_<suffix> unless the member gives one. Physics is off.
//
// A particle system ("particles/<name>.json"):
//   {"origin": [0, 0], "drawOrder": 0, "globalSpace": false,
//    "emitters": [{"mode": 0, "number": 2, "sprite": "spr_mote",
//                  "colours": ["haze 0.4", "haze 0.2", "haze 0"], ...}]}
// Emitters take the data builder's emitter form, the sprite by table name
// and the three colours as palette names or #rrggbb with an alpha.
#include <json-c/json.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "game/game_structure.h"
#include "tools/databuild/databuild.h"

namespace game {

using vnl::AssetKind;

// Gives the caller a new reference, to be released with json_object_put, or null once the problem
// has been added. errors may be null, in which case a failure shows only in the result. An array
// or a bare number is valid JSON but is refused here, so later code can look up members without
// checking the root's type.
json_object* ParseSourceObject(const std::string& text, const std::string& source, std::vector<std::string>* errors) {
    json_tokener_error parseError = json_tokener_success;
    json_object* object = json_tokener_parse_verbose(text.c_str(), &parseError);
    if (!object) {
        if (errors) errors->push_back(source + ": JSON: " + json_tokener_error_desc(parseError));
        return nullptr;
    }
    if (!json_object_is_type(object, json_type_object)) {
        if (errors) errors->push_back(source + ": the file holds one JSON object");
        // The parsed value is still owned here and the caller only gets null, so it has to be
        // released before returning.
        json_object_put(object);
        return nullptr;
    }
    return object;
}

// Loads a table row's source, its path taken relative to the asset folder. A file that cannot be
// read is reported with the table's file and line as well, since the mistake may be in the row.
// The caller releases the result, as with ParseSourceObject.
json_object* ReadSourceObject(const AssetFolder& folder, AssetKind kind, const TableRow& row,
                              std::vector<std::string>* errors) {
    const std::string where = std::string(TableFile(kind)) + ":" + std::to_string(row.line);
    std::string text;
    if (!ReadTextFile(folder.path + "/" + row.source, &text)) {
        if (errors) errors->push_back(row.source + ": cannot be read (" + where + ")");
        return nullptr;
    }
    return ParseSourceObject(text, row.source, errors);
}

// Catches misspelt members, which would otherwise be ignored in silence because every member is
// optional. It goes on after a hit, so one run reports all the unknown members. An empty object
// passes.
bool KnownMembers(json_object* object, std::initializer_list<const char*> allowed, const std::string& where,
                  std::vector<std::string>* errors) {
    bool ok = true;
    json_object_object_foreach(object, key, value) {
        (void)value;
        bool known = false;
        // The std::string makes this a comparison of the characters; two const char* would compare
        // addresses.
        for (const char* name : allowed) known = known || std::string(name) == key;
        if (!known) {
            if (errors) errors->push_back(where + ": unknown member \"" + key + "\"");
            ok = false;
        }
    }
    return ok;
}

// The result is the position in the whole table. Entries that are not present never match but
// still count: with a present entry at 0, a gap at 1 and the wanted name at 2, the answer is 2.
// The first match wins, and -1 means there is none.
int32_t IndexByName(const databuild::CheckedAssets& checked, AssetKind kind, const std::string& name) {
    const std::vector<databuild::CheckedAsset>& entries = checked[kind];
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].present && entries[i].name == name) return int32_t(i);
    }
    return -1;
}

// A unit's code is its position in the manifest, so entries without a name are skipped but keep
// their number. An unknown unit gives -1 and no message; CompileObject writes that value into the
// event as it is.
int32_t UnitCode(std::span<const vnl::ManifestEntry> manifest, const std::string& unit) {
    for (size_t i = 0; i < manifest.size(); ++i) {
        if (manifest[i].name && unit == manifest[i].name) return int32_t(i);
    }
    return -1;
}

// Packs alpha, blue, green and red from the top byte down, so red is the lowest byte. "#ff8000
// 0.4" gives r 255, g 128, b 0 and alpha 102, which is 0x660080FF. On failure *word is left alone
// and *error is set, so error must not be null.
bool ColourWord(const std::string& text, const std::vector<PaletteColour>& palette, uint32_t* word,
                std::string* error) {
    std::istringstream in(text);
    std::string colour, alphaText, rest;
    in >> colour >> alphaText >> rest;
    // The text is split at white space, so a third word lands in rest and is refused, as is a text
    // that is empty or blank.
    if (colour.empty() || !rest.empty()) {
        *error = "\"" + text + "\" is not a colour (a palette name or #rrggbb, then an alpha)";
        return false;
    }
    uint32_t r = 0, g = 0, b = 0;
    if (colour[0] == '#') {
        char* end = nullptr;
        // With any length but seven nothing is parsed and end stays null. With the right length,
        // end shows where parsing stopped: in "#12g456" it points at the g, so the text is refused
        // and not read as 0x12.
        const unsigned long rgb = colour.size() == 7 ? std::strtoul(colour.c_str() + 1, &end, 16) : 0;
        if (colour.size() != 7 || !end || *end != '\0') {
            *error = "\"" + colour + "\" is not a colour #rrggbb";
            return false;
        }
        r = (rgb >> 16) & 0xFF;
        g = (rgb >> 8) & 0xFF;
        b = rgb & 0xFF;
    } else {
        const PaletteColour* named = nullptr;
        // The loop does not stop at a match, so if the palette holds a name twice the later entry
        // is used.
        for (const PaletteColour& p : palette) {
            if (p.name == colour) named = &p;
        }
        if (!named) {
            *error = "\"" + colour + "\" is not a colour of the palette";
            return false;
        }
        r = named->r;
        g = named->g;
        b = named->b;
    }
    // A colour given without an alpha is opaque: 1.0 becomes 255.
    double alpha = 1.0;
    if (!alphaText.empty()) {
        char* end = nullptr;
        alpha = std::strtod(alphaText.c_str(), &end);
        // The range test is written as a negation so that "nan", which strtod accepts, is refused
        // too: both comparisons are false for it.
        if (!end || *end != '\0' || !(alpha >= 0.0 && alpha <= 1.0)) {
            *error = "the alpha \"" + alphaText + "\" is not a number from 0 to 1";
            return false;
        }
    }
    // Rounds to the nearest step and does not cut off: 0.5 gives 127.5 and so 128. The range check
    // above keeps the result within 0 to 255, so it fits the top byte.
    const uint32_t a = uint32_t(std::lround(alpha * 255.0));
    *word = (a << 24) | (b << 16) | (g << 8) | r;
    return true;
}

// An absent member, a null and an empty text all return true with *out empty, so callers cannot
// tell them apart. Only a value of another type is a failure.
bool TextMember(json_object* object, const char* key, const std::string& where, std::string* out,
                std::vector<std::string>* errors) {
    out->clear();
    json_object* value = nullptr;
    // The lookup succeeds for a member that is present but null, and hands back a null pointer,
    // hence the second test.
    if (!json_object_object_get_ex(object, key, &value) || !value) return true;
    if (!json_object_is_type(value, json_type_string)) {
        if (errors) errors->push_back(where + ": " + key + " must be a name");
        return false;
    }
    *out = json_object_get_string(value);
    return true;
}

namespace {

// Moves member key of from to to, when given.
void Copy(json_object* from, json_object* to, const char* key) {
    json_object* value = nullptr;
    // The lookup only lends the value while adding it hands a reference over, so json_object_get
    // takes one more. Without it both objects would release the same reference. The value is
    // shared, not cloned.
    if (json_object_object_get_ex(from, key, &value)) json_object_object_add(to, key, json_object_get(value));
}

// Resolves the member key of from, an asset's table name, into to as its
// index; an absent member leaves it out. False with the problem added.
bool NamedIndex(const databuild::CheckedAssets& checked, AssetKind kind, json_object* from, const char* key,
                json_object* to, const std::string& where, std::vector<std::string>* errors) {
    std::string name;
    if (!TextMember(from, key, where, &name, errors)) return false;
    // An empty name counts as not given: the member is left out of the form and nothing is
    // reported.
    if (name.empty()) return true;
    const int32_t index = IndexByName(checked, kind, name);
    if (index < 0) {
        if (errors)
            errors->push_back(where + ": " + key + " \"" + name + "\" is no " + databuild::AssetKindName(kind) +
                              " of " + TableFile(kind));
        return false;
    }
    json_object_object_add(to, key, json_object_new_int(index));
    return true;
}

// An event suffix "<type>_<sub>" as type and sub-event.
bool EventOf(const std::string& suffix, int32_t* type, uint32_t* sub) {
    // The last underscore divides the suffix, so a type name could itself contain underscores.
    const size_t underscore = suffix.rfind('_');
    // The length counted here includes the underscore, so one to nine digits are allowed.
    // "KeyPress_77" has the underscore at 8 and a size of 11, which gives 3 and passes; "Create_"
    // has no digits and fails. Nine digits reach at most 999999999, which fits 32 bits.
    if (underscore == std::string::npos || underscore + 1 >= suffix.size() || suffix.size() - underscore > 10)
        return false;
    // strtoull below would also take leading spaces or a sign, so anything but digits is refused
    // first.
    for (size_t i = underscore + 1; i < suffix.size(); ++i) {
        if (suffix[i] < '0' || suffix[i] > '9') return false;
    }
    const std::string name = suffix.substr(0, underscore);
    // The type number is the position at which the data builder lists the name; numbers without a
    // name are skipped.
    for (int32_t t = 0; t < 16; ++t) {
        const char* typeName = databuild::EventTypeName(t);
        if (typeName && name == typeName) {
            *type = t;
            const unsigned long long n = std::strtoull(suffix.c_str() + underscore + 1, nullptr, 10);
            if (n > UINT32_MAX) return false;
            *sub = uint32_t(n);
            return true;
        }
    }
    return false;
}

// One object's source in the reader's form; fills its checked entry.
bool CompileObject(json_object* source, std::span<const vnl::ManifestEntry> manifest, const TableRow& row,
                   databuild::CheckedAssets* checked, databuild::ObjectDescription* out,
                   std::vector<std::string>* errors) {
    const std::string& where = row.source;
    // ok gathers the result of all the checks, so one pass reports as many problems as it can
    // before giving up.
    bool ok = KnownMembers(source, {"parent", "sprite", "mask", "visible", "solid", "persistent", "depth", "events"},
                           where, errors);
    json_object* form = json_object_new_object();
    json_object_object_add(form, "name", json_object_new_string(row.name.c_str()));
    // These values go over as they stand, with no check of their type here.
    for (const char* key : {"visible", "solid", "persistent", "depth"}) Copy(source, form, key);
    // The call stands before "&& ok" so that it runs, and reports, even after an earlier failure.
    // The parent is found by name among the present entries, so it may be an object that is
    // compiled later.
    ok = NamedIndex(*checked, AssetKind::Object, source, "parent", form, where, errors) && ok;
    ok = NamedIndex(*checked, AssetKind::Sprite, source, "sprite", form, where, errors) && ok;
    ok = NamedIndex(*checked, AssetKind::Sprite, source, "mask", form, where, errors) && ok;
    // The row's index is used unchecked, so it must be a slot of the checked object table.
    databuild::CheckedAsset& entry = (*checked)[AssetKind::Object][size_t(row.index)];
    std::vector<databuild::CheckedEvent> events;
    json_object* eventList = json_object_new_array();
    // The form owns the array from here on; eventList is only borrowed to fill it, and must not be
    // released by itself.
    json_object_object_add(form, "events", eventList);
    json_object* given = nullptr;
    if (json_object_object_get_ex(source, "events", &given) && given) {
        if (!json_object_is_type(given, json_type_object)) {
            if (errors) errors->push_back(where + ": events must map unit suffixes to units (or null)");
            ok = false;
        } else {
            json_object_object_foreach(given, suffix, unitValue) {
                int32_t type = 0;
                uint32_t sub = 0;
                if (!EventOf(suffix, &type, &sub)) {
                    if (errors) errors->push_back(where + ": \"" + suffix + "\" is not an event (Create_0, Step_2, ...)");
                    ok = false;
                    continue;
                }
                // For an object obj_ui the suffix KeyPress_77 gives vnl_Object_obj_ui_KeyPress_77.
                // A name in the file replaces this, which lets an object use another's unit; null
                // keeps it.
                std::string unit = "vnl_Object_" + row.name + "_" + suffix;
                if (unitValue) {
                    if (!json_object_is_type(unitValue, json_type_string)) {
                        if (errors) errors->push_back(where + ": the unit of " + suffix + " must be a name or null");
                        ok = false;
                        continue;
                    }
                    unit = json_object_get_string(unitValue);
                }
                json_object* event = json_object_new_object();
                json_object_object_add(event, "type", json_object_new_int(type));
                // The sub-event is unsigned 32 bits, so it is stored as a 64-bit integer to keep
                // its full range.
                json_object_object_add(event, "sub", json_object_new_int64(sub));
                json_object_object_add(event, "code", json_object_new_int(UnitCode(manifest, unit)));
                json_object_array_add(eventList, event);
                // The same event is recorded twice: in the form by its code number for the reader,
                // and here by unit name for the checked entry.
                events.push_back(databuild::CheckedEvent{type, sub, databuild::CodeRef{unit, -1}});
            }
        }
    }
    // The reader takes an array of objects, so the one form is wrapped in a list. The list then
    // owns the form and all that was added to it, and one release below frees the lot.
    json_object* list = json_object_new_array();
    json_object_array_add(list, form);
    std::vector<databuild::ObjectDescription> read;
    std::string error;
    // The reader only sees a form without known problems, so its message is not a consequence of
    // one already reported.
    if (ok && !databuild::ObjectsFromJson(list, &read, &error)) {
        if (errors) errors->push_back(where + ": " + error);
        ok = false;
    }
    json_object_put(list);
    if (!ok) return false;
    *out = std::move(read[0]);
    // The checked entry changes only after the reader has accepted the object; a failed object
    // leaves it as it was. Parent and persistent come from the reader's result, not from the
    // source text.
    entry.placeholder = false;
    entry.where = row.source;
    entry.events = std::move(events);
    entry.parent = out->parent;
    entry.persistent = out->persistent;
    return true;
}

// One particle system's source: its emitters appended to emitters in file
// order, the system naming them.
bool CompileSystem(json_object* source, const std::vector<PaletteColour>& palette, const TableRow& row,
                   const databuild::CheckedAssets& checked, databuild::ParticleSystemDescription* system,
                   std::vector<databuild::ParticleEmitterDescription>* emitters, std::vector<std::string>* errors) {
    const std::string& where = row.source;
    bool ok = KnownMembers(source, {"origin", "drawOrder", "globalSpace", "emitters"}, where, errors);
    json_object* form = json_object_new_object();
    json_object_object_add(form, "name", json_object_new_string(row.name.c_str()));
    Copy(source, form, "drawOrder");
    Copy(source, form, "globalSpace");
    json_object* origin = nullptr;
    if (json_object_object_get_ex(source, "origin", &origin) && origin) {
        if (!json_object_is_type(origin, json_type_array) || json_object_array_length(origin) != 2) {
            if (errors) errors->push_back(where + ": origin must be [x, y]");
            ok = false;
        } else {
            // The source's array keeps its own reference to each coordinate, so the form needs
            // another one.
            json_object_object_add(form, "xorigin", json_object_get(json_object_array_get_idx(origin, 0)));
            json_object_object_add(form, "yorigin", json_object_get(json_object_array_get_idx(origin, 1)));
        }
    }
    json_object* emitterForms = json_object_new_array();
    json_object* given = nullptr;
    if (json_object_object_get_ex(source, "emitters", &given) && given) {
        if (!json_object_is_type(given, json_type_array)) {
            if (errors) errors->push_back(where + ": emitters must be an array");
            ok = false;
            // Clearing given makes the count below 0, so the loop does not treat the wrong type as
            // an array.
            given = nullptr;
        }
    }
    const size_t count = given ? json_object_array_length(given) : 0;
    json_object* indices = json_object_new_array();
    for (size_t i = 0; i < count; ++i) {
        json_object* e = json_object_array_get_idx(given, i);
        const std::string at = where + ": emitter " + std::to_string(i);
        if (!e || !json_object_is_type(e, json_type_object)) {
            if (errors) errors->push_back(at + " must be an object");
            ok = false;
            continue;
        }
        json_object* copy = nullptr;
        // Works on a deep copy, so the source stays unchanged for the caller. Sprite and colours
        // are dropped from it because the source has them as texts; they return below as an index
        // and as number words, or stay absent when not given. The other members reach the reader
        // unchecked.
        json_object_deep_copy(e, &copy, nullptr);
        json_object_object_del(copy, "sprite");
        json_object_object_del(copy, "colours");
        ok = NamedIndex(checked, AssetKind::Sprite, e, "sprite", copy, at, errors) && ok;
        json_object* colours = nullptr;
        if (json_object_object_get_ex(e, "colours", &colours) && colours) {
            if (!json_object_is_type(colours, json_type_array) || json_object_array_length(colours) != 3) {
                if (errors) errors->push_back(at + ": colours must be three colours");
                ok = false;
            } else {
                json_object* words = json_object_new_array();
                for (size_t c = 0; c < 3; ++c) {
                    json_object* colour = json_object_array_get_idx(colours, c);
                    uint32_t word = 0;
                    // This message stands for a value that is no text; ColourWord replaces it with
                    // its own when the text itself is wrong.
                    std::string error = "colours must be texts";
                    if (!colour || !json_object_is_type(colour, json_type_string) ||
                        !ColourWord(json_object_get_string(colour), palette, &word, &error)) {
                        if (errors) errors->push_back(at + ": " + error);
                        ok = false;
                    }
                    // With an alpha of 0.5 or more the top bit is set and the word exceeds a
                    // signed 32-bit integer, so it is stored as 64 bits.
                    json_object_array_add(words, json_object_new_int64(word));
                }
                json_object_object_add(copy, "colours", words);
            }
        }
        json_object_array_add(emitterForms, copy);
        // Emitters of all systems share one list, and a system refers to its own by position. The
        // list does not grow inside this loop, so its size is the base: with 5 emitters already
        // there, a system with two gets 5 and 6.
        json_object_array_add(indices, json_object_new_int(int32_t(emitters->size() + i)));
    }
    json_object_object_add(form, "emitters", indices);
    json_object* systems = json_object_new_array();
    json_object_array_add(systems, form);
    std::vector<databuild::ParticleEmitterDescription> readEmitters;
    std::vector<databuild::ParticleSystemDescription> readSystems;
    std::string error;
    if (ok && (!databuild::ParticleEmittersFromJson(emitterForms, &readEmitters, &error) ||
               !databuild::ParticleSystemsFromJson(systems, &readSystems, &error))) {
        if (errors) errors->push_back(where + ": " + error);
        ok = false;
    }
    // The two arrays own the forms, the indices and the emitter copies, so both are released on
    // success and failure alike. The source remains the caller's to release.
    json_object_put(systems);
    json_object_put(emitterForms);
    if (!ok) return false;
    *system = std::move(readSystems[0]);
    // Appended only after both reads succeed, in the order the indices were given out above. A
    // failed system adds nothing, so it does not shift the positions of the next one.
    emitters->insert(emitters->end(), readEmitters.begin(), readEmitters.end());
    return true;
}

// Finds a table's rows by asset index. The pointers lead into the folder's own table, so they hold
// only while that table is unchanged. If two rows share an index, the later one is kept.
std::map<int32_t, const TableRow*> RowsOf(const AssetFolder& folder, AssetKind kind) {
    std::map<int32_t, const TableRow*> rows;
    for (const TableRow& row : folder.tables[size_t(kind)]) rows[row.index] = &row;
    return rows;
}

}  // namespace

// Compiles an object from text in memory; row still supplies the name, the index and the source
// name used in messages. The parsed object lives only for this call.
bool CompileObjectText(const std::string& text, std::span<const vnl::ManifestEntry> manifest, const TableRow& row,
                       databuild::CheckedAssets* checked, databuild::ObjectDescription* out,
                       std::vector<std::string>* errors) {
    json_object* source = ParseSourceObject(text, row.source, errors);
    const bool ok = source && CompileObject(source, manifest, row, checked, out, errors);
    // source is null when parsing failed, and json_object_put accepts that.
    json_object_put(source);
    return ok;
}

// Compiles one system from text in memory. Its emitters are added behind those already in the
// list, and its indices count from there, so the same list must be passed for systems that belong
// together. The checked table is not changed, so the entry's placeholder mark is left to the
// caller.
bool CompileParticleSystemText(const std::string& text, const std::vector<PaletteColour>& palette,
                               const TableRow& row, const databuild::CheckedAssets& checked,
                               databuild::ParticleSystemDescription* system,
                               std::vector<databuild::ParticleEmitterDescription>* emitters,
                               std::vector<std::string>* errors) {
    json_object* source = ParseSourceObject(text, row.source, errors);
    const bool ok = source && CompileSystem(source, palette, row, checked, system, emitters, errors);
    json_object_put(source);
    return ok;
}

// Builds one description for each slot of the checked table, so that a position in the result is
// the object's index. *out is written only if all the sources compile, but the checked entries of
// objects that did compile are already updated by then.
bool CompileObjects(const AssetFolder& folder, std::span<const vnl::ManifestEntry> manifest,
                    databuild::CheckedAssets* checked, std::vector<databuild::ObjectDescription>* out,
                    std::vector<std::string>* errors) {
    const auto rows = RowsOf(folder, AssetKind::Object);
    bool ok = true;
    std::vector<databuild::ObjectDescription> objects;
    for (size_t i = 0; i < (*checked)[AssetKind::Object].size(); ++i) {
        databuild::ObjectDescription object;
        object.name = (*checked)[AssetKind::Object][i].name;
        const auto row = rows.find(int32_t(i));
        // A slot with no row, or a row with no source, is no error: its description keeps just the
        // name.
        if (row != rows.end() && !row->second->source.empty()) {
            json_object* source = ReadSourceObject(folder, AssetKind::Object, *row->second, errors);
            // A failure does not end the loop; "&& ok" comes last so that the remaining objects
            // are still compiled and their problems reported.
            ok = source && CompileObject(source, manifest, *row->second, checked, &object, errors) && ok;
            json_object_put(source);
        }
        objects.push_back(std::move(object));
    }
    if (ok) *out = std::move(objects);
    return ok;
}

// Works like CompileObjects, with one more result: the emitter list that the systems share, which
// grows from system to system in table order. The description d is left untouched if anything
// fails.
bool CompileParticleSystems(const AssetFolder& folder, databuild::CheckedAssets* checked, databuild::Description* d,
                            std::vector<std::string>* errors) {
    const auto rows = RowsOf(folder, AssetKind::ParticleSystem);
    bool ok = true;
    std::vector<databuild::ParticleSystemDescription> systems;
    std::vector<databuild::ParticleEmitterDescription> emitters;
    std::vector<databuild::CheckedAsset>& entries = (*checked)[AssetKind::ParticleSystem];
    for (size_t i = 0; i < entries.size(); ++i) {
        databuild::ParticleSystemDescription system;
        system.name = entries[i].name;
        const auto row = rows.find(int32_t(i));
        if (row != rows.end() && !row->second->source.empty()) {
            json_object* source = ReadSourceObject(folder, AssetKind::ParticleSystem, *row->second, errors);
            if (source && CompileSystem(source, folder.palette, *row->second, *checked, &system, &emitters, errors))
                entries[i].placeholder = false;
            else
                ok = false;
            json_object_put(source);
        }
        // Slots without a source are added too, so that later systems keep their index.
        systems.push_back(std::move(system));
    }
    if (!ok) return false;
    // Emitters and systems are replaced together, because the systems hold positions in exactly
    // this emitter list.
    d->particleEmitters = std::move(emitters);
    d->particleSystems = std::move(systems);
    return true;
}

}  // namespace game

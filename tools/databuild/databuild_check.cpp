// The check of a game's data against its code's manifest header.
#include "tools/databuild/databuild_check.h"

#include <cstring>
#include <set>
#include <sstream>

#include "tools/databuild/databuild.h"
#include "tools/databuild/databuild_check_fonts.h"

namespace databuild {

namespace {

using vnl::AssetKind;

// The object or room a unit is named for: vnl_Object_<object>_<type>_<sub>,
// vnl_Room_<room>_Create, vnl_RoomCC_<room>_<n>_Create or _PreCreate. The
// name is empty for a unit of neither form.
struct UnitOwner {
    // Stays Object unless OwnerOf recognises one of the room forms, so a unit of neither form also
    // carries this kind. Callers must therefore look at the name as well as the kind.
    AssetKind kind = AssetKind::Object;
    std::string name;
};

// Cuts the suffix off in place and leaves the text untouched when it returns false. Text no longer
// than the suffix is refused, so a successful cut leaves at least one character: "door_Create"
// without "_Create" becomes "door", while "_Create" alone fails.
bool StripSuffix(std::string* text, const std::string& suffix) {
    if (text->size() <= suffix.size() ||
        text->compare(text->size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    text->resize(text->size() - suffix.size());
    return true;
}

// Strips "_<digits>" from the end.
bool StripNumber(std::string* text) {
    const size_t underscore = text->rfind('_');
    // The last underscore must have something on both sides: "door_12" becomes "door", while "_12"
    // and "door_" fail and stay as they are.
    if (underscore == std::string::npos || underscore + 1 == text->size() || underscore == 0)
        return false;
    for (size_t i = underscore + 1; i < text->size(); ++i) {
        if ((*text)[i] < '0' || (*text)[i] > '9') return false;
    }
    text->resize(underscore);
    return true;
}

// Peels the name from the end, because object and room names may contain underscores themselves.
// For vnl_Object_door_left_KeyPress_13 the prefix goes first, then "_13", then "_KeyPress", which
// leaves "door_left". If a step fails, the owner's name stays empty.
UnitOwner OwnerOf(const std::string& unit) {
    UnitOwner owner;
    // Writes the remainder when the prefix matches, and takes it afresh from the whole unit name.
    // A branch that has already cut something off rest therefore can't spoil the attempt of a
    // later branch.
    const auto after = [&](const char* prefix, std::string* rest) {
        const size_t n = std::strlen(prefix);
        if (unit.compare(0, n, prefix) != 0) return false;
        *rest = unit.substr(n);
        return true;
    };
    std::string rest;
    if (after("vnl_Object_", &rest) && StripNumber(&rest)) {
        // The range must cover the numbers EventTypeName knows, the highest being 14; numbers
        // without a name are skipped. The underscore put before the name matters: "door_PreCreate"
        // ends in "Create" but not in "_Create", so it isn't taken for a Create event of an object
        // "door_Pre".
        for (int32_t type = 0; type < 16; ++type) {
            const char* name = EventTypeName(type);
            if (name && StripSuffix(&rest, std::string("_") + name)) {
                owner.name = rest;
                return owner;
            }
        }
    } else if (after("vnl_RoomCC_", &rest) &&
               (StripSuffix(&rest, "_PreCreate") || StripSuffix(&rest, "_Create")) &&
               StripNumber(&rest)) {
        owner.kind = AssetKind::Room;
        owner.name = rest;
    } else if (after("vnl_Room_", &rest) && StripSuffix(&rest, "_Create")) {
        owner.kind = AssetKind::Room;
        owner.name = rest;
    }
    return owner;
}

// Holds the state of one run: the checks append to findings in the order they are called, and
// Events fills usedUnits for UnusedUnits to read. The uses and the data are held by reference, and
// several checks keep pointers into the data, so both must outlive the checker and stay unchanged
// while it runs.
struct Checker {
    const CodeUses& uses;
    const CheckedAssets& data;
    std::vector<Finding> findings;
    std::set<std::string> usedUnits;

    void Add(FindingLevel level, const std::string& where, const std::string& text) {
        findings.push_back(Finding{level, where, text});
    }

    static std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

    // Builds the text that messages use for an index, such as "sprite 3". It looks nothing up, so
    // it also works for an index outside the table.
    static std::string Entry(AssetKind kind, int32_t index) {
        return std::string(AssetKindName(kind)) + " " + std::to_string(index);
    }

    // The entry the code's index refers to, or null after reporting that it
    // has none (or only a gap's placeholder).
    const CheckedAsset* Used(AssetKind kind, int32_t index, const char* name,
                             const char* note = "") {
        const std::vector<CheckedAsset>& entries = data[kind];
        const std::string entry = Entry(kind, index);
        // The sign is tested before the cast to size_t, and the bounds before the element is read.
        // An entry that exists but is marked not present counts the same as an index past the end.
        // With no asset to point to, the finding uses the entry text as its location.
        if (index < 0 || size_t(index) >= entries.size() || !entries[size_t(index)].present) {
            Add(FindingLevel::Fault, entry,
                entry + " " + Quoted(name) + note + " is used by the code, and the data has no " +
                    AssetKindName(kind) + " there");
            return nullptr;
        }
        const CheckedAsset& asset = entries[size_t(index)];
        if (asset.gap) {
            Add(FindingLevel::Fault, asset.where,
                entry + " " + Quoted(name) + note +
                    " is used by the code, and the data leaves it a gap");
            return nullptr;
        }
        // A wrong name usually means the table is shifted or reordered. Returning null keeps the
        // caller from checking the code's constraints against some other asset, which would bury
        // this finding under others that follow from it.
        if (asset.name != name) {
            Add(FindingLevel::Fault, asset.where,
                entry + " must be " + Quoted(name) +
                    ", as the code refers to it by that index (the data names it " +
                    Quoted(asset.name) + ")");
            return nullptr;
        }
        return &asset;
    }

    // Constraints are checked on compiled entries only; a placeholder's use
    // is listed instead.
    bool Compiled(AssetKind kind, int32_t index, const CheckedAsset& asset) {
        // Reports the placeholder as a side effect, so callers with no constraints to check still
        // call it and ignore the result.
        if (!asset.placeholder) return true;
        Add(FindingLevel::Placeholder, asset.where,
            Entry(kind, index) + " " + Quoted(asset.name) + " is still its placeholder");
        return false;
    }

    // A negative size, origin or frame count in a use means the code doesn't care about that
    // value. Size, origin, frames and page are tested independently, so one sprite can give up to
    // four findings.
    void Sprites() {
        for (const vnl::SpriteUse& use : uses.sprites) {
            const CheckedAsset* asset = Used(AssetKind::Sprite, use.index, use.name);
            if (!asset || !Compiled(AssetKind::Sprite, use.index, *asset)) continue;
            const std::string entry = Entry(AssetKind::Sprite, use.index) + " " + Quoted(use.name);
            const auto pair = [](int32_t a, int32_t b, const char* sep) {
                return std::to_string(a) + sep + std::to_string(b);
            };
            // Width and height are constrained separately: a use of 64 by -1 accepts a 64 x 16
            // sprite and a 64 x 48 one, but not a 32 x 16 one.
            if ((use.width >= 0 && use.width != asset->width) ||
                (use.height >= 0 && use.height != asset->height)) {
                Add(FindingLevel::Fault, asset->where,
                    entry + " is " + pair(asset->width, asset->height, " x ") +
                        ", the code needs " + pair(use.width, use.height, " x "));
            }
            if ((use.originX >= 0 && use.originX != asset->originX) ||
                (use.originY >= 0 && use.originY != asset->originY)) {
                Add(FindingLevel::Fault, asset->where,
                    entry + " has its origin at (" + pair(asset->originX, asset->originY, ", ") +
                        "), the code needs (" + pair(use.originX, use.originY, ", ") + ")");
            }
            if (use.frames >= 0 && use.frames != asset->frames) {
                Add(FindingLevel::Fault, asset->where,
                    entry + " has " + std::to_string(asset->frames) + " frames, the code needs " +
                        std::to_string(use.frames));
            }
            // A shared use holds on any page; the others need theirs.
            if (use.page != vnl::SpritePage::Shared && use.page != asset->page) {
                // Indexed by the numeric value of SpritePage, so the texts must stay in the order
                // of that enum and grow with it.
                static const char* const kPlaced[] = {
                    "on a shared page", "alone on a page of its size",
                    "alone on a power-of-two page", "as a mask only"};
                Add(FindingLevel::Fault, asset->where,
                    entry + " is packed " + kPlaced[size_t(asset->page)] + ", the code needs it " +
                        kPlaced[size_t(use.page)]);
            }
        }
    }

    // Splits on whitespace, and runs of it give no empty words. A null list counts as an empty
    // one, so a use may leave out its uniforms, samplers or layers.
    static std::vector<std::string> Words(const char* text) {
        std::vector<std::string> words;
        std::istringstream in(text ? text : "");
        for (std::string word; in >> word;) words.push_back(word);
        return words;
    }

    // Turns a uniform's form into words for a message: "i" is an int, "1" a single float, "3"
    // becomes "3 floats" and "[8]" becomes "an array of 8 floats". For an array the first and last
    // characters are dropped as the brackets.
    static std::string FormText(const std::string& form) {
        if (form == "i") return "an int";
        if (form == "1") return "1 float";
        if (!form.empty() && form[0] == '[')
            return "an array of " + form.substr(1, form.size() - 2) + " floats";
        return form + " floats";
    }

    void Shaders() {
        for (const vnl::ShaderUse& use : uses.shaders) {
            const CheckedAsset* asset = Used(AssetKind::Shader, use.index, use.name);
            if (!asset || !Compiled(AssetKind::Shader, use.index, *asset)) continue;
            const std::string entry = Entry(AssetKind::Shader, use.index) + " " + Quoted(use.name);
            for (const std::string& uniform : Words(use.uniforms)) {
                // An entry without a colon stands for a single float: "uTime" gives the name uTime
                // and the form "1", "uTint:4" gives uTint and "4". When find returns npos, substr
                // takes the whole word as the name.
                const size_t colon = uniform.find(':');
                const std::string name = uniform.substr(0, colon);
                const std::string form =
                    colon == std::string::npos ? "1" : uniform.substr(colon + 1);
                const std::string* declared = nullptr;
                for (const std::string& d : asset->uniforms) {
                    // The colon is part of the comparison, so uTime doesn't match a declared
                    // "uTimeScale:1". The second test accepts a declaration written without a
                    // form. If a name is declared twice, the later one counts.
                    if (d.compare(0, name.size() + 1, name + ":") == 0 || d == name) declared = &d;
                }
                if (!declared) {
                    Add(FindingLevel::Fault, asset->where,
                        entry + " has no uniform " + name + " (the code passes " + FormText(form) +
                            ")");
                    // Without a declaration there is no form to compare, and the code below reads
                    // through the pointer.
                    continue;
                }
                const size_t dc = declared->find(':');
                // The same default as for the code's side, so a declared "uTime" agrees with a
                // passed "uTime:1". After that the two forms are compared as plain text.
                const std::string declaredForm =
                    dc == std::string::npos ? "1" : declared->substr(dc + 1);
                if (declaredForm != form) {
                    Add(FindingLevel::Fault, asset->where,
                        entry + " declares uniform " + name + " as " + FormText(declaredForm) +
                            ", the code passes " + FormText(form));
                }
            }
            // Samplers have no form, so the bare name has to match in full.
            for (const std::string& sampler : Words(use.samplers)) {
                bool found = false;
                for (const std::string& d : asset->samplers) found = found || d == sampler;
                if (!found)
                    Add(FindingLevel::Fault, asset->where, entry + " has no sampler " + sampler);
            }
        }
    }

    void Fonts() {
        for (const vnl::FontUse& use : uses.fonts) {
            const CheckedAsset* asset = Used(AssetKind::Font, use.index, use.name);
            if (!asset || !Compiled(AssetKind::Font, use.index, *asset)) continue;
            // The demand runs one way: a use that doesn't ask for a raster font accepts either
            // sort. Glyphs and text coverage are left to CheckFontsAndTexts.
            if (use.raster && !asset->raster) {
                Add(FindingLevel::Fault, asset->where,
                    Entry(AssetKind::Font, use.index) + " " + Quoted(use.name) +
                        " is a distance-field font, the code needs a raster one");
            }
        }
    }

    // Serves the kinds whose uses carry no more than an index and a name. Compiled is called just
    // for the placeholder finding it may add.
    void Plain(AssetKind kind, std::span<const vnl::AssetUse> list) {
        for (const vnl::AssetUse& use : list) {
            const CheckedAsset* asset = Used(kind, use.index, use.name);
            if (asset) Compiled(kind, use.index, *asset);
        }
    }

    // The note for objects created at run time is placed inside the message, between the name and
    // "is used by the code", hence its leading and trailing commas. It changes the wording, not
    // the check.
    void Objects() {
        for (const vnl::ObjectUse& use : uses.objects) {
            const CheckedAsset* asset =
                Used(AssetKind::Object, use.index, use.name,
                     use.createdAtRunTime ? ", which the code creates at run time," : "");
            if (asset) Compiled(AssetKind::Object, use.index, *asset);
        }
    }

    void Rooms() {
        for (const vnl::RoomUse& use : uses.rooms) {
            const CheckedAsset* asset = Used(AssetKind::Room, use.index, use.name);
            if (!asset || !Compiled(AssetKind::Room, use.index, *asset)) continue;
            // The use lists its layers in one string separated by whitespace, so a layer the code
            // looks up must have no space in its name. Names are compared exactly, including case.
            for (const std::string& layer : Words(use.layers)) {
                bool found = false;
                for (const std::string& l : asset->layers) found = found || l == layer;
                if (!found) {
                    Add(FindingLevel::Fault, asset->where,
                        Entry(AssetKind::Room, use.index) + " " + Quoted(use.name) +
                            " has no layer " + Quoted(layer) + ", which the code looks up");
                }
            }
        }
    }

    // Here the code knows a name but no index, so a present entry anywhere in the kind's table
    // will do. The finding has no entry to point to and uses the kind and name as its location.
    void Lookups() {
        for (const vnl::NameLookup& lookup : uses.lookups) {
            bool found = false;
            for (const CheckedAsset& asset : data[lookup.kind])
                found = found || (asset.present && asset.name == lookup.name);
            if (!found) {
                Add(FindingLevel::Fault,
                    std::string(AssetKindName(lookup.kind)) + " " + Quoted(lookup.name),
                    std::string("the code looks up the ") + AssetKindName(lookup.kind) + " " +
                        Quoted(lookup.name) + " by name, and no " + AssetKindName(lookup.kind) +
                        " has it");
            }
        }
    }

    // The manifest entry a reference names, or -1 (the unit's name, when it
    // has one, in *unit; with a code index past the manifest it is empty).
    int32_t Resolve(const CodeRef& run, std::string* unit) const {
        // A unit name takes precedence over a code index. When the name isn't in the manifest,
        // *unit is still set, which lets Unit tell a unit that is yet to be written from a code
        // index that leads nowhere.
        if (!run.unit.empty()) {
            *unit = run.unit;
            for (size_t i = 0; i < uses.manifest.size(); ++i) {
                if (run.unit == uses.manifest[i].name) return int32_t(i);
            }
            return -1;
        }
        // A code index is a position in the manifest, so reordering the manifest changes what data
        // that refers to code by index runs.
        if (run.code >= 0 && size_t(run.code) < uses.manifest.size()) {
            *unit = uses.manifest[size_t(run.code)].name;
            return run.code;
        }
        unit->clear();
        return -1;
    }

    // Gives the unit's name when the data used one, and otherwise the index with the name it
    // resolved to, as in "code 12 (vnl_Room_hall_Create)", so the reader can find the number in
    // the data.
    static std::string Describe(const CodeRef& run, const std::string& unit) {
        if (!run.unit.empty()) return run.unit;
        return "code " + std::to_string(run.code) + (unit.empty() ? "" : " (" + unit + ")");
    }

    // The unit of one event or room code: it must be an event unit of the
    // manifest whose name passes `fits`; one the code has not written is
    // listed.
    template <typename Fits>
    void Unit(const std::string& where, const std::string& what, const CodeRef& run,
              const std::string& expected, Fits fits) {
        // Neither a name nor an index means that nothing is run here, which is allowed. Callers
        // can therefore pass on the code fields of rooms and instances without testing them first.
        if (run.unit.empty() && run.code < 0) return;
        std::string unit;
        const int32_t index = Resolve(run, &unit);
        if (run.unit.empty() && index < 0) {
            Add(FindingLevel::Fault, where,
                what + " names code " + std::to_string(run.code) +
                    ", which is not in the manifest");
            return;
        }
        // The name is judged before its absence from the manifest. A misspelt or misplaced name is
        // thus a Fault, and just a name that fits but has no code yet is listed as not yet
        // written.
        if (!fits(unit)) {
            Add(FindingLevel::Fault, where,
                what + " names " + Describe(run, unit) + ", which is not " + expected);
            return;
        }
        // Only a reference by name gets this far with a negative index, since a bad code index has
        // already returned above.
        if (index < 0) {
            Add(FindingLevel::NotYetWritten, where,
                what + " names " + unit + ", which the code has not written yet");
            return;
        }
        if (uses.manifest[size_t(index)].kind != vnl::ManifestKind::Event) {
            Add(FindingLevel::Fault, where,
                what + " names " + unit + ", which the manifest lists as no event unit");
            return;
        }
        // Recorded after the checks have passed. A unit that is run just from the wrong place is
        // not counted as used, so UnusedUnits reports it as well.
        usedUnits.insert(unit);
    }

    static bool StartsWith(const std::string& text, const std::string& prefix) {
        return text.compare(0, prefix.size(), prefix) == 0;
    }

    // Sends the code of present objects and rooms through Unit. It must run before UnusedUnits,
    // which takes whatever is missing from usedUnits as unused.
    void Events() {
        for (const CheckedAsset& object : data[AssetKind::Object]) {
            if (!object.present) continue;
            const std::string prefix = "vnl_Object_" + object.name + "_";
            for (const CheckedEvent& event : object.events) {
                const std::string what = "event " + std::to_string(event.type) + "/" +
                                         std::to_string(event.subEvent) + " of " + object.name;
                // Empty for an event type without a name, such as 4. No exact name can be demanded
                // then, so a unit beginning with the object's prefix passes. For type 3, sub-event
                // 0 of "door" the unit must be exactly vnl_Object_door_Step_0.
                const std::string expected = EventUnitName(object.name, event.type, event.subEvent);
                Unit(object.where, what, event.run, expected.empty() ? prefix + "..." : expected,
                     [&](const std::string& unit) {
                         return expected.empty() ? StartsWith(unit, prefix) : unit == expected;
                     });
            }
        }
        for (const CheckedAsset& room : data[AssetKind::Room]) {
            if (!room.present) continue;
            for (const CheckedRoomCode& code : room.codes) {
                Unit(room.where, "the " + code.what + " of " + room.name, code.run,
                     "a unit of " + room.name, [&](const std::string& unit) {
                         // Room code comes in several name forms, so the owner is worked out from
                         // the unit instead of building one expected name. The kind is compared
                         // too, because an object and a room may share a name.
                         const UnitOwner owner = OwnerOf(unit);
                         return owner.kind == AssetKind::Room && owner.name == room.name;
                     });
            }
        }
    }

    // The placed instances over the game: each of an object the table has,
    // and a persistent object placed once at most.
    void Placements() {
        const std::vector<CheckedAsset>& objects = data[AssetKind::Object];
        // Runs parallel to the object table: placed[i] collects the instances of object i across
        // the rooms, in room order. Its pointers lead into the data's own instance lists.
        std::vector<std::vector<const CheckedInstance*>> placed(objects.size());
        for (const CheckedAsset& room : data[AssetKind::Room]) {
            if (!room.present) continue;
            for (const CheckedInstance& instance : room.instances) {
                if (instance.object < 0 || size_t(instance.object) >= objects.size() ||
                    !objects[size_t(instance.object)].present) {
                    // Data that names its objects gives an unknown one by name; data that uses
                    // indices leaves objectName empty, and the index is shown instead.
                    const std::string name = instance.objectName.empty()
                                                 ? Entry(AssetKind::Object, instance.object)
                                                 : Quoted(instance.objectName);
                    Add(FindingLevel::Fault, instance.where,
                        "an instance of " + name + ", an object the table does not have");
                    // The instance must not reach the line below, where its object index would lie
                    // outside placed or belong to an absent entry.
                    continue;
                }
                placed[size_t(instance.object)].push_back(&instance);
            }
        }
        for (size_t i = 0; i < objects.size(); ++i) {
            if (!objects[i].persistent || placed[i].size() < 2) continue;
            // Starts at 1 because the first placement is the legitimate one. Three placements give
            // two findings, each at its own instance, and both say "3 times" and point back to the
            // first.
            for (size_t n = 1; n < placed[i].size(); ++n) {
                Add(FindingLevel::Fault, placed[i][n]->where,
                    Quoted(objects[i].name) + " is persistent and placed " + std::to_string(placed[i].size()) +
                        " times over the game (first at " + placed[i][0]->where +
                        "): it would be there twice once its first instance moved on");
            }
        }
    }

    // Parent chains that come back to an object, each loop reported once
    // at its lowest index.
    void ParentLoops() {
        // Walks up the parents from each object in turn. With the parents 2 -> 5 -> 7 -> 2, the
        // walk from 2 returns to 2 and meets no lower index, so it is reported; the walks from 5
        // and 7 also return but pass 2, so they stay silent.
        const std::vector<CheckedAsset>& objects = data[AssetKind::Object];
        for (size_t start = 0; start < objects.size(); ++start) {
            std::string chain = objects[start].name;
            int32_t at = objects[start].parent;
            bool loops = false, lowest = true;
            // The step limit ends a walk that enters a loop its start isn't part of: if 1 has the
            // parent 5 in a loop of 5 and 7, it never comes back to 1. A loop through the whole
            // table still closes on the last permitted step. A parent outside the table, such as
            // -1, ends the chain normally.
            for (size_t steps = 0; steps < objects.size() && at >= 0 && size_t(at) < objects.size(); ++steps) {
                chain += " -> " + objects[size_t(at)].name;
                // Tested before lowest is updated, since the start isn't greater than itself. An
                // object that is its own parent is found here on the first step.
                if (size_t(at) == start) {
                    loops = true;
                    break;
                }
                lowest = lowest && size_t(at) > start;
                at = objects[size_t(at)].parent;
            }
            if (loops && lowest) {
                Add(FindingLevel::Fault, objects[start].where,
                    Entry(AssetKind::Object, int32_t(start)) + " " + Quoted(objects[start].name) +
                        ": its parent chain loops (" + chain + ")");
            }
        }
    }

    // Layer names the runner would take for layer effects.
    void EffectLayers() {
        // Goes through the present rooms of the table, including those the code makes no use of.
        // The match is on the prefix with its underscore and is case-sensitive, so a layer named
        // "filters" passes.
        const std::vector<CheckedAsset>& rooms = data[AssetKind::Room];
        for (size_t i = 0; i < rooms.size(); ++i) {
            if (!rooms[i].present) continue;
            for (const std::string& layer : rooms[i].layers) {
                if (StartsWith(layer, "effect_") || StartsWith(layer, "filter_")) {
                    Add(FindingLevel::Fault, rooms[i].where,
                        Entry(AssetKind::Room, int32_t(i)) + " " + Quoted(rooms[i].name) + " has a layer " +
                            Quoted(layer) +
                            ": a name beginning \"effect_\" or \"filter_\" makes the runner create layer effects");
                }
            }
        }
    }

    // The tile maps the code reads: large enough, on their tile set, which
    // holds the tiles the code writes.
    void TileMaps() {
        const std::vector<CheckedAsset>& rooms = data[AssetKind::Room];
        const std::vector<CheckedAsset>& sets = data[AssetKind::TileSet];
        for (const vnl::TileMapUse& use : uses.tileMaps) {
            if (use.room < 0 || size_t(use.room) >= rooms.size()) continue;  // reported with the room's use
            const CheckedAsset& room = rooms[size_t(use.room)];
            // A gap or placeholder room can't be expected to hold the tile maps yet, so checking
            // it would give misleading faults.
            if (!room.present || room.gap || room.placeholder) continue;
            const std::string what = Entry(AssetKind::Room, use.room) + " " + Quoted(room.name) + ": tile map " +
                                     Quoted(use.layer);
            // Searched by layer name; if two tile maps share the name, the later one is checked.
            const CheckedTileMap* map = nullptr;
            for (const CheckedTileMap& m : room.tileMaps) {
                if (m.layer == use.layer) map = &m;
            }
            if (!map) {
                Add(FindingLevel::Fault, room.where, what + " is not there, and the code reads it");
                continue;
            }
            // These are minimums, so a larger map passes. There is no continue here, because a
            // wrong tile set is worth reporting in the same run as a wrong size.
            if (map->width < use.minWidth || map->height < use.minHeight) {
                Add(FindingLevel::Fault, room.where,
                    what + " is " + std::to_string(map->width) + " x " + std::to_string(map->height) +
                        " cells, the code needs at least " + std::to_string(use.minWidth) + " x " +
                        std::to_string(use.minHeight));
            }
            if (map->tileSet != use.tileSet) {
                // The map's tile set index comes from the data and may be -1 or past the table, in
                // which case the index is shown instead of a name.
                const std::string on = map->tileSet >= 0 && size_t(map->tileSet) < sets.size()
                                           ? Quoted(sets[size_t(map->tileSet)].name)
                                           : Entry(AssetKind::TileSet, map->tileSet);
                Add(FindingLevel::Fault, room.where,
                    what + " is on tile set " + on + ", the code needs " + Entry(AssetKind::TileSet, use.tileSet));
                // On the wrong tile set, its tile count says nothing about the set the code
                // expects.
                continue;
            }
            if (use.tileSet < 0 || size_t(use.tileSet) >= sets.size()) continue;  // reported with the set's use
            const CheckedAsset& set = sets[size_t(use.tileSet)];
            // A placeholder's tile count isn't the final one, so it is listed and not compared.
            // Otherwise the use's tiles is a count: 40 means that tiles 0 to 39 are written, so
            // the set must hold at least 40.
            if (set.placeholder) {
                Add(FindingLevel::Placeholder, room.where,
                    what + " is on " + Quoted(set.name) + ", still its placeholder");
            } else if (set.frames < use.tiles) {
                Add(FindingLevel::Fault, room.where,
                    what + " is on " + Quoted(set.name) + ", which holds " + std::to_string(set.frames) +
                        " tiles; the code writes tiles 0 to " + std::to_string(use.tiles - 1));
            }
        }
    }

    // Whether the object or room an unused unit belongs to is still its
    // placeholder, which runs no code yet.
    bool HeldByPlaceholder(const std::string& unit) const {
        const UnitOwner owner = OwnerOf(unit);
        // A unit of no known form has no owner. Without this test, its empty name could match a
        // placeholder that has no name.
        if (owner.name.empty()) return false;
        for (const CheckedAsset& asset : data[owner.kind]) {
            if (asset.present && asset.placeholder && asset.name == owner.name) return true;
        }
        return false;
    }

    // Goes by what Events recorded, so it has to come after it. Manifest entries of other kinds
    // are passed over, because no object event or room is expected to run them.
    void UnusedUnits() {
        for (const vnl::ManifestEntry& entry : uses.manifest) {
            if (entry.kind != vnl::ManifestKind::Event || usedUnits.count(entry.name)) continue;
            if (HeldByPlaceholder(entry.name)) {
                Add(FindingLevel::Placeholder, entry.name,
                    std::string(entry.name) + " waits for its object's or room's compiled entry");
            } else {
                Add(FindingLevel::Fault, entry.name,
                    std::string("the manifest's event unit ") + entry.name +
                        " is run by no object event, room or instance code");
            }
        }
    }
};

}  // namespace

// The kind is used as an index without a range check, so it must be one of the real kinds.
const char* AssetKindName(vnl::AssetKind kind) {
    static const char* const kNames[] = {"sprite",          "sound", "shader", "font", "tile set",
                                         "particle system", "curve", "object", "room"};
    // Stops the build when a kind is added or removed without its name. It can't notice a change
    // of order, so the names have to be kept in the order of AssetKind by hand.
    static_assert(std::size(kNames) == size_t(vnl::kAssetKindCount));
    return kNames[size_t(kind)];
}

// These names are parts of unit names: EventUnitName builds with them and OwnerOf strips them, so
// changing one changes which units match. A new type above 15 would also need a longer loop in
// OwnerOf. The gaps, such as 4, 11 and 13, return null, which both callers test for.
const char* EventTypeName(int32_t type) {
    switch (type) {
        case 0:
            return "Create";
        case 1:
            return "Destroy";
        case 2:
            return "Alarm";
        case 3:
            return "Step";
        case 5:
            return "Keyboard";
        case 6:
            return "Mouse";
        case 7:
            return "Other";
        case 8:
            return "Draw";
        case 9:
            return "KeyPress";
        case 10:
            return "KeyRelease";
        case 12:
            return "CleanUp";
        case 14:
            return "PreCreate";
        default:
            return nullptr;
    }
}

// The counterpart of OwnerOf: "door", type 9 and sub-event 13 give vnl_Object_door_KeyPress_13,
// from which OwnerOf gets "door" back.
std::string EventUnitName(const std::string& object, int32_t type, uint32_t subEvent) {
    const char* typeName = EventTypeName(type);
    if (!typeName) return std::string();
    return "vnl_Object_" + object + "_" + typeName + "_" + std::to_string(subEvent);
}

// The order of the calls is the order of the findings in the report. The one real dependency is
// that Events comes before UnusedUnits.
std::vector<Finding> CheckAgainstCode(const CodeUses& uses, const CheckedAssets& data) {
    Checker c{uses, data, {}, {}};
    c.Sprites();
    c.Plain(AssetKind::Sound, uses.sounds);
    c.Shaders();
    c.Fonts();
    // Appends to the same list, so the findings on glyphs and texts follow those on the font uses.
    CheckFontsAndTexts(uses, data, &c.findings);
    c.Plain(AssetKind::TileSet, uses.tileSets);
    c.Plain(AssetKind::ParticleSystem, uses.particleSystems);
    c.Plain(AssetKind::Curve, uses.curves);
    c.Objects();
    c.Rooms();
    c.Placements();
    c.ParentLoops();
    c.EffectLayers();
    c.TileMaps();
    c.Lookups();
    c.Events();
    c.UnusedUnits();
    // A member of a local object is copied on return unless it is moved explicitly.
    return std::move(c.findings);
}

// An empty list passes in strict mode too, since the loop never runs.
bool FindingsFail(const std::vector<Finding>& findings, bool strict) {
    for (const Finding& f : findings) {
        if (strict || f.level == FindingLevel::Fault) return true;
    }
    return false;
}

// Faults get no mark, so an unmarked line is one that fails an ordinary build. Each line ends in a
// newline, and no findings give an empty string.
std::string FormatFindings(const std::vector<Finding>& findings) {
    std::string text;
    for (const Finding& f : findings) {
        text += f.where + ": " + f.text;
        if (f.level == FindingLevel::NotYetWritten) text += " (not yet written)";
        if (f.level == FindingLevel::Placeholder) text += " (placeholder)";
        text += "\n";
    }
    return text;
}

// Fills in sprites, objects and rooms; the other kinds stay empty. A use of a sound or shader
// checked against this result is reported as missing unless the caller adds those entries.
CheckedAssets CheckedAssetsOf(const Description& d, const std::string& where) {
    CheckedAssets out;
    const auto at = [&](AssetKind kind, size_t i) {
        return where + ": " + AssetKindName(kind) + " " + std::to_string(i);
    };
    if (d.sprites) {
        // Absent entries are added too, with present false. Skipping them would shift the later
        // ones, and a position in the vector must equal the asset's index.
        for (size_t i = 0; i < d.sprites->size(); ++i) {
            const Sprite& s = (*d.sprites)[i];
            CheckedAsset a;
            a.present = s.present;
            a.name = s.name;
            a.where = at(AssetKind::Sprite, i);
            a.originX = s.originX;
            a.originY = s.originY;
            a.frames = int32_t(s.frames.size());
            // The first frame gives the sprite's size. A sprite without frames stays at 0 x 0,
            // which fails a use that asks for a positive size.
            if (!s.frames.empty()) {
                a.width = s.frames[0].width;
                a.height = s.frames[0].height;
            }
            out[AssetKind::Sprite].push_back(std::move(a));
        }
    }
    if (d.objects) {
        for (size_t i = 0; i < d.objects->size(); ++i) {
            const ObjectDescription& o = (*d.objects)[i];
            CheckedAsset a;
            a.present = o.present;
            a.name = o.name.value_or("");
            a.where = at(AssetKind::Object, i);
            a.parent = o.parent;
            a.persistent = o.persistent;
            // The unit name is left empty, so Resolve finds the code by its index in the manifest.
            for (const ObjectEvent& e : o.events)
                a.events.push_back(CheckedEvent{e.type, e.subEvent, CodeRef{{}, e.code}});
            out[AssetKind::Object].push_back(std::move(a));
        }
    }
    if (d.rooms) {
        for (size_t i = 0; i < d.rooms->size(); ++i) {
            const RoomDescription& r = (*d.rooms)[i];
            CheckedAsset a;
            a.present = r.present;
            a.name = r.name;
            a.where = at(AssetKind::Room, i);
            for (const LayerRecord& layer : r.layers) {
                // A layer without a name isn't listed, as nothing could look it up. If it is a
                // tile map, it is still recorded below, under an empty layer name.
                if (layer.name) a.layers.push_back(*layer.name);
                if (layer.type == LAYER_TYPE_TILEMAP) {
                    a.tileMaps.push_back(CheckedTileMap{layer.name.value_or(""), layer.tileSet, layer.tileWidth,
                                                        layer.tileHeight});
                }
            }
            // Added whether or not the room has creation code; a negative index is passed over in
            // Unit.
            a.codes.push_back(CheckedRoomCode{"creation code", CodeRef{{}, r.creationCode}});
            for (const RoomInstance& instance : r.instances) {
                const std::string id = "instance " + std::to_string(instance.id);
                // Builds on a.where, which must therefore be set before this loop. An instance's
                // location then reads like "game: room 2 instance 100004". The object is given by
                // index, so objectName stays empty.
                a.instances.push_back(CheckedInstance{instance.objectIndex, {}, a.where + " " + id});
                // Both codes of the instance are listed under the room, as Events checks them
                // against the room's name and not the object's. A room with two instances ends up
                // with five entries, counting its own creation code.
                a.codes.push_back(
                    CheckedRoomCode{id + " creation code", CodeRef{{}, instance.creationCode}});
                a.codes.push_back(CheckedRoomCode{id + " pre-creation code",
                                                  CodeRef{{}, instance.preCreationCode}});
            }
            out[AssetKind::Room].push_back(std::move(a));
        }
    }
    return out;
}

}  // namespace databuild

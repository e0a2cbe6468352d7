// The check of game data against the code's manifest header: a small code
// fixture and data that agrees with it, then one fault at a time, each
// reported with its file and line or entry; several faults at once are all
// reported; units not yet written and placeholder uses are listed without
// failing unless strict. Also the readers of the assets folder's text files
// and the numbering of instances and layers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "tools/databuild/databuild_check.h"

namespace {

using databuild::CheckedAsset;
using databuild::CheckedAssets;
using databuild::Finding;
using databuild::FindingLevel;
using vnl::AssetKind;

// The code of the fixture: two scripts' worth of events, a sprite with its
// constraints, a shader with uniforms, a font, two objects (one created at
// run time), two rooms with their codes, and names looked up.
constexpr vnl::ManifestEntry kManifest[] = {
    {"vnl_GlobalScript_scr_setup", vnl::ManifestKind::GlobalScript},
    {"vnl_Object_obj_hero_Create_0", vnl::ManifestKind::Event},
    {"vnl_Object_obj_hero_KeyPress_77", vnl::ManifestKind::Event},
    {"vnl_Object_obj_spark_Step_2", vnl::ManifestKind::Event},
    {"vnl_Room_rm_town_Create", vnl::ManifestKind::Event},
    {"vnl_RoomCC_rm_town_0_PreCreate", vnl::ManifestKind::Event},
};
// Each row gives index, name, width, height, origin x, origin y, frame count and page rule. Index
// 1 is left out on purpose: the code does not use it, so the data may hold a gap there.
constexpr vnl::SpriteUse kSprites[] = {
    {0, "spr_hero", 24, 32, 12, 32, 4, vnl::SpritePage::Shared},
    {2, "spr_noise", 128, 128, 0, 0, 1, vnl::SpritePage::OwnPowerOfTwo},
};
// In the uniform list the part after the colon is the form the code passes: u_uvs:4 is reported as
// 4 floats and u_count:i as an int. The sampler stands in its own member, since it is matched
// against the shader's samplers and not its uniforms.
constexpr vnl::ShaderUse kShaders[] = {
    {0, "shd_glow", "u_time:1 u_uvs:4 u_count:i u_points:[64]", "u_noise"}};
// The last member asks for a raster font, so a distance-field font in this place is a fault.
constexpr vnl::FontUse kFonts[] = {{0, "fnt_main", true}};
// The sound sits at index 1, not 0, so that one case can cut the data's table short before it and
// another can turn its entry into a gap.
constexpr vnl::AssetUse kSounds[] = {{1, "snd_step_fixture"}};
// The flag marks an object the code creates at run time. When such an object has no entry, the
// finding adds that reason to its text.
constexpr vnl::ObjectUse kObjects[] = {{0, "obj_hero", false}, {1, "obj_spark", true}};
// The last member names the layers the code looks up in the room, separated by spaces. Other
// layers of the data are not asked for.
constexpr vnl::RoomUse kRooms[] = {{0, "rm_town", "Instances Tiles_town"}, {1, "rm_field", ""}};
// A lookup goes by name alone, so it is reported even where no index is known: renaming the font
// gives a finding placed at font "fnt_main" besides what the index check says about the entry.
constexpr vnl::NameLookup kLookups[] = {{AssetKind::Font, "fnt_main"},
                                        {AssetKind::Sprite, "spr_hero"}};

// The code's side of the check stays the same in all the tests here; they break only the data, so
// a finding can be traced to the one change a test made.
databuild::CodeUses Uses() {
    databuild::CodeUses uses;
    uses.manifest = kManifest;
    uses.sprites = kSprites;
    uses.shaders = kShaders;
    uses.fonts = kFonts;
    uses.sounds = kSounds;
    uses.objects = kObjects;
    uses.rooms = kRooms;
    uses.lookups = kLookups;
    return uses;
}

// Fills in only what each finding needs to point at its entry. The other members keep their
// defaults, and Consistent() relies on that: the hero sprite passes its shared-page rule and the
// font its raster rule without setting either.
CheckedAsset Entry(const std::string& name, const std::string& where) {
    CheckedAsset a;
    a.name = name;
    a.where = where;
    return a;
}

// Data that agrees with the fixture's code. Shaders, fonts and sounds have no
// compiler yet: their entries are made here in memory.
CheckedAssets Consistent() {
    // An entry's position in its kind's vector is its index, so entries must be added in index
    // order and a gap needs an entry of its own. Without the gap at 1, spr_noise would slide from
    // 2 to 1 and no longer match the code.
    CheckedAssets d;
    CheckedAsset hero = Entry("spr_hero", "index/sprites.txt:5");
    hero.width = 24, hero.height = 32, hero.originX = 12, hero.originY = 32, hero.frames = 4;
    CheckedAsset gap = Entry("spr_unused_1", "index/sprites.txt: gap 1");
    gap.gap = gap.placeholder = true;
    CheckedAsset noise = Entry("spr_noise", "index/sprites.txt:6");
    noise.width = noise.height = 128, noise.frames = 1, noise.page = vnl::SpritePage::OwnPowerOfTwo;
    d[AssetKind::Sprite] = {hero, gap, noise};
    // The shader declares u_extra, which the code does not pass. That is allowed: the check asks
    // that what the code passes exists, not that the shader declares nothing more.
    CheckedAsset glow = Entry("shd_glow", "index/shaders.txt:4");
    glow.uniforms = {"u_time:1", "u_uvs:4", "u_count:i", "u_points:[64]", "u_extra:2"};
    glow.samplers = {"u_noise"};
    d[AssetKind::Shader] = {glow};
    d[AssetKind::Font] = {Entry("fnt_main", "index/fonts.txt:4")};
    d[AssetKind::Sound] = {Entry("snd_unused_0", "index/sounds.txt: gap 0"),
                           Entry("snd_step_fixture", "index/sounds.txt:4")};
    // Sound 0 may be a gap because the code has no use for it; the same flag on sound 1 is one of
    // the faults below.
    d[AssetKind::Sound][0].gap = true;
    // An event is its type, its subtype and the code it runs. The code is given either by unit
    // name, with -1 as the index, or by an index into the manifest, as two of the fault cases do.
    CheckedAsset heroObject = Entry("obj_hero", "index/objects.txt:4");
    heroObject.events = {{0, 0, {"vnl_Object_obj_hero_Create_0", -1}},
                         {9, 77, {"vnl_Object_obj_hero_KeyPress_77", -1}}};
    CheckedAsset spark = Entry("obj_spark", "index/objects.txt:5");
    spark.events = {{3, 2, {"vnl_Object_obj_spark_Step_2", -1}}};
    d[AssetKind::Object] = {heroObject, spark};
    // Together with the object events above, these two codes run all five event units of the
    // manifest. Dropping one would leave a unit that nothing runs, which is a fault in itself.
    CheckedAsset town = Entry("rm_town", "index/rooms.txt:4");
    town.layers = {"Instances", "Tiles_town"};
    town.codes = {{"creation code", {"vnl_Room_rm_town_Create", -1}},
                  {"instance 100000 pre-creation code", {"vnl_RoomCC_rm_town_0_PreCreate", -1}}};
    // The second room has neither layers nor codes, which is enough because the code looks up no
    // layer in it.
    d[AssetKind::Room] = {town, Entry("rm_field", "index/rooms.txt:5")};
    return d;
}

std::string Text(const std::vector<Finding>& findings) {
    return databuild::FormatFindings(findings);
}

// The baseline for the other tests: if the unchanged data gave a finding, the later cases could
// pass or fail for the wrong reason. The strict form is used so that placeholders and unwritten
// units are ruled out too.
TEST(GameCheck, ConsistentDataPasses) {
    const std::vector<Finding> findings = databuild::CheckAgainstCode(Uses(), Consistent());
    EXPECT_TRUE(findings.empty()) << Text(findings);
    EXPECT_FALSE(databuild::FindingsFail(findings, true));
}

// Each case changes a fresh copy of the agreeing data and names the place and a part of the text
// of the finding it must cause. To add a case, give a change that breaks one rule and the place
// the check reports: the file and line when the entry exists, otherwise the kind and index or the
// name.
TEST(GameCheck, EachFaultIsReportedWithItsFileAndLineOrEntry) {
    const struct {
        const char* what;
        std::function<void(CheckedAssets&)> change;
        const char* where;
        const char* text;
    } cases[] = {
        {"a used sprite missing", [](CheckedAssets& d) { d[AssetKind::Sprite].resize(2); },
         "sprite 2",
         "sprite 2 \"spr_noise\" is used by the code, and the data has no sprite there"},
        {"a used sound past the table", [](CheckedAssets& d) { d[AssetKind::Sound].pop_back(); },
         "sound 1", "data has no sound there"},
        {"a used sound index left a gap",
         [](CheckedAssets& d) { d[AssetKind::Sound][1].gap = true; }, "index/sounds.txt:4",
         "the data leaves it a gap"},
        {"index and name disagree",
         [](CheckedAssets& d) { d[AssetKind::Sprite][0].name = "spr_villain"; },
         "index/sprites.txt:5",
         "sprite 0 must be \"spr_hero\", as the code refers to it by that index"},
        {"a name the code looks up absent",
         [](CheckedAssets& d) { d[AssetKind::Font][0].name = "fnt_body"; }, "font \"fnt_main\"",
         "the code looks up the font \"fnt_main\" by name, and no font has it"},
        {"a size constraint broken", [](CheckedAssets& d) { d[AssetKind::Sprite][0].width = 16; },
         "index/sprites.txt:5", "sprite 0 \"spr_hero\" is 16 x 32, the code needs 24 x 32"},
        {"an origin constraint broken",
         [](CheckedAssets& d) { d[AssetKind::Sprite][0].originY = 16; }, "index/sprites.txt:5",
         "has its origin at (12, 16), the code needs (12, 32)"},
        {"a frame count broken", [](CheckedAssets& d) { d[AssetKind::Sprite][0].frames = 3; },
         "index/sprites.txt:5", "has 3 frames, the code needs 4"},
        {"a page rule broken",
         [](CheckedAssets& d) { d[AssetKind::Sprite][2].page = vnl::SpritePage::Shared; },
         "index/sprites.txt:6",
         "is packed on a shared page, the code needs it alone on a power-of-two page"},
        {"a uniform missing",
         [](CheckedAssets& d) {
             // Position 1 is u_uvs. Taking out a middle one shows that uniforms are matched by
             // name and not by their order.
             d[AssetKind::Shader][0].uniforms.erase(d[AssetKind::Shader][0].uniforms.begin() + 1);
         },
         "index/shaders.txt:4",
         "shader 0 \"shd_glow\" has no uniform u_uvs (the code passes 4 floats)"},
        {"a uniform of another form",
         [](CheckedAssets& d) { d[AssetKind::Shader][0].uniforms[2] = "u_count:1"; },
         "index/shaders.txt:4", "declares uniform u_count as 1 float, the code passes an int"},
        {"a sampler missing", [](CheckedAssets& d) { d[AssetKind::Shader][0].samplers.clear(); },
         "index/shaders.txt:4", "has no sampler u_noise"},
        {"a distance-field font", [](CheckedAssets& d) { d[AssetKind::Font][0].raster = false; },
         "index/fonts.txt:4", "is a distance-field font, the code needs a raster one"},
        {"an event unit on the wrong object",
         [](CheckedAssets& d) {
             // The expected unit name is built from the object, the event type and the subtype:
             // obj_hero with 3 and 2 gives vnl_Object_obj_hero_Step_2. The unit named here exists,
             // but belongs to the other object.
             d[AssetKind::Object][0].events.push_back({3, 2, {"vnl_Object_obj_spark_Step_2", -1}});
         },
         "index/objects.txt:4",
         "event 3/2 of obj_hero names vnl_Object_obj_spark_Step_2, which is not "
         "vnl_Object_obj_hero_Step_2"},
        {"an event of another type",
         [](CheckedAssets& d) { d[AssetKind::Object][0].events[0].type = 8; },
         "index/objects.txt:4", "which is not vnl_Object_obj_hero_Draw_0"},
        {"an event by a code index past the manifest",
         [](CheckedAssets& d) {
             // The manifest holds six entries, 0 to 5, so index 9 is past its end. With no unit
             // name to quote, the finding gives the number.
             d[AssetKind::Object][1].events[0].run = {"", 9};
         },
         "index/objects.txt:5",
         "event 3/2 of obj_spark names code 9, which is not in the manifest"},
        {"a room code unit of another room",
         [](CheckedAssets& d) {
             // The unit is in the manifest and is a creation code, so only its room is wrong.
             d[AssetKind::Room][1].codes.push_back(
                 {"creation code", {"vnl_Room_rm_town_Create", -1}});
         },
         "index/rooms.txt:5",
         "the creation code of rm_field names vnl_Room_rm_town_Create, which is not a unit of "
         "rm_field"},
        {"an instance code of another room",
         [](CheckedAssets& d) {
             // This name is not in the manifest either, yet it must be a fault and not merely a
             // unit still to be written: a unit of another room stays wrong even once somebody
             // writes it.
             d[AssetKind::Room][0].codes.push_back(
                 {"instance 100001 creation code", {"vnl_RoomCC_rm_field_0_Create", -1}});
         },
         "index/rooms.txt:4", "names vnl_RoomCC_rm_field_0_Create, which is not a unit of rm_town"},
        {"a room code of a room whose name only begins alike",
         [](CheckedAssets& d) {
             // A plain prefix test would accept this, as rm_town_hall begins with rm_town. The
             // name has to match as a whole room name.
             d[AssetKind::Room][0].codes[0].run.unit = "vnl_Room_rm_town_hall_Create";
         },
         "index/rooms.txt:4", "names vnl_Room_rm_town_hall_Create, which is not a unit of rm_town"},
        {"a room without a layer the code looks up",
         [](CheckedAssets& d) { d[AssetKind::Room][0].layers.pop_back(); }, "index/rooms.txt:4",
         "room 0 \"rm_town\" has no layer \"Tiles_town\", which the code looks up"},
        {"an event unit nothing runs",
         [](CheckedAssets& d) { d[AssetKind::Object][1].events.clear(); },
         "vnl_Object_obj_spark_Step_2", "is run by no object event, room or instance code"},
        {"an object the code creates with no entry",
         [](CheckedAssets& d) { d[AssetKind::Object].pop_back(); }, "object 1",
         "object 1 \"obj_spark\", which the code creates at run time, is used by the code"},
        {"an event naming a script",
         [](CheckedAssets& d) {
             // Index 0 is within the manifest but is a global script, so a valid index alone is
             // not enough: the entry it leads to must carry the event's own unit name.
             d[AssetKind::Object][0].events[0].run = {"", 0};
         },
         "index/objects.txt:4",
         "names code 0 (vnl_GlobalScript_scr_setup), which is not vnl_Object_obj_hero_Create_0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so that changes do not add up from one case to the next.
        CheckedAssets data = Consistent();
        c.change(data);
        const std::vector<Finding> findings = databuild::CheckAgainstCode(Uses(), data);
        bool found = false;
        // One change may cause several findings; renaming a room's unit, for instance, also leaves
        // the old unit with nothing to run it. The case therefore looks for its own finding among
        // them and does not count them.
        for (const Finding& f : findings) {
            found = found || (f.level == FindingLevel::Fault && f.where == c.where &&
                              f.text.find(c.text) != std::string::npos);
        }
        EXPECT_TRUE(found) << Text(findings);
        // A fault fails the build even when the check is not strict.
        EXPECT_TRUE(databuild::FindingsFail(findings, false));
    }
}

// Three kinds are broken at once, and clearing the uniforms breaks four uses in one shader. All
// must appear, so the check may not stop at the first fault, neither of an entry nor of a kind.
TEST(GameCheck, EveryFaultOfOneFixtureIsReported) {
    CheckedAssets data = Consistent();
    data[AssetKind::Sprite][0].height = 30;
    data[AssetKind::Shader][0].uniforms.clear();
    data[AssetKind::Room][1].name = "rm_meadow";
    const std::string text = Text(databuild::CheckAgainstCode(Uses(), data));
    for (const char* expected : {"index/sprites.txt:5: sprite 0 \"spr_hero\" is 24 x 30",
                                 "index/shaders.txt:4: shader 0 \"shd_glow\" has no uniform u_time",
                                 "no uniform u_uvs", "no uniform u_count", "no uniform u_points",
                                 "index/rooms.txt:5: room 1 must be \"rm_field\""}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
}

// Units the code has not written and uses held by placeholders are listed;
// only a strict build fails on them.
TEST(GameCheck, UnwrittenUnitsAndPlaceholdersAreListedAndFailOnlyWhenStrict) {
    CheckedAssets data = Consistent();
    // The name is the right one for event 8/64 of obj_hero but is not in the manifest. That makes
    // it a unit to be written, where a name of another object would be a fault.
    data[AssetKind::Object][0].events.push_back({8, 64, {"vnl_Object_obj_hero_Draw_64", -1}});
    // Likewise a unit of the right room under a number the manifest does not have.
    data[AssetKind::Room][0].codes.push_back(
        {"instance 100001 creation code", {"vnl_RoomCC_rm_town_1_Create", -1}});
    data[AssetKind::Sprite][0].placeholder = true;
    data[AssetKind::Sprite][0].width = 1;  // a placeholder's size is not checked
    // The flag decides the outcome of the next step: clearing the events of an object that is not
    // a placeholder is the fault "an event unit nothing runs" in the test above.
    data[AssetKind::Object][1].placeholder = true;
    data[AssetKind::Object][1].events.clear();  // its unit waits for the object's entry
    const std::vector<Finding> findings = databuild::CheckAgainstCode(Uses(), data);
    const struct {
        FindingLevel level;
        const char* text;
    } expected[] = {
        {FindingLevel::NotYetWritten,
         "event 8/64 of obj_hero names vnl_Object_obj_hero_Draw_64, which the code has not written "
         "yet"},
        {FindingLevel::NotYetWritten,
         "names vnl_RoomCC_rm_town_1_Create, which the code has not written yet"},
        {FindingLevel::Placeholder, "sprite 0 \"spr_hero\" is still its placeholder"},
        {FindingLevel::Placeholder, "object 1 \"obj_spark\" is still its placeholder"},
        {FindingLevel::Placeholder,
         "vnl_Object_obj_spark_Step_2 waits for its object's or room's compiled entry"},
    };
    for (const auto& e : expected) {
        bool found = false;
        // The level is compared along with the text, as the level decides whether the build fails.
        for (const Finding& f : findings)
            found = found || (f.level == e.level && f.text.find(e.text) != std::string::npos);
        EXPECT_TRUE(found) << e.text << "\n" << Text(findings);
    }
    // The exact count shows that nothing else was reported, and so that the placeholder's width of
    // 1 caused no size finding.
    EXPECT_EQ(findings.size(), std::size(expected)) << Text(findings);
    EXPECT_FALSE(databuild::FindingsFail(findings, false));
    EXPECT_TRUE(databuild::FindingsFail(findings, true));
    EXPECT_NE(Text(findings).find("(not yet written)"), std::string::npos);
    EXPECT_NE(Text(findings).find("(placeholder)"), std::string::npos);
}

// The number of the event type turns into a word and the subtype is appended as it is: 9 with 77
// gives KeyPress_77. The check compares an event's unit with this name, which is why changing a
// Create event to type 8 above makes it expect Draw_0.
TEST(GameCheck, EventUnitNamesFollowTheEventTypeNames) {
    const struct {
        int32_t type;
        uint32_t sub;
        const char* unit;
    } cases[] = {
        {0, 0, "vnl_Object_obj_a_Create_0"},
        {2, 0, "vnl_Object_obj_a_Alarm_0"},
        {3, 2, "vnl_Object_obj_a_Step_2"},
        {7, 4, "vnl_Object_obj_a_Other_4"},
        {8, 64, "vnl_Object_obj_a_Draw_64"},
        {9, 77, "vnl_Object_obj_a_KeyPress_77"},
        {12, 0, "vnl_Object_obj_a_CleanUp_0"},
        {14, 0, "vnl_Object_obj_a_PreCreate_0"},
        {4, 3, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(databuild::EventUnitName("obj_a", c.type, c.sub), c.unit) << c.type;
}

// Index tables must rise strictly and name each entry once, and flags depend on the kind of asset.
// Object indices end at 99999 because instance ids begin at 100000, so one number cannot mean
// both.
TEST(GameAssetFiles, MalformedLinesAreRefusedWithFileAndLine) {
    const struct {
        const char* what;
        AssetKind kind;  // Count-like marker: the palette when Sprite and palette true
        // This flag alone picks the reader; for a palette case the kind is not used.
        bool palette;
        const char* text;
        const char* message;
    } cases[] = {
        {"palette: no hash", AssetKind::Sprite, true, "ink 0d0b14\n", "palette.txt:1: a colour is"},
        {"palette: bad digit", AssetKind::Sprite, true, "# c\nink #0d0b1g\n",
         "palette.txt:2: \"#0d0b1g\" is not a hexadecimal colour"},
        {"palette: twice", AssetKind::Sprite, true, "ink #000000\nink #ffffff\n",
         "palette.txt:2: the colour \"ink\" is named twice"},
        {"table: three columns", AssetKind::Sprite, false, "0 spr_a -\n", "x.txt:1: a row is"},
        {"table: not an index", AssetKind::Sprite, false, "x spr_a - -\n",
         "x.txt:1: \"x\" is not an index"},
        {"table: index falls", AssetKind::Sprite, false, "3 spr_a - -\n2 spr_b - -\n",
         "x.txt:2: index 2 does not follow 3"},
        {"table: same index twice", AssetKind::Sprite, false, "3 spr_a - -\n3 spr_b - -\n",
         "x.txt:2: index 3 does not follow 3"},
        {"table: name twice", AssetKind::Sprite, false, "0 spr_a - -\n1 spr_a - -\n",
         "x.txt:2: the name \"spr_a\" is given twice"},
        {"table: bad name", AssetKind::Sprite, false, "0 spr-a - -\n",
         "x.txt:1: \"spr-a\" is not a name"},
        {"table: unknown flag", AssetKind::Sprite, false, "0 spr_a - shiny\n",
         "x.txt:1: \"shiny\" is not a flag of a sprite"},
        {"table: bad nine-slice", AssetKind::Sprite, false, "0 spr_a - nine-slice=1:2:3\n",
         "not a flag of a sprite"},
        {"table: sound kind missing", AssetKind::Sound, false, "0 snd_a - -\n",
         "x.txt:1: a sound is flagged sfx or music"},
        {"table: source outside", AssetKind::Sound, false, "0 snd_a ../a.ogg sfx\n",
         "must not leave its folder"},
        {"table: object index at the instance ids", AssetKind::Object, false, "100000 obj_a - -\n",
         "x.txt:1: \"100000\" is not an index from 0 to 99999"},
        {"table: font size", AssetKind::Font, false, "0 fnt_a - size=big\n",
         "\"size=big\" is not a flag of a font"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> errors;
        bool ok = false;
        if (c.palette) {
            std::vector<game::PaletteColour> colours;
            ok = game::ReadPalette(c.text, "palette.txt", &colours, &errors);
        } else {
            // The file name handed to the reader is what its messages begin with, so the expected
            // texts can count on "x.txt:" and the line number.
            std::vector<game::TableRow> rows;
            ok = game::ReadIndexTable(c.text, "x.txt", c.kind, &rows, &errors);
        }
        EXPECT_FALSE(ok);
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
    }
    // Every bad line of a file is reported, not only the first.
    std::vector<game::TableRow> rows;
    std::vector<std::string> errors;
    EXPECT_FALSE(game::ReadIndexTable("0 spr_a - -\nx\n1 spr_b - -\n1 spr_c - -\n", "x.txt",
                                      AssetKind::Sprite, &rows, &errors));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("x.txt:2:"), std::string::npos);
    EXPECT_NE(errors[1].find("x.txt:4:"), std::string::npos);
}

// Assets come from the index tables and scripts from the manifest, so game.json may not list them
// a second time. The last case is JSON that breaks off after a key, which is refused as a syntax
// error.
TEST(GameAssetFiles, GameJsonHoldsOnlyTheWholeFileItems) {
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {"{\"sprites\": []}", "game.json: must not list sprites: they come from index/sprites.txt"},
        {"{\"rooms\": []}", "must not list rooms"},
        {"{\"curves\": []}", "must not list curves: they come from index/curves.txt"},
        {"{\"scripts\": []}",
         "must not list scripts or features: they come from the game's manifest"},
        {"{\"features\": []}", "must not list scripts or features"},
        {"{\"header\": ", "game.json: JSON"},
    };
    for (const auto& c : cases) {
        databuild::Description d;
        std::vector<std::string> errors;
        EXPECT_FALSE(game::ReadWholeFile(c.json, "game.json", ".", &d, &errors)) << c.json;
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
    }
}

// Instances are numbered from 100000 and layers from 1 over the whole game,
// so both are unique; creation orders and layers then list the ids.
TEST(GameAssetFiles, InstanceAndLayerIdsAreUniqueOverTheGame) {
    std::vector<databuild::RoomDescription> rooms(3);
    rooms[0].instances.resize(2);
    // Before AssignIds, creation orders and layers hold positions within the room's own instances;
    // afterwards they hold ids. {1, 0} thus becomes {100001, 100000}, and calling it again on the
    // same rooms would take ids for positions.
    rooms[0].creationOrder = {1, 0};
    rooms[0].layers.resize(2);
    rooms[0].layers[1].instances = {0, 1};
    // An absent room with nothing in it uses up no numbers: the room after it goes on with
    // instance 100002 and layer 3.
    rooms[1].present = false;
    rooms[2].instances.resize(1);
    rooms[2].creationOrder = {0};
    rooms[2].layers.resize(1);
    rooms[2].layers[0].instances = {0};
    // The result is the last id given out, not the next free one: three instances from 100000 end
    // at 100002.
    EXPECT_EQ(game::AssignIds(&rooms), 100002);
    EXPECT_EQ(rooms[0].instances[0].id, 100000);
    EXPECT_EQ(rooms[0].instances[1].id, 100001);
    EXPECT_EQ(rooms[0].creationOrder, (std::vector<int32_t>{100001, 100000}));
    EXPECT_EQ(rooms[0].layers[1].instances, (std::vector<int32_t>{100000, 100001}));
    EXPECT_EQ(rooms[2].instances[0].id, 100002);
    EXPECT_EQ(rooms[2].layers[0].instances, (std::vector<int32_t>{100002}));
    EXPECT_EQ(rooms[0].layers[0].id, 1);
    EXPECT_EQ(rooms[0].layers[1].id, 2);
    EXPECT_EQ(rooms[2].layers[0].id, 3);
    std::vector<databuild::RoomDescription> empty(2);
    // With no instances the result is one below the first id, which keeps the rule of 100000 plus
    // the count minus 1.
    EXPECT_EQ(game::AssignIds(&empty), 99999);
}

}  // namespace

// Asset lookup: kind names and reference types, asset references, the order
// in which a name is searched across kinds (fake tables installed through the
// table hooks), names by kind and index, the id lists, and the asset
// built-ins and placeholders of the resource family.
#include <set>

#include "asset_test_util.h"
#include "runner/core/value_hooks.h"

namespace {

using AssetLookup = AssetTest;

// Checks how asset names, kinds, indices and references map to each other. A test fills fake name
// tables where it needs them, then runs a list of cases through the lookup functions and compares
// the answers. AssetLookup tests call those functions directly, while ResourceBuiltins tests
// register the resource family first and mostly go through Call by built-in name. Kind 77 is a
// marker put in before a lookup, so a case can show that a miss leaves the output alone. This
// function is registered where a test needs a built-in's name but not its work.
void Builtin_Noop(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&result, 0.0); }

// A kind has two names that need not agree: kind 10 is "animation curve" as a kind but "animcurve"
// as a reference type. The reference type is 0x1000000 plus the kind, so tile sets, kind 13, have
// type 0x100000D.
TEST_F(AssetLookup, KindsNameAndReferenceTypes) {
    struct Case {
        AssetKind kind;
        const char* kindName;
        const char* refName;
    };
    const Case cases[] = {
        {0, "object", "object"},
        {1, "sprite", "sprite"},
        {2, "sound", "sound"},
        {3, "room", "room"},
        {4, "path", "path"},
        {5, "script", "script"},
        {6, "font", "font"},
        {7, "timeline", "timeline"},
        {8, "shader", "shader"},
        {9, "sequence", "sequence"},
        {10, "animation curve", "animcurve"},
        {11, "particle system", "particle_system_resource"},
        {12, "unknown", "tilemap"},
        {13, "tile set", "tileset"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(Asset_KindName(c.kind), c.kindName) << c.kind;
        EXPECT_EQ(Asset_RefType(c.kind), 0x1000000u + uint32_t(c.kind));
        EXPECT_STREQ(RefType_Name(int32_t(Asset_RefType(c.kind))), c.refName) << c.kind;
    }
    // -1 and 14 lie just outside the kinds 0 to 13. They share the answer "unknown" with kind 12,
    // which is in range and still has a reference type name.
    EXPECT_STREQ(Asset_KindName(-1), "unknown");
    EXPECT_STREQ(Asset_KindName(14), "unknown");
}

// A value counts as an asset reference when its type is 0x1000000 plus a kind from 0 to 13. Type
// 0x100000E is one past the last kind, and 0x2000002 and 0x4000001 are references to other things.
// Plain numbers and strings are refused too, even a string that looks like an asset name.
TEST_F(AssetLookup, FromRefAcceptsOnlyAssetTypes) {
    struct Case {
        RValue value;
        int32_t index;
        AssetKind kind;  // 77: left untouched
    };
    std::vector<Case> cases = {
        {Ref(0x1000001, 3), 3, 1},     {Ref(0x1000000, 0), 0, 0},      {Ref(0x100000D, 9), 9, 13},
        {Ref(0x100000E, 2), -1, 77},   {Ref(0x2000002, 4), -1, 77},    {Ref(0x4000001, 100001), -1, 77},
        {Real(3), -1, 77},             {Str("spr_player"), -1, 77},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Set afresh for each case; otherwise the kind from an earlier match could hide a write
        // made on a miss.
        AssetKind kind = 77;
        EXPECT_EQ(Asset_FromRef(&cases[i].value, &kind), cases[i].index) << "case " << i;
        EXPECT_EQ(kind, cases[i].kind) << "case " << i;
        RValue_Free(&cases[i].value);
    }
}

// Several names stand in two tables on purpose, so the index and kind returned show which table
// was searched first. Scripts come back as 100000 plus their slot: "shared_builtin" in slot 2
// gives 100002. A built-in also answers with the script kind, but with its plain position in the
// function registry.
TEST_F(AssetLookup, NameSearchFollowsTheKindOrder) {
    // Registered first, so it has registry index 0, the index the "draw_sprite" case expects.
    Function_Add("draw_sprite", Builtin_Noop, 4);
    Function_Add("@@internal@@", Builtin_Noop, 0);
    Function_Add("shared_builtin", Builtin_Noop, 0);
    FakeAssets::Set(ASSET_OBJECT, {"obj_player", "shared_obj_script"});
    // A null entry is a gap that keeps its slot: "spr_player" must be found past it and still give
    // index 2.
    FakeAssets::Set(ASSET_SPRITE, {nullptr, "spr_shared", "spr_player"});
    FakeAssets::Set(ASSET_SOUND, {"snd_shared_tileset"});
    FakeAssets::Set(ASSET_TILESET, {"ts_cave", "snd_shared_tileset"});
    FakeAssets::Set(ASSET_PATH, {"pth_route"});
    FakeAssets::Set(ASSET_FONT, {"fnt_main"});
    FakeAssets::Set(ASSET_TIMELINE, {"tl_intro"});
    FakeAssets::Set(ASSET_SCRIPT, {"scr_a", "shared_obj_script", "shared_builtin"});
    FakeAssets::Set(ASSET_ROOM, {"rm_hub", "spr_shared", "draw_sprite"});
    FakeAssets::Set(ASSET_SHADER, {"sh_wave"});
    FakeAssets::Set(ASSET_SEQUENCE, {"seq_open"});
    FakeAssets::Set(ASSET_ANIMCURVE, {"ac_bounce"});
    FakeAssets::Set(ASSET_PARTICLE_SYSTEM, {nullptr, "ps_dust"});

    struct Case {
        const char* name;
        int32_t index;
        AssetKind kind;  // 77: left untouched
    };
    const Case cases[] = {
        {"obj_player", 0, ASSET_OBJECT},
        {"spr_player", 2, ASSET_SPRITE},
        {"spr_shared", 1, ASSET_SPRITE},  // a sprite wins over a room
        {"snd_shared_tileset", 0, ASSET_SOUND},
        {"ts_cave", 0, ASSET_TILESET},
        {"pth_route", 0, ASSET_PATH},
        {"fnt_main", 0, ASSET_FONT},
        {"tl_intro", 0, ASSET_TIMELINE},
        {"scr_a", 100000, ASSET_SCRIPT},
        {"shared_obj_script", 1, ASSET_OBJECT},       // an object wins over a script
        {"shared_builtin", 100002, ASSET_SCRIPT},     // a script wins over a built-in
        {"draw_sprite", 0, ASSET_SCRIPT},             // a built-in wins over a room
        {"@@internal@@", -1, 77},                     // internal names are no built-ins
        {"rm_hub", 0, ASSET_ROOM},
        {"sh_wave", 0, ASSET_SHADER},
        {"seq_open", 0, ASSET_SEQUENCE},
        {"ac_bounce", 0, ASSET_ANIMCURVE},
        {"ps_dust", 1, ASSET_PARTICLE_SYSTEM},
        {"OBJ_PLAYER", -1, 77},  // case counts
        {"nothing", -1, 77},
        {"", -1, 77},
    };
    for (const Case& c : cases) {
        AssetKind kind = 77;
        EXPECT_EQ(Asset_FindByName(c.name, &kind), c.index) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
    }
}

// For scripts the index selects one of two sources. Index 0 is the registered built-in
// "draw_sprite" and 100000 is slot 0 of the script table. 99999 belongs to neither, as one
// built-in is registered, while 100001 is a gap and 100002 is past the table's end.
TEST_F(AssetLookup, NamesByKindAndIndex) {
    Function_Add("draw_sprite", Builtin_Noop, 4);
    FakeAssets::Set(ASSET_SPRITE, {"spr_a", nullptr});
    FakeAssets::Set(ASSET_SCRIPT, {"scr_a", nullptr});
    FakeAssets::Set(ASSET_PARTICLE_SYSTEM, {nullptr, "ps_dust"});
    struct Case {
        int32_t index;
        AssetKind kind;
        const char* name;  // null: no name
    };
    const Case cases[] = {
        {0, ASSET_SPRITE, "spr_a"},    {1, ASSET_SPRITE, nullptr},         {2, ASSET_SPRITE, nullptr},
        {-1, ASSET_SPRITE, nullptr},   {100000, ASSET_SCRIPT, "scr_a"},    {100001, ASSET_SCRIPT, nullptr},
        {100002, ASSET_SCRIPT, nullptr}, {0, ASSET_SCRIPT, "draw_sprite"}, {1, ASSET_SCRIPT, nullptr},
        {99999, ASSET_SCRIPT, nullptr}, {1, ASSET_PARTICLE_SYSTEM, "ps_dust"}, {0, ASSET_PARTICLE_SYSTEM, nullptr},
        {0, ASSET_ROOM, nullptr},      {0, ASSET_TILEMAP, nullptr},        {0, 14, nullptr},
        {0, -1, nullptr},
    };
    for (const Case& c : cases) {
        const char* name = Asset_GetName(c.index, c.kind);
        // A null name is replaced by a marker text on both sides, because a std::string must not
        // be built from a null pointer.
        EXPECT_EQ(std::string(name ? name : "<null>"), std::string(c.name ? c.name : "<null>"))
            << c.index << " kind " << c.kind;
    }
    // The cases above ask for indices beyond both ends of the sprite table, such as -1 and 2, and
    // the count must still be zero after them.
    EXPECT_EQ(FakeAssets::outOfRangeCalls, 0);
}

// The table is filled here, so the empty answers show that kind 12 is passed over, not merely that
// it has no entries.
TEST_F(AssetLookup, KindTwelveTakesNoTable) {
    FakeAssets::Set(ASSET_TILEMAP, {"tm_floor"});
    AssetKind kind = 77;
    EXPECT_EQ(Asset_FindByName("tm_floor", &kind), -1);
    EXPECT_EQ(Asset_GetName(0, ASSET_TILEMAP), nullptr);
    EXPECT_TRUE(Asset_CollectIds(ASSET_TILEMAP).empty());
}

// A reference prints its asset's name when there is one and its index otherwise. Sprite 5 is past
// the one-entry table and room 0 has no table, so both print the number.
TEST_F(AssetLookup, ReferencesPrintByNameThroughTheValueHook) {
    // The hooks are shared by the whole process, so they are saved here and put back at the end.
    // The checks in between use EXPECT, which lets the test run on to that restore after a
    // mismatch.
    const ValueHooks saved = Value_Hooks();
    Asset_InstallValueHooks();
    FakeAssets::Set(ASSET_SPRITE, {"spr_player"});
    struct Case {
        RValue value;
        const char* text;
    };
    std::vector<Case> cases = {
        {Ref(0x1000001, 0), "ref sprite spr_player"},
        {Ref(0x1000001, 5), "ref sprite 5"},
        {Ref(0x1000003, 0), "ref room 0"},
    };
    for (Case& c : cases) {
        TextBuffer buffer{};
        TextBuffer_AppendValue(&buffer, &c.value);
        // The text is taken by its length, so the check does not rely on a terminating zero.
        EXPECT_EQ(std::string(buffer.data, size_t(buffer.length)), c.text);
        TextBuffer_Free(&buffer);
    }
    Value_SetHooks(&saved);
}

// Registers one built-in ahead of the resource family. That gives "draw_sprite" index 0 and starts
// the family at index 1, an offset the tests below count on.
class ResourceBuiltins : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        Function_Add("draw_sprite", Builtin_Noop, 4);
        Builtins_Resource_Register();
    }
};

TEST_F(ResourceBuiltins, RegistersTheFamilyInOrder) {
    // The 1 is "draw_sprite" from the fixture and 193 is the size of the family. A wrong count
    // ends the test here, since the positions below would then mean little.
    ASSERT_EQ(Function_Count(), 1 + 193);
    struct Case {
        int32_t position;  // within the family
        const char* name;
        int32_t argc;
    };
    const Case cases[] = {
        {0, "sprite_exists", 1},           {12, "sprite_collision_mask", 9}, {15, "font_set_cache_size", 2},
        {16, "sprite_get_tpe", 2},         {50, "texturegroup_load", -1},    {74, "script_execute", -1},
        {76, "path_exists", 1},            {138, "room_set_background_color", 3},
        {150, "asset_get_index", 1},       {151, "asset_get_type", 1},       {152, "asset_get_ids", 1},
        {153, "animcurve_get", 1},         {184, "layer_fx_is_enabled", 1},  {185, "tag_get_asset_ids", 2},
        {192, "asset_clear_tags", 1},
    };
    for (const Case& c : cases) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = 0;
        // Positions count from the start of the family, so position 192 is registry index 193, the
        // last one.
        ASSERT_TRUE(Function_GetInfo(1 + c.position, &name, &function, &argc));
        EXPECT_STREQ(name, c.name) << c.position;
        EXPECT_EQ(argc, c.argc) << c.name;
        EXPECT_NE(function, nullptr) << c.name;
    }
    // A set drops repeated names, so its size equals the registry's count only if no name was
    // registered twice.
    std::set<std::string> names;
    for (int32_t i = 0; i < Function_Count(); ++i) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = 0;
        Function_GetInfo(i, &name, &function, &argc);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), size_t(Function_Count()));
    EXPECT_EQ(TakeErrors(), "");
}

// A name gives a reference, while a reference gives back its plain index. "spr_player" is in both
// the sprite and room tables; the sprite is found first, in slot 1, hence "ref 0x1000001:1". A
// built-in's name gives a reference of the script type with its registry index.
TEST_F(ResourceBuiltins, AssetIndexAndType) {
    FakeAssets::Set(ASSET_SPRITE, {"spr_a", "spr_player"});
    FakeAssets::Set(ASSET_ROOM, {"spr_player"});
    FakeAssets::Set(ASSET_TILESET, {"ts_cave"});
    struct Case {
        RValue argument;
        const char* index;
        const char* type;
    };
    std::vector<Case> cases = {
        {Str("spr_player"), "ref 0x1000001:1", "1"},
        {Str("ts_cave"), "ref 0x100000D:0", "13"},
        {Str("draw_sprite"), "ref 0x1000005:0", "5"},
        {Str("nothing"), "-1", "-1"},
        {Ref(0x1000001, 1), "1", "1"},          // a reference gives the plain index
        {Ref(0x100000D, 4), "4", "13"},
        {Ref(0x100000C, 2), "2", "12"},         // asset bit set, no kind table needed
        {Ref(0x2000002, 1), "-1", "-1"},        // ds_map
        {Ref(0x4000001, 100001), "-1", "-1"},   // instance
        {Real(1), "-1", "-1"},                  // read as the text "1"
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        RValue copy = cases[i].argument;
        // The second call gets a string of its own, made before the first call runs, so it does
        // not depend on what that call leaves of its argument.
        if (RValue_Kind(&copy) == VALUE_STRING) copy = Str(cases[i].argument.str->text);
        EXPECT_EQ(Call("asset_get_index", {cases[i].argument}), cases[i].index) << "case " << i;
        EXPECT_EQ(Call("asset_get_type", {copy}), cases[i].type) << "case " << i;
    }
    // Unknown names and unsuitable values are answered with -1 and must not raise an error.
    EXPECT_EQ(TakeErrors(), "");
}

// Objects leave out gaps and the entry with the internal-name prefix, so slots 0 and 3 remain of
// four. Sprites and particle systems leave out gaps, but scripts list each slot, gap included,
// from 100000 up. Kind 12 stays empty although its table is filled, and kinds out of range give an
// empty array too.
TEST_F(ResourceBuiltins, AssetIdsFollowEachKindsEnumeration) {
    FakeAssets::Set(ASSET_OBJECT, {"obj_a", "__ZQInternalObject__camera", nullptr, "obj_b"});
    FakeAssets::Set(ASSET_SPRITE, {nullptr, "spr_b", "spr_c"});
    FakeAssets::Set(ASSET_SCRIPT, {"scr_a", nullptr, "scr_c"});
    FakeAssets::Set(ASSET_PARTICLE_SYSTEM, {nullptr, "ps_dust"});
    FakeAssets::Set(ASSET_TILEMAP, {"tm_floor"});
    struct Case {
        double kind;
        const char* ids;
    };
    const Case cases[] = {
        {0, "[ref 0x1000000:0,ref 0x1000000:3]"},
        {1, "[ref 0x1000001:1,ref 0x1000001:2]"},
        {5, "[ref 0x1000005:100000,ref 0x1000005:100001,ref 0x1000005:100002]"},  // no existence test
        {11, "[ref 0x100000B:1]"},
        {3, "[]"},
        {12, "[]"},
        {99, "[]"},
        {-1, "[]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Call("asset_get_ids", {Real(c.kind)}), c.ids) << c.kind;
}

// No table is filled, so index 0 refers to nothing. Existence tests then answer 0, names answer
// "<undefined>" and sizes answer -1. The inner quotes in the expected names belong to the text
// form in which Call returns a string.
TEST_F(ResourceBuiltins, UnbuiltSubsystemsAnswerAsForAMissingAsset) {
    struct Case {
        const char* name;
        const char* result;
    };
    const Case cases[] = {
        {"sprite_exists", "0"},       {"sprite_get_name", "\"<undefined>\""}, {"sprite_get_width", "-1"},
        {"font_exists", "0"},         {"path_get_name", "\"<undefined>\""}, {"path_get_length", "-1"},
        {"object_get_name", "\"<undefined>\""}, {"sequence_exists", "0"},
        {"room_set_background_colour", "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.name, {Real(0)}), c.result) << c.name;
}

}  // namespace

// Font records: construction and registration, the class operations (copy,
// clear, texel conversion, texture fetch, destroy), and what a record
// shares with its copies: the kerning map and the source sprite live until
// the last record holding them is destroyed, and a record displaced from
// the registry is not left behind.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/textlib/font_test_support.h"

namespace font_record_test {

using font_test_support::Fatal;
using font_test_support::LiveGrids;
using font_test_support::LiveMaps;
using namespace font_test_support;
using namespace textlib;

VNL_FUNC(sprite_create_from_surface);
VNL_FUNC(sprite_exists);
VNL_FUNC(sprite_get_info);
VNL_FUNC(surface_create);
VNL_FUNC(surface_free);
VNL_FUNC(texture_is_ready);
VNL_FUNC(texture_prefetch);
VNL_VAR(__copy_to);
VNL_VAR(__clear);
VNL_VAR(__destroy);
VNL_VAR(__ensure_texel_data);
VNL_VAR(__ensure_material_textures_fetched);

// Kinds passed to Exists next to a handle, to say whether it is looked up as a grid or as a map.
constexpr int32_t kGrid = 5;
constexpr int32_t kMap = 1;

// Tests that work on records directly, mostly through NewFont and the class methods, where the
// operation tests go through the public functions.
class FontRecordTest : public font_test_support::FontRun {
protected:
    void SetUp() override {
        FontRun::SetUp();
        ASSERT_TRUE(Start());
    }
    // A sprite made at run time, as baked fonts keep one.
    vnl::Value RunTimeSprite() {
        // The surface is needed only as a source of pixels. The sprite gets its own copy, so the
        // surface can be freed straight away. Nothing here deletes the sprite: once it is put into
        // __source_sprite, the records holding it decide how long it lives.
        const vnl::Value surface = Call(vnl_fn_surface_create, {8.0, 8.0});
        const vnl::Value sprite =
            Call(vnl_fn_sprite_create_from_surface, {surface, 0.0, 0.0, 8.0, 8.0, false, false, 0.0, 0.0});
        Call(vnl_fn_surface_free, {surface});
        return sprite;
    }
};

TEST_F(FontRecordTest, ANewRecordHasTheInitialFieldsAndIsRegistered) {
    // The arguments come back in the checks below: 3 as the width of the grid, 0.0 as
    // __render_type and true as __from_bundle.
    const vnl::Value record = NewFont("fnt_new", 3, 0.0, true, false);
    EXPECT_EQ(Record("fnt_new").Object(), record.Object());
    const vnl::Value u;
    const struct {
        const char* field;
        vnl::Value value;
    } fields[] = {
        {"__name", "fnt_new"},     {"__render_type", 0.0}, {"__from_bundle", true}, {"__texels_valid", false},
        {"__is_krutidev", false},  {"__bilinear", u},      {"__superfont", false},  {"__runtime", false},
        {"__source_sprite", u},    {"__remap", u},         {"__scale", 1.0},        {"__height", 0.0},
        {"__ascender", 0.0},       {"__ascender_offset", 0.0}, {"__style_regular", u}, {"__style_bold", u},
        {"__style_italic", u},     {"__style_bold_italic", u},
    };
    for (const auto& c : fields) {
        // Presence is checked apart from the value, because several fields are expected to be
        // undefined and a missing field must not pass for one of them.
        EXPECT_TRUE(HasField(record, c.field)) << c.field;
        EXPECT_TRUE(RValue_Equal(Field(record, c.field).Raw(), c.value.Raw())) << c.field;
    }
    // One slot for each alignment code: 0 to 6 horizontally and 0 to 5 vertically. The setters for
    // alignment offsets refuse codes outside these lengths.
    EXPECT_EQ(Call(vnl_fn_array_length, {Field(record, "__halign_offset_array")}).Int(), 7);
    EXPECT_EQ(Call(vnl_fn_array_length, {Field(record, "__valign_offset_array")}).Int(), 6);
    // A column for each glyph and a row for each glyph property. The height is the same for every
    // font, so a new property row changes the 17 here and in the test of the empty record.
    EXPECT_EQ(Call(vnl_fn_ds_grid_width, {Grid(record)}).Int(), 3);
    EXPECT_EQ(Call(vnl_fn_ds_grid_height, {Grid(record)}).Int(), 17);
    // The class operations are shared through the constructor's statics,
    // not the record's own variables.
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_class_font);
    const vnl::Value names = Call(vnl_fn_variable_struct_get_names, {record});
    std::vector<std::string> own;
    for (int32_t i = 0; i < Call(vnl_fn_array_length, {names}).Int(); ++i) own.push_back(vnl::Index(names, i).Text());
    // An exact count, so a field added to the constructor is noticed even if nobody adds it to the
    // table above. Methods copied into each record would raise it too.
    EXPECT_EQ(own.size(), 23u) << "the eighteen fields above, the grid, the two maps and the two offset arrays";
    for (const char* method : {"__copy_to", "__clear", "__ensure_material_textures_fetched", "__ensure_texel_data",
                               "__destroy"}) {
        EXPECT_EQ(std::find(own.begin(), own.end(), method), own.end()) << method;
        EXPECT_TRUE(HasField(statics, method)) << method;
    }
    // The filter is forced only for distance-field fonts.
    EXPECT_TRUE(Field(NewFont("fnt_sdf_new", 0, 2.0), "__bilinear").Bool());
    EXPECT_TRUE(Field(NewFont("fnt_none", 0, vnl::Value()), "__bilinear").IsUndefined());
}

TEST_F(FontRecordTest, AnEmptyRecordFindsNothingToConvert) {
    const vnl::Value record = NewFont("fnt_empty", 0, vnl::Value(), false, false);
    EXPECT_EQ(Call(vnl_fn_ds_grid_width, {Grid(record)}).Int(), 0);
    EXPECT_EQ(Call(vnl_fn_ds_grid_height, {Grid(record)}).Int(), 17);
    // With no glyph left to wait for, the conversion is complete at once and the flag turns true.
    // Later calls then have nothing to look through.
    Method(record, vnl_var___ensure_texel_data);
    EXPECT_TRUE(Field(record, "__texels_valid").Bool());

    // Glyphs already valid set the flag without touching their coordinates.
    const vnl::Value valid = NewFont("fnt_valid", 2, 0.0, false, false);
    for (int32_t i = 0; i < 2; ++i) {
        Call(vnl_fn_ds_grid_set, {Grid(valid), i, GLYPH_UVS_VALID, true});
        // 40 could not survive a conversion, which multiplies the coordinate by the size of a
        // texel. Finding it unchanged below shows that a column marked valid is skipped.
        Call(vnl_fn_ds_grid_set, {Grid(valid), i, GLYPH_U1, 40.0});
    }
    Method(valid, vnl_var___ensure_texel_data);
    EXPECT_TRUE(Field(valid, "__texels_valid").Bool());
    EXPECT_EQ(Call(vnl_fn_ds_grid_get, {Grid(valid), 1, GLYPH_U1}).Real(), 40);
}

TEST_F(FontRecordTest, CopyToSharesTheKerningMapAndKeepsTheTargetsOwnName) {
    const vnl::Value source = Record("ruzovazo_fallback_font");
    Set(source, "__style_bold", "fnt_bold");
    Set(source, "__remap", "fnt_elsewhere");
    // Made with a single glyph column and its own bold name, so that both the change of grid size
    // and the treatment of the style names can be seen after the copy.
    const vnl::Value target = NewFont("fnt_target", 1, 0.0, true, true);
    Set(target, "__style_bold", "fnt_own_bold");
    // The second argument says whether the four style names are copied too. With false the target
    // keeps its own, while other fields such as __remap are still overwritten.
    Method(source, vnl_var___copy_to, {target, false});
    EXPECT_EQ(Field(target, "__name").Text(), "fnt_target");
    EXPECT_TRUE(Field(target, "__from_bundle").Bool());
    EXPECT_EQ(Field(target, "__style_bold").Text(), "fnt_own_bold");
    EXPECT_EQ(Field(target, "__remap").Text(), "fnt_elsewhere");
    // The two fields hold the same handle, so a pair added through one font shows in the other.
    // This is also why destroying a record must first ask whether another one still uses the map.
    EXPECT_TRUE(RValue_Equal(Field(target, "__kerning_map").Raw(), Field(source, "__kerning_map").Raw()));
    // Its own grid and glyph map with the source's contents.
    EXPECT_FALSE(RValue_Equal(Grid(target).Raw(), Grid(source).Raw()));
    // The target's grid had one column and now has as many as the source's, so the copy fits the
    // grid to the source and does not merely fill the columns that were there.
    EXPECT_EQ(Call(vnl_fn_ds_grid_width, {Grid(target)}).Int(), Call(vnl_fn_ds_grid_width, {Grid(source)}).Int());
    EXPECT_EQ(Glyph(target, 'A', GLYPH_SEPARATION).Real(), Glyph(source, 'A', GLYPH_SEPARATION).Real());
    // With styles.
    Method(source, vnl_var___copy_to, {target, true});
    EXPECT_EQ(Field(target, "__style_bold").Text(), "fnt_bold");
}

TEST_F(FontRecordTest, ClearEmptiesOnlySuperfonts) {
    const vnl::Value plain = NewFont("fnt_plain", 2);
    // The record has to be marked as a superfont. Without the mark the call stops with an error,
    // and clearing cannot empty an ordinary font by mistake.
    EXPECT_EQ(MethodCaught(plain, vnl_var___clear), Fatal("Cannot clear non-superfont fonts"));

    const vnl::Value super = NewFont("fnt_super", 2, vnl::Value(), false, true);
    // The mark is set by hand, because a new record starts with __superfont false.
    Set(super, "__superfont", true);
    Set(super, "__height", 30.0);
    Call(vnl_fn_ds_map_set, {Field(super, "__glyphs_map"), 'A', 0.0});
    Call(vnl_fn_ds_grid_set, {Grid(super), 0, GLYPH_WIDTH, 9.0});
    EXPECT_EQ(MethodCaught(super, vnl_var___clear), "");
    // The map is emptied but not destroyed: its handle can still be asked for a size, and the font
    // can take new glyphs.
    EXPECT_EQ(Call(vnl_fn_ds_map_size, {Field(super, "__glyphs_map")}).Int(), 0);
    EXPECT_EQ(Field(super, "__height").Real(), 0);
    EXPECT_FALSE(Field(super, "__texels_valid").Bool());
    // The old column keeps its 9, but with the glyph map empty no character leads to it any
    // longer.
    EXPECT_EQ(Call(vnl_fn_ds_grid_get, {Grid(super), 0, GLYPH_WIDTH}).Real(), 9) << "the grid stays";
}

TEST_F(FontRecordTest, DestroyFreesTheNameAndTheRecordsOwnStructures) {
    const vnl::Value record = NewFont("fnt_gone", 2);
    // The handles are read before the call, since afterwards the record's fields are no longer a
    // sound way to reach structures that have been freed.
    const vnl::Value grid = Grid(record), glyphs = Field(record, "__glyphs_map"),
                     kerning = Field(record, "__kerning_map");
    Method(record, vnl_var___destroy);
    EXPECT_FALSE(Registered("fnt_gone"));
    EXPECT_FALSE(Exists(grid, kGrid));
    EXPECT_FALSE(Exists(glyphs, kMap));
    // No other record held its kerning map.
    EXPECT_FALSE(Exists(kerning, kMap));
}

TEST_F(FontRecordTest, ASharedSpriteAndKerningMapLiveUntilTheLastHolderGoes) {
    const vnl::Value source = NewFont("fnt_baked", 1);
    // Set gives back the value it stored, so the sprite's handle stays at hand after the records
    // that hold it are gone.
    const vnl::Value sprite = Set(source, "__source_sprite", RunTimeSprite());
    ASSERT_TRUE(Call(vnl_fn_sprite_exists, {sprite}).Bool());
    const vnl::Value kerning = Field(source, "__kerning_map");
    Call(vnl_self_vnl_Script_ruzovazo_font_duplicate, {"fnt_baked", "fnt_baked_copy"});
    const vnl::Value copy = Record("fnt_baked_copy");
    EXPECT_TRUE(RValue_Equal(Field(copy, "__source_sprite").Raw(), sprite.Raw()));

    // Deleting the duplicate destroys its own grid and glyph map. The sprite and the kerning map
    // are also held by the source, so both must still exist here.
    Call(vnl_self_vnl_Script_ruzovazo_font_delete, {"fnt_baked_copy"});
    EXPECT_TRUE(Call(vnl_fn_sprite_exists, {sprite}).Bool()) << "the source still draws from it";
    EXPECT_TRUE(Exists(kerning, kMap));
    Call(vnl_self_vnl_Script_ruzovazo_font_delete, {"fnt_baked"});
    EXPECT_FALSE(Call(vnl_fn_sprite_exists, {sprite}).Bool());
    EXPECT_FALSE(Exists(kerning, kMap));

    // The other way round: the source goes first.
    const vnl::Value second = NewFont("fnt_baked_2", 1);
    // A fresh sprite and a fresh pair of names, since the first sprite is already gone by now.
    const vnl::Value sprite2 = Set(second, "__source_sprite", RunTimeSprite());
    Call(vnl_self_vnl_Script_ruzovazo_font_duplicate, {"fnt_baked_2", "fnt_baked_2_copy"});
    Call(vnl_self_vnl_Script_ruzovazo_font_delete, {"fnt_baked_2"});
    // The record the sprite was first given to has no special claim on it. What counts is whether
    // any remaining record holds it, so the copy alone keeps it alive.
    EXPECT_TRUE(Call(vnl_fn_sprite_exists, {sprite2}).Bool());
    Call(vnl_self_vnl_Script_ruzovazo_font_delete, {"fnt_baked_2_copy"});
    EXPECT_FALSE(Call(vnl_fn_sprite_exists, {sprite2}).Bool());
}

TEST_F(FontRecordTest, ReplacingAndRenamingLeaveNoGridOrMapBehind) {
    font_test_support::MadeInfo made;
    made.glyphs = Codes({' ', 'A', 'B'});
    ASSERT_EQ(AddFromInfo("fnt_a", Info(made)), "");
    ASSERT_EQ(AddFromInfo("fnt_b", Info(made)), "");
    // Import over a registered name, construct over one, rename onto one,
    // duplicate and delete: after the first round (which leaves the two
    // names sharing one kerning map) each round leaves as many structures
    // as the one before.
    auto round = [&] {
        // A fatal assertion inside a lambda leaves only the lambda. The test itself would go on to
        // the counts below and report those as well.
        ASSERT_EQ(AddFromInfo("fnt_a", Info(made)), "");
        NewFont("fnt_b", 2);
        // The name "fnt_b" is free after this step, which the next one needs: duplicating onto a
        // registered name is an error. The imported record under "fnt_a" is displaced here and has
        // to give back its structures.
        Call(vnl_self_vnl_Script_ruzovazo_font_rename, {"fnt_b", "fnt_a"});
        Call(vnl_self_vnl_Script_ruzovazo_font_duplicate, {"fnt_a", "fnt_b"});
        Call(vnl_self_vnl_Script_ruzovazo_font_duplicate, {"fnt_a", "fnt_c"});
        Call(vnl_self_vnl_Script_ruzovazo_font_delete, {"fnt_c"});
    };
    round();
    // The baseline is taken after one round because the start is different: two imported fonts
    // hold two glyph maps and two kerning maps, four in all, while a round ends with two glyph
    // maps and one shared kerning map, three in all.
    const int32_t maps = LiveMaps(), grids = LiveGrids();
    for (int32_t i = 0; i < 3; ++i) {
        round();
        // Both counts must match exactly. A growing number means that a displaced record was left
        // behind, a falling one that something still in use was freed.
        EXPECT_EQ(LiveMaps(), maps) << i;
        EXPECT_EQ(LiveGrids(), grids) << i;
    }
    // Two records: two grids, two glyph maps and the one shared kerning map
    // more than the rest of the library holds.
    Call(vnl_self_vnl_Script_ruzovazo_font_delete, {"fnt_a"});
    Call(vnl_self_vnl_Script_ruzovazo_font_delete, {"fnt_b"});
    EXPECT_EQ(LiveMaps(), maps - 3);
    EXPECT_EQ(LiveGrids(), grids - 2);
    // After everything has been torn down, both names can be registered again, so the deletions
    // left no stale entry that would get in the way.
    ASSERT_EQ(AddFromInfo("fnt_a", Info(made)), "");
    ASSERT_EQ(AddFromInfo("fnt_b", Info(made)), "");
    EXPECT_TRUE(Registered("fnt_a"));
    EXPECT_TRUE(Registered("fnt_b"));
}

// A game whose sprite spr_dynamic lies in a group loaded texture by
// texture, written with its page files into a folder of its own.
class DynamicTextureTest : public font_test_support::FontRun {
protected:
    // The shared Start is not used here, because this game needs an additional texture group and
    // page files on disk. The harness is started directly with the game written below.
    void SetUp() override {
        FontRun::SetUp();
        // A writable array and not a string literal, because mkdtemp replaces the six X characters
        // in place with the name it picked.
        char name[] = "/tmp/font_record_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        // Stored only after the folder was really made, so TearDown can take an empty folder_ to
        // mean that there is nothing to remove.
        folder_ = name;
        databuild::Description game = textlib_fixture::Data();
        game.texturePageSize = 16;
        databuild::Sprite sprite;
        sprite.name = "spr_dynamic";
        // One opaque white frame of 6 by 6 pixels with four bytes each, 144 bytes in all, which
        // fits on a page of 16 by 16.
        sprite.frames = {databuild::Image{6, 6, std::vector<uint8_t>(6 * 6 * 4, 255)}};
        sprite.trim = false;
        sprite.textureGroup = "grp_dynamic";
        game.sprites = std::vector<databuild::Sprite>{sprite};
        databuild::TextureGroupDescription dynamic;
        dynamic.name = "grp_dynamic";
        dynamic.loadType = 2;
        game.textureGroups->push_back(dynamic);
        HarnessOptions options;
        options.gameDataPath = folder_ + "/data.win";
        ASSERT_TRUE(databuild::BuildToFile(game, options.gameDataPath.c_str()));
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options));
    }
    void TearDown() override {
        // The base class goes first, so that the run is ended before the folder with its data file
        // and pages is deleted.
        FontRun::TearDown();
        // With an error code the removal reports trouble there instead of throwing, so a failed
        // clean-up cannot fail the test.
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    std::string folder_;
};

TEST_F(DynamicTextureTest, TexelsAreConvertedGlyphByGlyphAsTheirTexturesBecomeReady) {
    const vnl::Value ready = FallbackTexture();
    const vnl::Value frames = Field(Call(vnl_fn_sprite_get_info, {Call(vnl_fn_asset_get_index, {"spr_dynamic"})}),
                                    "frames");
    const vnl::Value waiting = Field(vnl::Index(frames, 0), "texture");
    // The font's page is made resident; the group's page is not asked for.
    Call(vnl_fn_texture_prefetch, {ready});
    // Loading takes frames to finish, so the game is stepped until the texture reports ready, for
    // at most 20 frames. The assertion below then tells a timeout from success.
    for (int32_t frame = 0; frame < 20 && !Call(vnl_fn_texture_is_ready, {ready}).Bool(); ++frame) {
        harness_.StepFrames(1);
    }
    ASSERT_TRUE(Call(vnl_fn_texture_is_ready, {ready}).Bool());
    // The test depends on this difference: if the second texture were ready too, no glyph would be
    // left waiting and the first two passes would prove nothing.
    ASSERT_FALSE(Call(vnl_fn_texture_is_ready, {waiting}).Bool());
    const vnl::Value readyMaterial =
        Call(vnl_self_vnl_Script___ruzovazo_get_material, {"fnt_mixed", ready, 0.0, vnl::Value(), vnl::Value(),
                                                           vnl::Value()});
    const vnl::Value waitingMaterial =
        Call(vnl_self_vnl_Script___ruzovazo_get_material, {"fnt_mixed", waiting, 0.0, vnl::Value(), vnl::Value(),
                                                           vnl::Value()});
    // Glyphs 0 and 2 on the ready texture, 1 and 3 on the waiting one, each
    // with texel positions (2, 4) to (6, 8).
    const vnl::Value record = NewFont("fnt_mixed", 4, 0.0, false, false);
    const vnl::Value grid = Grid(record);
    for (int32_t i = 0; i < 4; ++i) {
        // The two kinds alternate, so a waiting glyph lies between two ready ones. A conversion
        // that stopped at the first texture not ready would miss glyph 2.
        Call(vnl_fn_ds_grid_set, {grid, i, GLYPH_MATERIAL, i % 2 == 0 ? readyMaterial : waitingMaterial});
        Call(vnl_fn_ds_grid_set, {grid, i, GLYPH_U0, 2.0});
        Call(vnl_fn_ds_grid_set, {grid, i, GLYPH_V0, 4.0});
        Call(vnl_fn_ds_grid_set, {grid, i, GLYPH_U1, 6.0});
        Call(vnl_fn_ds_grid_set, {grid, i, GLYPH_V1, 8.0});
        Call(vnl_fn_ds_grid_set, {grid, i, GLYPH_UVS_VALID, false});
    }
    // Checks one column against its texel positions. A converted glyph has them multiplied by the
    // texel size: with a texel width of 1/16, U0 goes from 2 to 0.125 and U1 from 6 to 0.375. An
    // unconverted one uses the factor 1 and must still hold 2, 4, 6 and 8.
    auto expectGlyph = [&](int32_t i, const vnl::Value& texture, bool converted) {
        SCOPED_TRACE(i);
        const double tw = converted ? Call(vnl_fn_texture_get_texel_width, {texture}).Real() : 1;
        const double th = converted ? Call(vnl_fn_texture_get_texel_height, {texture}).Real() : 1;
        EXPECT_EQ(Call(vnl_fn_ds_grid_get, {grid, i, GLYPH_UVS_VALID}).Bool(), converted);
        EXPECT_DOUBLE_EQ(Call(vnl_fn_ds_grid_get, {grid, i, GLYPH_U0}).Real(), 2 * tw);
        EXPECT_DOUBLE_EQ(Call(vnl_fn_ds_grid_get, {grid, i, GLYPH_V0}).Real(), 4 * th);
        EXPECT_DOUBLE_EQ(Call(vnl_fn_ds_grid_get, {grid, i, GLYPH_U1}).Real(), 6 * tw);
        EXPECT_DOUBLE_EQ(Call(vnl_fn_ds_grid_get, {grid, i, GLYPH_V1}).Real(), 8 * th);
    };
    // Twice while the group is not fetched: the ready glyphs once, the rest
    // left alone.
    for (int32_t pass = 0; pass < 2; ++pass) {
        // The second pass would reveal a glyph converted twice, whose coordinates would be
        // multiplied by the texel size once more.
        Method(record, vnl_var___ensure_texel_data);
        // The font's flag stays false as long as one glyph is waiting, so a later call looks
        // again. The flag in each column keeps the finished glyphs out of that work.
        EXPECT_FALSE(Field(record, "__texels_valid").Bool());
        expectGlyph(0, ready, true);
        expectGlyph(2, ready, true);
        expectGlyph(1, waiting, false);
        expectGlyph(3, waiting, false);
    }
    // Fetching asks for every texture the glyphs use; once the page is in,
    // the rest are converted and the font counts as done.
    Method(record, vnl_var___ensure_material_textures_fetched);
    // Advances by the number StepFrames returns, so the message of the assertion below can tell
    // how long the test waited.
    int32_t frame = 0;
    while (frame < 20 && !Call(vnl_fn_texture_is_ready, {waiting}).Bool()) frame += harness_.StepFrames(1);
    ASSERT_TRUE(Call(vnl_fn_texture_is_ready, {waiting}).Bool()) << "not ready after " << frame << " frames";
    for (int32_t pass = 0; pass < 2; ++pass) {
        Method(record, vnl_var___ensure_texel_data);
        EXPECT_TRUE(Field(record, "__texels_valid").Bool());
        // Glyphs 0 and 2 were converted before the fetch and must hold the same values as then,
        // while 1 and 3 are converted in the first of these passes. The second pass finds the font
        // complete and changes nothing.
        for (int32_t i = 0; i < 4; ++i) expectGlyph(i, i % 2 == 0 ? ready : waiting, true);
    }
}

}  // namespace font_record_test

// Materials: the registry and its keys, sprite images through the texture-id
// cache, surfaces and textures given directly, texture-group readiness and
// in-line sprite speeds; the material's bilinear twin, the event and line
// records; and a run of the real start-up whose object asks the library's
// bound global functions for materials of a sprite frame and a surface.
#include <cstdint>
#include <string>
#include <vector>

#include "runner/app/test_harness.h"
#include "runner/core/value_ops.h"
#include "tests/textlib/textlib_fixture.h"

namespace materials_test {

// Checks that materials are registered by key and shared: equal texture and settings must give the
// very same object, so the tests compare object pointers, and the material keeps the name of
// whoever asked first. Requests come by font name, sprite image, surface or bare texture, and all
// end in one map in the library's system struct. MaterialsTest calls the scripts after start-up.
// MaterialsStartUpTest instead swaps in a Create event that asks through the bound globals while
// the game starts, and leaves its answers in g_seen for the test to read afterwards.
VNL_FUNC(font_get_info);
VNL_FUNC(game_get_speed);
VNL_FUNC(sprite_add_from_surface);
VNL_FUNC(sprite_create_from_surface);
VNL_FUNC(sprite_get_number);
VNL_FUNC(sprite_get_info);
VNL_FUNC(surface_create);
VNL_FUNC(surface_free);
VNL_FUNC(surface_get_texture);
VNL_FUNC(texture_get_texel_height);
VNL_FUNC(texture_get_texel_width);
VNL_GLOBAL(__ruzovazo_class_event);
VNL_GLOBAL(__ruzovazo_class_line);
VNL_GLOBAL(__ruzovazo_class_material);
VNL_GLOBAL(__ruzovazo_sprite_get_material);
VNL_GLOBAL(__ruzovazo_surface_get_material);
VNL_GLOBAL(__ruzovazo_texture_group_get_ready);
VNL_VAR(__material_map);
VNL_VAR(__duplicate_material_with_new_bilinear);

using textlib_fixture::TextlibRun;

// Makes an 8 by 8 image of four bytes a pixel. All bytes start at 255 and the step of 4 lowers
// only the first of each pixel, so every pixel is opaque and two shades give two different images.
databuild::Image Solid(uint8_t shade) {
    databuild::Image image{8, 8, std::vector<uint8_t>(8 * 8 * 4, 255)};
    for (size_t i = 0; i < image.rgba.size(); i += 4) image.rgba[i] = shade;
    return image;
}

// The fixture's data with three sprites: spr_four, four images each on a
// page of its own, 15 images a second; spr_a and spr_b, one image each on
// one shared page, spr_b 0.5 images a game frame.
std::vector<uint8_t> SpriteBytes() {
    databuild::Description game = textlib_fixture::Data();
    databuild::Sprite four, a, b;
    four.name = "spr_four";
    four.frames = {Solid(10), Solid(20), Solid(30), Solid(40)};
    // Gives each image its own page, so a texture id tells which image was picked. The other two
    // sprites keep the default packing and share a page.
    four.packing = databuild::SpritePacking::Own;
    four.playbackSpeed = 15;
    a.name = "spr_a";
    a.frames = {Solid(50)};
    b.name = "spr_b";
    b.frames = {Solid(60)};
    // The type set on the next line makes this speed count in images per game frame; spr_four
    // leaves the type at its default, and its 15 counts per second.
    b.playbackSpeed = 0.5f;
    b.playbackSpeedType = 1;
    game.sprites = std::vector<databuild::Sprite>{four, a, b};
    std::string error;
    std::vector<uint8_t> bytes = databuild::Build(game, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    return bytes;
}

class MaterialsTest : public TextlibRun {
protected:
    // The harness must be running with the sprites before any helper below looks one up by name;
    // if the start fails, googletest skips the test body.
    void SetUp() override {
        TextlibRun::SetUp();
        HarnessOptions options;
        options.gameData = SpriteBytes();
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options));
    }
    vnl::Value Sprite(const char* name) { return Call(vnl_fn_asset_get_index, {name}); }
    // Start-up can register materials of its own, so tests compare this count before and after a
    // step and never with a fixed number.
    int32_t MaterialCount() {
        return Call(vnl_fn_ds_map_size, {vnl::Member(System(), vnl_var___material_map)}).Int();
    }
    // The texture id of image i of the sprite, from its information.
    vnl::Value FrameTexture(const vnl::Value& sprite, int32_t i) {
        // Asks the runner's sprite information and not the library, which gives the tests an
        // independent value to hold the library's cache against.
        const vnl::Value frames = Field(Call(vnl_fn_sprite_get_info, {sprite}), "frames");
        return Field(vnl::Index(frames, i), "texture");
    }
    // The material's own method, called on the material.
    vnl::Value Duplicate(const vnl::Value& material, const vnl::Value& bilinear) {
        // The frame's self is the material struct, cast to an instance pointer, because the method
        // works on the material it is called on.
        vnl::Frame f("materials_test", reinterpret_cast<CInstance*>(material.Object()), nullptr);
        return vnl::CallMethod(f, Field(material, "__duplicate_material_with_new_bilinear"), bilinear);
    }
    // Arguments in order: font name, texture, render type, range, offset, bilinear. Those left off
    // the end count as undefined.
    vnl::Value GetMaterial(std::initializer_list<vnl::Value> args) {
        return Call(vnl_self_vnl_Script___ruzovazo_get_material, args);
    }
};

TEST_F(MaterialsTest, KeysAndSharing) {
    // Undefined, used to skip range and offset while still giving a bilinear value after them.
    const vnl::Value u;
    // Whole numbers print bare and others with two decimals: 1.234 becomes "1.23" and 0.5 becomes
    // "0.50", so 8.001 and 8.004 further down both become "8.00". Bilinear has three forms, "1",
    // "0" and "undefined", and each makes a key of its own.
    const struct {
        std::initializer_list<vnl::Value> args;  // texture, render type, range, offset, bilinear
        const char* key;
    } keys[] = {
        {{3.0, 0.0}, "3:0:undefined:undefined:undefined"},
        {{"T", 2.0, 8.0, 0.0, true}, "T:2:8:0:1"},
        {{12.0, 0.0, u, u, false}, "12:0:undefined:undefined:0"},
        {{5.0, 2.0, 1.234, 0.5}, "5:2:1.23:0.50:undefined"},
    };
    for (const auto& c : keys) {
        EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_make_material_key, c.args).Text(), c.key);
    }

    // Two fonts on one texture share the first font's material; the record
    // holds the key, the arguments and the texture's texel size.
    const vnl::Value texture = FrameTexture(Sprite("spr_four"), 0);
    // The font name is not part of the key, so the second request finds the first one's material
    // and "fnt_two" is recorded nowhere in it.
    const vnl::Value first = GetMaterial({"fnt_one", texture, 2.0, 8.0, 0.0, true});
    const vnl::Value second = GetMaterial({"fnt_two", texture, 2.0, 8.0, 0.0, true});
    EXPECT_EQ(first.Object(), second.Object());
    EXPECT_EQ(Field(first, "__debug_font_name").Text(), "fnt_one");
    EXPECT_EQ(Field(first, "__key").Text(), Call(vnl_self_vnl_Script___ruzovazo_make_material_key,
                                                 {texture, 2.0, 8.0, 0.0, true}).Text());
    // The size is stored when the material is made, so it must agree with what the runner reports
    // for the texture.
    EXPECT_EQ(Field(first, "__texel_width").Real(), Call(vnl_fn_texture_get_texel_width, {texture}).Real());
    EXPECT_EQ(Field(first, "__texel_height").Real(), Call(vnl_fn_texture_get_texel_height, {texture}).Real());
    EXPECT_EQ(Field(first, "__render_type").Real(), 2);
    EXPECT_EQ(Field(first, "__sdf_pxrange").Real(), 8);
    EXPECT_TRUE(Field(first, "__bilinear").Bool());

    // SDF values that agree to two decimals share; bilinear off is another.
    EXPECT_EQ(GetMaterial({"a", texture, 2.0, 8.001, 0.0}).Object(), GetMaterial({"b", texture, 2.0, 8.004, 0.0}).Object());
    // Registered before any twin is asked for, so that the check below can show the twin being
    // found in the registry instead of made anew.
    const vnl::Value plain = GetMaterial({"fnt_one", texture, 2.0, 8.0, 0.0, false});
    EXPECT_NE(plain.Object(), first.Object());

    // The twin: itself for its own value, the registry's twin (once) else.
    EXPECT_EQ(Duplicate(first, true).Object(), first.Object());
    // The twin has the key of first with only the bilinear part changed, which is exactly the key
    // of plain.
    const vnl::Value twin = Duplicate(first, false);
    EXPECT_EQ(twin.Object(), plain.Object());
    EXPECT_EQ(Duplicate(first, false).Object(), twin.Object());
    // Undefined is a third setting, different from false, so this twin is a new material. It takes
    // over the font name of the one it was made from.
    const vnl::Value unfiltered = Duplicate(first, vnl::Value());
    EXPECT_EQ(Duplicate(first, vnl::Value()).Object(), unfiltered.Object());
    EXPECT_EQ(Field(unfiltered, "__debug_font_name").Text(), "fnt_one");
    EXPECT_TRUE(Field(unfiltered, "__bilinear").IsUndefined());
    EXPECT_TRUE(Field(first, "__bilinear").Bool()) << "the original is not changed";

    // A surface and the same texture given directly share, under the first name.
    const vnl::Value surface = Call(vnl_fn_surface_create, {8, 8});
    // The surface is asked for first, which is why the shared material is named "surface" when it
    // is later reached by its texture.
    const vnl::Value fromSurface = Call(vnl_self_vnl_Script___ruzovazo_surface_get_material, {surface});
    const vnl::Value fromTexture = Call(vnl_self_vnl_Script___ruzovazo_texture_get_material,
                                        {Call(vnl_fn_surface_get_texture, {surface})});
    EXPECT_EQ(fromSurface.Object(), fromTexture.Object());
    EXPECT_EQ(Field(fromTexture, "__debug_font_name").Text(), "surface");
    // A surface lives until it is freed by hand. The checks above do not leave the test when they
    // fail, so this line is still reached.
    Call(vnl_fn_surface_free, {surface});
}

TEST_F(MaterialsTest, SpriteImagesWrapAndSharePages) {
    const vnl::Value four = Sprite("spr_four");
    std::vector<double> ids;
    for (int32_t i = 0; i < 4; ++i) ids.push_back(FrameTexture(four, i).Real());
    // Fatal, because with a shared page every image would have the same id and the wrapping checks
    // below would prove nothing.
    ASSERT_NE(ids[0], ids[1]) << "each image on a page of its own";
    // The image is rounded down and then wrapped into 0 to 3: 2.7 gives 2, 5 gives 1. Negative
    // numbers count back from the end, so -1 and -5 both give 3, where the C++ remainder would
    // stay negative.
    const struct {
        double image;
        int32_t frame;
    } wraps[] = {{0, 0}, {3, 3}, {-1, 3}, {4, 0}, {5, 1}, {2.7, 2}, {-5, 3}};
    for (const auto& c : wraps) {
        EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_sprite_get_texture_index, {four, c.image}).Real(),
                  ids[size_t(c.frame)])
            << c.image;
        // The same image goes through the material script as well, which must wrap it in the same
        // way before it looks up the key.
        const vnl::Value material = Call(vnl_self_vnl_Script___ruzovazo_sprite_get_material, {four, c.image});
        EXPECT_EQ(Field(material, "__texture").Real(), ids[size_t(c.frame)]) << c.image;
        EXPECT_EQ(Field(material, "__debug_font_name").Text(), "spr_four");
    }

    // Two sprites on one page: one material, named after the first asked
    // (the fallback font's import, when the page holds its glyphs too).
    const vnl::Value a = Call(vnl_self_vnl_Script___ruzovazo_sprite_get_material, {Sprite("spr_b"), 0});
    // The names are crossed: a holds the material asked for by spr_b and b the one asked for by
    // spr_a. Asking for spr_b first shows that the order of requests sets the name, not the order
    // in the data.
    const vnl::Value b = Call(vnl_self_vnl_Script___ruzovazo_sprite_get_material, {Sprite("spr_a"), 0});
    EXPECT_EQ(a.Object(), b.Object());
    const vnl::Value fontTexture =
        Field(Call(vnl_fn_font_get_info, {Call(vnl_fn_asset_get_index, {"ruzovazo_fallback_font"})}), "texture");
    // Whether the font's glyphs share the page depends on how the builder packs it, so the
    // expected name is worked out here and not fixed.
    const bool sharedWithFont = RValue_Equal(Field(a, "__texture").Raw(), fontTexture.Raw());
    EXPECT_EQ(Field(a, "__debug_font_name").Text(), sharedWithFont ? "ruzovazo_fallback_font" : "spr_b");

    // A missing sprite: texture -1, one material registered once.
    const int32_t before = MaterialCount();
    EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_sprite_get_texture_index, {99.0, 0}).Real(), -1);
    // Neither 99 nor 98 is a sprite, and both give texture -1. Sprite number and image are not in
    // the key, so the two requests meet in one material and the map grows by one.
    const vnl::Value missing = Call(vnl_self_vnl_Script___ruzovazo_sprite_get_material, {99.0, 0});
    EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_sprite_get_material, {98.0, 3}).Object(), missing.Object());
    EXPECT_EQ(Field(missing, "__key").Text(), "-1:0:undefined:undefined:undefined");
    EXPECT_EQ(MaterialCount(), before + 1);
}

TEST_F(MaterialsTest, ASpriteThatGainsImagesIsReadAgain) {
    // A sprite made at run time from a surface, asked for, then given a
    // second image: the cached array no longer matches and is built again.
    const vnl::Value surface = Call(vnl_fn_surface_create, {8, 8});
    const vnl::Value sprite = Call(vnl_fn_sprite_create_from_surface, {surface, 0, 0, 8, 8, false, false, 0, 0});
    // With a single image, image 1 wraps to image 0. This call also fills the cache that the
    // second image later makes out of date.
    EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_sprite_get_texture_index, {sprite, 1}).Real(),
              FrameTexture(sprite, 0).Real());
    Call(vnl_fn_sprite_add_from_surface, {sprite, surface, 0, 0, 8, 8, false, false});
    // Fatal, since the two lookups below only make sense once the sprite really has two images.
    ASSERT_EQ(Call(vnl_fn_sprite_get_number, {sprite}).Int(), 2);
    EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_sprite_get_texture_index, {sprite, 1}).Real(),
              FrameTexture(sprite, 1).Real());
    // The wrap must use the new count too: 2 wraps to 0 with two images.
    EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_sprite_get_texture_index, {sprite, 2}).Real(),
              FrameTexture(sprite, 0).Real());
    Call(vnl_fn_surface_free, {surface});
}

TEST_F(MaterialsTest, TextureGroupsAndImageSpeeds) {
    // No group at all (undefined) counts as ready, while a name that no group has does not.
    const struct {
        vnl::Value group;
        bool ready;
    } groups[] = {{vnl::Value(), true}, {"Default", true}, {"grp_interface", true}, {"grp_no_such", false}};
    for (const auto& c : groups) {
        const vnl::Value ready = Call(vnl_self_vnl_Script___ruzovazo_texture_group_get_ready, {c.group});
        // Checks for a real bool, as a number 1 or 0 would pass the Bool comparison below
        // unnoticed.
        EXPECT_EQ(ready.Kind(), uint32_t(VALUE_BOOL));
        EXPECT_EQ(ready.Bool(), c.ready) << c.group.Text();
    }
    // The speeds below rest on this rate: 15 images a second over 60 frames a second is 0.25
    // images a frame. The 0.5 of spr_b is already per frame and must come back undivided.
    ASSERT_EQ(Call(vnl_fn_game_get_speed, {0}).Real(), 60);
    EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_image_speed_get, {Sprite("spr_four")}).Real(), 0.25);
    EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_image_speed_get, {Sprite("spr_b")}).Real(), 0.5);
}

TEST_F(MaterialsTest, EventAndLineRecords) {
    vnl::Frame f("materials_test", nullptr, nullptr);
    const vnl::Value data = vnl::Array(f, {});
    const vnl::Value event = vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_event, "shake", data);
    EXPECT_EQ(Field(event, "name").Text(), "shake");
    // Compares the array pointers: the event keeps the caller's array itself and not a copy of it.
    EXPECT_EQ(Field(event, "data").Raw()->arr, data.Raw()->arr);
    for (const char* unplaced : {"position", "character_index", "line_index"}) {
        // Presence is checked apart from the value, so that a field that exists but is undefined
        // is told from one that was never made.
        EXPECT_TRUE(HasField(event, unplaced)) << unplaced;
        EXPECT_TRUE(Field(event, unplaced).IsUndefined()) << unplaced;
    }
    // Both arguments may be left out, and the fields are then undefined.
    const vnl::Value bare = vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_event);
    EXPECT_TRUE(Field(bare, "name").IsUndefined());
    EXPECT_TRUE(Field(bare, "data").IsUndefined());

    // The end glyph belongs to the line, so the count is end - start + 1: 4 to 9 gives 6, and 7 to
    // 7 gives 1.
    const struct {
        double start, end, count;
    } lines[] = {{4, 9, 6}, {7, 7, 1}};
    for (const auto& c : lines) {
        // Arguments in order: y, height, forced break, first glyph, last glyph. The glyph count is
        // not passed but derived.
        const vnl::Value line = vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_line, 12.0, 20.0, true, c.start, c.end);
        EXPECT_EQ(Field(line, "glyph_count").Real(), c.count);
        EXPECT_EQ(Field(line, "y").Real(), 12);
        EXPECT_EQ(Field(line, "height").Real(), 20);
        EXPECT_TRUE(Field(line, "forced_break").Bool());
        EXPECT_EQ(Field(line, "glyph_start").Real(), c.start);
        EXPECT_EQ(Field(line, "glyph_end").Real(), c.end);
    }
}

// The start-up run: the probe's Create event asks the bound globals.
struct Seen {
    std::vector<bool> ready;
    std::vector<std::string> names;
    std::vector<double> texels;  // material texel width, height, then the texture's
    bool sameTwice = false;
};
// A global, because the Create event is called by the runner with only self and other and has no
// other way to hand its results to the test.
Seen g_seen;

// Runs inside the game's start-up, in place of the probe object's own Create event. It only
// records what it gets; the test makes the checks once the start is over.
void AskingCreate(CInstance* self, CInstance* other) {
    vnl::Frame f("materials_test_create", self, other);
    const vnl::Value sprite = vnl::Call(f, vnl_fn_asset_get_index, "spr_four");
    const vnl::Value spriteMaterial =
        vnl::CallMethod(f, vnl::GetGlobal(vnl_global___ruzovazo_sprite_get_material), sprite, 2);
    // Image 6 of four wraps to 2, so the same object as above must come back.
    g_seen.sameTwice = vnl::CallMethod(f, vnl::GetGlobal(vnl_global___ruzovazo_sprite_get_material), sprite, 6)
                           .Object() == spriteMaterial.Object();
    const vnl::Value surface = vnl::Call(f, vnl_fn_surface_create, 16, 8);
    const vnl::Value surfaceMaterial =
        vnl::CallMethod(f, vnl::GetGlobal(vnl_global___ruzovazo_surface_get_material), surface);
    // Each material appends one name and four texel values. Sprite first and surface second puts
    // the surface's values at 4 to 7, which the test relies on.
    for (const vnl::Value& material : {spriteMaterial, surfaceMaterial}) {
        g_seen.names.push_back(vnl::Call(f, vnl_fn_variable_struct_get, material, "__debug_font_name").Text());
        const vnl::Value texture = vnl::Call(f, vnl_fn_variable_struct_get, material, "__texture");
        g_seen.texels.push_back(vnl::Call(f, vnl_fn_variable_struct_get, material, "__texel_width").Real());
        g_seen.texels.push_back(vnl::Call(f, vnl_fn_variable_struct_get, material, "__texel_height").Real());
        g_seen.texels.push_back(vnl::Call(f, vnl_fn_texture_get_texel_width, texture).Real());
        g_seen.texels.push_back(vnl::Call(f, vnl_fn_texture_get_texel_height, texture).Real());
    }
    // Freed only now, because the loop above still reads the texel size of the surface's texture.
    vnl::Call(f, vnl_fn_surface_free, surface);
    for (const char* group : {"Default", "grp_interface"}) {
        g_seen.ready.push_back(
            vnl::CallMethod(f, vnl::GetGlobal(vnl_global___ruzovazo_texture_group_get_ready), group).Bool());
    }
}

class MaterialsStartUpTest : public TextlibRun {
protected:
    // As a member, the swap is made when googletest constructs the fixture, ahead of the test
    // body, so it is in place when Start runs the Create event.
    textlib_fixture::ScriptSwap create_{"vnl_Object_obj_textlib_probe_Create_0",
                                        reinterpret_cast<CompiledFunction>(&AskingCreate)};
};

TEST_F(MaterialsStartUpTest, AGameObjectGetsMaterialsThroughTheBoundGlobals) {
    // Clears what an earlier run in the same process may have left, as the event appends to the
    // vectors.
    g_seen = Seen();
    HarnessOptions options;
    options.gameData = SpriteBytes();
    options.nullGraphics = true;
    ASSERT_TRUE(harness_.Start(options));
    EXPECT_EQ(g_seen.names, (std::vector<std::string>{"spr_four", "surface"}));
    EXPECT_TRUE(g_seen.sameTwice) << "image 6 wraps to image 2";
    // Fatal, because the loop indexes up to element 7; it also stops here if the Create event
    // never ran.
    ASSERT_EQ(g_seen.texels.size(), 8u);
    for (size_t m = 0; m < 2; ++m) {
        EXPECT_EQ(g_seen.texels[m * 4], g_seen.texels[m * 4 + 2]) << m;
        EXPECT_EQ(g_seen.texels[m * 4 + 1], g_seen.texels[m * 4 + 3]) << m;
        // Rules out the case where the material and the texture agree only because both are zero.
        EXPECT_GT(g_seen.texels[m * 4], 0) << m;
    }
    EXPECT_EQ(g_seen.texels[4], 1.0 / 16) << "the surface is 16 wide";
    EXPECT_EQ(g_seen.ready, (std::vector<bool>{true, true}));
    // The constructors are bound too.
    for (const LinkRecord* name : {&vnl_global___ruzovazo_class_event, &vnl_global___ruzovazo_class_line,
                                   &vnl_global___ruzovazo_class_material}) {
        EXPECT_NE(vnl::GetGlobal(*name).Object(), nullptr);
    }
}

}  // namespace materials_test

// The shader backdrops and the parallax manager in the real runner on the
// game's data, in a room of the tests' own: the camera, obj_biom_2_bg, the
// parallax manager and decor sprites and particle systems on the three decor
// layers. Backdrops are read from the null device's record (shader, textures
// per stage, constants, the quad); parallax from the layer getters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/view/camera.h"
#include "platform/gfx/null/null_gfx.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/shader_table.h"
#include "runner/vm/variable_access.h"
#include "tests/game/code/game_code_fixture.h"
#include "tests/game/code/shader_record.h"

namespace backdrop_parallax_test {

VNL_VAR(view_camera);
VNL_VAR(current_time);
VNL_VAR(hspeed);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(s_texSprite1);
VNL_VAR(s_texSprite2);
VNL_VAR(s_texSprite3);
VNL_VAR(parallax_elements);
VNL_VAR(cull_radius);
VNL_VAR(scale_factor);
VNL_VAR(is_particle);
VNL_VAR(element_id);
VNL_GLOBAL(pixel_mode);
VNL_GLOBAL(pixel_scale);
VNL_FUNC(instance_create_depth);
VNL_FUNC(instance_create_layer);
VNL_FUNC(instance_destroy);
VNL_FUNC(camera_set_view_pos);
VNL_FUNC(camera_set_view_size);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);
VNL_FUNC(sprite_get_width);
VNL_FUNC(sprite_get_height);
VNL_FUNC(sprite_get_uvs);
VNL_FUNC(layer_get_id);
VNL_FUNC(layer_destroy);
VNL_FUNC(layer_background_create);
VNL_FUNC(layer_background_get_xscale);
VNL_FUNC(layer_sprite_get_x);
VNL_FUNC(layer_sprite_get_y);
VNL_FUNC(layer_sprite_get_xscale);
VNL_FUNC(layer_sprite_get_yscale);
VNL_FUNC(layer_sprite_x);
VNL_FUNC(layer_particle_get_x);
VNL_FUNC(layer_particle_get_y);
VNL_FUNC(layer_get_all_elements);
VNL_FUNC(layer_get_element_type);
VNL_FUNC(array_length);
VNL_FUNC(rectangle_in_circle);
VNL_FUNC(point_distance);

constexpr int32_t kRoom = game::rm_intro;
constexpr uint32_t kRoomWidth = 4000, kRoomHeight = 2000;
constexpr int32_t kDecorSprite = game::spr_decor_rock_fg;
// Decor placed at (1100, 500): one sprite per layer, the "Decor_fg_1" one
// mirrored at scale (-2, 1); a particle system on "Decor_bg"; and far away on
// "Decor_bg", one sprite that the view at (1000, 500) culls.
constexpr int32_t kFarX = 3000;

databuild::LayerRecord AssetLayer(const char* name, int32_t id, int32_t depth) {
    databuild::LayerRecord layer;
    layer.name = name;
    layer.id = id;
    layer.type = databuild::LAYER_TYPE_ASSETS;
    layer.depth = depth;
    return layer;
}

databuild::SpriteItem Decor(int32_t x, int32_t y, float xscale = 1, float yscale = 1) {
    databuild::SpriteItem item;
    item.index = kDecorSprite;
    item.x = x;
    item.y = y;
    item.xscale = xscale;
    item.yscale = yscale;
    return item;
}

databuild::LayerRecord InstanceLayer(const char* name, int32_t layerId, int32_t depth, databuild::RoomDescription& room,
                                     int32_t object, int32_t instanceId) {
    databuild::LayerRecord layer;
    layer.name = name;
    layer.id = layerId;
    layer.depth = depth;
    layer.instances = {instanceId};
    databuild::RoomInstance instance;
    instance.objectIndex = object;
    instance.id = instanceId;
    room.instances.push_back(instance);
    room.creationOrder.push_back(instanceId);
    return layer;
}

// The game's data with the test room first: its "Camera" layer kept, the
// rest replaced; the player a plain object, moved by its speed.
const std::vector<uint8_t>& GameBytes() {
    static std::vector<uint8_t> bytes;
    if (!bytes.empty()) return bytes;
    databuild::Description d = GameAssetsData().description;
    d.header->roomOrder = {uint32_t(kRoom), 6, 0, 1, 2, 3, 5, 7, 8, 9};
    databuild::RoomDescription& room = (*d.rooms)[kRoom];
    room.width = kRoomWidth;
    room.height = kRoomHeight;
    room.creationCode = -1;
    std::vector<databuild::LayerRecord> layers;
    std::vector<int32_t> kept;
    for (const databuild::LayerRecord& layer : room.layers) {
        if (layer.name && *layer.name == "Camera") {
            layers.push_back(layer);
            kept = layer.instances;
        }
    }
    std::vector<databuild::RoomInstance> instances;
    for (const databuild::RoomInstance& instance : room.instances) {
        for (int32_t id : kept) {
            if (instance.id == id) instances.push_back(instance);
        }
    }
    room.instances = instances;
    room.creationOrder = kept;
    layers.push_back(InstanceLayer("Renderers_bg", 900001, 8000, room, game::obj_biom_2_bg, 900101));
    databuild::LayerRecord bg = AssetLayer("Decor_bg", 900002, 7000);
    bg.sprites = {Decor(1100, 500), Decor(kFarX, 500)};
    databuild::ParticleItem particles;
    particles.asset = game::ps_cave_spores;
    particles.x = 1100;
    particles.y = 500;
    bg.particles = {particles};
    layers.push_back(bg);
    layers.push_back(InstanceLayer("Managers", 900003, 0, room, game::obj_parallax_manager, 900102));
    databuild::LayerRecord fg = AssetLayer("Decor_fg", 900004, -100);
    fg.sprites = {Decor(1100, 500)};
    layers.push_back(fg);
    databuild::LayerRecord fg1 = AssetLayer("Decor_fg_1", 900005, -200);
    fg1.sprites = {Decor(1100, 500, -2, 1)};
    layers.push_back(fg1);
    room.layers = layers;
    databuild::ObjectDescription player;
    player.name = "obj_player";
    (*d.objects)[game::obj_player] = player;
    bytes = databuild::Build(d);
    return bytes;
}

class Backdrop : public game_code_fixture::GameRun {
protected:
    void StartGame() {
        HarnessOptions options;
        options.gameData = GameBytes();
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options)) << AllText();
        ASSERT_EQ(Room(), kRoom);
    }
    static NullGfxDevice& Device() { return *dynamic_cast<NullGfxDevice*>(g_pDevice); }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }
    vnl::Value Object(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }
    CInstance* Instance(const vnl::Value& id) { return Instance_FindByIdOrObject(int32_t(id.Real())); }
    vnl::Value ViewCamera() {
        vnl::Frame f("backdrop_parallax_test", nullptr, nullptr);
        return vnl::GetElement(f, vnl_var_view_camera, 0);
    }
    // View 0 at (x, y), w by h, as the camera's end step would leave it.
    void PlaceView(double x, double y, double w = game::kViewWidth, double h = game::kViewHeight) {
        Call(vnl_fn_camera_set_view_size, {ViewCamera(), w, h});
        Call(vnl_fn_camera_set_view_pos, {ViewCamera(), x, y});
    }
    double CurrentTime() {
        vnl::Frame f("backdrop_parallax_test", nullptr, nullptr);
        return vnl::Get(f, vnl_var_current_time).Real();
    }

    std::vector<float> Uniform(int32_t shader, const NullGfxDraw& draw, const char* name, int count) {
        return shader_record::Uniform(shader, draw, name, count);
    }
    std::vector<NullGfxDraw> DrawsThrough(int32_t shader) { return shader_record::DrawsThrough(shader, Device().Draws()); }
    // The edges of the drawn quad (texture coordinate, colour, position).
    struct Edges {
        float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    };
    static Edges QuadEdges(const NullGfxDraw& draw) {
        constexpr size_t kPositionAt = 12;
        Edges e;
        for (size_t at = 0; at + kPositionAt + 2 * sizeof(float) <= draw.vertices.size(); at += draw.stride) {
            float position[2];
            std::memcpy(position, draw.vertices.data() + at + kPositionAt, sizeof position);
            e.left = std::min(e.left, position[0]);
            e.right = std::max(e.right, position[0]);
            e.top = std::min(e.top, position[1]);
            e.bottom = std::max(e.bottom, position[1]);
        }
        return e;
    }
    // The one draw of a background's Draw event, run directly on a new
    // instance of object.
    NullGfxDraw DrawOnce(int32_t object, int32_t shader, vnl::Value* instance = nullptr) {
        const vnl::Value made = Call(vnl_fn_instance_create_depth, {0, 0, 0, Object(object)});
        if (instance) *instance = made;
        CInstance* self = Instance(made);
        EXPECT_NE(self, nullptr);
        Device().ClearRecord();
        if (self == nullptr) return {};
        using DrawEvent = void (*)(CInstance*, CInstance*);
        DrawEvent draw = object == game::obj_bg_tree     ? vnl_Object_obj_bg_tree_Draw_0
                         : object == game::obj_biom_1_bg ? vnl_Object_obj_biom_1_bg_Draw_0
                         : object == game::obj_biom_2_bg ? vnl_Object_obj_biom_2_bg_Draw_0
                                                         : vnl_Object_obj_biom_3_bg_Draw_0;
        draw(self, self);
        const std::vector<NullGfxDraw> draws = DrawsThrough(shader);
        EXPECT_EQ(draws.size(), 1u);
        return draws.empty() ? NullGfxDraw{} : draws[0];
    }
};

// Every backdrop at current_time 6000 with view 0 at (640, 320), 720 by
// 405, pixel mode off and on: its time, camera, pixel settings, textures and
// rectangles, and the quad over the view (the tree's over the room).
TEST_F(Backdrop, BackdropsSetTheirUniformsAndCoverTheirArea) {
    StartGame();
    Step();
    harness_.Advance(int64_t((6000 - CurrentTime()) * 1000));
    ASSERT_EQ(CurrentTime(), 6000);
    PlaceView(640, 320);
    const std::vector<float> uvs57 = [&] {
        const vnl::Value uvs = Call(vnl_fn_sprite_get_uvs, {game::AssetRef(game::AssetType::Sprite, 57), 0});
        std::vector<float> out;
        for (int i = 0; i < 4; ++i) out.push_back(float(vnl::Index(uvs, i).Real()));
        return out;
    }();
    const std::vector<float> uvs78 = [&] {
        const vnl::Value uvs = Call(vnl_fn_sprite_get_uvs, {game::AssetRef(game::AssetType::Sprite, 78), 0});
        std::vector<float> out;
        for (int i = 0; i < 4; ++i) out.push_back(float(vnl::Index(uvs, i).Real()));
        return out;
    }();
    struct Case {
        int32_t object, shader;
        float time, detail;
        const std::vector<float>* uvs;
        bool ownTextures;
    };
    const Case cases[] = {
        {game::obj_biom_1_bg, game::shd_biome1_bg, 2, 0.02f, &uvs57, true},
        {game::obj_biom_2_bg, game::shd_biome2_bg, 6, 0.02f, &uvs78, false},
        {game::obj_biom_3_bg, game::shd_biome3_bg, 6, 0.015f, &uvs78, false},
    };
    for (const double mode : {0.0, 1.0}) {
        vnl::SetGlobal(vnl_global_pixel_mode, mode);
        const float scale = float(vnl::GetGlobal(vnl_global_pixel_scale).Real());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.object) + " mode " + std::to_string(mode));
            vnl::Value bg;
            const NullGfxDraw draw = DrawOnce(c.object, c.shader, &bg);
            EXPECT_EQ(Uniform(c.shader, draw, "iTime", 1), std::vector<float>{c.time});
            EXPECT_EQ(Uniform(c.shader, draw, "u_camPos", 2), (std::vector<float>{640, 320}));
            EXPECT_EQ(Uniform(c.shader, draw, "u_stretch_int", 1), std::vector<float>{1});
            EXPECT_EQ(Uniform(c.shader, draw, "u_pixelSettings", 3), (std::vector<float>{float(mode), scale, c.detail}));
            for (const char* name : {"u_uvSprite1", "u_uvSprite2", "u_uvSprite3"}) {
                EXPECT_EQ(Uniform(c.shader, draw, name, 4), *c.uvs) << name;
            }
            const Edges e = QuadEdges(draw);
            EXPECT_EQ(e.left, 640);
            EXPECT_EQ(e.top, 320);
            EXPECT_EQ(e.right, 640 + 720);
            EXPECT_EQ(e.bottom, 320 + 405);
            // Textures on the kept samplers' stages: three of their own for
            // biome 1, one for all three otherwise.
            uint64_t bound[3];
            const LinkRecord* samplers[3] = {&vnl_var_s_texSprite1, &vnl_var_s_texSprite2, &vnl_var_s_texSprite3};
            for (int i = 0; i < 3; ++i) {
                const int32_t stage = Variable(bg, *samplers[i]).Int();
                ASSERT_GE(stage, 0);
                ASSERT_LT(stage, 8);
                bound[i] = draw.textures[stage];
                EXPECT_NE(bound[i], 0u);
            }
            if (c.ownTextures) {
                EXPECT_NE(bound[0], bound[1]);
                EXPECT_NE(bound[1], bound[2]);
                EXPECT_NE(bound[0], bound[2]);
            } else {
                EXPECT_EQ(bound[0], bound[1]);
                EXPECT_EQ(bound[1], bound[2]);
            }
        }
        // The tree: the whole room wherever the view is.
        const NullGfxDraw tree = DrawOnce(game::obj_bg_tree, game::shd_tree_bg);
        EXPECT_EQ(Uniform(game::shd_tree_bg, tree, "u_pixelEnabled", 1), std::vector<float>{float(mode)});
        EXPECT_EQ(Uniform(game::shd_tree_bg, tree, "u_pixelSize", 1), std::vector<float>{4});
        EXPECT_EQ(Uniform(game::shd_tree_bg, tree, "iTime", 1), std::vector<float>{6});
        EXPECT_EQ(Uniform(game::shd_tree_bg, tree, "iResolution", 2),
                  (std::vector<float>{float(kRoomWidth), float(kRoomHeight)}));
        const Edges e = QuadEdges(tree);
        EXPECT_EQ(e.left, 0);
        EXPECT_EQ(e.top, 0);
        EXPECT_EQ(e.right, float(kRoomWidth));
        EXPECT_EQ(e.bottom, float(kRoomHeight));
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

// The parallax manager of the room, and the decor's element ids.
class Parallax : public Backdrop {
protected:
    vnl::Value Manager() { return First(game::obj_parallax_manager); }
    vnl::Value Layer(const char* name) { return Call(vnl_fn_layer_get_id, {name}); }
    // The layer's elements of the kind (4 sprite, 6 particle system), in
    // the layer's order.
    std::vector<vnl::Value> Elements(const char* layer, double kind) {
        const vnl::Value all = Call(vnl_fn_layer_get_all_elements, {Layer(layer)});
        std::vector<vnl::Value> found;
        const int32_t n = Call(vnl_fn_array_length, {all}).Int();
        for (int32_t i = 0; i < n; ++i) {
            const vnl::Value element = vnl::Index(all, i);
            if (Call(vnl_fn_layer_get_element_type, {element}).Real() == kind) found.push_back(element);
        }
        return found;
    }
    void RunEndStep(const vnl::Value& manager) {
        CInstance* self = Instance(manager);
        ASSERT_NE(self, nullptr);
        vnl_Object_obj_parallax_manager_Step_2(self, self);
    }
    double SpriteX(const vnl::Value& e) { return Call(vnl_fn_layer_sprite_get_x, {e}).Real(); }
    double SpriteY(const vnl::Value& e) { return Call(vnl_fn_layer_sprite_get_y, {e}).Real(); }
    double ParticleX(const vnl::Value& e) { return Call(vnl_fn_layer_particle_get_x, {e}).Real(); }
    vnl::Value Records(const vnl::Value& manager) { return Variable(manager, vnl_var_parallax_elements); }
    int32_t RecordCount(const vnl::Value& manager) { return Call(vnl_fn_array_length, {Records(manager)}).Int(); }
    // The record of an element.
    vnl::Value RecordOf(const vnl::Value& manager, const vnl::Value& element) {
        const vnl::Value records = Records(manager);
        for (int32_t i = 0; i < RecordCount(manager); ++i) {
            const vnl::Value record = vnl::Index(records, i);
            if (vnl::Member(record, vnl_var_element_id).Real() == element.Real()) return record;
        }
        ADD_FAILURE() << "no record";
        return {};
    }
    // Where the manager places an element of room position base for the
    // view centre c, by the same arithmetic, as the element stores it.
    static float Placed(double c, double base, double z) { return float(c + (base - c) * (300 / (300 + z))); }
};

// View centre (1000, 500): each layer's sprite at (1100, 500) lands by its
// factor, the particle system like the "Decor_bg" sprite; the mirrored
// "Decor_fg_1" sprite was scaled once to (-3, 1.5) with its cull radius; the
// far sprite is culled, keeps its place, and moves once its circle meets the
// view; an element at the view centre stays put.
TEST_F(Parallax, ElementsArePlacedAroundTheViewCentreByTheirLayersDepth) {
    StartGame();
    Step(2);
    const vnl::Value manager = Manager();
    ASSERT_NE(manager.Real(), -4);
    ASSERT_EQ(RecordCount(manager), 5);
    const vnl::Value fg = Elements("Decor_fg", 4).at(0);
    const vnl::Value fg1 = Elements("Decor_fg_1", 4).at(0);
    const std::vector<vnl::Value> bgSprites = Elements("Decor_bg", 4);
    ASSERT_EQ(bgSprites.size(), 2u);
    const vnl::Value bg = bgSprites[0], far = bgSprites[1];
    const vnl::Value dust = Elements("Decor_bg", 6).at(0);

    PlaceView(640, 297.5);  // centre (1000, 500)
    RunEndStep(manager);
    struct Case {
        const char* what;
        vnl::Value element;
        double z;
        bool particle;
    };
    const Case cases[] = {
        {"Decor_fg_1", fg1, -100, false}, {"Decor_bg", bg, 25, false},
        {"Decor_fg", fg, -25, false},     {"Decor_bg particles", dust, 25, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double x = c.particle ? ParticleX(c.element) : SpriteX(c.element);
        EXPECT_FLOAT_EQ(float(x), Placed(1000, 1100, c.z));
        EXPECT_EQ(c.particle ? Call(vnl_fn_layer_particle_get_y, {c.element}).Real() : SpriteY(c.element), 500);
        const vnl::Value record = RecordOf(manager, c.element);
        EXPECT_EQ(vnl::Member(record, vnl_var_is_particle).Bool(), c.particle);
        EXPECT_DOUBLE_EQ(vnl::Member(record, vnl_var_scale_factor).Real(), 300 / (300 + c.z));
    }
    EXPECT_EQ(SpriteX(fg1), 1150);
    EXPECT_NEAR(SpriteX(bg), 1092.3, 0.05);
    EXPECT_NEAR(SpriteX(fg), 1109.1, 0.05);

    // Scaled once, the mirroring kept; the cull radius from the scaled size.
    EXPECT_EQ(Call(vnl_fn_layer_sprite_get_xscale, {fg1}).Real(), -3);
    EXPECT_EQ(Call(vnl_fn_layer_sprite_get_yscale, {fg1}).Real(), 1.5);
    const vnl::Value decor = game::AssetRef(game::AssetType::Sprite, kDecorSprite);
    const double w = Call(vnl_fn_sprite_get_width, {decor}).Real();
    const double h = Call(vnl_fn_sprite_get_height, {decor}).Real();
    EXPECT_DOUBLE_EQ(vnl::Member(RecordOf(manager, fg1), vnl_var_cull_radius).Real(),
                     Call(vnl_fn_point_distance, {0, 0, w * 3, h * 1.5}).Real() / 2 + 64);
    EXPECT_EQ(vnl::Member(RecordOf(manager, dust), vnl_var_cull_radius).Real(), 512);
    Step(3);
    EXPECT_EQ(Call(vnl_fn_layer_sprite_get_xscale, {fg1}).Real(), -3);

    // The far sprite: culled at this view, in reach of a view farther right,
    // and left where it was once the view goes back.
    PlaceView(640, 297.5);
    Call(vnl_fn_layer_sprite_x, {far, kFarX});
    RunEndStep(manager);
    EXPECT_EQ(SpriteX(far), kFarX);
    PlaceView(2200, 297.5);  // centre (2560, 500)
    RunEndStep(manager);
    EXPECT_FLOAT_EQ(float(SpriteX(far)), Placed(2560, kFarX, 25));
    const double last = SpriteX(far);
    PlaceView(640, 297.5);
    RunEndStep(manager);
    EXPECT_EQ(SpriteX(far), last);

    // An element at the view centre stays where it is, frame after frame.
    PlaceView(1100 - 360, 500 - 202.5);
    for (int i = 0; i < 3; ++i) {
        RunEndStep(manager);
        EXPECT_EQ(SpriteX(fg1), 1100);
        EXPECT_EQ(SpriteY(fg1), 500);
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

// Only sprites and particle systems become records: a background and an
// instance on "Decor_bg" are neither scaled nor moved; a room without the
// decor layers gives no records and an end step that does nothing.
TEST_F(Parallax, OtherElementsAndMissingLayersAreLeftAlone) {
    StartGame();
    Step();
    Call(vnl_fn_instance_destroy, {Manager()});
    Step();
    const vnl::Value background = Call(vnl_fn_layer_background_create, {Layer("Decor_bg"), 57});
    const vnl::Value other = Call(vnl_fn_instance_create_layer, {1100, 500, Layer("Decor_bg"), Object(game::obj_player)});
    const vnl::Value manager = Call(vnl_fn_instance_create_depth, {0, 0, 0, Object(game::obj_parallax_manager)});
    ASSERT_EQ(RecordCount(manager), 5);
    const vnl::Value records = Records(manager);
    for (int32_t i = 0; i < 5; ++i) {
        const double kind =
            Call(vnl_fn_layer_get_element_type, {vnl::Member(vnl::Index(records, i), vnl_var_element_id)}).Real();
        EXPECT_TRUE(kind == 4 || kind == 6) << kind;
    }
    PlaceView(640, 297.5);
    RunEndStep(manager);
    EXPECT_EQ(Variable(other, vnl_var_x).Real(), 1100);
    EXPECT_EQ(Variable(other, vnl_var_y).Real(), 500);
    EXPECT_EQ(Call(vnl_fn_layer_background_get_xscale, {background}).Real(), 1);

    // An element gone from its layer: the setters do nothing, the rest move.
    const vnl::Value fg = Elements("Decor_fg", 4).at(0);
    Call(vnl_fn_layer_destroy, {Layer("Decor_fg_1")});
    PlaceView(700, 297.5);  // centre (1060, 500)
    RunEndStep(manager);
    EXPECT_FLOAT_EQ(float(SpriteX(fg)), Placed(1060, 1100, -25));

    Call(vnl_fn_instance_destroy, {manager});
    for (const char* name : {"Decor_fg", "Decor_bg"}) Call(vnl_fn_layer_destroy, {Layer(name)});
    Step();
    const vnl::Value empty = Call(vnl_fn_instance_create_depth, {0, 0, 0, Object(game::obj_parallax_manager)});
    EXPECT_EQ(RecordCount(empty), 0);
    RunEndStep(empty);
    Step(2);
    EXPECT_EQ(harness_.Stop(), 0);
}

// End to end: the camera follows a player walking right; after every frame
// the backdrop's quad covers view 0 and the decor stands where that frame's
// view puts it.
TEST_F(Parallax, FramesMoveTheDecorWithTheFollowedViewUnderTheBackdrop) {
    StartGame();
    const vnl::Value player = Call(vnl_fn_instance_create_depth, {1100, 500, 0, Object(game::obj_player)});
    {
        vnl::Frame f("backdrop_parallax_test", nullptr, nullptr);
        vnl::SetOn(f, player, vnl_var_hspeed, 3);
    }
    const vnl::Value fg1 = Elements("Decor_fg_1", 4).at(0);
    const vnl::Value dust = Elements("Decor_bg", 6).at(0);
    double firstLeft = 0;
    for (int32_t frame = 1; frame <= 40; ++frame) {
        SCOPED_TRACE(frame);
        Device().ClearRecord();
        Step();
        const double left = Call(vnl_fn_camera_get_view_x, {ViewCamera()}).Real();
        const double top = Call(vnl_fn_camera_get_view_y, {ViewCamera()}).Real();
        const double w = Call(vnl_fn_camera_get_view_width, {ViewCamera()}).Real();
        const double h = Call(vnl_fn_camera_get_view_height, {ViewCamera()}).Real();
        if (frame == 1) firstLeft = left;
        const std::vector<NullGfxDraw> draws = DrawsThrough(game::shd_biome2_bg);
        ASSERT_EQ(draws.size(), 1u);
        const Edges e = QuadEdges(draws[0]);
        EXPECT_EQ(e.left, left);
        EXPECT_EQ(e.top, top);
        EXPECT_EQ(e.right, left + w);
        EXPECT_EQ(e.bottom, top + h);
        const double cx = left + w / 2;
        EXPECT_FLOAT_EQ(float(SpriteX(fg1)), Placed(cx, 1100, -100));
        EXPECT_FLOAT_EQ(float(ParticleX(dust)), Placed(cx, 1100, 25));
    }
    EXPECT_GT(Call(vnl_fn_camera_get_view_x, {ViewCamera()}).Real(), firstLeft);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace backdrop_parallax_test

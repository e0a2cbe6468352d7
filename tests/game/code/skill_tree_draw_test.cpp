// The skill tree's drawing in the real runner on the game's data, in the
// skill-tree room on the null device, with the game's own code: small trees
// made from node definitions in the running room, their intro finished and
// their fields set so that the controller's easing leaves them as they are.
// The line mesh is read from the null device's record of its submit, the
// nodes from the record of the built-ins the drawing called; the mesh's
// buffer from the vertex-buffer built-ins.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/gfx/gfx_device.h"
#include "runner/core/instance_ids.h"
#include "runner/gfx/vertex_buffer.h"
#include "tests/game/code/main_menu_fixture.h"
#include "tests/game/code/shader_record.h"

namespace skill_tree_draw_test {

VNL_VAR(nodes);
VNL_VAR(connections);
VNL_VAR(visible_nodes);
VNL_VAR(hovered);
VNL_VAR(intro_done);
VNL_VAR(intro_active);
VNL_VAR(intro_scale);
VNL_VAR(lines_dirty);
VNL_VAR(line_vb_anim);
VNL_VAR(frame);
VNL_VAR(node_id);
VNL_VAR(prereq_ids);
VNL_VAR(max_level);
VNL_VAR(node_colour);
VNL_VAR(cost_dust);
VNL_VAR(level);
VNL_VAR(unlocked);
VNL_VAR(can_purchase);
VNL_VAR(visual_progress);
VNL_VAR(scale);
VNL_VAR(purchase_anim);
VNL_VAR(sprite);
VNL_VAR(progress);
VNL_VAR(progress_baked);
VNL_FUNC(instance_create_depth);
VNL_FUNC(instance_destroy);
VNL_FUNC(vertex_buffer_exists);
VNL_FUNC(variable_struct_exists);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(sprite_get_uvs);

using main_menu_fixture::AssetIndex;
using main_menu_fixture::Recorded;
using main_menu_fixture::Seen;

vnl::Value Object(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }
vnl::Value Int64(int64_t value) { return vnl::Value::Adopt(RValue_MakeInt64(value)); }

struct Def {
    const char* id;
    const char* prereqs;
    double x, y;
    vnl::Value colour;
    double maxLevel;
};

// One vertex of the line mesh as the device received it.
struct LineVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// One node frame as drawn, with the node uniforms set before it.
struct NodeDraw {
    double frame, x, y, scale, tint;
    double fill;
    std::vector<double> uvs;
};

class SkillTreeDraw : public main_menu_fixture::MenuRun {
protected:
    void SetUp() override {
        MenuRun::SetUp();
        ASSERT_TRUE(StartGame()) << AllText();
        std::remove(SavePath().c_str());
        Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_skill_tree)});
        Step(2);
        ASSERT_EQ(Room(), game::rm_skill_tree);
        main_menu_fixture::InstallRecorders(std::make_index_sequence<std::size(main_menu_fixture::kRecordedNames)>());
    }
    static NullGfxDevice& Device() { return *dynamic_cast<NullGfxDevice*>(g_pDevice); }

    // A controller over the definitions (nodes[i] is defs[i]), its intro
    // over: every node at full size and every one shown.
    void MakeTree(const std::vector<Def>& defs) {
        Call(vnl_fn_instance_destroy, {Object(game::obj_skill_tree)});
        for (auto def = defs.rbegin(); def != defs.rend(); ++def) {
            const vnl::Value node = Call(vnl_fn_instance_create_depth, {def->x, def->y, 0, Object(game::obj_skill_node)});
            vnl::Frame f("skill_tree_draw_test", nullptr, nullptr);
            vnl::SetOn(f, node, vnl_var_node_id, def->id);
            vnl::SetOn(f, node, vnl_var_prereq_ids, def->prereqs);
            vnl::SetOn(f, node, vnl_var_max_level, def->maxLevel);
            vnl::SetOn(f, node, vnl_var_node_colour, def->colour);
        }
        Call(vnl_fn_instance_create_depth, {0, 0, 0, Object(game::obj_skill_tree)});
        vnl::Frame f("skill_tree_draw_test", Instance_FindById(Tree().Int()), nullptr);
        vnl::Set(f, vnl_var_intro_done, true);
        vnl::Set(f, vnl_var_visible_nodes, vnl::Array(f, {}));
        for (size_t i = 0; i < defs.size(); ++i) {
            SetNode(int32_t(i), vnl_var_intro_scale, 1);
            SetNode(int32_t(i), vnl_var_intro_active, true);
            vnl::SetElement(f, vnl_var_visible_nodes, int32_t(i), double(i));
        }
    }
    vnl::Value Tree() { return First(game::obj_skill_tree); }
    vnl::Value Node(int32_t i) { return vnl::Index(Variable(Tree(), vnl_var_nodes), i); }
    vnl::Value Link(int32_t i) { return vnl::Index(Variable(Tree(), vnl_var_connections), i); }
    void SetNode(int32_t i, const LinkRecord& field, const vnl::Value& value) { vnl::SetMember(Node(i), field, value); }
    void SetLink(int32_t i, const LinkRecord& field, const vnl::Value& value) { vnl::SetMember(Link(i), field, value); }
    double Baked(int32_t i) { return vnl::Member(Link(i), vnl_var_progress_baked).Real(); }
    bool HasBaked(int32_t i) { return Call(vnl_fn_variable_struct_exists, {Link(i), "progress_baked"}).Bool(); }
    vnl::Value Buffer() { return Variable(Tree(), vnl_var_line_vb_anim); }
    bool NoBuffer() { return RValue_EqualInt(Buffer().Raw(), -1); }
    int32_t LiveBuffers() {
        int32_t live = 0;
        VertexBuffer_Count(&live, nullptr, nullptr);
        return live;
    }
    // Runs one frame with both records emptied first.
    void Frame() {
        Recorded().clear();
        Device().ClearRecord();
        Step();
    }
    // The line mesh submitted in the last frame (empty when none was).
    std::vector<LineVertex> Lines() {
        const std::vector<NullGfxDraw> draws = shader_record::DrawsThrough(game::shd_skill_lines, Device().Draws());
        std::vector<LineVertex> out;
        if (draws.empty()) return out;
        EXPECT_EQ(draws.size(), 1u);
        const NullGfxDraw& draw = draws[0];
        EXPECT_EQ(draw.stride, sizeof(LineVertex));
        EXPECT_EQ(draw.topology, GfxPrimitiveTopology::TriangleList);
        for (size_t at = 0; at + sizeof(LineVertex) <= draw.vertices.size(); at += sizeof(LineVertex)) {
            LineVertex vertex;
            std::memcpy(&vertex, draw.vertices.data() + at, sizeof vertex);
            out.push_back(vertex);
        }
        return out;
    }
    // The node frames drawn in the last frame, in order.
    std::vector<NodeDraw> Nodes() {
        const vnl::Value shader = game::AssetRef(game::AssetType::Shader, game::shd_skill_node);
        const vnl::Value fillHandle = Call(vnl_fn_shader_get_uniform, {shader, "u_fill_progress"});
        const vnl::Value uvsHandle = Call(vnl_fn_shader_get_uniform, {shader, "u_uvs"});
        std::vector<NodeDraw> out;
        double fill = -1;
        std::vector<double> uvs;
        bool through = false;
        for (const Seen& call : Recorded()) {
            if (call.name == "shader_set") through = AssetIndex(call.args[0]) == game::shd_skill_node;
            if (call.name == "shader_reset") through = false;
            if (!through) continue;
            if (call.name == "shader_set_uniform_f" && RValue_Equal(call.args[0].Raw(), fillHandle.Raw())) {
                fill = call.Arg(1);
            }
            if (call.name == "shader_set_uniform_f" && RValue_Equal(call.args[0].Raw(), uvsHandle.Raw())) {
                uvs = {call.Arg(1), call.Arg(2), call.Arg(3), call.Arg(4)};
            }
            if (call.name == "draw_sprite_ext") {
                EXPECT_EQ(call.Arg(4), call.Arg(5));
                EXPECT_EQ(call.Arg(6), 0);
                EXPECT_EQ(call.Arg(8), 1);
                out.push_back({call.Arg(1), call.Arg(2), call.Arg(3), call.Arg(4), call.Arg(7), fill, uvs});
            }
        }
        return out;
    }
    std::vector<double> Uvs(int32_t node, int32_t frame) {
        const vnl::Value uvs = Call(vnl_fn_sprite_get_uvs, {vnl::Member(Node(node), vnl_var_sprite), frame});
        return {vnl::Index(uvs, 0).Real(), vnl::Index(uvs, 1).Real(), vnl::Index(uvs, 2).Real(),
                vnl::Index(uvs, 3).Real()};
    }
    void ExpectNoRuntimeError() {
        for (const char* bad : {"ERROR", "FATAL"}) EXPECT_EQ(AllText().find(bad), std::string::npos) << AllText();
    }
};

constexpr uint32_t Word(uint32_t alpha, uint32_t colour) { return alpha << 24 | (colour & 0xFFFFFF); }

// a (2000, 2000) leads to b (2200, 2000) and c (2000, 2200); c's colour is a
// 64-bit integer with 0xFF above blue.
std::vector<Def> ThreeNodes() {
    return {{"a", "", 2000, 2000, vnl::Value(0xFF0000), 2},
            {"b", "a", 2200, 2000, vnl::Value(0x00FF00), 1},
            {"c", "a", 2000, 2200, Int64(0xFFA3B235LL), 1}};
}

// A link at progress 0.5 ends half way, its far end in the dependant's
// colour, drawn additively through shader 76 without a texture; a locked
// dependant's link has no geometry and stays baked at 0. A drift below
// 0.012 keeps the mesh; a larger one rebuilds it. When c opens its link
// joins the mesh, and its 64-bit colour gives the same low 24 bits.
TEST_F(SkillTreeDraw, LineMeshFillsFromThePrerequisite) {
    MakeTree(ThreeNodes());
    SetNode(0, vnl_var_level, 1);  // a: 1 of 2, so its links ease toward 0.5
    SetNode(0, vnl_var_visual_progress, 0.5);
    SetNode(1, vnl_var_unlocked, true);
    SetNode(2, vnl_var_unlocked, false);
    SetLink(0, vnl_var_progress, 0.5);  // a -> b
    SetLink(1, vnl_var_progress, 0);    // a -> c
    Frame();
    ASSERT_EQ(Variable(Tree(), vnl_var_hovered).Real(), -1);
    EXPECT_FALSE(Variable(Tree(), vnl_var_lines_dirty).Bool());
    ASSERT_FALSE(NoBuffer());
    EXPECT_TRUE(Call(vnl_fn_vertex_buffer_exists, {Buffer()}).Bool());
    EXPECT_EQ(Baked(0), 0.5);
    EXPECT_EQ(Baked(1), 0);
    std::vector<LineVertex> mesh = Lines();
    ASSERT_EQ(mesh.size(), 6u);
    const uint32_t a = Word(255, 0xFF0000), b = Word(255, 0x00FF00);
    const LineVertex expected[] = {{2000, 2015, 0, a, 0, 0},   {2000, 1985, 0, a, 0, 1},
                                   {2100, 2015, 0, b, 0.5f, 0}, {2000, 1985, 0, a, 0, 1},
                                   {2100, 1985, 0, b, 0.5f, 1}, {2100, 2015, 0, b, 0.5f, 0}};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mesh[i].x, expected[i].x);
        EXPECT_EQ(mesh[i].y, expected[i].y);
        EXPECT_EQ(mesh[i].z, 0);
        EXPECT_EQ(mesh[i].colour, expected[i].colour);
        EXPECT_EQ(mesh[i].u, expected[i].u);
        EXPECT_EQ(mesh[i].v, expected[i].v);
    }
    const NullGfxDraw line = shader_record::DrawsThrough(game::shd_skill_lines, Device().Draws())[0];
    EXPECT_TRUE(line.blend.renderTarget[0].blendEnable);
    EXPECT_EQ(line.blend.renderTarget[0].destBlend, GfxBlend::One);
    EXPECT_EQ(shader_record::Uniform(game::shd_skill_lines, line, "u_time", 1),
              (std::vector<float>{float(Variable(Tree(), vnl_var_frame).Real())}));
    EXPECT_EQ(shader_record::Uniform(game::shd_skill_lines, line, "u_pixelated", 1),
              (std::vector<float>{float(Global("pixel_mode").Real())}));

    // 0.511 eases to 0.50946 before the drawing: under the threshold.
    SetLink(0, vnl_var_progress, 0.511);
    Frame();
    EXPECT_EQ(Baked(0), 0.5);
    mesh = Lines();
    ASSERT_EQ(mesh.size(), 6u);
    EXPECT_EQ(mesh[2].u, 0.5f);
    // 0.52 eases to 0.5172: over it.
    SetLink(0, vnl_var_progress, 0.52);
    Frame();
    const double eased = 0.52 + (0.5 - 0.52) * 0.14;
    EXPECT_NEAR(Baked(0), eased, 1e-12);
    mesh = Lines();
    ASSERT_EQ(mesh.size(), 6u);
    EXPECT_FLOAT_EQ(mesh[2].u, float(Baked(0)));
    EXPECT_FLOAT_EQ(mesh[2].x, float(2000 + 200 * Baked(0)));

    // c opens with its link at 0.5: both links drawn, c's far end in its
    // colour's low 24 bits at c's half-grown alpha.
    SetNode(2, vnl_var_unlocked, true);
    SetNode(2, vnl_var_intro_scale, 0.5);
    SetNode(2, vnl_var_intro_active, false);  // held at half size
    SetLink(0, vnl_var_progress, 0.5);
    SetLink(1, vnl_var_progress, 0.5);
    Frame();
    mesh = Lines();
    ASSERT_EQ(mesh.size(), 12u);
    EXPECT_EQ(mesh[6].colour, Word(127, 0xFF0000));  // min(1, 0.5) of 255
    EXPECT_EQ(mesh[8].colour, Word(127, 0xA3B235));
    EXPECT_EQ(mesh[8].x, 2000 - 15);  // across a line going down the room
    EXPECT_EQ(mesh[8].y, 2100);
    ExpectNoRuntimeError();
}

// While nothing is filled no buffer is kept and nothing is submitted; links
// whose nodes have not yet appeared change nothing; a coincident pair bakes
// without geometry.
TEST_F(SkillTreeDraw, NoBufferWhileNothingIsFilled) {
    const int32_t before = LiveBuffers();
    MakeTree(ThreeNodes());
    SetNode(1, vnl_var_unlocked, true);
    SetNode(2, vnl_var_unlocked, true);
    Frame();
    EXPECT_TRUE(NoBuffer());
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(LiveBuffers(), before);
    EXPECT_EQ(Baked(0), 0);

    // b not yet shown: its link keeps its baked value and draws nothing.
    SetNode(0, vnl_var_level, 1);
    SetNode(0, vnl_var_visual_progress, 0.5);
    SetNode(1, vnl_var_intro_scale, 0.01);
    SetNode(1, vnl_var_intro_active, false);
    SetNode(2, vnl_var_intro_scale, 0);
    SetNode(2, vnl_var_intro_active, false);
    SetLink(0, vnl_var_progress, 0.5);
    SetLink(1, vnl_var_progress, 0.5);
    Frame();
    EXPECT_TRUE(NoBuffer());
    EXPECT_EQ(Baked(0), 0);
    EXPECT_EQ(Baked(1), 0);
    EXPECT_FALSE(Variable(Tree(), vnl_var_lines_dirty).Bool());
    EXPECT_EQ(LiveBuffers(), before);

    // Two nodes on the same spot: baked, no quad.
    MakeTree({{"p", "", 2000, 2000, vnl::Value(0xFFFFFF), 2}, {"q", "p", 2000, 2000, vnl::Value(0xFFFFFF), 1}});
    EXPECT_FALSE(HasBaked(0));
    SetNode(0, vnl_var_level, 1);
    SetNode(0, vnl_var_visual_progress, 0.5);
    SetNode(1, vnl_var_unlocked, true);
    SetLink(0, vnl_var_progress, 0.5);
    Frame();
    EXPECT_EQ(Baked(0), 0.5);
    EXPECT_TRUE(NoBuffer());
    EXPECT_EQ(LiveBuffers(), before);
    ExpectNoRuntimeError();
}

struct NodeCase {
    const char* what;
    double level, maxLevel;
    bool canPurchase;
    double dust;  // the player's dust; the node costs 100
    double visualProgress;
    double introScale;
    // Expected frames: (frame, fill), the tint of all of them.
    std::vector<std::pair<double, double>> frames;
    double tint;
};

// Each node state's frames, fill and tint, at the node's position and
// drawn scale, with the frame's own rectangle as u_uvs.
TEST_F(SkillTreeDraw, NodeFramesFillAndTint) {
    const double third = 1.0 / 3;
    const NodeCase cases[] = {
        {"level 0 of 3, not buyable", 0, 3, false, 1000, 0, 1, {{0, 1}}, 0x808080},
        {"level 0 of 3, buyable", 0, 3, true, 1000, 0, 1, {{0, 1}}, 0xFFFFFF},
        {"level 0 of 3, too dear", 0, 3, true, 50, 0, 1, {{0, 1}}, 0x808080},
        {"level 1 of 3", 1, 3, false, 1000, third, 1, {{0, 1}, {1, third}}, 0x808080},
        {"level 1 of 3, buyable", 1, 3, true, 1000, third, 1, {{0, 1}, {1, third}}, 0xFFFFFF},
        {"the last level", 3, 3, false, 0, 1, 1, {{1, 1}}, 0xFFFFFF},
        {"level 0 of 1", 0, 1, false, 0, 0, 1, {{0, 1}}, 0x808080},
        {"level 1 of 1", 1, 1, false, 0, 0, 1, {{1, 1}}, 0xFFFFFF},
        {"half grown", 0, 3, false, 0, 0, 0.5, {{0, 1}}, 0x808080},
        {"not yet shown", 0, 3, true, 1000, 0, 0.01, {}, 0},
    };
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        MakeTree({{"n", "", 800, 960, vnl::Value(0xFFFFFF), c.maxLevel}});
        SetNode(0, vnl_var_cost_dust, 100);
        SetNode(0, vnl_var_level, c.level);
        SetNode(0, vnl_var_can_purchase, c.canPurchase);
        SetNode(0, vnl_var_visual_progress, c.visualProgress);
        SetNode(0, vnl_var_intro_scale, c.introScale);
        SetNode(0, vnl_var_intro_active, false);
        SetGlobal("dust", c.dust);
        Frame();
        const std::vector<NodeDraw> drawn = Nodes();
        ASSERT_EQ(drawn.size(), c.frames.size());
        for (size_t i = 0; i < drawn.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(drawn[i].frame, c.frames[i].first);
            EXPECT_NEAR(drawn[i].fill, c.frames[i].second, 1e-12);
            EXPECT_EQ(drawn[i].tint, c.tint);
            EXPECT_EQ(drawn[i].x, 800);
            EXPECT_EQ(drawn[i].y, 960);
            EXPECT_NEAR(drawn[i].scale, c.introScale * 1.45, 1e-12);
            EXPECT_EQ(drawn[i].uvs, Uvs(0, int32_t(c.frames[i].first)));
        }
        // The device's side: one draw per frame, each with the fill set before it.
        const std::vector<NullGfxDraw> draws = shader_record::DrawsThrough(game::shd_skill_node, Device().Draws());
        ASSERT_EQ(draws.size(), c.frames.size());
        for (size_t i = 0; i < draws.size(); ++i) {
            EXPECT_EQ(shader_record::Uniform(game::shd_skill_node, draws[i], "u_fill_progress", 1),
                      (std::vector<float>{float(c.frames[i].second)}));
            EXPECT_EQ(shader_record::Uniform(game::shd_skill_node, draws[i], "u_glow_color", 3),
                      (std::vector<float>{0.5f, 1, 1}));
        }
    }
    ExpectNoRuntimeError();
}

// Leaving the room, and destroying the controller, free its mesh.
TEST_F(SkillTreeDraw, CleanUpFreesTheMesh) {
    const int32_t before = LiveBuffers();
    for (const bool leaveRoom : {false, true}) {
        SCOPED_TRACE(leaveRoom);
        MakeTree(ThreeNodes());
        SetNode(0, vnl_var_level, 1);
        SetNode(0, vnl_var_visual_progress, 0.5);
        SetNode(1, vnl_var_unlocked, true);
        SetLink(0, vnl_var_progress, 0.5);
        Frame();
        const vnl::Value buffer = Buffer();
        ASSERT_TRUE(Call(vnl_fn_vertex_buffer_exists, {buffer}).Bool());
        EXPECT_EQ(LiveBuffers(), before + 1);
        if (leaveRoom) {
            Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_ending)});
            Step(2);
            ASSERT_EQ(Room(), game::rm_ending);
        } else {
            Call(vnl_fn_instance_destroy, {Tree()});
        }
        EXPECT_FALSE(Call(vnl_fn_vertex_buffer_exists, {buffer}).Bool());
        EXPECT_EQ(LiveBuffers(), before);
    }
    ExpectNoRuntimeError();
}

}  // namespace skill_tree_draw_test

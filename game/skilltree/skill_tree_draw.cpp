// obj_skill_tree's drawing in room space: the links as one frozen mesh of
// coloured quads, rebuilt only when the tree has changed or a link's eased
// fill has drifted from the fill the mesh was built with, drawn additively
// through the lines shader; then every shown node's icon through the node
// shader, with the bought frame filled over it as far as the node's eased
// progress. Clean Up frees what the controller made: the last mesh, the
// sparks' particle system and type and the mesh's vertex format.
#include <cmath>

#include "game/game_code.h"

VNL_GLOBAL(line_vformat);
VNL_GLOBAL(pixel_mode);
VNL_VAR(nodes);
VNL_VAR(connections);
VNL_VAR(num_connections);
VNL_VAR(visible_nodes);
VNL_VAR(lines_dirty);
VNL_VAR(line_vb_anim);
VNL_VAR(frame);
VNL_VAR(can_afford);
VNL_VAR(from);
VNL_VAR(to);
VNL_VAR(progress);
VNL_VAR(progress_baked);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(unlocked);
VNL_VAR(intro_scale);
VNL_VAR(node_colour);
VNL_VAR(can_purchase);
VNL_VAR(level);
VNL_VAR(max_level);
VNL_VAR(scale);
VNL_VAR(purchase_anim);
VNL_VAR(sprite);
VNL_VAR(visual_progress);
VNL_VAR(_ps);
VNL_VAR(_ptype1);
VNL_FUNC(array_length);
VNL_FUNC(variable_struct_exists);
VNL_FUNC(vertex_create_buffer);
VNL_FUNC(vertex_begin);
VNL_FUNC(vertex_end);
VNL_FUNC(vertex_freeze);
VNL_FUNC(vertex_delete_buffer);
VNL_FUNC(vertex_position_3d);
VNL_FUNC(vertex_colour);
VNL_FUNC(vertex_texcoord);
VNL_FUNC(vertex_submit);
VNL_FUNC(gpu_set_blendmode);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_set);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(shader_reset);
VNL_FUNC(sprite_get_uvs);
VNL_FUNC(draw_sprite_ext);
VNL_FUNC(part_system_exists);
VNL_FUNC(part_system_destroy);
VNL_FUNC(part_type_exists);
VNL_FUNC(part_type_destroy);
VNL_FUNC(vertex_format_exists);
VNL_FUNC(vertex_format_delete);

namespace {

constexpr double kHalfWidth = 15;  // of a 30-pixel line
constexpr double kRebuildDrift = 0.012;
constexpr double kShown = 0.01;  // intro scale a node must pass to be drawn
constexpr double kShortest = 0.01;
constexpr double kLeastFill = 0.005;
constexpr double kPurchaseSquash = 0.35;
constexpr double kNodeScale = 1.45;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kGrey = 0x808080;
constexpr int32_t kTriangleList = 4;

double Real(const vnl::Value& object, const LinkRecord& member) { return vnl::Member(object, member).Real(); }

// The script's `buffer == -1`: a buffer reference is never equal to it.
bool NoBuffer(const vnl::Value& buffer) { return RValue_EqualInt(buffer.Raw(), -1); }

vnl::Value Shader(int32_t shader) { return game::AssetRef(game::AssetType::Shader, shader); }

vnl::Value Uniform(vnl::Frame& f, int32_t shader, const char* name) {
    return vnl::Call(f, vnl_fn_shader_get_uniform, Shader(shader), name);
}

bool HasBaked(vnl::Frame& f, const vnl::Value& connection) {
    return vnl::Call(f, vnl_fn_variable_struct_exists, connection, "progress_baked").Bool();
}

// A link is stale when it has never been baked or its fill has moved on by
// more than the threshold.
bool AnyLinkStale(vnl::Frame& f) {
    const vnl::Value connections = vnl::Get(f, vnl_var_connections);
    const int32_t count = vnl::Get(f, vnl_var_num_connections).Int();
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value c = vnl::Index(connections, i);
        if (!HasBaked(f, c)) return true;
        if (game::Less(kRebuildDrift, std::abs(Real(c, vnl_var_progress) - Real(c, vnl_var_progress_baked)))) {
            return true;
        }
    }
    return false;
}

void Vertex(vnl::Frame& f, const vnl::Value& buffer, double x, double y, const vnl::Value& colour, double alpha,
            double u, double v) {
    vnl::Call(f, vnl_fn_vertex_position_3d, buffer, x, y, 0);
    vnl::Call(f, vnl_fn_vertex_colour, buffer, colour, alpha);
    vnl::Call(f, vnl_fn_vertex_texcoord, buffer, u, v);
}

// The quads of one link from A toward B as far as its progress; the number
// of vertices written.
int32_t LinkQuads(vnl::Frame& f, const vnl::Value& buffer, const vnl::Value& c, const vnl::Value& a,
                  const vnl::Value& b) {
    const double p = Real(c, vnl_var_progress);
    vnl::SetMember(c, vnl_var_progress_baked, p);
    const double vis = std::fmin(Real(a, vnl_var_intro_scale), Real(b, vnl_var_intro_scale));
    const double ax = Real(a, vnl_var_x), ay = Real(a, vnl_var_y);
    const double dx = Real(b, vnl_var_x) - ax, dy = Real(b, vnl_var_y) - ay;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (game::Less(length, kShortest)) return 0;
    const double ox = -dy / length * kHalfWidth, oy = dx / length * kHalfWidth;
    if (!game::Less(kLeastFill, p)) return 0;
    const double ex = ax + dx * p, ey = ay + dy * p;
    const vnl::Value colourA = vnl::Member(a, vnl_var_node_colour);
    const vnl::Value colourB = vnl::Member(b, vnl_var_node_colour);
    Vertex(f, buffer, ax + ox, ay + oy, colourA, vis, 0, 0);
    Vertex(f, buffer, ax - ox, ay - oy, colourA, vis, 0, 1);
    Vertex(f, buffer, ex + ox, ey + oy, colourB, vis, p, 0);
    Vertex(f, buffer, ax - ox, ay - oy, colourA, vis, 0, 1);
    Vertex(f, buffer, ex - ox, ey - oy, colourB, vis, p, 1);
    Vertex(f, buffer, ex + ox, ey + oy, colourB, vis, p, 0);
    return 6;
}

// Builds the mesh afresh; a mesh without quads is deleted at once, so
// line_vb_anim names a buffer only while some link has a filled part.
void RebuildLines(vnl::Frame& f) {
    const vnl::Value old = vnl::Get(f, vnl_var_line_vb_anim);
    if (!NoBuffer(old)) {
        vnl::Call(f, vnl_fn_vertex_delete_buffer, old);
        vnl::Set(f, vnl_var_line_vb_anim, -1);
    }
    f.Line(2);
    const vnl::Value buffer = vnl::Call(f, vnl_fn_vertex_create_buffer);
    vnl::Call(f, vnl_fn_vertex_begin, buffer, vnl::GetGlobal(vnl_global_line_vformat));
    int32_t vertices = 0;
    f.Line(3);
    const vnl::Value connections = vnl::Get(f, vnl_var_connections);
    const vnl::Value nodes = vnl::Get(f, vnl_var_nodes);
    const int32_t count = vnl::Get(f, vnl_var_num_connections).Int();
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value c = vnl::Index(connections, i);
        const vnl::Value a = vnl::Index(nodes, vnl::Member(c, vnl_var_from).Int());
        const vnl::Value b = vnl::Index(nodes, vnl::Member(c, vnl_var_to).Int());
        if (!HasBaked(f, c)) vnl::SetMember(c, vnl_var_progress_baked, 0);
        if (!vnl::Member(b, vnl_var_unlocked).Bool()) {
            vnl::SetMember(c, vnl_var_progress_baked, 0);
        } else if (game::Less(kShown, Real(a, vnl_var_intro_scale)) && game::Less(kShown, Real(b, vnl_var_intro_scale))) {
            vertices += LinkQuads(f, buffer, c, a, b);
        }
    }
    f.Line(4);
    vnl::Call(f, vnl_fn_vertex_end, buffer);
    if (vertices > 0) {
        vnl::Call(f, vnl_fn_vertex_freeze, buffer);
        vnl::Set(f, vnl_var_line_vb_anim, buffer);
    } else {
        vnl::Call(f, vnl_fn_vertex_delete_buffer, buffer);
    }
    f.Line(5);
    vnl::Set(f, vnl_var_lines_dirty, false);
}

void DrawLines(vnl::Frame& f) {
    const vnl::Value buffer = vnl::Get(f, vnl_var_line_vb_anim);
    if (NoBuffer(buffer)) return;
    vnl::Call(f, vnl_fn_shader_set, Shader(game::shd_skill_lines));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, Uniform(f, game::shd_skill_lines, "u_time"), vnl::Get(f, vnl_var_frame));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, Uniform(f, game::shd_skill_lines, "u_pixelated"),
              vnl::GetGlobal(vnl_global_pixel_mode));
    vnl::Call(f, vnl_fn_gpu_set_blendmode, 1);
    vnl::Call(f, vnl_fn_vertex_submit, buffer, kTriangleList, -1);
    vnl::Call(f, vnl_fn_gpu_set_blendmode, 0);
    vnl::Call(f, vnl_fn_shader_reset);
}

// One frame of a node's sprite, shown up to fill (1: all of it).
void DrawFrame(vnl::Frame& f, const vnl::Value& n, int32_t frame, const vnl::Value& fill, double scale,
               int32_t tint) {
    const vnl::Value sprite = vnl::Member(n, vnl_var_sprite);
    const vnl::Value uvs = vnl::Call(f, vnl_fn_sprite_get_uvs, sprite, frame);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, Uniform(f, game::shd_skill_node, "u_uvs"), vnl::Index(uvs, 0),
              vnl::Index(uvs, 1), vnl::Index(uvs, 2), vnl::Index(uvs, 3));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, Uniform(f, game::shd_skill_node, "u_fill_progress"), fill);
    vnl::Call(f, vnl_fn_draw_sprite_ext, sprite, frame, vnl::Member(n, vnl_var_x), vnl::Member(n, vnl_var_y), scale,
              scale, 0, tint, 1);
}

void DrawNodes(vnl::Frame& f) {
    vnl::Call(f, vnl_fn_shader_set, Shader(game::shd_skill_node));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, Uniform(f, game::shd_skill_node, "u_time"), vnl::Get(f, vnl_var_frame));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, Uniform(f, game::shd_skill_node, "u_glow_color"), 0.5, 1, 1);
    const vnl::Value visible = vnl::Get(f, vnl_var_visible_nodes);
    const int32_t count = vnl::Call(f, vnl_fn_array_length, visible).Int();
    for (int32_t k = 0; k < count; ++k) {
        // The method runs game code: the node is read afresh through the
        // controller's arrays on every turn, and kept only as a value.
        const vnl::Value index = vnl::Index(visible, k);
        const vnl::Value n = vnl::Index(vnl::Get(f, vnl_var_nodes), index.Int());
        const double intro = Real(n, vnl_var_intro_scale);
        if (!game::Less(kShown, intro)) continue;
        const bool buyable = vnl::Member(n, vnl_var_can_purchase).Bool() &&
                             vnl::CallMethod(f, vnl::Get(f, vnl_var_can_afford), index).Bool();
        const double level = Real(n, vnl_var_level), maxLevel = Real(n, vnl_var_max_level);
        const bool maxed = game::Equal(level, maxLevel);
        const int32_t tint = buyable || maxed ? kWhite : kGrey;
        const double scale =
            Real(n, vnl_var_scale) * (1 - Real(n, vnl_var_purchase_anim) * kPurchaseSquash) * intro * kNodeScale;
        DrawFrame(f, n, maxed ? 1 : 0, 1, scale, tint);
        const vnl::Value fill = vnl::Member(n, vnl_var_visual_progress);
        if (game::Less(level, maxLevel) && game::Less(kShown, fill.Real())) DrawFrame(f, n, 1, fill, scale, tint);
    }
    vnl::Call(f, vnl_fn_shader_reset);
}

}  // namespace

void vnl_Object_obj_skill_tree_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_skill_tree_Draw_0", self, other);
    if (!vnl::Get(f, vnl_var_lines_dirty).Bool() && AnyLinkStale(f)) vnl::Set(f, vnl_var_lines_dirty, true);
    f.Line(10);
    if (vnl::Get(f, vnl_var_lines_dirty).Bool()) RebuildLines(f);
    f.Line(50);
    DrawLines(f);
    f.Line(60);
    DrawNodes(f);
}

// What the Create made goes with the controller: the last mesh, the
// sparks' particle system (persistent: it would outlive the room) and type,
// and the mesh's vertex format. Without this every visit to the tree would
// leave each of them behind.
void vnl_Object_obj_skill_tree_CleanUp_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_skill_tree_CleanUp_0", self, other);
    const vnl::Value buffer = vnl::Get(f, vnl_var_line_vb_anim);
    if (!NoBuffer(buffer)) {
        vnl::Call(f, vnl_fn_vertex_delete_buffer, buffer);
        vnl::Set(f, vnl_var_line_vb_anim, -1);
    }
    f.Line(1);
    const vnl::Value system = vnl::Get(f, vnl_var__ps);
    if (vnl::Call(f, vnl_fn_part_system_exists, system).Bool()) vnl::Call(f, vnl_fn_part_system_destroy, system);
    const vnl::Value type = vnl::Get(f, vnl_var__ptype1);
    if (vnl::Call(f, vnl_fn_part_type_exists, type).Bool()) vnl::Call(f, vnl_fn_part_type_destroy, type);
    f.Line(2);
    const vnl::Value format = vnl::GetGlobal(vnl_global_line_vformat);
    if (vnl::Call(f, vnl_fn_vertex_format_exists, format).Bool()) {
        vnl::Call(f, vnl_fn_vertex_format_delete, format);
        vnl::SetGlobal(vnl_global_line_vformat, -1);
    }
}

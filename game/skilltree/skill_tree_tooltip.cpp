// obj_skill_tree's Draw GUI End: the tooltip panel of the hovered node. The
// node's tooltip lines are measured in their fonts at a wrap width of 460,
// the 500-pixel panel is placed beside the node in GUI pixels (flipped to
// the node's left at the right edge, kept 8 pixels inside the screen), then
// faded in over 0.18 s and swayed up and down; the lines are drawn with
// outlines, the cost row with the resource icons and each amount coloured by
// whether the stock covers it. The event reads the controller and changes
// none of it; it leaves alpha 1, white, and the alignment left and top.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/game_code.h"

VNL_GLOBAL(dust);
VNL_GLOBAL(res_stone);
VNL_GLOBAL(res_silver);
VNL_GLOBAL(res_gold);
VNL_GLOBAL(res_crystal);
VNL_VAR(nodes);
VNL_VAR(hovered);
VNL_VAR(unlocked);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(tooltip_lines);
VNL_VAR(tooltip_anim_timer);
VNL_VAR(tooltip_sway_phase);
VNL_VAR(view_camera);
VNL_VAR(kind);
VNL_VAR(text);
VNL_VAR(dust);
VNL_VAR(stone);
VNL_VAR(silver);
VNL_VAR(gold);
VNL_VAR(crystal);
VNL_FUNC(array_length);
VNL_FUNC(variable_struct_exists);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);
VNL_FUNC(display_get_gui_width);
VNL_FUNC(display_get_gui_height);
VNL_FUNC(draw_set_font);
VNL_FUNC(draw_set_alpha);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_set_halign);
VNL_FUNC(draw_set_valign);
VNL_FUNC(draw_text_ext);
VNL_FUNC(draw_line_width);
VNL_FUNC(draw_sprite_ext);
VNL_FUNC(draw_sprite_stretched_ext);
VNL_FUNC(sprite_get_width);
VNL_FUNC(sprite_get_height);
VNL_FUNC(string_height_ext);
VNL_FUNC(string_height);
VNL_FUNC(string_width);
VNL_FUNC(string);

namespace {

constexpr double kPanelWidth = 500;
constexpr double kSideInset = 20;
constexpr double kTextWidth = kPanelWidth - 2 * kSideInset;
constexpr double kTopInset = 16;
constexpr double kLineGap = 8;
constexpr double kRightOfNode = 68;
constexpr double kAboveNode = 62;
constexpr double kMargin = 8;
constexpr double kFadeSeconds = 0.18;
constexpr double kSwayAmplitude = 7;
constexpr double kSwayFrequency = 2.5;
constexpr double kPanelOpacity = 0.75;
constexpr double kDividerHeight = 8;
constexpr double kIconGap = 6;
constexpr double kItemGap = 16;
constexpr double kOwnSeparation = -1;  // the font's own line height

constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kBlack = 0;
constexpr int32_t kTitleColour = 0x808000;
constexpr int32_t kLevelColour = 0x4DD8FF;
constexpr int32_t kBonusColour = 0xFFC96E;
constexpr int32_t kDividerColour = 0x554433;
constexpr int32_t kAffordable = 0xA0F06B;
constexpr int32_t kUnaffordable = 0x000080;
constexpr int32_t kLeft = 0, kCentre = 1, kTop = 0;

vnl::Value Font(int32_t font) { return game::AssetRef(game::AssetType::Font, font); }
vnl::Value Sprite(int32_t sprite) { return game::AssetRef(game::AssetType::Sprite, sprite); }

double Real(vnl::Frame& f, const LinkRecord& function) { return vnl::Call(f, function).Real(); }

// The hovered node, or undefined when there is no panel to draw: nothing is
// hovered, the index names no node, the node is locked, or its lines are
// not made yet. The index is a script number and is checked before it
// becomes an integer.
vnl::Value HoveredNode(vnl::Frame& f) {
    const double index = vnl::Get(f, vnl_var_hovered).Real();
    if (!std::isfinite(index) || index != std::floor(index) || index < 0) return vnl::Value();
    const vnl::Value nodes = vnl::Get(f, vnl_var_nodes);
    if (index >= vnl::Call(f, vnl_fn_array_length, nodes).Real()) return vnl::Value();
    const vnl::Value node = vnl::Index(nodes, int32_t(index));
    if (!vnl::Member(node, vnl_var_unlocked).Bool()) return vnl::Value();
    if (!vnl::Call(f, vnl_fn_variable_struct_exists, node, "tooltip_lines").Bool()) return vnl::Value();
    return node;
}

std::string Kind(const vnl::Value& line) { return vnl::Member(line, vnl_var_kind).Text(); }

double WrappedHeight(vnl::Frame& f, const vnl::Value& line) {
    return vnl::Call(f, vnl_fn_string_height_ext, vnl::Member(line, vnl_var_text), kOwnSeparation, kTextWidth).Real();
}

// One line's height in its font; the fonts are set as the drawing sets them.
double LineHeight(vnl::Frame& f, const vnl::Value& line) {
    const std::string kind = Kind(line);
    if (kind == "title") {
        vnl::Call(f, vnl_fn_draw_set_font, Font(game::fnt_menu));
        return WrappedHeight(f, line);
    }
    if (kind == "desc" || kind == "level" || kind == "bonus") {
        vnl::Call(f, vnl_fn_draw_set_font, Font(game::fnt_main));
        return WrappedHeight(f, line);
    }
    if (kind == "divider") return kDividerHeight;
    if (kind == "cost") {
        vnl::Call(f, vnl_fn_draw_set_font, Font(game::fnt_main));
        return 2 * vnl::Call(f, vnl_fn_string_height, "X").Real();
    }
    return 0;
}

// The event's own draw_outlined_block: the wrapped text stamped in the
// outline colour at the eight offsets of ±thickness (x in the outer loop,
// y in the inner), then once in the text colour, all at the same alpha.
void DrawOutlinedBlock(vnl::Frame& f, double x, double y, const vnl::Value& text, double separation, double width,
                       int32_t colour, int32_t outline, double alpha, double thickness) {
    vnl::Call(f, vnl_fn_draw_set_colour, outline);
    vnl::Call(f, vnl_fn_draw_set_alpha, alpha);
    for (const double dx : {-thickness, 0.0, thickness}) {
        for (const double dy : {-thickness, 0.0, thickness}) {
            if (dx == 0 && dy == 0) continue;
            vnl::Call(f, vnl_fn_draw_text_ext, x + dx, y + dy, text, separation, width);
        }
    }
    vnl::Call(f, vnl_fn_draw_set_colour, colour);
    vnl::Call(f, vnl_fn_draw_set_alpha, alpha);
    vnl::Call(f, vnl_fn_draw_text_ext, x, y, text, separation, width);
}

struct CostItem {
    double amount;
    int32_t sprite;
    double stock;
};

// The drawn width of an icon scaled to the row's height.
double IconWidth(vnl::Frame& f, int32_t sprite, double rowHeight) {
    const double height = vnl::Call(f, vnl_fn_sprite_get_height, Sprite(sprite)).Real();
    if (height == 0) return rowHeight;
    return vnl::Call(f, vnl_fn_sprite_get_width, Sprite(sprite)).Real() / height * rowHeight;
}

double AmountWidth(vnl::Frame& f, const vnl::Value& amount) {
    return vnl::Call(f, vnl_fn_string_width, amount).Real();
}

// The cost row, centred on cx: each priced resource's icon, then its amount
// in green when the stock covers it, else in dark red.
void DrawCostRow(vnl::Frame& f, const vnl::Value& line, double cx, double cy, double alpha) {
    vnl::Call(f, vnl_fn_draw_set_font, Font(game::fnt_main));
    const double xh = vnl::Call(f, vnl_fn_string_height, "X").Real();
    const double rh = 2 * xh;
    const CostItem items[] = {
        {vnl::Member(line, vnl_var_dust).Real(), game::spr_icon_dust, vnl::GetGlobal(vnl_global_dust).Real()},
        {vnl::Member(line, vnl_var_stone).Real(), game::spr_icon_stone, vnl::GetGlobal(vnl_global_res_stone).Real()},
        {vnl::Member(line, vnl_var_silver).Real(), game::spr_icon_silver,
         vnl::GetGlobal(vnl_global_res_silver).Real()},
        {vnl::Member(line, vnl_var_gold).Real(), game::spr_icon_gold, vnl::GetGlobal(vnl_global_res_gold).Real()},
        {vnl::Member(line, vnl_var_crystal).Real(), game::spr_icon_crystal,
         vnl::GetGlobal(vnl_global_res_crystal).Real()},
    };
    double total = 0;
    for (const CostItem& item : items) {
        if (!(item.amount > 0)) continue;
        const vnl::Value amount = vnl::Call(f, vnl_fn_string, item.amount);
        total += IconWidth(f, item.sprite, rh) + kIconGap + AmountWidth(f, amount) + kItemGap;
    }
    if (total > 0) total -= kItemGap;
    double rx = cx - total / 2;
    for (const CostItem& item : items) {
        if (!(item.amount > 0)) continue;
        const int32_t colour = item.stock >= item.amount ? kAffordable : kUnaffordable;
        const double height = vnl::Call(f, vnl_fn_sprite_get_height, Sprite(item.sprite)).Real();
        const double scale = height == 0 ? 1 : rh / height;
        vnl::Call(f, vnl_fn_draw_sprite_ext, Sprite(item.sprite), 0, rx, cy, scale, scale, 0, kWhite, alpha);
        rx += IconWidth(f, item.sprite, rh) + kIconGap;
        vnl::Call(f, vnl_fn_draw_set_halign, kLeft);
        const vnl::Value amount = vnl::Call(f, vnl_fn_string, item.amount);
        vnl::Call(f, vnl_self_vnl_Script_scr_draw_text_outlined, rx, cy + (rh - xh) / 2, amount, colour, kBlack, alpha,
                  2);
        rx += AmountWidth(f, amount) + kItemGap;
    }
    vnl::Call(f, vnl_fn_draw_set_halign, kCentre);
}

void DrawLine(vnl::Frame& f, const vnl::Value& line, double px, double cx, double cy, double h, double a) {
    const std::string kind = Kind(line);
    if (kind == "title") {
        vnl::Call(f, vnl_fn_draw_set_font, Font(game::fnt_menu));
        vnl::Call(f, vnl_fn_draw_set_halign, kCentre);
        DrawOutlinedBlock(f, cx, cy, vnl::Member(line, vnl_var_text), kOwnSeparation, kTextWidth, kTitleColour, kBlack, a, 3);
    } else if (kind == "desc" || kind == "level" || kind == "bonus") {
        vnl::Call(f, vnl_fn_draw_set_font, Font(game::fnt_main));
        vnl::Call(f, vnl_fn_draw_set_halign, kCentre);
        const int32_t colour = kind == "desc" ? kWhite : kind == "level" ? kLevelColour : kBonusColour;
        const double alpha = kind == "desc" ? 0.9 * a : a;
        DrawOutlinedBlock(f, cx, cy, vnl::Member(line, vnl_var_text), kOwnSeparation, kTextWidth, colour, kBlack,
                          alpha, 2);
    } else if (kind == "divider") {
        vnl::Call(f, vnl_fn_draw_set_colour, kDividerColour);
        vnl::Call(f, vnl_fn_draw_set_alpha, 0.6 * a);
        const double ly = std::floor(cy + h / 2);
        vnl::Call(f, vnl_fn_draw_line_width, px + kSideInset, ly, px + kPanelWidth - kSideInset, ly, 2);
        vnl::Call(f, vnl_fn_draw_set_alpha, a);
    } else if (kind == "cost") {
        DrawCostRow(f, line, cx, cy, a);
    }
}

}  // namespace

void vnl_Object_obj_skill_tree_Draw_75(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_skill_tree_Draw_75", self, other);
    const vnl::Value node = HoveredNode(f);
    if (node.IsUndefined()) return;
    f.Line(2);
    const vnl::Value lines = vnl::Member(node, vnl_var_tooltip_lines);
    const int32_t n = vnl::Call(f, vnl_fn_array_length, lines).Int();
    std::vector<double> heights(size_t(std::max(n, 0)), 0.0);
    double total = 2 * kTopInset;
    for (int32_t i = 0; i < n; ++i) {
        heights[size_t(i)] = LineHeight(f, vnl::Index(lines, i));
        total += heights[size_t(i)] + kLineGap;
    }
    if (n > 0) total -= kLineGap;

    f.Line(20);
    const vnl::Value camera = vnl::GetElement(f, vnl_var_view_camera, 0);
    const double camX = vnl::Call(f, vnl_fn_camera_get_view_x, camera).Real();
    const double camY = vnl::Call(f, vnl_fn_camera_get_view_y, camera).Real();
    const double camW = vnl::Call(f, vnl_fn_camera_get_view_width, camera).Real();
    const double camH = vnl::Call(f, vnl_fn_camera_get_view_height, camera).Real();
    const double guiW = Real(f, vnl_fn_display_get_gui_width);
    const double guiH = Real(f, vnl_fn_display_get_gui_height);
    const double sx = (vnl::Member(node, vnl_var_x).Real() - camX) * (guiW / camW);
    const double sy = (vnl::Member(node, vnl_var_y).Real() - camY) * (guiH / camH);
    double px = sx + kRightOfNode;
    double py = sy - kAboveNode;
    if (px + kPanelWidth > guiW - kMargin) px = sx - kPanelWidth - kRightOfNode;
    if (px < kMargin) px = kMargin;
    if (py < kMargin) py = kMargin;
    if (py + total > guiH - kMargin) py = guiH - total - kMargin;

    f.Line(40);
    const double a = std::min(1.0, vnl::Get(f, vnl_var_tooltip_anim_timer).Real() / kFadeSeconds);
    py += std::sin(vnl::Get(f, vnl_var_tooltip_sway_phase).Real() * kSwayFrequency) * kSwayAmplitude * a;
    vnl::Call(f, vnl_fn_draw_set_alpha, a);
    vnl::Call(f, vnl_fn_draw_sprite_stretched_ext, Sprite(game::spr_tooltip_panel), 0, px, py, kPanelWidth, total,
              kBlack, kPanelOpacity * a);

    f.Line(50);
    double cy = py + kTopInset;
    const double cx = px + kPanelWidth / 2;
    vnl::Call(f, vnl_fn_draw_set_valign, kTop);
    for (int32_t i = 0; i < n; ++i) {
        const double h = heights[size_t(i)];
        DrawLine(f, vnl::Index(lines, i), px, cx, cy, h, a);
        cy += h + kLineGap;
    }

    f.Line(90);
    vnl::Call(f, vnl_fn_draw_set_alpha, 1);
    vnl::Call(f, vnl_fn_draw_set_colour, kWhite);
    vnl::Call(f, vnl_fn_draw_set_halign, kLeft);
    vnl::Call(f, vnl_fn_draw_set_valign, kTop);
}

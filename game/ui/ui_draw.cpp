// The in-game interface's drawing, obj_ui's Draw GUI End, and its debug key
// (M with O held). Every drawn frame lays out, from the GUI's size: the
// resource panel in the top-left corner (hidden rows take no space; a row
// whose amount rose pops here), the return button in the top-right corner,
// the energy block in the bottom-left corner (frame, tool icons, the bar
// through its shader, the counter), the inventory grid growing leftwards and
// upwards from the bottom-right corner, and last the tooltip of whatever the
// mouse is over. The state it reads is kept by ui_state.cpp.
#include <string>

#include "game/game_code.h"
#include "runner/core/value_ops.h"

VNL_VAR(ui_alpha);
VNL_VAR(ui_scale);
VNL_VAR(base_slot_size);
VNL_VAR(base_padding);
VNL_VAR(base_margin_ui);
VNL_VAR(base_button_padding);
VNL_VAR(btn_return_w);
VNL_VAR(btn_return_h);
VNL_VAR(btn_return_scale);
VNL_VAR(btn_return_text);
VNL_VAR(excluded_room);
VNL_VAR(res_anim);
VNL_VAR(prev);
VNL_VAR(scale);
VNL_VAR(flash);
VNL_VAR(dust);
VNL_VAR(stone);
VNL_VAR(silver);
VNL_VAR(shard);
VNL_VAR(gold);
VNL_VAR(crystal);
VNL_VAR(display_energy);
VNL_VAR(energy_bar_width);
VNL_VAR(energy_bar_height);
VNL_VAR(energy_bar_color);
VNL_VAR(energy_pixel_size);
VNL_VAR(u_time);
VNL_VAR(u_progress);
VNL_VAR(u_color);
VNL_VAR(u_pixelate_enable);
VNL_VAR(u_resolution);
VNL_VAR(u_pixel_size);
VNL_VAR(inv_shake);
VNL_VAR(inv_error_flash);
VNL_VAR(spr_slot_frame);
VNL_VAR(bounce_curve_y);
VNL_VAR(draw_icon_fixed);
VNL_VAR(name);
VNL_VAR(icon);
VNL_VAR(color);
VNL_VAR(count);
VNL_VAR(bounce_timer);
VNL_VAR(room);
VNL_VAR(current_time);
VNL_GLOBAL(dust);
VNL_GLOBAL(res_stone);
VNL_GLOBAL(res_shards);
VNL_GLOBAL(res_silver);
VNL_GLOBAL(res_gold);
VNL_GLOBAL(res_crystal);
VNL_GLOBAL(has_net);
VNL_GLOBAL(has_light);
VNL_GLOBAL(net_energy_max);
VNL_GLOBAL(pixel_mode);
VNL_GLOBAL(inv_max_slots);
VNL_GLOBAL(inv_columns);
VNL_GLOBAL(inv_max_stack);
VNL_GLOBAL(inventory);
VNL_FUNC(display_get_gui_width);
VNL_FUNC(display_get_gui_height);
VNL_FUNC(device_mouse_x_to_gui);
VNL_FUNC(device_mouse_y_to_gui);
VNL_FUNC(draw_set_font);
VNL_FUNC(draw_set_halign);
VNL_FUNC(draw_set_valign);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_set_alpha);
VNL_FUNC(draw_text);
VNL_FUNC(draw_text_transformed);
VNL_FUNC(draw_rectangle);
VNL_FUNC(draw_sprite_ext);
VNL_FUNC(draw_primitive_begin);
VNL_FUNC(draw_primitive_end);
VNL_FUNC(draw_vertex_texture_color);
VNL_FUNC(shader_set);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(string_width);
VNL_FUNC(string_height);
VNL_FUNC(string);
VNL_FUNC(round);
VNL_FUNC(clamp);
VNL_FUNC(merge_color);
VNL_FUNC(colour_get_red);
VNL_FUNC(colour_get_green);
VNL_FUNC(colour_get_blue);
VNL_FUNC(point_in_rectangle);
VNL_FUNC(random_range);
VNL_FUNC(sprite_exists);
VNL_FUNC(sprite_get_width);
VNL_FUNC(sprite_get_height);
VNL_FUNC(array_length);
VNL_FUNC(animcurve_channel_evaluate);
VNL_FUNC(variable_global_exists);
VNL_FUNC(variable_global_get);
VNL_FUNC(keyboard_check);

namespace {

// Colours keep red in the lowest byte and blue in the highest: kRed is 0x0000FF, and kYellow, red
// plus green, is 0x00FFFF.
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kBlack = 0x000000;
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kYellow = 0x00FFFF;
constexpr int32_t kDarkGrey = 0x404040;
constexpr int32_t kCounterFlash = 0x0FC4F1;
constexpr int32_t kButtonIdle = 0x808000;
constexpr int32_t kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2;
constexpr int32_t kAlignTop = 0, kAlignMiddle = 1, kAlignBottom = 2;
constexpr int32_t kTriangleStrip = 5;
constexpr double kPulseScale = 1.45;
constexpr int32_t kKeyO = 79;
constexpr double kCheatAmount = 100000;

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }
// Asset indices are plain integers; wrapping them with their type lets the runtime's functions
// receive a font or sprite reference instead of a bare number.
vnl::Value Font(int32_t index) { return game::AssetRef(game::AssetType::Font, index); }
vnl::Value Sprite(int32_t index) { return game::AssetRef(game::AssetType::Sprite, index); }

// Colour and alpha stay in force until the next change, so each block sets them before its own
// shapes and text. Sprites drawn with draw_sprite_ext take both as arguments and ignore this
// state.
void Colour(vnl::Frame& f, const vnl::Value& colour, double alpha) {
    vnl::Call(f, vnl_fn_draw_set_colour, colour);
    vnl::Call(f, vnl_fn_draw_set_alpha, alpha);
}
void Align(vnl::Frame& f, int32_t h, int32_t v) {
    vnl::Call(f, vnl_fn_draw_set_halign, h);
    vnl::Call(f, vnl_fn_draw_set_valign, v);
}
void Rect(vnl::Frame& f, double x1, double y1, double x2, double y2, bool outline) {
    vnl::Call(f, vnl_fn_draw_rectangle, x1, y1, x2, y2, outline);
}

// What one frame works with: the layout values, the mouse, the hover.
struct Layout {
    double k, W, H, mx, my, S, P, M, I, R;
    // The tooltip's text, empty while nothing is hovered; ax and ay are its top-left corner and
    // mean something only once Hover has run.
    std::string hover;
    double ax = 0, ay = 0;
    // The pointer as the runtime returned it, handed back unchanged to point_in_rectangle; mx and
    // my hold the same position as numbers for arithmetic.
    vnl::Value mouseX, mouseY;
    double alpha;

    bool Inside(vnl::Frame& f, double x1, double y1, double x2, double y2) const {
        return vnl::Call(f, vnl_fn_point_in_rectangle, mouseX, mouseY, x1, y1, x2, y2).Bool();
    }
    // Keeps a single tooltip: a later call replaces an earlier one, so where two areas overlap,
    // the one tested last wins. The corner starts 12 scaled pixels right of and below the pointer,
    // and Tooltip may still move it.
    void Hover(const std::string& text) {
        hover = text;
        ax = mx + 12 * k;
        ay = my + 12 * k;
    }
};

// The drawing itself is done by a method stored in the instance's draw_icon_fixed, so that
// variable has to hold a callable before the first visible frame.
void Icon(vnl::Frame& f, const vnl::Value& sprite, double x, double y, double size, double xscale, double yscale,
          double angle, const vnl::Value& colour, double alpha) {
    vnl::CallMethod(f, vnl::Get(f, vnl_var_draw_icon_fixed), sprite, 0, x, y, size, xscale, yscale, angle, colour,
                    alpha);
}

// The six rows of the panel, in drawing order.
struct ResourceRow {
    // The counter's name inside res_anim, which can differ from the name of the global holding the
    // amount: stone goes with res_stone, shard with res_shards. A new row needs both to exist.
    const LinkRecord* member;
    const char* global;
    int32_t sprite;
    // When true, the row is shown even at an amount of 0.
    bool always;
    const char* label;
};
const ResourceRow kRows[] = {
    {&vnl_var_dust, "dust", game::spr_icon_dust, true, game::Drawn("Пыльца")},
    {&vnl_var_stone, "res_stone", game::spr_icon_stone, false, game::Drawn("Камень")},
    {&vnl_var_silver, "res_silver", game::spr_icon_silver, false, game::Drawn("Серебро")},
    {&vnl_var_shard, "res_shards", game::spr_relic_shard_icon, false, game::Drawn("Осколок")},
    {&vnl_var_gold, "res_gold", game::spr_icon_gold, false, game::Drawn("Золото")},
    {&vnl_var_crystal, "res_crystal", game::spr_icon_crystal, false, game::Drawn("Самоцветы")},
};

// For each row this reads the amount, decides whether the row shows, starts a pop if the amount
// grew, then draws icon and number with the counter's current scale and flash.
void ResourcePanel(vnl::Frame& f, Layout& l) {
    vnl::Call(f, vnl_fn_draw_set_font, Font(game::fnt_main));
    Align(f, kAlignLeft, kAlignMiddle);
    const vnl::Value counters = vnl::Get(f, vnl_var_res_anim);
    // Counts the rows actually drawn, not the table's index. With no stone but some silver, silver
    // gets n = 1 and sits directly under dust.
    int32_t n = 0;
    for (const ResourceRow& row : kRows) {
        f.Line(10);
        vnl::Value value = 0;
        // The lookup goes by name so that a global not yet created counts as 0 instead of being
        // read: an optional row then stays hidden and dust shows 0.
        if (vnl::Call(f, vnl_fn_variable_global_exists, row.global).Bool()) {
            value = vnl::Call(f, vnl_fn_variable_global_get, row.global);
        }
        const double v = value.Real();
        if (!row.always && game::LessEqual(v, 0)) continue;
        f.Line(11);
        const vnl::Value anim = vnl::Member(counters, *row.member);
        // A rise puts the scale at 1.45 and the flash at 1; a fall only updates prev. Because prev
        // takes the new amount straight after, one rise starts one pop. Nothing in this panel
        // eases the two values back down.
        if (game::Less(vnl::Member(anim, vnl_var_prev).Real(), v)) {
            vnl::SetMember(anim, vnl_var_scale, kPulseScale);
            vnl::SetMember(anim, vnl_var_flash, 1);
        }
        vnl::SetMember(anim, vnl_var_prev, value);
        // Read after the possible pop, so a rise already shows in the frame that notices it.
        const double scale = vnl::Member(anim, vnl_var_scale).Real();
        const double flash = vnl::Member(anim, vnl_var_flash).Real();
        f.Line(12);
        const double y = l.M + n * l.R;
        // A flash of 1 gives the full flash colour and 0.5 a mix halfway to white; at 0.01 or less
        // the blend is skipped and plain white is used.
        const vnl::Value colour =
            game::Less(0.01, flash) ? vnl::Call(f, vnl_fn_merge_color, kWhite, kCounterFlash, flash) : vnl::Value(kWhite);
        Icon(f, Sprite(row.sprite), l.M, y, l.I, scale, scale, 0, colour, l.alpha);
        f.Line(13);
        const vnl::Value text = vnl::Call(f, vnl_fn_string, value);
        Colour(f, colour, l.alpha);
        vnl::Call(f, vnl_fn_draw_text_transformed, l.M + l.I + 10 * l.k, y + l.I / 2, text, l.k * scale,
                  l.k * scale, 0);
        f.Line(14);
        const double width = vnl::Call(f, vnl_fn_string_width, text).Real() * scale;
        if (l.Inside(f, l.M, y, l.M + l.I + 10 * l.k + width, y + l.I)) l.Hover(row.label);
        ++n;
    }
}

// Places the button from its unscaled size, then grows or shrinks it about its centre, so the
// hover animation does not shift it. The font set here stays current after the function returns.
void ReturnButton(vnl::Frame& f, Layout& l) {
    vnl::Call(f, vnl_fn_draw_set_font, Font(game::fnt_menu));
    f.Line(20);
    const double b = Real(f, vnl_var_base_button_padding) * l.k;
    const double w = Real(f, vnl_var_btn_return_w), h = Real(f, vnl_var_btn_return_h);
    const double scale = Real(f, vnl_var_btn_return_scale);
    // With W 1920, b 20 and w 200 the centre is at 1800. At a scale of 1.1 the width is 220 and
    // the edges fall at 1690 and 1910, still even about 1800.
    const double cx = l.W - b - w / 2, cy = b + h / 2;
    const double sw = w * scale, sh = h * scale;
    const double x1 = cx - sw / 2, y1 = cy - sh / 2, x2 = cx + sw / 2, y2 = cy + sh / 2;
    // The test uses the scaled rectangle, so the area that reacts is exactly the one drawn.
    const bool hovered = l.Inside(f, x1, y1, x2, y2);
    f.Line(21);
    Colour(f, kBlack, 0.85 * l.alpha);
    Rect(f, x1, y1, x2, y2, false);
    Colour(f, hovered ? kWhite : kButtonIdle, l.alpha);
    Rect(f, x1, y1, x2, y2, true);
    // A second outline 2 pixels further in makes the border look thicker under the pointer.
    if (hovered) Rect(f, x1 + 2, y1 + 2, x2 - 2, y2 - 2, true);
    f.Line(22);
    Align(f, kAlignCentre, kAlignMiddle);
    // The outline may have left the colour at kButtonIdle, so the label sets white again; the
    // alpha set for the outline still applies.
    vnl::Call(f, vnl_fn_draw_set_colour, kWhite);
    vnl::Call(f, vnl_fn_draw_text_transformed, cx, cy, vnl::Get(f, vnl_var_btn_return_text), l.k * scale,
              l.k * scale, 0);
}

// Everything here hangs off the frame's rectangle: ex and ey are its top-left corner, ew and eh
// its scaled size, and the tools and the bar are offsets from these. Changing the frame sprite's
// size therefore moves the bar and the icons too.
void EnergyBlock(vnl::Frame& f, Layout& l) {
    const vnl::Value frame = Sprite(game::spr_energy_frame);
    const bool hasFrame = vnl::Call(f, vnl_fn_sprite_exists, frame).Bool();
    double fw = 64, fh = 64;
    if (hasFrame) {
        fw = vnl::Call(f, vnl_fn_sprite_get_width, frame).Real();
        fh = vnl::Call(f, vnl_fn_sprite_get_height, frame).Real();
    }
    const double ew = fw * l.k, eh = fh * l.k;
    const double ex = l.M, ey = l.H - l.M - eh;
    f.Line(30);
    const double energy = Real(f, vnl_var_display_energy);
    if (hasFrame) {
        // The frame turns red strictly below 5 units of energy; at exactly 5 it is still white.
        vnl::Call(f, vnl_fn_draw_sprite_ext, frame, 0, ex, ey, l.k, l.k, 0, game::Less(energy, 5) ? kRed : kWhite,
                  l.alpha);
    }
    f.Line(31);
    if (vnl::GetGlobal(vnl_global_has_net).Bool()) {
        // The negative y offset puts the icon's position above the frame's top edge. The hover
        // area is the upright square of this size, although the icon is passed an angle of 15.
        const double nx = ex + 145 * l.k, ny = ey - 40 * l.k, size = 90 * l.k;
        Icon(f, Sprite(game::spr_icon_net), nx, ny, size, 1, 1, 15, kWhite, l.alpha);
        if (l.Inside(f, nx, ny, nx + size, ny + size)) l.Hover(game::Drawn("Сачок [ЛКМ]"));
    }
    f.Line(32);
    if (vnl::GetGlobal(vnl_global_has_light).Bool()) {
        const double lx = ex + 53 * l.k, ly = ey - 43 * l.k, size = 75 * l.k;
        Icon(f, Sprite(game::spr_icon_lantern), lx, ly, size, 1, 1, 0, kWhite, l.alpha);
        if (l.Inside(f, lx, ly, lx + size, ly + size)) l.Hover(game::Drawn("Фонарь [ПКМ]"));
    }
    f.Line(33);
    const double bw = Real(f, vnl_var_energy_bar_width) * l.k, bh = Real(f, vnl_var_energy_bar_height) * l.k;
    // The bar is centred on the frame's bottom edge, half above and half below it. With ex 20, ew
    // 200 and k 1, its left edge is 20 + 40 - 6 = 54.
    const double bx = ex + ew / 5 - 6 * l.k, by = ey + eh - bh / 2;
    const vnl::Value maximum = vnl::GetGlobal(vnl_global_net_energy_max);
    // The filled share, held between 0 and 1: energy 30 of 120 gives 0.25, while 150 of 120 gives
    // 1.
    const double fill = vnl::Call(f, vnl_fn_clamp, energy / maximum.Real(), 0, 1).Real();
    // An empty bar skips the shader and the quad together; the counter and the hover area below
    // still work.
    if (!game::LessEqual(fill, 0)) {
        f.Line(34);
        // Uniforms apply to the shader currently set, so this call must come before them, and
        // shader_reset must follow the quad or the counter and the inventory would be drawn
        // through the bar's shader.
        vnl::Call(f, vnl_fn_shader_set, game::AssetRef(game::AssetType::Shader, game::shd_energy_bar));
        // current_time counts milliseconds; the shader is given seconds.
        vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_time), Real(f, vnl_var_current_time) / 1000);
        vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_progress), fill);
        const vnl::Value c = vnl::Get(f, vnl_var_energy_bar_color);
        // Colour channels run from 0 to 255 and are passed as 0 to 1, so a channel of 51 becomes
        // 0.2.
        vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_color),
                  vnl::Call(f, vnl_fn_colour_get_red, c).Real() / 255,
                  vnl::Call(f, vnl_fn_colour_get_green, c).Real() / 255,
                  vnl::Call(f, vnl_fn_colour_get_blue, c).Real() / 255);
        vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_pixelate_enable),
                  vnl::GetGlobal(vnl_global_pixel_mode));
        // The resolution is the bar's size with k already applied, which is why the pixel size is
        // multiplied by k as well: both stay in the same units.
        vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_resolution), bw, bh);
        vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_pixel_size),
                  Real(f, vnl_var_energy_pixel_size) * l.k);
        f.Line(35);
        // The corners go top left, top right, bottom left, bottom right, the order in which a
        // strip's two triangles cover the rectangle. The quad has the bar's full width whatever
        // the energy; the fill level reaches the shader only as u_progress. Texture coordinates
        // run from 0 to 1 across it.
        vnl::Call(f, vnl_fn_draw_primitive_begin, kTriangleStrip);
        vnl::Call(f, vnl_fn_draw_vertex_texture_color, bx, by, 0, 0, kWhite, l.alpha);
        vnl::Call(f, vnl_fn_draw_vertex_texture_color, bx + bw, by, 1, 0, kWhite, l.alpha);
        vnl::Call(f, vnl_fn_draw_vertex_texture_color, bx, by + bh, 0, 1, kWhite, l.alpha);
        vnl::Call(f, vnl_fn_draw_vertex_texture_color, bx + bw, by + bh, 1, 1, kWhite, l.alpha);
        vnl::Call(f, vnl_fn_draw_primitive_end);
        vnl::Call(f, vnl_fn_shader_reset);
    }
    // The counter keeps whatever font is current: the button's where the
    // button was drawn this frame, the panel's otherwise.
    f.Line(36);
    Align(f, kAlignLeft, kAlignMiddle);
    Colour(f, kWhite, l.alpha);
    // Rounding affects only the text, not the fill: 49.6 of 100 reads "50 / 100" over a bar filled
    // to 0.496.
    const std::string counter = vnl::Call(f, vnl_fn_string, vnl::Call(f, vnl_fn_round, energy)).Text() + " / " +
                                vnl::Call(f, vnl_fn_string, maximum).Text();
    vnl::Call(f, vnl_fn_draw_text, bx + bw + 20, by + bh / 2, counter.c_str());
    if (l.Inside(f, bx, by, bx + bw, by + bh)) l.Hover(game::Drawn("Энергия"));
}

// Draws each slot's frame, then the contents of those that hold something. It also advances the
// bounce timers, so an item's bounce moves on by drawn frames and stands still while the grid is
// not drawn.
void InventoryGrid(vnl::Frame& f, Layout& l) {
    const vnl::Value slots = vnl::GetGlobal(vnl_global_inv_max_slots);
    const vnl::Value columns = vnl::GetGlobal(vnl_global_inv_columns);
    const vnl::Value inventory = vnl::GetGlobal(vnl_global_inventory);
    // The top-left corner of slot 0, the bottom-right cell. With a 1920 by 1080 GUI, a margin of
    // 20 and slots of 64, that is 1836, 996.
    const double ix = l.W - l.M - l.S, iy = l.H - l.M - l.S;
    f.Line(40);
    // One random offset is picked per frame and shared by all slots, so the grid shakes as a whole
    // instead of its cells scattering.
    double dx = 0, dy = 0;
    const double shake = Real(f, vnl_var_inv_shake);
    if (!game::LessEqual(shake, 0)) {
        dx = vnl::Call(f, vnl_fn_random_range, -shake, shake).Real();
        dy = vnl::Call(f, vnl_fn_random_range, -shake, shake).Real();
    }
    const double tint = Real(f, vnl_var_inv_error_flash);
    const vnl::Value frameSprite = vnl::Get(f, vnl_var_spr_slot_frame);
    const vnl::Value curve = vnl::Get(f, vnl_var_bounce_curve_y);
    const int32_t length = vnl::Call(f, vnl_fn_array_length, inventory).Int();
    for (int64_t i = 0; game::Less(double(i), slots.Real()); ++i) {
        f.Line(41);
        // The inventory array may be shorter than the slot limit; positions past its end become
        // undefined and are drawn as empty cells.
        const vnl::Value slot = i < length ? vnl::Index(inventory, int32_t(i)) : vnl::Value();
        // Column and row through the runtime's own mod and div, which raise
        // on a column count of 0 as the script's operators do.
        const vnl::Value index = double(i);
        // With 5 columns, slot 7 lands in column 2, row 1.
        vnl::Value column, row;
        RValue mod = RValue_Mod(index.Raw(), columns.Raw());
        RValue_Assign(column.Raw(), &mod);
        RValue_Free(&mod);
        RValue div = RValue_IntDivInt64(index.Raw(), RValue_ToInt64(columns.Raw()));
        RValue_Assign(row.Raw(), &div);
        RValue_Free(&div);
        // Columns count leftwards and rows upwards, hence the subtractions. For column 2, row 1
        // with slots of 64, a gap of 8 and slot 0 at 1836, 996, the corner is 1692, 924 before the
        // shake. The hover test below uses the shaken position.
        const double sx = ix - column.Real() * (l.S + l.P) + dx;
        const double sy = iy - row.Real() * (l.S + l.P) + dy;
        const bool hovered = l.Inside(f, sx, sy, sx + l.S, sy + l.S);
        f.Line(42);
        vnl::Value colour = hovered ? kYellow : kWhite;
        // The error tint goes over the hover colour, so at full strength the cell is red whether
        // or not the pointer is on it.
        if (!game::LessEqual(tint, 0)) colour = vnl::Call(f, vnl_fn_merge_color, colour, kRed, tint);
        if (vnl::Call(f, vnl_fn_sprite_exists, frameSprite).Bool()) {
            const double fw = vnl::Call(f, vnl_fn_sprite_get_width, frameSprite).Real();
            const double fh = vnl::Call(f, vnl_fn_sprite_get_height, frameSprite).Real();
            // The sprite is stretched to fill the slot whatever its own size: a 32 pixel frame in
            // a 64 pixel slot is drawn at scale 2.
            vnl::Call(f, vnl_fn_draw_sprite_ext, frameSprite, 0, sx, sy, l.S / fw, l.S / fh, 0, colour, l.alpha);
        } else {
            Colour(f, kDarkGrey, l.alpha);
            Rect(f, sx, sy, sx + l.S, sy + l.S, false);
            vnl::Call(f, vnl_fn_draw_set_colour, colour);
            Rect(f, sx, sy, sx + l.S, sy + l.S, true);
        }
        f.Line(43);
        // Empty cells stop here, after their frame, and get no icon, count or tooltip. The
        // undefined test has to come first, so that no member is read from a missing slot.
        if (slot.IsUndefined() || game::LessEqual(vnl::Member(slot, vnl_var_count).Real(), 0)) continue;
        double xscale = 1, yscale = 1;
        const double timer = vnl::Member(slot, vnl_var_bounce_timer).Real();
        // A timer of 1 means at rest. Setting it to 0 elsewhere would start a bounce of about 20
        // drawn frames at 0.05 each.
        if (game::Less(timer, 1)) {
            const double next = timer + 0.05;
            // The last step stores exactly 1 instead of overshooting and leaves both scales at 1,
            // so the icon ends in its normal shape.
            if (!game::Less(next, 1)) {
                vnl::SetMember(slot, vnl_var_bounce_timer, 1);
            } else {
                vnl::SetMember(slot, vnl_var_bounce_timer, next);
                // Without a curve the timer still runs out, but the icon keeps its shape.
                if (!curve.IsUndefined()) {
                    yscale = vnl::Call(f, vnl_fn_animcurve_channel_evaluate, curve, next).Real();
                    // Width moves against height, two and a half times as strongly: a yscale of
                    // 1.2 gives an xscale of 0.5, and 0.9 gives 1.25.
                    xscale = 1 - (yscale - 1) * 2.5;
                }
            }
        }
        f.Line(44);
        const vnl::Value icon = vnl::Member(slot, vnl_var_icon);
        if (vnl::Call(f, vnl_fn_sprite_exists, icon).Bool()) {
            Icon(f, icon, sx + (l.S - l.I) / 2, sy + (l.S - l.I) / 2, l.I, xscale, yscale, 0,
                 vnl::Member(slot, vnl_var_color), l.alpha);
        }
        f.Line(45);
        // Colour, alignment and font are set again for each filled slot, because the cell drawing
        // above may have changed the colour and the energy counter left another alignment,
        // possibly with the button's font.
        Colour(f, kWhite, l.alpha);
        Align(f, kAlignRight, kAlignBottom);
        vnl::Call(f, vnl_fn_draw_set_font, Font(game::fnt_main));
        const std::string count = vnl::Call(f, vnl_fn_string, vnl::Member(slot, vnl_var_count)).Text() + "/" +
                                  vnl::Call(f, vnl_fn_string, vnl::GetGlobal(vnl_global_inv_max_stack)).Text();
        vnl::Call(f, vnl_fn_draw_text, sx + l.S - 4 * l.k, sy + l.S - 2 * l.k, count.c_str());
        if (hovered) l.Hover(vnl::Call(f, vnl_fn_string, vnl::Member(slot, vnl_var_name)).Text());
    }
}

// Sizes the box from the text, moves it if it would leave the screen, then draws it. The font has
// to be set before measuring, or the box would be sized for another one.
void Tooltip(vnl::Frame& f, Layout& l) {
    vnl::Call(f, vnl_fn_draw_set_font, Font(game::fnt_main));
    // Points into l.hover, so that string must not be changed until the last draw call here.
    const char* text = l.hover.c_str();
    // The additions are padding for both sides together: 12 is twice the 6 and 8 twice the 4 used
    // to place the text below.
    const double tw = vnl::Call(f, vnl_fn_string_width, text).Real() + 12 * l.k;
    const double th = vnl::Call(f, vnl_fn_string_height, text).Real() + 8 * l.k;
    // Each axis flips on its own to the pointer's other side. With W 1920, the pointer at 1900, k
    // 1 and a 100 wide box, ax starts at 1912, would end at 2012, and so becomes 1800.
    if (game::Less(l.W, l.ax + tw)) l.ax = l.mx - tw;
    if (game::Less(l.H, l.ay + th)) l.ay = l.my - th;
    f.Line(50);
    Colour(f, kBlack, 0.85 * l.alpha);
    Rect(f, l.ax, l.ay, l.ax + tw, l.ay + th, false);
    Colour(f, kWhite, l.alpha);
    Rect(f, l.ax, l.ay, l.ax + tw, l.ay + th, true);
    Align(f, kAlignLeft, kAlignTop);
    vnl::Call(f, vnl_fn_draw_text, l.ax + 6 * l.k, l.ay + 4 * l.k, text);
}

}  // namespace

// Fills the Layout, then passes it through the blocks, which read its measures and may set its
// hover text. The tooltip needs that text, so it can only follow them, which also puts it on top
// of everything else.
void vnl_Object_obj_ui_Draw_75(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_ui_Draw_75", self, other);
    const double here = vnl::Get(f, vnl_var_room).Real();
    if (game::Equal(here, game::rm_generation) || game::Equal(here, game::rm_main_menu) ||
        game::Equal(here, game::rm_intro) || game::Equal(here, game::rm_ending)) {
        return;
    }
    f.Line(1);
    // The numeric measures and alpha have no initial values, so each must be assigned before a
    // block reads it.
    Layout l;
    l.alpha = Real(f, vnl_var_ui_alpha);
    // A faded-out interface leaves before any block runs, which also holds back the counters' pop
    // check and the bounce timers.
    if (game::LessEqual(l.alpha, 0.001)) return;
    f.Line(2);
    l.k = Real(f, vnl_var_ui_scale);
    l.W = vnl::Call(f, vnl_fn_display_get_gui_width).Real();
    l.H = vnl::Call(f, vnl_fn_display_get_gui_height).Real();
    l.mouseX = vnl::Call(f, vnl_fn_device_mouse_x_to_gui, 0);
    l.mouseY = vnl::Call(f, vnl_fn_device_mouse_y_to_gui, 0);
    l.mx = l.mouseX.Real();
    l.my = l.mouseY.Real();
    l.S = Real(f, vnl_var_base_slot_size) * l.k;
    l.P = Real(f, vnl_var_base_padding) * l.k;
    l.M = Real(f, vnl_var_base_margin_ui) * l.k;
    l.I = l.S - 8 * l.k;
    l.R = l.I + 6 * l.k;
    f.Line(3);
    ResourcePanel(f, l);
    const vnl::Value room = vnl::Get(f, vnl_var_room);
    const vnl::Value excluded = vnl::Get(f, vnl_var_excluded_room);
    // The rooms are compared as runtime values, with no conversion to a number, so excluded_room
    // is not required to be numeric here.
    if (!RValue_Equal(room.Raw(), excluded.Raw())) ReturnButton(f, l);
    f.Line(4);
    // The skill tree room keeps the resource panel, and the button unless it is excluded, but has
    // no energy block or inventory.
    if (!game::Equal(here, game::rm_skill_tree)) {
        EnergyBlock(f, l);
        InventoryGrid(f, l);
    }
    f.Line(5);
    if (!l.hover.empty()) Tooltip(f, l);
    f.Line(6);
    // Draw state outlives the event, so alignment, colour and alpha return to plain values for
    // whatever draws next; the font is left as it was last set.
    Align(f, kAlignLeft, kAlignTop);
    Colour(f, kWhite, 1);
}

// Key Press M: with O held, 100000 more of each resource.
void vnl_Object_obj_ui_KeyPress_77(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_ui_KeyPress_77", self, other);
    if (!vnl::Call(f, vnl_fn_keyboard_check, kKeyO).Bool()) return;
    f.Line(1);
    for (const LinkRecord* global : {&vnl_global_dust, &vnl_global_res_stone, &vnl_global_res_shards,
                                     &vnl_global_res_silver, &vnl_global_res_gold, &vnl_global_res_crystal}) {
        // The sum is made on a local value, and the global changes only when SetGlobal writes it
        // back: 50 dust becomes 100050.
        vnl::Value amount = vnl::GetGlobal(*global);
        RValue_AddAssignReal(amount.Raw(), kCheatAmount);
        vnl::SetGlobal(*global, amount);
    }
}

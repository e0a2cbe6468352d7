// obj_shop's Draw, in room pixels and only in the well's own room (the
// persistent well is invisible elsewhere, its sprite included): the well
// with its wobble, the soul icons flying into it on their arch, the prompt
// "[E]" while the keeper is within reach, and the slot panel above it, one
// box per slot with the souls' icon and count and a progress bar on each
// working slot. It leaves alpha 1 and the alignment left and top.
#include <algorithm>
#include <cmath>

#include "game/hub/well_shared.h"

// Paints the well from the fields that Create sets and Step advances, and writes none of them
// itself. The Draw event sets the main font and then runs flights, prompt and slot panel in that
// order, so later parts cover earlier ones. The helpers share GameMaker's global draw state: the
// prompt measures its text in the font the event chose, and the panel changes font, colour, alpha
// and alignment, of which the last two are put back.
VNL_VAR(my_room);
VNL_VAR(player_obj);
VNL_VAR(prompt_text);
VNL_VAR(shop_columns);
VNL_VAR(slot_ui_width);
VNL_VAR(slot_ui_height);
VNL_VAR(slot_ui_padding);
VNL_VAR(bbox_top);
VNL_VAR(start_x);
VNL_VAR(start_y);
VNL_VAR(target_x);
VNL_VAR(target_y);
VNL_VAR(progress);
VNL_VAR(text_color);
VNL_VAR(outline_color);
VNL_VAR(offset_x);
VNL_VAR(offset_y);
VNL_VAR(move_speed);
VNL_VAR(wave_amp);
VNL_GLOBAL(shop_simultaneous_slots);
VNL_FUNC(draw_self);
VNL_FUNC(draw_set_font);
VNL_FUNC(draw_set_alpha);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_set_halign);
VNL_FUNC(draw_set_valign);
VNL_FUNC(draw_sprite_ext);
VNL_FUNC(draw_rectangle);
VNL_FUNC(draw_text);
VNL_FUNC(sprite_exists);
VNL_FUNC(sprite_get_width);
VNL_FUNC(sprite_get_height);
VNL_FUNC(string_width);
VNL_FUNC(string);
VNL_FUNC(point_distance);

namespace {

// Drawing and measuring both use this scale; if they differed, icons would sit off centre.
constexpr double kIconScale = 0.6;
constexpr double kArchHeight = 25;
constexpr double kPanelLift = 20;
constexpr int32_t kBlack = 0;
constexpr int32_t kWhite = 0xFFFFFF;
// Colours are in GameMaker's blue, green, red order, so 0x00FFFF is full green and red, which is
// yellow.
constexpr int32_t kYellow = 0x00FFFF;
constexpr int32_t kGreen = 0x00FF00;
constexpr int32_t kLeft = 0, kRight = 2, kTop = 0, kBottom = 2;

using well::Real;

// t is not clamped; flights stay below 1 because Step deletes a record as soon as its progress
// reaches 1.
double Lerp(double a, double b, double t) { return a + (b - a) * t; }

// Empty slots and cleared records carry -1 as their icon, so the size and draw calls are made only
// after this check.
bool IsSprite(vnl::Frame& f, const vnl::Value& icon) { return vnl::Call(f, vnl_fn_sprite_exists, icon).Bool(); }

// The icon's frame 0 at 0.6 scale with its top-left corner at (x, y).
void DrawIcon(vnl::Frame& f, const vnl::Value& icon, double x, double y, const vnl::Value& colour) {
    // draw_sprite_ext places the sprite's origin at (x, y), so the corner rule holds for icons
    // whose origin is top left. The alpha of 1 is passed here, so the panel's 0.8 does not dim
    // icons.
    vnl::Call(f, vnl_fn_draw_sprite_ext, icon, 0, x, y, kIconScale, kIconScale, 0, colour, 1);
}

double ScaledWidth(vnl::Frame& f, const vnl::Value& icon) {
    return vnl::Call(f, vnl_fn_sprite_get_width, icon).Real() * kIconScale;
}
double ScaledHeight(vnl::Frame& f, const vnl::Value& icon) {
    return vnl::Call(f, vnl_fn_sprite_get_height, icon).Real() * kIconScale;
}

void DrawFlights(vnl::Frame& f) {
    const vnl::Value flights = vnl::Get(f, vnl_var_flying_items);
    const int32_t count = well::Length(f, flights);
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value item = vnl::Index(flights, i);
        const double p = vnl::Member(item, vnl_var_progress).Real();
        const double cx = Lerp(vnl::Member(item, vnl_var_start_x).Real(), vnl::Member(item, vnl_var_target_x).Real(), p);
        // The sine is 0 at both ends and 1 halfway, so the icon rises 25 pixels above the straight
        // line at p = 0.5 and meets its start and target exactly.
        const double cy = Lerp(vnl::Member(item, vnl_var_start_y).Real(), vnl::Member(item, vnl_var_target_y).Real(), p) -
                          std::sin(p * M_PI) * kArchHeight;
        const vnl::Value icon = vnl::Member(item, vnl_var_icon);
        if (!IsSprite(f, icon)) continue;
        // Half the scaled size is taken off, so the middle of the icon follows the path.
        DrawIcon(f, icon, cx - ScaledWidth(f, icon) / 2, cy - ScaledHeight(f, icon) / 2,
                 vnl::Member(item, vnl_var_color));
    }
}

void DrawPrompt(vnl::Frame& f) {
    const vnl::Value player = vnl::Get(f, vnl_var_player_obj);
    if (!vnl::Call(f, vnl_fn_instance_exists, player).Bool()) return;
    const double d = vnl::Call(f, vnl_fn_point_distance, vnl::Get(f, vnl_var_x), vnl::Get(f, vnl_var_y),
                               vnl::GetOn(f, player, vnl_var_x), vnl::GetOn(f, player, vnl_var_y))
                         .Real();
    // The same distance test as in Step, made afresh here instead of reading player_in_zone.
    if (!game::LessEqual(d, Real(f, vnl_var_interaction_distance))) return;
    const vnl::Value text = vnl::Get(f, vnl_var_prompt_text);
    // string_width measures in the current font, so the event must set fnt_main before this runs.
    const double tw = vnl::Call(f, vnl_fn_string_width, text).Real();
    vnl::Value style = vnl::Struct();
    vnl::SetMember(style, vnl_var_text_color, kWhite);
    vnl::SetMember(style, vnl_var_outline_color, kBlack);
    vnl::SetMember(style, vnl_var_offset_x, 50);
    vnl::SetMember(style, vnl_var_offset_y, -70);
    vnl::SetMember(style, vnl_var_move_speed, 0.05);
    vnl::SetMember(style, vnl_var_wave_amp, 7);
    vnl::Call(f, vnl_self_vnl_Script_draw_animated_text, Real(f, vnl_var_x) - tw / 2 - 100, Real(f, vnl_var_y) - 100,
              text, vnl::Get(f, vnl_var_prompt_progress), vnl::Get(f, vnl_var_prompt_time), style);
}

// With outline true only the border is drawn, otherwise the box is filled.
void Rectangle(vnl::Frame& f, double x1, double y1, double x2, double y2, bool outline) {
    vnl::Call(f, vnl_fn_draw_rectangle, x1, y1, x2, y2, outline);
}

// The slot boxes, row by row from the left, centred on the well's x and
// ending 20 pixels above its bounding box. The column count stays a script
// number: a panel with no slots or no column draws nothing.
void DrawSlots(vnl::Frame& f) {
    const vnl::Value slots = vnl::Get(f, vnl_var_shop_slots);
    const int32_t n = well::Length(f, slots);
    // With 3 slots and 5 columns the panel is 3 wide, so a short row is still centred.
    const double cols = std::min(Real(f, vnl_var_shop_columns), double(n));
    // Written as a negation so that NaN is turned away too; past this point the divisions by cols
    // are sound.
    if (!(cols >= 1) || !std::isfinite(cols)) return;
    // 7 slots in 5 columns give 1.4, rounded up to 2 rows.
    const double rows = std::ceil(n / cols);
    const double w = Real(f, vnl_var_slot_ui_width), h = Real(f, vnl_var_slot_ui_height);
    const double gap = Real(f, vnl_var_slot_ui_padding);
    // There is one gap fewer than there are boxes: 5 columns of 36 with gaps of 6 are 204 wide,
    // and 2 rows are 78 high.
    const double panelW = cols * w + (cols - 1) * gap;
    const double panelH = rows * h + (rows - 1) * gap;
    const double left = Real(f, vnl_var_x) - panelW / 2;
    const double top = Real(f, vnl_var_bbox_top) - panelH - kPanelLift;
    const double working = vnl::GetGlobal(vnl_global_shop_simultaneous_slots).Real();
    double active = 0;
    for (int32_t i = 0; i < n; ++i) {
        const vnl::Value slot = vnl::Index(slots, i);
        // Slot 7 of a 5-column panel is in column 2, row 1: with 36-pixel boxes and 6-pixel gaps
        // it lies 84 right of left and 42 below top.
        const double sx = left + std::fmod(double(i), cols) * (w + gap);
        const double sy = top + std::trunc(i / cols) * (h + gap);
        vnl::Call(f, vnl_fn_draw_set_colour, kBlack);
        vnl::Call(f, vnl_fn_draw_set_alpha, 0.6);
        Rectangle(f, sx, sy, sx + w, sy + h, false);
        vnl::Call(f, vnl_fn_draw_set_colour, kWhite);
        vnl::Call(f, vnl_fn_draw_set_alpha, 0.8);
        Rectangle(f, sx, sy, sx + w, sy + h, true);
        const vnl::Value count = vnl::Member(slot, vnl_var_count);
        // A slot without souls shows only its box.
        if (count.Real() > 0) {
            const vnl::Value icon = vnl::Member(slot, vnl_var_icon);
            if (IsSprite(f, icon)) {
                DrawIcon(f, icon, sx + w / 2 - ScaledWidth(f, icon) / 2, sy + h / 2 - ScaledHeight(f, icon) / 2,
                         vnl::Member(slot, vnl_var_color));
            }
            vnl::Call(f, vnl_fn_draw_set_halign, kRight);
            vnl::Call(f, vnl_fn_draw_set_valign, kBottom);
            vnl::Call(f, vnl_fn_draw_set_colour, kYellow);
            vnl::Call(f, vnl_fn_draw_set_font, game::AssetRef(game::AssetType::Font, game::fnt_counts));
            // The alpha is still the outline's 0.8.
            vnl::Call(f, vnl_fn_draw_text, sx + w - 2, sy + h - 2, vnl::Call(f, vnl_fn_string, count));
            // Follows Step's choice of the first slots with souls: with 2 working and souls in
            // slots 0, 3 and 4, the bars appear on 0 and 3.
            if (active < working) {
                active += 1;
                // The timer counts down, hence the 1 minus: 45 left of 60 gives 0.25, which fills
                // 8 of the 32 pixels inside a 36-pixel box.
                const double p = 1 - vnl::Member(slot, vnl_var_process_timer).Real() /
                                         vnl::Member(slot, vnl_var_max_timer).Real();
                vnl::Call(f, vnl_fn_draw_set_colour, kGreen);
                vnl::Call(f, vnl_fn_draw_set_alpha, 0.9);
                Rectangle(f, sx + 2, sy + h - 5, sx + 2 + (w - 4) * p, sy + h - 2, false);
            }
        }
        // Runs for empty slots too, so the panel leaves alpha at 1 whichever slot comes last.
        vnl::Call(f, vnl_fn_draw_set_alpha, 1);
    }
}

}  // namespace

void vnl_Object_obj_shop_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_shop_Draw_0", self, other);
    // Leaving before draw_self is what hides the sprite in other rooms, since an object with its
    // own Draw event is not drawn by default.
    if (!game::Equal(Real(f, vnl_var_room), Real(f, vnl_var_my_room))) return;
    f.Line(2);
    vnl::Call(f, vnl_fn_draw_self);
    // Must come before DrawPrompt, which measures its text; DrawSlots later switches to the count
    // font.
    vnl::Call(f, vnl_fn_draw_set_font, game::AssetRef(game::AssetType::Font, game::fnt_main));
    f.Line(4);
    DrawFlights(f);
    f.Line(10);
    DrawPrompt(f);
    f.Line(20);
    DrawSlots(f);
    f.Line(50);
    // DrawSlots leaves the text right and bottom aligned once it has drawn a count, which would
    // shift text drawn by other objects.
    vnl::Call(f, vnl_fn_draw_set_halign, kLeft);
    vnl::Call(f, vnl_fn_draw_set_valign, kTop);
}

// obj_biome_select_menu, the departure point at the boat: its light, its
// three biome cards and its Step. Once the boat is unlocked, a player within
// reach sees the prompt and opens or closes the card overlay with E; walking
// away closes it. While the overlay is present the cards ease to their
// sizes, lift and tilt toward a hovering mouse, and a click buys a locked
// card with dust or selects and deselects an unlocked one. The departure
// button is tested in the Draw GUI End (biome_select_gui.cpp).
#include <algorithm>
#include <string>

#include "game/hub/biome_select_shared.h"

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(light_color);
VNL_VAR(bloom_intensity);
VNL_VAR(cutout_softness);
VNL_VAR(light_origin_x);
VNL_VAR(light_origin_y);
VNL_VAR(was_open);
VNL_VAR(interaction_distance);
VNL_VAR(card_width_normal);
VNL_VAR(card_height_normal);
VNL_VAR(card_current_heights);
VNL_VAR(card_hover_y);
VNL_VAR(card_tilt_x);
VNL_VAR(card_tilt_y);
VNL_VAR(card_hover_amount);
VNL_VAR(card_hovered_prev);
VNL_VAR(prompt_text);
VNL_VAR(prompt_progress);
VNL_VAR(prompt_speed);
VNL_VAR(prompt_time);
VNL_GLOBAL(has_board);
VNL_GLOBAL(dust);
VNL_GLOBAL(unlocked_levels);
VNL_FUNC(event_inherited);
VNL_FUNC(array_create);
VNL_FUNC(array_set);
VNL_FUNC(instance_exists);
VNL_FUNC(point_distance);
VNL_FUNC(string_length);
VNL_FUNC(string_width);
VNL_FUNC(string);
VNL_FUNC(keyboard_check_pressed);
VNL_FUNC(random_range);
VNL_FUNC(audio_sound_pitch);
VNL_FUNC(clamp);

namespace {

constexpr int32_t kKeyE = 69;
// How far the prompt's progress runs on beyond the length of its text.
constexpr double kPromptTail = 20;
// Share of the remaining distance covered in each step, so the overlay goes 0, 0.15, 0.2775 and so
// on toward 1.
constexpr double kOpenEase = 0.15;
constexpr double kCardEase = 0.2;
// Cards answer the mouse only above this openness. From fully closed, easing by 0.15 a step passes
// it on the 19th step.
constexpr double kInteractive = 0.95;
// Negative because y grows downward on the GUI layer, so a hovered card moves up.
constexpr double kLift = -16;
constexpr double kTextMargin = 40;
constexpr double kSelectedExtra = 60;

using biome_select::Real;

double Lerp(double a, double b, double t) { return a + (b - a) * t; }

// One row of the fixed card data, from which Create builds a BiomeCard; its fields stand in the
// order of that constructor's arguments.
struct Card {
    const char* name;
    int32_t sprite;
    const char* resources;
    const char* creatures;
    int32_t room;
    const char* id;
    double cost;
};
// The order matters: a card's position here is also its index in the global unlocked_levels and in
// the per-card arrays.
constexpr Card kCards[] = {
    {game::Drawn("Океан душ"), game::spr_card_biome_1, game::Drawn("Лунное серебро"), game::Drawn("Малые"),
     game::rm_biome_1, "biome_1", 0},
    {game::Drawn("Пещеры Ордянса"), game::spr_card_biome_2, game::Drawn("Самоцветы"), game::Drawn("Средние"),
     game::rm_biome_2, "biome_2", 50000},
    {game::Drawn("Бесконечное вечное"), game::spr_card_biome_3, game::Drawn("Золото"), game::Drawn("Крупные"),
     game::rm_biome_3, "biome_3", 150000},
};

// Measures in the font that is set at the time, so SetFont has to run before any card is sized.
double Width(vnl::Frame& f, const vnl::Value& text) { return vnl::Call(f, vnl_fn_string_width, text).Real(); }

// Eases element i of an array variable toward target.
void EaseElement(vnl::Frame& f, const LinkRecord& variable, int32_t i, double target) {
    // Covers a fifth of the remaining distance per call: a width of 320 heading for 380 goes to
    // 332, then 341.6. It nears the target without a final snap.
    vnl::SetElement(f, variable, i, Lerp(vnl::GetElement(f, variable, i).Real(), target, kCardEase));
}

// Reach and the prompt; answers whether the player is within reach.
bool Reach(vnl::Frame& f) {
    bool inReach = false;
    const bool board = vnl::GetGlobal(vnl_global_has_board).Bool();
    const vnl::Value player = game::ObjectRef(game::obj_player);
    const bool withPlayer = vnl::Call(f, vnl_fn_instance_exists, player).Bool();
    // The player's position is read only once the instance is known to exist.
    if (board && withPlayer) {
        f.Line(3);
        const double d = vnl::Call(f, vnl_fn_point_distance, vnl::Get(f, vnl_var_x), vnl::Get(f, vnl_var_y),
                                   vnl::GetOn(f, player, vnl_var_x), vnl::GetOn(f, player, vnl_var_y))
                             .Real();
        // A distance equal to interaction_distance still counts as within reach.
        if (game::LessEqual(d, Real(f, vnl_var_interaction_distance))) {
            f.Line(5);
            inReach = true;
            vnl::Set(f, vnl_var_prompt_time, Real(f, vnl_var_prompt_time) + 1);
            // With the three characters of "[E]" the end is 3 + 20 = 23, which a speed of 0.2
            // reaches after about 115 steps. The count then stops while prompt_time keeps running.
            const double tail =
                vnl::Call(f, vnl_fn_string_length, vnl::Get(f, vnl_var_prompt_text)).Real() + kPromptTail;
            if (game::Less(Real(f, vnl_var_prompt_progress), tail)) {
                vnl::Set(f, vnl_var_prompt_progress,
                         Real(f, vnl_var_prompt_progress) + Real(f, vnl_var_prompt_speed));
            }
        } else {
            // Starting over from zero makes the prompt play from its beginning the next time the
            // player comes near.
            f.Line(10);
            vnl::Set(f, vnl_var_prompt_progress, 0);
            vnl::Set(f, vnl_var_prompt_time, 0);
        }
    }
    // Covers the cases the block above skips, so the prompt is also reset when the boat is locked
    // or there is no player.
    if (!board || !withPlayer) {
        f.Line(14);
        vnl::Set(f, vnl_var_prompt_progress, 0);
        vnl::Set(f, vnl_var_prompt_time, 0);
    }
    return inReach;
}

// Each card's width from its texts in the overlay's font, wider and taller
// when selected, eased toward.
void SizeCards(vnl::Frame& f, const vnl::Value& cards, int32_t n) {
    const double selected = Real(f, vnl_var_selected_index);
    for (int32_t i = 0; i < n; ++i) {
        f.Line(30);
        const vnl::Value card = vnl::Index(cards, i);
        const std::string dust =
            game::Drawn("Пыли: ") + vnl::Call(f, vnl_fn_string, vnl::Member(card, vnl_var_cost)).Text();
        // The widest of the name, the price label and the price, each with the margin, but not
        // below card_width_normal. Locked and unlocked cards are measured alike, so buying one
        // does not change its base width.
        const double minW = std::max({Width(f, vnl::Member(card, vnl_var_name)) + kTextMargin,
                                      Width(f, game::Drawn("Открыть за")) + kTextMargin, Width(f, dust) + kTextMargin,
                                      Real(f, vnl_var_card_width_normal)});
        // With nothing selected the index is -1, which matches no card.
        const bool isSelected = game::Equal(selected, i);
        f.Line(34);
        // Only the target changes at once; the width follows over several steps. A card with short
        // texts heads for 320, or 380 when selected.
        EaseElement(f, vnl_var_card_current_widths, i, isSelected ? minW + kSelectedExtra : minW);
        EaseElement(f, vnl_var_card_current_heights, i,
                    Real(f, isSelected ? vnl_var_card_height_expanded : vnl_var_card_height_normal));
    }
}

// A click on card i: an unlocked card toggles its selection; a locked one
// is bought when the dust suffices (and selected), else refused.
void Click(vnl::Frame& f, const vnl::Value& card, int32_t i) {
    const vnl::Value unlocked = vnl::GetGlobal(vnl_global_unlocked_levels);
    if (vnl::Index(unlocked, i).Bool()) {
        f.Line(62);
        biome_select::Play(f, game::snd_card_click);
        // A second click on the selected card sets -1 and so clears the selection; a click on
        // another card moves it there.
        vnl::Set(f, vnl_var_selected_index, game::Equal(Real(f, vnl_var_selected_index), i) ? -1 : i);
        return;
    }
    f.Line(66);
    const double cost = vnl::Member(card, vnl_var_cost).Real();
    // Strictly less, so a player with exactly the price can buy.
    if (game::Less(vnl::GetGlobal(vnl_global_dust).Real(), cost)) {
        biome_select::Play(f, game::snd_refuse);
        return;
    }
    f.Line(70);
    vnl::SetGlobal(vnl_global_dust, vnl::GetGlobal(vnl_global_dust).Real() - cost);
    // Written in place: the global array is the one the save reads.
    vnl::Call(f, vnl_fn_array_set, unlocked, i, true);
    // Set outright and not toggled, so a card just bought ends up selected in any case.
    vnl::Set(f, vnl_var_selected_index, i);
}

// Hover, tilt and clicks of every card, left to right along the row.
void Cards(vnl::Frame& f, const vnl::Value& cards, int32_t n, const biome_select::Row& row) {
    const double mx = vnl::Call(f, vnl_fn_device_mouse_x_to_gui, 0).Real();
    const double my = vnl::Call(f, vnl_fn_device_mouse_y_to_gui, 0).Real();
    // Closing ends this at once: from fully open, the first step takes menu_anim from 1 to 0.85.
    // The overlay then takes no clicks while it shrinks away.
    const bool interactive = game::Less(kInteractive, Real(f, vnl_var_menu_anim));
    const bool pressed = vnl::Call(f, vnl_fn_mouse_check_button_pressed, biome_select::kMouseLeft).Bool();
    const double expanded = Real(f, vnl_var_card_height_expanded);
    // The left edge of the current card, moved along at the end of each pass.
    double cx = row.startX + row.offX;
    for (int32_t i = 0; i < n; ++i) {
        f.Line(45);
        const double w = vnl::GetElement(f, vnl_var_card_current_widths, i).Real();
        const double h = vnl::GetElement(f, vnl_var_card_current_heights, i).Real();
        // Centres the card in the height of an expanded one: at 620 of 700 it starts 40 lower, at
        // 700 not at all.
        const double cy = row.baseY + (expanded - h) / 2 + row.offY;
        // Tests the card's resting place without the lift in card_hover_y, so a card rising under
        // the mouse does not slip away from it and flicker.
        const bool hovered =
            interactive && vnl::Call(f, vnl_fn_point_in_rectangle, mx, my, cx, cy, cx + w, cy + h).Bool();
        f.Line(49);
        if (interactive) {
            // Sounds only on the step the mouse enters a card, not on each step it stays. The
            // pitch is varied by up to a tenth either way so repeats differ.
            if (hovered && !vnl::GetElement(f, vnl_var_card_hovered_prev, i).Bool()) {
                const vnl::Value voice =
                    vnl::Call(f, vnl_fn_audio_play_sound, game::SoundRef(game::snd_card_hover),
                              biome_select::kSoundPriority, false, vnl::GetGlobal(vnl_global_sfx_volume));
                vnl::Call(f, vnl_fn_audio_sound_pitch, voice, vnl::Call(f, vnl_fn_random_range, 0.9, 1.1));
            }
            vnl::SetElement(f, vnl_var_card_hovered_prev, i, hovered);
        } else {
            // Forgets the hover while the cards are not active, so a card already under the mouse
            // sounds once they become so.
            vnl::SetElement(f, vnl_var_card_hovered_prev, i, false);
        }
        f.Line(56);
        // The mouse's offset from the card's centre in half widths: -1 at the left edge, 0 in the
        // middle, 1 at the right. With cx 100 and w 320 the centre is 260, so a mouse at 340 gives
        // 80 / 160 = 0.5.
        const double tiltX = hovered ? vnl::Call(f, vnl_fn_clamp, (mx - (cx + w / 2)) / (w / 2), -1, 1).Real() : 0;
        const double tiltY = hovered ? vnl::Call(f, vnl_fn_clamp, (my - (cy + h / 2)) / (h / 2), -1, 1).Real() : 0;
        EaseElement(f, vnl_var_card_hover_amount, i, hovered ? 1 : 0);
        EaseElement(f, vnl_var_card_hover_y, i, hovered ? kLift : 0);
        EaseElement(f, vnl_var_card_tilt_x, i, tiltX);
        EaseElement(f, vnl_var_card_tilt_y, i, tiltY);
        // SizeCards has already run in this step, so a changed selection shows in the sizes from
        // the next step on.
        if (pressed && hovered) Click(f, vnl::Index(cards, i), i);
        // Advances by the eased width, so the cards to the right slide along while this one grows
        // or shrinks.
        cx += w + Real(f, vnl_var_card_gap);
    }
}

}  // namespace

// BiomeCard(name, sprite, resources, creatures, target_room, biome_id, cost):
// one card of the menu; whether it is unlocked is global unlocked_levels.
RValue* vnl_Script_BiomeCard(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_BiomeCard", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script_BiomeCard);
    // The order of the arguments is fixed by the New call in Create; a change in one needs the
    // same change in the other.
    vnl::Set(f, vnl_var_name, f.Arg(0));
    vnl::Set(f, vnl_var_sprite, f.Arg(1));
    vnl::Set(f, vnl_var_resources, f.Arg(2));
    vnl::Set(f, vnl_var_creatures, f.Arg(3));
    vnl::Set(f, vnl_var_target_room, f.Arg(4));
    vnl::Set(f, vnl_var_biome_id, f.Arg(5));
    vnl::Set(f, vnl_var_cost, f.Arg(6));
    return f.Return();
}

// The parent's light defaults, then a warm orange glow.
void vnl_Object_obj_biome_select_menu_PreCreate_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_biome_select_menu_PreCreate_0", self, other);
    // Runs first, so that the values below replace the parent's and are not overwritten by them.
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(1);
    vnl::Set(f, vnl_var_light_color, game::Int64Value(0xFF21ADFFLL));
    vnl::Set(f, vnl_var_bloom_intensity, 1.2);
    vnl::Set(f, vnl_var_cutout_softness, 3);
}

void vnl_Object_obj_biome_select_menu_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_biome_select_menu_Create_0", self, other);
    vnl::Set(f, vnl_var_light_origin_x, vnl::Get(f, vnl_var_x));
    // The light sits 40 above the instance's own position.
    vnl::Set(f, vnl_var_light_origin_y, Real(f, vnl_var_y) - 40);
    f.Line(2);
    vnl::Set(f, vnl_var_is_open, false);
    vnl::Set(f, vnl_var_was_open, false);
    vnl::Set(f, vnl_var_menu_anim, 0);
    vnl::Set(f, vnl_var_selected_index, -1);
    vnl::Set(f, vnl_var_interaction_distance, 64);
    f.Line(8);
    vnl::Value cards[std::size(kCards)];
    for (size_t i = 0; i < std::size(kCards); ++i) {
        const Card& c = kCards[i];
        cards[i] = vnl::New(f, vnl_self_vnl_Script_BiomeCard, c.name, game::SpriteRef(c.sprite), c.resources,
                            c.creatures, game::AssetRef(game::AssetType::Room, c.room), c.id, c.cost);
    }
    // The elements are listed by hand, so a further row in kCards also has to be added here.
    vnl::Set(f, vnl_var_biomes, vnl::Array(f, {cards[0], cards[1], cards[2]}));
    f.Line(38);
    vnl::Set(f, vnl_var_card_width_normal, 320);
    vnl::Set(f, vnl_var_card_height_normal, 620);
    vnl::Set(f, vnl_var_card_height_expanded, 700);
    vnl::Set(f, vnl_var_card_gap, 30);
    f.Line(43);
    // The per-card arrays take their length from biomes, so this must follow its assignment. Every
    // array that SizeCards and Cards index needs one element per card.
    const int32_t n = biome_select::Length(f, vnl::Get(f, vnl_var_biomes));
    vnl::Set(f, vnl_var_card_current_widths, vnl::Call(f, vnl_fn_array_create, n, vnl::Get(f, vnl_var_card_width_normal)));
    vnl::Set(f, vnl_var_card_current_heights,
             vnl::Call(f, vnl_fn_array_create, n, vnl::Get(f, vnl_var_card_height_normal)));
    vnl::Set(f, vnl_var_card_hover_y, vnl::Call(f, vnl_fn_array_create, n, 0));
    vnl::Set(f, vnl_var_card_tilt_x, vnl::Call(f, vnl_fn_array_create, n, 0));
    vnl::Set(f, vnl_var_card_tilt_y, vnl::Call(f, vnl_fn_array_create, n, 0));
    vnl::Set(f, vnl_var_card_hover_amount, vnl::Call(f, vnl_fn_array_create, n, 0));
    vnl::Set(f, vnl_var_card_hovered_prev, vnl::Call(f, vnl_fn_array_create, n, false));
    f.Line(52);
    vnl::Set(f, vnl_var_prompt_text, game::Drawn("[E]"));
    vnl::Set(f, vnl_var_prompt_progress, 0);
    vnl::Set(f, vnl_var_prompt_speed, 0.2);
    vnl::Set(f, vnl_var_prompt_time, 0);
}

void vnl_Object_obj_biome_select_menu_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_biome_select_menu_Step_0", self, other);
    // Called on every step, open or not, because it also drives the prompt's counters.
    const bool inReach = Reach(f);
    f.Line(17);
    // Comes before the key test, and that test asks for reach too, so the overlay cannot be opened
    // from afar. Unlike closing with E below, this leaves selected_index alone.
    if (!inReach) vnl::Set(f, vnl_var_is_open, false);
    if (vnl::GetGlobal(vnl_global_has_board).Bool() && inReach &&
        vnl::Call(f, vnl_fn_keyboard_check_pressed, kKeyE).Bool()) {
        f.Line(19);
        const bool open = !vnl::Get(f, vnl_var_is_open).Bool();
        vnl::Set(f, vnl_var_is_open, open);
        if (!open) vnl::Set(f, vnl_var_selected_index, -1);
    }
    f.Line(22);
    const bool open = vnl::Get(f, vnl_var_is_open).Bool();
    // was_open still holds the previous step's state here, so the sound plays once per opening; it
    // is updated on the next line.
    if (open && !vnl::Get(f, vnl_var_was_open).Bool()) biome_select::Play(f, game::snd_overlay_open);
    vnl::Set(f, vnl_var_was_open, open);
    // Eased before the early return below, so the overlay also shrinks back after is_open has gone
    // false.
    vnl::Set(f, vnl_var_menu_anim, Lerp(Real(f, vnl_var_menu_anim), open ? 1 : 0, kOpenEase));
    f.Line(26);
    if (biome_select::Closed(f)) return;
    f.Line(28);
    // SizeCards measures texts, so the overlay's font has to be in place before it.
    biome_select::SetFont(f);
    const vnl::Value cards = vnl::Get(f, vnl_var_biomes);
    const int32_t n = biome_select::Length(f, cards);
    SizeCards(f, cards, n);
    f.Line(40);
    // After SizeCards, so the hit areas use this step's widths and heights.
    Cards(f, cards, n, biome_select::LayOutRow(f));
}

// The game's debug overlay, obj_debug_gui: Q flips the global `info`, and
// while it holds the Draw GUI lists the game's tuning and progress globals
// in eight dark panels over three columns, with one line of frame rates
// below. The panels' heights are fixed per section, so the first and the
// seventh reach under the next panel of their column, which covers them.
// It changes nothing but `info` and the draw state, which it leaves white,
// opaque, in the default font, aligned left and top.
#include <string>
#include <vector>

#include "game/game_code.h"

// Draws the overlay from a fixed table: an ordered list of sections, whose rows each name a global
// or a small function that composes text. While the flag is on, each Draw GUI pass walks that
// table with a single x/y cursor, draws a panel, then its header, then its rows, and moves down or
// on to the next column. Values are read anew in every pass, so the table holds only where to look
// and never a number that could go stale. The drawing helpers each set their own colour and alpha
// and restore nothing, which makes their order matter; the Draw event resets both at the end.
VNL_GLOBAL(info);
VNL_GLOBAL(player_move_speed);
VNL_GLOBAL(can_fly);
VNL_GLOBAL(player_fly_max_energy);
VNL_GLOBAL(player_fly_restore);
VNL_GLOBAL(max_total_enemies);
VNL_GLOBAL(butterfly_bonus);
VNL_GLOBAL(fish_bonus);
VNL_GLOBAL(butterfly_spawn_cd);
VNL_GLOBAL(fish_spawn_cd);
VNL_GLOBAL(map_id);
VNL_GLOBAL(object_pool);
VNL_GLOBAL(dust);
VNL_GLOBAL(res_stone);
VNL_GLOBAL(res_shards);
VNL_GLOBAL(res_silver);
VNL_GLOBAL(res_gold);
VNL_GLOBAL(res_crystal);
VNL_GLOBAL(mult_yield_stone);
VNL_GLOBAL(mult_yield_shards);
VNL_GLOBAL(mult_yield_silver);
VNL_GLOBAL(mult_yield_gold);
VNL_GLOBAL(mult_yield_crystal);
VNL_GLOBAL(mult_gen_silver);
VNL_GLOBAL(mult_gen_crystal);
VNL_GLOBAL(inv_max_slots);
VNL_GLOBAL(inv_columns);
VNL_GLOBAL(inv_max_stack);
VNL_GLOBAL(shop_max_slots);
VNL_GLOBAL(shop_slot_capacity);
VNL_GLOBAL(shop_simultaneous_slots);
VNL_GLOBAL(shop_speed_bonus_percent);
VNL_GLOBAL(has_net);
VNL_GLOBAL(net_damage);
VNL_GLOBAL(net_attack_speed);
VNL_GLOBAL(net_radius);
VNL_GLOBAL(net_energy_current);
VNL_GLOBAL(net_energy_max);
VNL_GLOBAL(net_energy_base);
VNL_GLOBAL(net_energy_pct_mult);
VNL_GLOBAL(net_energy_cost);
VNL_GLOBAL(net_energy_save_chance);
VNL_GLOBAL(net_ranged_enabled);
VNL_GLOBAL(net_projectile_speed);
VNL_GLOBAL(has_light);
VNL_GLOBAL(light_radius);
VNL_GLOBAL(laser_base_damage);
VNL_GLOBAL(laser_add_damage);
VNL_GLOBAL(laser_pct_damage);
VNL_GLOBAL(laser_attack_speed);
VNL_GLOBAL(laser_crit_chance);
VNL_GLOBAL(laser_crit_mult);
VNL_GLOBAL(laser_range);
VNL_GLOBAL(laser_energy_save_chance);
VNL_GLOBAL(laser_aoe_enabled);
VNL_GLOBAL(laser_aoe_targets);
VNL_GLOBAL(laser_aoe_damage_pct);
VNL_GLOBAL(laser_chain_enabled);
VNL_GLOBAL(laser_chain_chance);
VNL_GLOBAL(laser_chain_damage);
VNL_GLOBAL(laser_chain_bounces);
VNL_GLOBAL(laser_orbital_enabled);
VNL_GLOBAL(laser_orbital_chance);
VNL_GLOBAL(laser_orbital_damage);
VNL_GLOBAL(laser_orbital_width);
VNL_VAR(fps);
VNL_VAR(fps_real);
VNL_FUNC(string);
VNL_FUNC(string_upper);
VNL_FUNC(is_array);
VNL_FUNC(array_length);
VNL_FUNC(draw_set_font);
VNL_FUNC(draw_set_halign);
VNL_FUNC(draw_set_valign);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_set_alpha);
VNL_FUNC(draw_rectangle);
VNL_FUNC(draw_text);

namespace {

constexpr double kLeft = 500;
constexpr double kTop = 10;
// The step from one column to the next; a panel is drawn 10 narrower, so columns start at 500, 820
// and 1140 and each panel is 310 wide.
constexpr double kColumnWidth = 320;
constexpr double kLineHeight = 16;
// The inset of header and rows from the panel's left edge, and of the header from its top.
constexpr double kGap = 8;
constexpr double kFpsX = 50;
// A fixed height below all columns: with the present table the lowest panel, the third of the
// middle column, ends at 506.
constexpr double kFpsY = 800;
constexpr int32_t kBlack = 0x000000;
constexpr int32_t kPanelEdge = 0x404040;
// Colours here are in blue-green-red order, so 0x00FFFF is full green plus full red, which is
// yellow.
constexpr int32_t kYellow = 0x00FFFF;
constexpr int32_t kGreen = 0x00FF00;
constexpr int32_t kWhite = 0xFFFFFF;

// Conversion goes through the runtime's own `string`, so numbers are formatted by its rules and
// not by those of the C++ library.
std::string Text(vnl::Frame& f, const vnl::Value& value) { return vnl::Call(f, vnl_fn_string, value).Text(); }
std::string Global(vnl::Frame& f, const LinkRecord& global) { return Text(f, vnl::GetGlobal(global)); }

// A row's value as text: a global as `string` shows it, or a value the row
// composes.
struct Row {
    const char* label;
    // The address of the global's link record, not its value: the lookup happens when the row is
    // drawn. Null for a composed row.
    const LinkRecord* global;
    // Called only when `global` is null, so a row must set one of the two; if both are set,
    // `global` wins.
    std::string (*compose)(vnl::Frame& f);
};

// The length is asked for only once the value is known to be an array; anything else shows as 0.
std::string PoolSize(vnl::Frame& f) {
    const vnl::Value pool = vnl::GetGlobal(vnl_global_object_pool);
    if (!vnl::Call(f, vnl_fn_is_array, pool).Bool()) return "0";
    return Text(f, vnl::Call(f, vnl_fn_array_length, pool));
}
std::string NetEnergy(vnl::Frame& f) {
    return Global(f, vnl_global_net_energy_current) + " / " + Global(f, vnl_global_net_energy_max);
}
// The multiplier is a fraction and is scaled to a percentage for display: a base of 100 with a
// multiplier of 0.25 reads "100 (+ 25%)".
std::string NetEnergyBase(vnl::Frame& f) {
    const double percent = vnl::GetGlobal(vnl_global_net_energy_pct_mult).Real() * 100;
    return Global(f, vnl_global_net_energy_base) + " (+ " + Text(f, percent) + "%)";
}
// Only appends the sign and does not scale, unlike the multiplier in NetEnergyBase: a stored 5
// reads "5%", a stored 0.05 would not become 5. The one-line functions below exist because a Row
// takes a plain function pointer with no room for an argument.
std::string Percent(vnl::Frame& f, const LinkRecord& global) { return Global(f, global) + "%"; }
std::string NetSaveChance(vnl::Frame& f) { return Percent(f, vnl_global_net_energy_save_chance); }
std::string CritChance(vnl::Frame& f) { return Percent(f, vnl_global_laser_crit_chance); }
std::string LaserSaveChance(vnl::Frame& f) { return Percent(f, vnl_global_laser_energy_save_chance); }
std::string ChainChance(vnl::Frame& f) { return Percent(f, vnl_global_laser_chain_chance); }
std::string OrbitalChance(vnl::Frame& f) { return Percent(f, vnl_global_laser_orbital_chance); }

// One panel of the overlay. Its rows flow downwards, but the height of its background comes from
// `panelLines` and not from the number of rows, so adding a row means checking that number too.
struct Section {
    const char* title;
    // Only compared with the next section's column to decide whether to stack or to move right; it
    // is never turned into an x. Sections of one column must therefore stand next to each other in
    // the table.
    int32_t column;
    // One more than the row count fits exactly: 7 rows with 8 lines give a height of 144, the rows
    // end at 24 + 7 * 16 = 136, and the next panel starts at 152, which leaves 8 pixels inside and
    // 8 between.
    int32_t panelLines;
    std::vector<Row> rows;
};

const std::vector<Section>& Sections() {
    // Built once, on the first call, and shared by later ones. The order of entries is the order
    // of drawing, so a later panel paints over an earlier one where they overlap.
    static const std::vector<Section> sections = {
        {"General & Player", 0, 8,
         {{"Move Speed", &vnl_global_player_move_speed, nullptr},
          {"Can Fly", &vnl_global_can_fly, nullptr},
          {"Fly Max Energy", &vnl_global_player_fly_max_energy, nullptr},
          {"Fly Restore", &vnl_global_player_fly_restore, nullptr}}},
        {"Spawns & World", 0, 8,
         {{"Max Total Enemies", &vnl_global_max_total_enemies, nullptr},
          {"Butterfly Target", &vnl_global_butterfly_bonus, nullptr},
          {"Fish Target", &vnl_global_fish_bonus, nullptr},
          {"Butterfly Spawn CD", &vnl_global_butterfly_spawn_cd, nullptr},
          {"Fish Spawn CD", &vnl_global_fish_spawn_cd, nullptr},
          {"Map ID", &vnl_global_map_id, nullptr},
          {"Object Pool Size", nullptr, PoolSize}}},
        {"Resources", 0, 7,
         {{"Dust", &vnl_global_dust, nullptr},
          {"Stone", &vnl_global_res_stone, nullptr},
          {"Shards", &vnl_global_res_shards, nullptr},
          {"Silver", &vnl_global_res_silver, nullptr},
          {"Gold", &vnl_global_res_gold, nullptr},
          {"Crystal", &vnl_global_res_crystal, nullptr}}},
        {"Yield Multipliers", 1, 8,
         {{"Yield Stone", &vnl_global_mult_yield_stone, nullptr},
          {"Yield Shards", &vnl_global_mult_yield_shards, nullptr},
          {"Yield Silver", &vnl_global_mult_yield_silver, nullptr},
          {"Yield Gold", &vnl_global_mult_yield_gold, nullptr},
          {"Yield Copper", &vnl_global_mult_yield_crystal, nullptr},
          {"Gen Ore", &vnl_global_mult_gen_silver, nullptr},
          {"Gen Shards", &vnl_global_mult_gen_crystal, nullptr}}},
        {"Inventory & Shop", 1, 8,
         {{"Inv Max Slots", &vnl_global_inv_max_slots, nullptr},
          {"Inv Columns", &vnl_global_inv_columns, nullptr},
          {"Inv Max Stack", &vnl_global_inv_max_stack, nullptr},
          {"Shop Max Slots", &vnl_global_shop_max_slots, nullptr},
          {"Shop Capacity", &vnl_global_shop_slot_capacity, nullptr},
          {"Shop Sim Slots", &vnl_global_shop_simultaneous_slots, nullptr},
          {"Shop Speed Bonus %", &vnl_global_shop_speed_bonus_percent, nullptr}}},
        {"Net (Сачок)", 1, 11,
         {{"Has Net", &vnl_global_has_net, nullptr},
          {"Net Damage", &vnl_global_net_damage, nullptr},
          {"Net Attack Speed", &vnl_global_net_attack_speed, nullptr},
          {"Net Radius", &vnl_global_net_radius, nullptr},
          {"Energy", nullptr, NetEnergy},
          {"Energy Base/Mult", nullptr, NetEnergyBase},
          {"Energy Cost", &vnl_global_net_energy_cost, nullptr},
          {"Energy Save Chance", nullptr, NetSaveChance},
          {"Ranged Enabled", &vnl_global_net_ranged_enabled, nullptr},
          {"Projectile Speed", &vnl_global_net_projectile_speed, nullptr}}},
        {"Lantern & Laser Base", 2, 12,
         {{"Has Light", &vnl_global_has_light, nullptr},
          {"Light Radius %", &vnl_global_light_radius, nullptr},
          {"Laser Base Dmg", &vnl_global_laser_base_damage, nullptr},
          {"Laser Add Dmg", &vnl_global_laser_add_damage, nullptr},
          {"Laser Pct Dmg", &vnl_global_laser_pct_damage, nullptr},
          {"Laser Atk Speed", &vnl_global_laser_attack_speed, nullptr},
          {"Laser Crit Chance", nullptr, CritChance},
          {"Laser Crit Mult", &vnl_global_laser_crit_mult, nullptr},
          {"Laser Range", &vnl_global_laser_range, nullptr},
          {"Laser Save Chance", nullptr, LaserSaveChance}}},
        {"Laser Special Skills", 2, 12,
         {{"AOE Enabled", &vnl_global_laser_aoe_enabled, nullptr},
          {"AOE Targets", &vnl_global_laser_aoe_targets, nullptr},
          {"AOE Dmg Pct", &vnl_global_laser_aoe_damage_pct, nullptr},
          {"Chain Enabled", &vnl_global_laser_chain_enabled, nullptr},
          {"Chain Chance", nullptr, ChainChance},
          {"Chain Dmg", &vnl_global_laser_chain_damage, nullptr},
          {"Chain Bounces", &vnl_global_laser_chain_bounces, nullptr},
          {"Orbital Enabled", &vnl_global_laser_orbital_enabled, nullptr},
          {"Orbital Chance", nullptr, OrbitalChance},
          {"Orbital Dmg", &vnl_global_laser_orbital_damage, nullptr},
          {"Orbital Width", &vnl_global_laser_orbital_width, nullptr}}},
    };
    return sections;
}

// Fills first and outlines second, so the edge stays visible on the fill. It leaves the edge
// colour and an alpha of 0.9 behind, which the text helpers replace with their own.
void draw_panel(vnl::Frame& f, double x, double y, double w, double h) {
    vnl::Call(f, vnl_fn_draw_set_colour, kBlack);
    vnl::Call(f, vnl_fn_draw_set_alpha, 0.75);
    vnl::Call(f, vnl_fn_draw_rectangle, x, y, x + w, y + h, false);
    vnl::Call(f, vnl_fn_draw_set_colour, kPanelEdge);
    vnl::Call(f, vnl_fn_draw_set_alpha, 0.9);
    // The last argument picks the outline form of the same rectangle; false above fills it.
    vnl::Call(f, vnl_fn_draw_rectangle, x, y, x + w, y + h, true);
}

void draw_header(vnl::Frame& f, const char* title, double x, double y) {
    vnl::Call(f, vnl_fn_draw_set_colour, kYellow);
    vnl::Call(f, vnl_fn_draw_set_alpha, 1.0);
    const std::string upper = vnl::Call(f, vnl_fn_string_upper, title).Text();
    vnl::Call(f, vnl_fn_draw_text, x, y, "=== " + upper + " ===");
}

// The text is drawn twice: a translucent black copy one pixel right and down, then the green one
// over it. The reverse order would put the shadow on top of the letters. Green at full alpha stays
// set afterwards.
void draw_debug_line(vnl::Frame& f, const char* label, const std::string& value, double x, double y) {
    const std::string s = std::string(label) + ": " + value;
    vnl::Call(f, vnl_fn_draw_set_colour, kBlack);
    vnl::Call(f, vnl_fn_draw_set_alpha, 0.8);
    vnl::Call(f, vnl_fn_draw_text, x + 1, y + 1, s);
    vnl::Call(f, vnl_fn_draw_set_colour, kGreen);
    vnl::Call(f, vnl_fn_draw_set_alpha, 1.0);
    vnl::Call(f, vnl_fn_draw_text, x, y, s);
}

}  // namespace

// Q: the overlay shows or hides.
void vnl_Object_obj_debug_gui_KeyPress_81(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_debug_gui_KeyPress_81", self, other);
    vnl::SetGlobal(vnl_global_info, !vnl::GetGlobal(vnl_global_info).Bool());
}

void vnl_Object_obj_debug_gui_Draw_64(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_debug_gui_Draw_64", self, other);
    // Leaves before any draw state is touched, so a hidden overlay has no effect on what is drawn
    // after it.
    if (!vnl::GetGlobal(vnl_global_info).Bool()) return;
    f.Line(2);
    vnl::Call(f, vnl_fn_draw_set_font, -1);
    // The layout treats each position as the top left corner of its text; another alignment left
    // set by earlier drawing would shift every line away from its panel.
    vnl::Call(f, vnl_fn_draw_set_halign, 0);
    vnl::Call(f, vnl_fn_draw_set_valign, 0);
    const std::vector<Section>& sections = Sections();
    double x = kLeft, y = kTop;
    for (size_t s = 0; s < sections.size(); ++s) {
        const Section& section = sections[s];
        f.Line(10);
        // The extra line height makes room for the header: 8 panel lines give 16 * 8 + 16 = 144
        // pixels. The panel has to come before its texts, or it would darken them.
        draw_panel(f, x, y, kColumnWidth - 10, kLineHeight * section.panelLines + kLineHeight);
        y += kGap;
        draw_header(f, section.title, x + kGap, y);
        y += kLineHeight;
        for (const Row& row : section.rows) {
            f.Line(14);
            const std::string value = row.global ? Global(f, *row.global) : row.compose(f);
            draw_debug_line(f, row.label, value, x + kGap, y);
            y += kLineHeight;
        }
        // Guards the look at the next entry, which does not exist after the final section.
        const bool last = s + 1 == sections.size();
        if (!last && sections[s + 1].column == section.column) {
            // After the last row the cursor is already one line further down; this adds another as
            // spacing. A section with 4 rows starting at 10 puts the next at 10 + 8 + 16 + 64 + 16
            // = 114.
            y += kLineHeight;
        } else {
            // A change of column moves one step right, whatever the difference between the two
            // numbers, and starts again at the top. After the final section the result is not
            // used.
            x += kColumnWidth;
            y = kTop;
        }
    }
    f.Line(20);
    // No colour is set for this line: it is drawn in the opaque green left by the last row's
    // draw_debug_line.
    const std::string rates = "FPS : " + Text(f, vnl::Get(f, vnl_var_fps)) + " / " + Text(f, vnl::Get(f, vnl_var_fps_real));
    vnl::Call(f, vnl_fn_draw_text, kFpsX, kFpsY, rates);
    f.Line(21);
    vnl::Call(f, vnl_fn_draw_set_alpha, 1.0);
    vnl::Call(f, vnl_fn_draw_set_colour, kWhite);
}

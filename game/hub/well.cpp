// obj_shop, the hub's well: its light values, its Create with the slot and
// flight records, and the four methods its Create binds. Souls move from
// the global inventory into the well's slots with transfer_items; the Step
// (well_step.cpp) purifies them into dust. Only the first well lives: it is
// persistent, and the copy the hub places on every later visit destroys
// itself in its Create before it makes anything.
#include <algorithm>

#include "game/hub/well_shared.h"

// Builds the records and instance variables that the well's Step and Draw run on. Create binds the
// methods first and then calls init_shop_slots, which fills shop_slots with ShopSlot records
// through well::GrowSlots. transfer_items edits inventory and slot records directly, gets its
// timers through the bound get_final_process_time, and pushes FlyingItem records onto
// flying_items, which Step advances and Draw shows. Limits, speed bonus and volume are globals
// read at the moment of use, so a change to them takes effect without rebuilding the well.
VNL_VAR(persistent);
VNL_VAR(my_room);
VNL_VAR(player_obj);
VNL_VAR(shop_columns);
VNL_VAR(transfer_pitch_step);
VNL_VAR(transfer_pitch_max);
VNL_VAR(transfer_pitch_reset_delay);
VNL_VAR(transfers_per_step);
VNL_VAR(hold_delay);
VNL_VAR(transfer_speed);
VNL_VAR(slot_ui_width);
VNL_VAR(slot_ui_height);
VNL_VAR(slot_ui_padding);
VNL_VAR(light_origin_y);
VNL_VAR(bloom_radius);
VNL_VAR(bloom_softness);
VNL_VAR(cutout_softness);
VNL_VAR(light_fov);
VNL_VAR(light_angle);
VNL_VAR(light_color);
VNL_VAR(prompt_text);
VNL_VAR(prompt_speed);
VNL_VAR(squash_speed);
VNL_VAR(squash_amount);
VNL_VAR(max_sound_distance);
VNL_VAR(particle_interval);
VNL_VAR(start_x);
VNL_VAR(start_y);
VNL_VAR(target_x);
VNL_VAR(target_y);
VNL_VAR(progress);
VNL_VAR(speed);
VNL_VAR(process_time);
VNL_VAR(bbox_top);
VNL_GLOBAL(inventory);
VNL_GLOBAL(shop_slot_capacity);
VNL_GLOBAL(shop_speed_bonus_percent);
VNL_FUNC(event_inherited);
VNL_FUNC(instance_number);
VNL_FUNC(instance_destroy);
VNL_FUNC(part_system_create);
VNL_FUNC(clamp);

namespace {

// The process time given to souls whose inventory record has no process_time field; it plays no
// part in slot capacity.
constexpr double kCapacityFallbackTime = 60;
// Room y grows downward, so both flight offsets are subtracted to raise the icon's start above the
// player's y and its end above the well's top.
constexpr double kFlightLift = 16;
constexpr double kFlightAboveTop = 20;
constexpr double kTransferPriority = 2;

using well::Real;

// The inventory slot lost its last soul: it keeps its colour and time.
void EmptyInventorySlot(const vnl::Value& slot) {
    // The count is not written here, because the caller only passes a record whose count has
    // already come down to 0 or less.
    vnl::SetMember(slot, vnl_var_item_id, "");
    vnl::SetMember(slot, vnl_var_name, "");
    vnl::SetMember(slot, vnl_var_icon, -1);
    vnl::SetMember(slot, vnl_var_price, 0);
}

}  // namespace

// ShopSlot(): an empty slot of the well.
RValue* vnl_Script_ShopSlot(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ShopSlot", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script_ShopSlot);
    vnl::Set(f, vnl_var_item_id, "");
    vnl::Set(f, vnl_var_name, "");
    vnl::Set(f, vnl_var_icon, -1);
    vnl::Set(f, vnl_var_color, well::kWhite);
    // A count of 0 is what marks a slot as free: transfer_items, Step and Draw all test the count,
    // not the item_id or the icon.
    vnl::Set(f, vnl_var_count, 0);
    vnl::Set(f, vnl_var_price, 0);
    // These three times are only starting values; transfer_items overwrites them when souls enter
    // the empty slot.
    vnl::Set(f, vnl_var_base_time, 60);
    vnl::Set(f, vnl_var_max_timer, 60);
    vnl::Set(f, vnl_var_process_timer, 60);
    return f.Return();
}

// FlyingItem(start_x, start_y, target_x, target_y, icon, colour): one soul
// icon on its way from the player into the well.
RValue* vnl_Script_FlyingItem(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_FlyingItem", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script_FlyingItem);
    vnl::Set(f, vnl_var_start_x, f.Arg(0));
    vnl::Set(f, vnl_var_start_y, f.Arg(1));
    vnl::Set(f, vnl_var_target_x, f.Arg(2));
    vnl::Set(f, vnl_var_target_y, f.Arg(3));
    vnl::Set(f, vnl_var_progress, 0);
    // Progress runs from 0 to 1 and Step adds this speed once a step: 14 steps give 0.98 and the
    // 15th passes 1, where Step deletes the record.
    vnl::Set(f, vnl_var_speed, 0.07);
    vnl::Set(f, vnl_var_icon, f.Arg(4));
    vnl::Set(f, vnl_var_color, f.Arg(5));
    return f.Return();
}

// get_final_process_time(base_time): the steps one soul takes with the speed
// bonus (at most 90 %) taken off, never less than 1.
RValue* vnl_Script_obj_shop_get_final_process_time(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script_obj_shop_get_final_process_time", self, other, result, argc, argv);
    // The clamp keeps the factor below between 1 and 0.1, so a negative bonus cannot slow the well
    // and a huge one cannot turn the time negative.
    const double bonus =
        vnl::Call(f, vnl_fn_clamp, vnl::GetGlobal(vnl_global_shop_speed_bonus_percent), 0, 90).Real();
    f.Line(1);
    const double factor = 1 - bonus / 100;
    f.Line(2);
    // With a base of 60 and a bonus of 25 the factor is 0.75 and the result 45 steps.
    const double rounded = vnl::Call(f, vnl_fn_round, f.Arg(0).Real() * factor).Real();
    // A base of 4 at 90 % gives 0.4, which rounds to 0 and is raised to 1; Draw divides by this
    // value as max_timer, so it must not be 0.
    return f.Return(std::max(1.0, rounded));
}

// init_shop_slots(): a new array of shop_max_slots empty slots.
RValue* vnl_Script_obj_shop_init_shop_slots(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                            RValue** argv) {
    vnl::ScriptScope f("vnl_Script_obj_shop_init_shop_slots", self, other, result, argc, argv);
    // Replaces the whole array, so souls held in earlier slots would be lost; to enlarge a well in
    // use, call update_shop_slots. The assignment must come before GrowSlots, which reads
    // shop_slots from the instance.
    vnl::Set(f, vnl_var_shop_slots, vnl::Array(f, {}));
    f.Line(1);
    well::GrowSlots(f);
    return f.Return();
}

// update_shop_slots(): empty slots appended up to shop_max_slots; the array
// never shrinks.
RValue* vnl_Script_obj_shop_update_shop_slots(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                              RValue** argv) {
    vnl::ScriptScope f("vnl_Script_obj_shop_update_shop_slots", self, other, result, argc, argv);
    // New slots are pushed behind the existing ones, which keep their souls and timers. Step calls
    // this when the array is shorter than shop_max_slots.
    well::GrowSlots(f);
    return f.Return();
}

// transfer_items([amount]): moves up to amount souls (1 when not given) from
// the inventory into the well: onto slots of the same kind with room first,
// then into the first empty slot, one empty slot per inventory slot. On a
// move a soul icon flies from the player, the transfer sound plays at the
// current pitch and the pitch rises; true when a soul moved.
RValue* vnl_Script_obj_shop_transfer_items(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                           RValue** argv) {
    vnl::ScriptScope f("vnl_Script_obj_shop_transfer_items", self, other, result, argc, argv);
    vnl::Value amount = f.Arg(0);
    if (amount.IsUndefined()) amount = 1;
    f.Line(1);
    // The budget for the whole call, shared by all inventory slots, while take below is the part
    // of it wanted from the current one.
    double remaining = amount.Real();
    bool transferred = false;
    // Icon and colour are declared outside the loop because the flight is made after it; each
    // inventory slot visited with souls in it overwrites them.
    vnl::Value icon = -1;
    vnl::Value colour = well::kWhite;
    const vnl::Value inventory = vnl::GetGlobal(vnl_global_inventory);
    const vnl::Value slots = vnl::Get(f, vnl_var_shop_slots);
    f.Line(3);
    for (int32_t i = 0; i < well::Length(f, inventory); ++i) {
        const vnl::Value from = vnl::Index(inventory, i);
        f.Line(4);
        if (!game::Less(0, vnl::Member(from, vnl_var_count).Real())) continue;
        f.Line(5);
        const double ptime = vnl::HasMember(from, vnl_var_process_time)
                                 ? vnl::Member(from, vnl_var_process_time).Real()
                                 : kCapacityFallbackTime;
        icon = vnl::Member(from, vnl_var_icon);
        colour = vnl::HasMember(from, vnl_var_color) ? vnl::Member(from, vnl_var_color) : vnl::Value(well::kWhite);
        f.Line(8);
        // With 7 souls here and 5 remaining in the budget, take is 5; with 3 souls here it is 3
        // and the other 2 may come from later inventory slots.
        double take = std::min(vnl::Member(from, vnl_var_count).Real(), remaining);
        const vnl::Value kind = vnl::Member(from, vnl_var_item_id);
        // The capacity is read afresh: a purchase may raise it between calls.
        const double capacity = vnl::GetGlobal(vnl_global_shop_slot_capacity).Real();
        const int32_t wellSlots = well::Length(f, slots);
        f.Line(10);
        for (int32_t j = 0; j < wellSlots; ++j) {
            const vnl::Value slot = vnl::Index(slots, j);
            const double held = vnl::Member(slot, vnl_var_count).Real();
            if (!RValue_Equal(vnl::Member(slot, vnl_var_item_id).Raw(), kind.Raw()) || !game::Less(held, capacity)) {
                continue;
            }
            f.Line(12);
            // With a capacity of 10, 8 held and a take of 5, this slot gets 2 and the other 3 look
            // for the next slot of the same kind.
            const double add = std::min(take, capacity - held);
            // Topping up changes only the count, so the soul being purified keeps its timer and is
            // not started again.
            vnl::SetMember(slot, vnl_var_count, held + add);
            vnl::SetMember(from, vnl_var_count, vnl::Member(from, vnl_var_count).Real() - add);
            take -= add;
            remaining -= add;
            transferred = true;
            if (game::LessEqual(take, 0)) break;
        }
        f.Line(20);
        // Souls that found no room in slots of their kind open a new slot.
        if (game::Less(0, take)) {
            for (int32_t j = 0; j < wellSlots; ++j) {
                const vnl::Value slot = vnl::Index(slots, j);
                if (!game::Equal(vnl::Member(slot, vnl_var_count).Real(), 0)) continue;
                f.Line(23);
                // A take of 12 with a capacity of 10 moves 10; the other 2 stay in this inventory
                // slot, and the unspent budget goes on to the next one.
                const double add = std::min(take, capacity);
                vnl::SetMember(slot, vnl_var_item_id, kind);
                vnl::SetMember(slot, vnl_var_name, vnl::Member(from, vnl_var_name));
                vnl::SetMember(slot, vnl_var_icon, vnl::Member(from, vnl_var_icon));
                vnl::SetMember(slot, vnl_var_price, vnl::Member(from, vnl_var_price));
                vnl::SetMember(slot, vnl_var_color, colour);
                // The time is stored without the speed bonus, because Step works out each
                // following soul's time from it with the bonus of that moment.
                vnl::SetMember(slot, vnl_var_base_time, ptime);
                const vnl::Value time = well::FinalTime(f, ptime);
                vnl::SetMember(slot, vnl_var_max_timer, time);
                // Both timers start equal, so Draw's progress bar begins at 0.
                vnl::SetMember(slot, vnl_var_process_timer, time);
                vnl::SetMember(slot, vnl_var_count, add);
                vnl::SetMember(from, vnl_var_count, vnl::Member(from, vnl_var_count).Real() - add);
                take -= add;
                remaining -= add;
                transferred = true;
                break;
            }
        }
        f.Line(40);
        // Clearing waits until both passes are done, since the second still copies the name, icon
        // and price from this record.
        if (game::LessEqual(vnl::Member(from, vnl_var_count).Real(), 0)) EmptyInventorySlot(from);
        f.Line(46);
        if (game::LessEqual(remaining, 0)) break;
    }
    f.Line(49);
    // When nothing moved there is no flight or sound and the pitch stays put; Step also leaves its
    // batch count alone on false.
    if (!transferred) return f.Return(false);
    const vnl::Value player = vnl::Get(f, vnl_var_player_obj);
    // The flight starts from the player's position, so it needs a living instance; without one the
    // souls have still moved and the sound still plays.
    if (vnl::Call(f, vnl_fn_instance_exists, player).Bool()) {
        f.Line(51);
        // One icon flies per call, however many souls the call moved.
        const vnl::Value flight =
            vnl::New(f, vnl_self_vnl_Script_FlyingItem, vnl::GetOn(f, player, vnl_var_x),
                     vnl::GetOn(f, player, vnl_var_y).Real() - kFlightLift, vnl::Get(f, vnl_var_x),
                     vnl::Get(f, vnl_var_bbox_top).Real() - kFlightAboveTop, icon, colour);
        vnl::Call(f, vnl_fn_array_push, vnl::Get(f, vnl_var_flying_items), flight);
    }
    f.Line(55);
    const vnl::Value voice = vnl::Call(f, vnl_fn_audio_play_sound, game::SoundRef(game::snd_well_transfer),
                                       kTransferPriority, false, vnl::GetGlobal(vnl_global_sfx_volume));
    // The pitch is set on this voice before it is raised below, so the first transfer of a run
    // sounds at 1.
    vnl::Call(f, vnl_fn_audio_sound_pitch, voice, vnl::Get(f, vnl_var_transfer_pitch));
    f.Line(57);
    // A run of moves goes 1, 1.05, 1.1 and so on, reaching the ceiling of 2 after about 20 of
    // them.
    vnl::Set(f, vnl_var_transfer_pitch,
             std::min(Real(f, vnl_var_transfer_pitch) + Real(f, vnl_var_transfer_pitch_step),
                      Real(f, vnl_var_transfer_pitch_max)));
    // Each move restarts the pause; Step counts it down and sets the pitch back to 1 when it runs
    // out.
    vnl::Set(f, vnl_var_transfer_pitch_timer, vnl::Get(f, vnl_var_transfer_pitch_reset_delay));
    return f.Return(true);
}

// The parent's light defaults, then the well's own: a wide cyan light.
void vnl_Object_obj_shop_PreCreate_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_shop_PreCreate_0", self, other);
    // The parent must run first, or its defaults would overwrite the values set below.
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(1);
    vnl::Set(f, vnl_var_bloom_intensity, 1);
    vnl::Set(f, vnl_var_bloom_radius, 100);
    vnl::Set(f, vnl_var_cutout_radius, 250);
    vnl::Set(f, vnl_var_bloom_softness, 3);
    vnl::Set(f, vnl_var_cutout_softness, 2);
    vnl::Set(f, vnl_var_light_fov, 360);
    vnl::Set(f, vnl_var_light_angle, 0);
    // GameMaker orders colour bytes blue, green, red below the top byte: blue FF, green FF and red
    // 68 make the cyan.
    vnl::Set(f, vnl_var_light_color, game::Int64Value(0xFFFFFF68LL));
}

// Sets up every field before Step or Draw reads it. The instance count below includes the new
// instance itself, so 2 or more means another well is already there.
void vnl_Object_obj_shop_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_shop_Create_0", self, other);
    // The hub places a well on every visit; the first one lives on.
    if (vnl::Call(f, vnl_fn_instance_number, game::ObjectRef(game::obj_shop)).Real() >= 2) {
        f.Line(1);
        vnl::Call(f, vnl_fn_instance_destroy);
        // instance_destroy does not stop the running event, so without this return the copy would
        // go on to create its slots and particle system.
        return;
    }
    f.Line(4);
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(6);
    vnl::Set(f, vnl_var_persistent, true);
    // Remembers the room the well was created in; Step and Draw compare the current room with it
    // after the persistent well has travelled.
    vnl::Set(f, vnl_var_my_room, vnl::Get(f, vnl_var_room));
    // This names the object, not one instance, so it stays usable when the player is created anew;
    // users check instance_exists before reading from it.
    vnl::Set(f, vnl_var_player_obj, game::ObjectRef(game::obj_player));
    vnl::Set(f, vnl_var_shop_slots, vnl::Array(f, {}));
    vnl::Set(f, vnl_var_shop_columns, 5);
    f.Line(12);
    vnl::Set(f, vnl_var_get_final_process_time, vnl::Method(f, vnl_Script_obj_shop_get_final_process_time));
    vnl::Set(f, vnl_var_init_shop_slots, vnl::Method(f, vnl_Script_obj_shop_init_shop_slots));
    vnl::Set(f, vnl_var_update_shop_slots, vnl::Method(f, vnl_Script_obj_shop_update_shop_slots));
    vnl::Set(f, vnl_var_transfer_items, vnl::Method(f, vnl_Script_obj_shop_transfer_items));
    // Runs only after the binding above, because the method is fetched from the instance variable.
    vnl::CallMethod(f, vnl::Get(f, vnl_var_init_shop_slots));
    f.Line(20);
    vnl::Set(f, vnl_var_transfer_pitch, 1);
    vnl::Set(f, vnl_var_transfer_pitch_step, 0.05);
    vnl::Set(f, vnl_var_transfer_pitch_max, 2);
    vnl::Set(f, vnl_var_transfer_pitch_reset_delay, 20);
    vnl::Set(f, vnl_var_transfer_pitch_timer, 0);
    vnl::Set(f, vnl_var_flying_items, vnl::Array(f, {}));
    f.Line(27);
    // Step doubles the batch after transfers_per_step successful repeats: five of 1, five of 2 and
    // five of 4 move 35 souls in 15 repeats, if supply and room last.
    vnl::Set(f, vnl_var_batch_amount, 1);
    vnl::Set(f, vnl_var_transfers_count, 0);
    vnl::Set(f, vnl_var_transfers_per_step, 5);
    // With a delay of 15 and a transfer_speed of 3, the first repeat comes on the 17th step of a
    // hold and later ones every third step.
    vnl::Set(f, vnl_var_hold_delay, 15);
    vnl::Set(f, vnl_var_hold_counter, 0);
    vnl::Set(f, vnl_var_transfer_speed, 3);
    vnl::Set(f, vnl_var_transfer_counter, 0);
    // In room pixels; Step's reach test and Draw's prompt both use it, so the prompt shows where E
    // works.
    vnl::Set(f, vnl_var_interaction_distance, 88);
    f.Line(36);
    vnl::Set(f, vnl_var_slot_ui_width, 36);
    vnl::Set(f, vnl_var_slot_ui_height, 36);
    vnl::Set(f, vnl_var_slot_ui_padding, 6);
    f.Line(40);
    vnl::Set(f, vnl_var_light_origin_y, Real(f, vnl_var_y) - 60);
    // The light starts closed, overriding PreCreate's 250 and 1; Step eases both values open while
    // the player is near.
    vnl::Set(f, vnl_var_cutout_radius, 0);
    vnl::Set(f, vnl_var_bloom_intensity, 0);
    f.Line(44);
    vnl::Set(f, vnl_var_prompt_text, game::Drawn("[E]"));
    vnl::Set(f, vnl_var_prompt_progress, 0);
    // For the three characters of "[E]", Step stops the progress at about 3 + 20 = 23, some 115
    // steps after arrival.
    vnl::Set(f, vnl_var_prompt_speed, 0.2);
    vnl::Set(f, vnl_var_prompt_time, 0);
    vnl::Set(f, vnl_var_player_in_zone, false);
    f.Line(50);
    vnl::Set(f, vnl_var_squash_angle, 0);
    // Radians per step, so one full wobble takes about 42 steps; the amount below keeps both
    // scales between 0.95 and 1.05.
    vnl::Set(f, vnl_var_squash_speed, 0.15);
    vnl::Set(f, vnl_var_squash_amount, 0.05);
    vnl::Set(f, vnl_var_is_processing, false);
    f.Line(55);
    // -1 means no voice is held; Step tests for it before it starts or stops the loop.
    vnl::Set(f, vnl_var_shop_work_sound, -1);
    // The loop fades in a straight line: at 100 pixels it plays at 0.75 of the effects volume, and
    // from 400 on it is silent.
    vnl::Set(f, vnl_var_max_sound_distance, 400);
    f.Line(58);
    vnl::Set(f, vnl_var_shop_particle_sys, vnl::Call(f, vnl_fn_part_system_create));
    // Starting at 0 makes the first working step burst at once; after that the interval applies.
    vnl::Set(f, vnl_var_particle_timer, 0);
    vnl::Set(f, vnl_var_particle_interval, 15);
}

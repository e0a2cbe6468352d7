// scr_inventory: the inventory of souls, one global array of slot records
// that the caught creatures fill, the interface draws and the well empties.
// Slots are opened one at a time as a new kind needs one and are never
// removed; a slot whose count is 0 is empty whatever else it holds.
#include "game/player/player_shared.h"

VNL_GLOBAL(inventory);
VNL_GLOBAL(inv_max_slots);
VNL_GLOBAL(inv_max_stack);
VNL_GLOBAL(sfx_volume);
VNL_GLOBAL(create_empty_slot);
VNL_GLOBAL(update_slot_sprite_cache);
VNL_GLOBAL(init_inventory);
VNL_GLOBAL(add_item_to_inventory);
VNL_VAR(item_id);
VNL_VAR(name);
VNL_VAR(icon);
VNL_VAR(color);
VNL_VAR(count);
VNL_VAR(price);
VNL_VAR(process_time);
VNL_VAR(bounce_timer);
VNL_VAR(base_scale_x);
VNL_VAR(base_scale_y);
VNL_VAR(has_offset_x);
VNL_VAR(has_offset_y);
VNL_VAR(half_w);
VNL_VAR(half_h);
VNL_VAR(inv_shake);
VNL_VAR(inv_error_flash);
VNL_FUNC(array_length);
VNL_FUNC(array_push);
VNL_FUNC(sprite_exists);
VNL_FUNC(sprite_get_width);
VNL_FUNC(sprite_get_height);
VNL_FUNC(sprite_get_xoffset);
VNL_FUNC(sprite_get_yoffset);
VNL_FUNC(instance_exists);
VNL_FUNC(audio_play_sound);

namespace inventory {

constexpr double kWhite = 16777215;
// Icons are fitted to the 40-pixel slots.
constexpr double kSlotSize = 40;

// A soul landed in the slot: its new count, the bounce the interface plays
// and the icon's cached fit.
void Land(vnl::Frame& f, const vnl::Value& slot, double count) {
    vnl::SetMember(slot, vnl_var_count, count);
    vnl::SetMember(slot, vnl_var_bounce_timer, 0);
    vnl::Call(f, vnl_self_vnl_Script_update_slot_sprite_cache, slot, kSlotSize);
}

}  // namespace inventory

// InventorySlot(icon): the slot literal with an empty slot's values.
RValue* vnl_Script_InventorySlot(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_InventorySlot", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script_InventorySlot);
    vnl::Set(f, vnl_var_item_id, "");
    vnl::Set(f, vnl_var_name, "");
    vnl::Set(f, vnl_var_icon, f.Arg(0));
    vnl::Set(f, vnl_var_color, inventory::kWhite);
    vnl::Set(f, vnl_var_count, 0);
    vnl::Set(f, vnl_var_price, 0);
    vnl::Set(f, vnl_var_process_time, 0);
    vnl::Set(f, vnl_var_bounce_timer, 1);
    vnl::Set(f, vnl_var_base_scale_x, 1);
    vnl::Set(f, vnl_var_base_scale_y, 1);
    vnl::Set(f, vnl_var_has_offset_x, false);
    vnl::Set(f, vnl_var_has_offset_y, false);
    vnl::Set(f, vnl_var_half_w, 0);
    vnl::Set(f, vnl_var_half_h, 0);
    return f.Return();
}

// create_empty_slot(): a new empty slot.
RValue* vnl_Script_create_empty_slot(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                     RValue** argv) {
    vnl::ScriptScope f("vnl_Script_create_empty_slot", self, other, result, argc, argv);
    return f.Return(vnl::New(f, vnl_self_vnl_Script_InventorySlot, -1));
}

// update_slot_sprite_cache(slot, size): the icon's fit to a square of size
// pixels and where its origin lies; neutral values when the icon is no sprite.
RValue* vnl_Script_update_slot_sprite_cache(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                            RValue** argv) {
    vnl::ScriptScope f("vnl_Script_update_slot_sprite_cache", self, other, result, argc, argv);
    const vnl::Value slot = f.Arg(0);
    const double size = f.Arg(1).Real();
    const vnl::Value icon = vnl::Member(slot, vnl_var_icon);
    f.Line(1);
    if (vnl::Call(f, vnl_fn_sprite_exists, icon).Bool()) {
        const double w = vnl::Call(f, vnl_fn_sprite_get_width, icon).Real();
        const double h = vnl::Call(f, vnl_fn_sprite_get_height, icon).Real();
        f.Line(4);
        vnl::SetMember(slot, vnl_var_base_scale_x, size / w);
        vnl::SetMember(slot, vnl_var_base_scale_y, size / h);
        vnl::SetMember(slot, vnl_var_has_offset_x,
                       game::Equal(vnl::Call(f, vnl_fn_sprite_get_xoffset, icon).Real(), 0));
        vnl::SetMember(slot, vnl_var_has_offset_y,
                       game::Equal(vnl::Call(f, vnl_fn_sprite_get_yoffset, icon).Real(), 0));
        vnl::SetMember(slot, vnl_var_half_w, w / 2);
        vnl::SetMember(slot, vnl_var_half_h, h / 2);
        return f.Return();
    }
    f.Line(11);
    vnl::SetMember(slot, vnl_var_base_scale_x, 1);
    vnl::SetMember(slot, vnl_var_base_scale_y, 1);
    vnl::SetMember(slot, vnl_var_has_offset_x, false);
    vnl::SetMember(slot, vnl_var_has_offset_y, false);
    vnl::SetMember(slot, vnl_var_half_w, 0);
    vnl::SetMember(slot, vnl_var_half_h, 0);
    return f.Return();
}

// init_inventory(): an empty inventory.
RValue* vnl_Script_init_inventory(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_init_inventory", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global_inventory, vnl::Array(f, {}));
    return f.Return();
}

// add_item_to_inventory(item_id, name, icon, price, process_time, [colour]):
// stores one soul, on a slot of its kind with room first, else on the
// lowest empty slot that may be opened; true when stored. A full inventory
// shakes and flashes the interface's panel, plays the full sound and
// answers false without changing a slot.
RValue* vnl_Script_add_item_to_inventory(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                         RValue** argv) {
    vnl::ScriptScope f("vnl_Script_add_item_to_inventory", self, other, result, argc, argv);
    const vnl::Value itemId = f.Arg(0);
    vnl::Value colour = f.Arg(5);
    if (colour.IsUndefined()) colour = inventory::kWhite;
    f.Line(3);
    const vnl::Value slots = vnl::GetGlobal(vnl_global_inventory);
    const double maxStack = vnl::GetGlobal(vnl_global_inv_max_stack).Real();
    // Stacking runs over every slot, also those opened before the slot
    // limit was lowered, before any empty slot is taken.
    const int32_t length = vnl::Call(f, vnl_fn_array_length, slots).Int();
    for (int32_t i = 0; i < length; ++i) {
        f.Line(5);
        const vnl::Value slot = vnl::Index(slots, i);
        if (RValue_Equal(vnl::Member(slot, vnl_var_item_id).Raw(), itemId.Raw()) &&
            game::Less(vnl::Member(slot, vnl_var_count).Real(), maxStack)) {
            vnl::SetMember(slot, vnl_var_color, colour);
            inventory::Land(f, slot, vnl::Member(slot, vnl_var_count).Real() + 1);
            return f.Return(true);
        }
    }
    f.Line(16);
    for (int32_t i = 0; game::Less(double(i), vnl::GetGlobal(vnl_global_inv_max_slots).Real()); ++i) {
        if (i >= vnl::Call(f, vnl_fn_array_length, slots).Int()) {
            f.Line(18);
            vnl::Call(f, vnl_fn_array_push, slots, vnl::Call(f, vnl_self_vnl_Script_create_empty_slot));
        }
        f.Line(21);
        const vnl::Value slot = vnl::Index(slots, i);
        if (!game::Equal(vnl::Member(slot, vnl_var_count).Real(), 0)) continue;
        vnl::SetMember(slot, vnl_var_item_id, itemId);
        vnl::SetMember(slot, vnl_var_name, f.Arg(1));
        vnl::SetMember(slot, vnl_var_icon, f.Arg(2));
        vnl::SetMember(slot, vnl_var_color, colour);
        vnl::SetMember(slot, vnl_var_price, f.Arg(3));
        vnl::SetMember(slot, vnl_var_process_time, f.Arg(4));
        inventory::Land(f, slot, 1);
        return f.Return(true);
    }
    f.Line(36);
    const vnl::Value ui = game::ObjectRef(game::obj_ui);
    if (vnl::Call(f, vnl_fn_instance_exists, ui).Bool()) {
        vnl::SetOn(f, ui, vnl_var_inv_shake, 10);
        vnl::SetOn(f, ui, vnl_var_inv_error_flash, 1);
    }
    f.Line(40);
    vnl::Call(f, vnl_fn_audio_play_sound, game::SoundRef(game::snd_inventory_full), 10, false,
              vnl::GetGlobal(vnl_global_sfx_volume));
    return f.Return(false);
}

RValue* vnl_GlobalScript_scr_inventory(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                       RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript_scr_inventory", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global_inventory, vnl::Array(f, {}));
    f.Line(2);
    vnl::SetGlobal(vnl_global_create_empty_slot, vnl::Method(f, vnl_Script_create_empty_slot, false));
    f.Line(24);
    vnl::SetGlobal(vnl_global_update_slot_sprite_cache, vnl::Method(f, vnl_Script_update_slot_sprite_cache, false));
    f.Line(43);
    vnl::SetGlobal(vnl_global_init_inventory, vnl::Method(f, vnl_Script_init_inventory, false));
    f.Line(47);
    vnl::Call(f, vnl_self_vnl_Script_init_inventory);
    f.Line(49);
    vnl::SetGlobal(vnl_global_add_item_to_inventory, vnl::Method(f, vnl_Script_add_item_to_inventory, false));
    return f.Return();
}

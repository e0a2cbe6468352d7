// The inventory of souls on the game's data in the real start-up: souls
// stack by kind, slots open one at a time up to the slot limit, emptied
// slots are reused after stacking, icons are measured for the 40-pixel
// slot, and a full inventory shakes the interface, plays its sound and
// answers false without changing a slot.
#include <gtest/gtest.h>

#include "tests/game/code/creatures_fixture.h"

namespace inventory_test {

// Drives the game's own inventory functions through the globals that hold them and checks the slot
// data they leave behind. SetUp brings the game into the cave before a test body runs. Add then
// sends a Soul through Method to add_item_to_inventory, and Id, Count and Field read the result
// back from the live slots. The slots, the inv_max_slots global and the interface instance are
// shared game state, so within a test the order of adds and limit changes decides which slot a
// soul reaches.
VNL_GLOBAL(add_item_to_inventory);
VNL_GLOBAL(create_empty_slot);
VNL_GLOBAL(update_slot_sprite_cache);
VNL_GLOBAL(init_inventory);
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

using creatures_fixture::SoundsPlayed;

// One soul as add_item_to_inventory takes it, with the fields in argument order. The colour keeps
// red in its low byte, so 128 is maroon and 32768 (128 * 256) is green.
struct Soul {
    const char* id;
    const char* name;
    int32_t icon;
    double price;
    double time;
    double colour;
};
const Soul kA = {"butterfly_purpl", "Изменчивая", game::spr_icon_soul_butterfly, 115, 120, 8388736};
// kB and kC share an icon but not an id, so a test that adds both shows that the id alone decides
// what stacks.
const Soul kB = {"fish_green", "Ильная", game::spr_icon_soul_fish, 225, 180, 32768};
const Soul kC = {"fish_maroon", "Ярая", game::spr_icon_soul_fish, 525, 180, 128};

class InventoryOfSouls : public creatures_fixture::CreatureRun {
protected:
    void SetUp() override {
        CreatureRun::SetUp();
        StartCave();
    }
    // The inventory functions are values stored in globals, so the callee is looked up at the
    // moment of the call and then invoked with the arguments given.
    vnl::Value Method(const LinkRecord& global, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("inventory_test", nullptr, nullptr);
        return vnl::CallMethodArgs(f, vnl::GetGlobal(global), args);
    }
    // Returns the game's own answer: true when the soul found a place, false when it was refused.
    // The icon index is wrapped as a sprite reference, while the tests for a missing icon pass a
    // plain number through Method instead.
    bool Add(const Soul& soul) {
        return Method(vnl_global_add_item_to_inventory,
                      {soul.id, soul.name, game::AssetRef(game::AssetType::Sprite, soul.icon), soul.price, soul.time,
                       soul.colour})
            .Bool();
    }
    // These readers fetch the slot again on every call, so they show the state after the latest
    // add and not a copy taken earlier.
    std::string Id(int32_t slot) { return vnl::Member(Slot(slot), vnl_var_item_id).Text(); }
    double Count(int32_t slot) { return vnl::Member(Slot(slot), vnl_var_count).Real(); }
    double Field(int32_t slot, const LinkRecord& field) { return vnl::Member(Slot(slot), field).Real(); }
    vnl::Value Ui() { return First(game::obj_ui); }
};

TEST_F(InventoryOfSouls, StartsEmptyWithItsFunctionsBound) {
    EXPECT_EQ(Slots(), 0);
    const vnl::Value slot = Method(vnl_global_create_empty_slot, {});
    EXPECT_EQ(vnl::Member(slot, vnl_var_item_id).Text(), "");
    // -1 stands for no sprite, and the measuring test below relies on the same value.
    EXPECT_EQ(vnl::Member(slot, vnl_var_icon).Real(), -1);
    EXPECT_EQ(vnl::Member(slot, vnl_var_color).Real(), 16777215);
    EXPECT_EQ(vnl::Member(slot, vnl_var_count).Real(), 0);
    // An empty slot rests at 1, while a soul that lands sets the timer to 0, so the two states can
    // be told apart.
    EXPECT_EQ(vnl::Member(slot, vnl_var_bounce_timer).Real(), 1);
    EXPECT_EQ(vnl::Member(slot, vnl_var_base_scale_x).Real(), 1);
    EXPECT_FALSE(vnl::Member(slot, vnl_var_has_offset_y).Bool());
    // A soul has to be in the array first, otherwise the zero length after init_inventory would
    // prove nothing.
    ASSERT_TRUE(Add(kA));
    Method(vnl_global_init_inventory, {});
    EXPECT_EQ(Slots(), 0) << "init_inventory starts a new empty array";
}

TEST_F(InventoryOfSouls, EightSoulsFillTwoSlotsAndTheNinthFails) {
    ASSERT_TRUE(Call(vnl_fn_instance_exists, {ObjectRef(game::obj_ui)}).Bool());
    // A slot holds 4 souls and the starting limit is 2 slots: souls 0 to 3 go to slot 0, souls 4
    // to 7 to slot 1, and 2 * 4 = 8 is the capacity.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(Add(kA)) << "soul " << i;
    ASSERT_EQ(Slots(), 2);
    EXPECT_EQ(Count(0), 4);
    EXPECT_EQ(Count(1), 4);
    // Successful adds are silent, so the single sound checked below can only come from the refused
    // ninth soul.
    EXPECT_TRUE(SoundsPlayed().empty());
    EXPECT_FALSE(Add(kA));
    EXPECT_EQ(Slots(), 2);
    EXPECT_EQ(Count(0), 4);
    EXPECT_EQ(Count(1), 4);
    EXPECT_EQ(Get(Ui(), vnl_var_inv_shake), 10);
    EXPECT_EQ(Get(Ui(), vnl_var_inv_error_flash), 1);
    ASSERT_EQ(SoundsPlayed(), std::vector<int32_t>{game::snd_inventory_full});
    // The arguments are the sound, its priority, the loop flag and the gain; the gain is compared
    // with the sfx_volume global rather than a fixed number.
    const creatures_fixture::Recorded sound = creatures_fixture::CallsOf("audio_play_sound")[0];
    EXPECT_EQ(sound.args[1].Real(), 10) << "priority";
    EXPECT_FALSE(sound.args[2].Bool());
    EXPECT_EQ(sound.args[3].Real(), Global("sfx_volume").Real());
}

TEST_F(InventoryOfSouls, AThirdKindFailsAlthoughBothSlotsHaveRoom) {
    ASSERT_TRUE(Add(kA));
    ASSERT_TRUE(Add(kB));
    EXPECT_EQ(Id(0), kA.id);
    EXPECT_EQ(Id(1), kB.id);
    // Each slot holds 1 of 4, but neither has this id and both permitted slots are taken, so free
    // room in a stack does not help a new kind.
    EXPECT_FALSE(Add(kC));
    EXPECT_EQ(Count(0), 1);
    EXPECT_EQ(Count(1), 1);
    EXPECT_EQ(SoundsPlayed().size(), 1u);
}

TEST_F(InventoryOfSouls, AFullSlotOpensTheNextWithTheNewSoulsData) {
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Add(kA));
    ASSERT_EQ(Slots(), 1);
    // Only the id stays the same. With every other field changed, the values found in slot 1 must
    // come from this call and cannot have been copied from slot 0.
    Soul fifth = kA;
    fifth.name = "другая";
    fifth.price = 7;
    fifth.time = 9;
    fifth.colour = 255;
    fifth.icon = game::spr_icon_soul_fish;
    ASSERT_TRUE(Add(fifth));
    ASSERT_EQ(Slots(), 2);
    EXPECT_EQ(Count(1), 1);
    EXPECT_EQ(vnl::Member(Slot(1), vnl_var_name).Text(), "другая");
    EXPECT_EQ(creatures_fixture::AssetIndex(vnl::Member(Slot(1), vnl_var_icon)), game::spr_icon_soul_fish);
    EXPECT_EQ(Field(1, vnl_var_price), 7);
    EXPECT_EQ(Field(1, vnl_var_process_time), 9);
    EXPECT_EQ(Field(1, vnl_var_color), 255);
    EXPECT_EQ(Field(1, vnl_var_bounce_timer), 0);
    EXPECT_EQ(vnl::Member(Slot(0), vnl_var_name).Text(), kA.name) << "slot 0 keeps its own data";
}

TEST_F(InventoryOfSouls, StackingRunsOverEverySlotBeforeAnEmptiedSlotIsReused) {
    ASSERT_TRUE(Add(kA));
    ASSERT_TRUE(Add(kB));
    ASSERT_TRUE(Add(kB));
    // The well empties slot 0 as it does.
    const vnl::Value emptied = Slot(0);
    // The value refers to the slot inside the array, so these writes change the inventory itself;
    // Count(0) reads 0 afterwards.
    vnl::SetMember(emptied, vnl_var_count, 0);
    vnl::SetMember(emptied, vnl_var_item_id, "");
    vnl::SetMember(emptied, vnl_var_name, "");
    vnl::SetMember(emptied, vnl_var_icon, -1);
    vnl::SetMember(emptied, vnl_var_price, 0);
    // Slot 0 is empty and comes first, yet the soul must join its own kind in slot 1, taking it
    // from 2 to 3. Filling the first free slot at once would split the stack.
    ASSERT_TRUE(Add(kB));
    EXPECT_EQ(Count(0), 0);
    EXPECT_EQ(Count(1), 3);
    // No slot holds this id, so the emptied slot 0 is taken and the array stays at 2 entries.
    ASSERT_TRUE(Add(kC));
    EXPECT_EQ(Id(0), kC.id);
    EXPECT_EQ(Count(0), 1);
    EXPECT_EQ(Slots(), 2);
}

TEST_F(InventoryOfSouls, AStackedSoulRecoloursItsSlot) {
    ASSERT_TRUE(Add(kA));
    Method(vnl_global_update_slot_sprite_cache, {Slot(0), 40});
    // Adding kA already left the timer at 0, so it is moved to 1 to make the reset by the stacked
    // soul visible.
    vnl::SetMember(Slot(0), vnl_var_bounce_timer, 1);
    Soul recoloured = kA;
    recoloured.colour = 65280;
    recoloured.name = "ignored";
    ASSERT_TRUE(Add(recoloured));
    EXPECT_EQ(Count(0), 2);
    EXPECT_EQ(Field(0, vnl_var_color), 65280);
    EXPECT_EQ(Field(0, vnl_var_bounce_timer), 0);
    EXPECT_EQ(vnl::Member(Slot(0), vnl_var_name).Text(), kA.name) << "a stacked soul keeps the slot's name";
    // Without a colour the soul is white.
    ASSERT_TRUE(Method(vnl_global_add_item_to_inventory, {kA.id, kA.name, -1, 1, 1}).Bool());
    EXPECT_EQ(Field(0, vnl_var_color), 16777215);
}

TEST_F(InventoryOfSouls, SlotsAreOpenedOnDemandAndAppendedWhenTheLimitRises) {
    SetGlobal("inv_max_slots", 5);
    ASSERT_TRUE(Add(kA));
    EXPECT_EQ(Slots(), 1) << "one catch opens one slot, whatever the limit";
    // One slot is already open and the limit is now 1, so a new kind has nowhere to go.
    SetGlobal("inv_max_slots", 1);
    EXPECT_FALSE(Add(kB));
    EXPECT_EQ(Slots(), 1);
    SetGlobal("inv_max_slots", 3);
    ASSERT_TRUE(Add(kB));
    ASSERT_TRUE(Add(kC));
    ASSERT_EQ(Slots(), 3);
    EXPECT_EQ(Id(1), kB.id);
    EXPECT_EQ(Id(2), kC.id);
    // Lowering the limit again leaves the opened slots stacking.
    SetGlobal("inv_max_slots", 1);
    // Slot 2 lies beyond the limit of 1 but still accepts its own kind, because the limit governs
    // opening slots and not stacking in them.
    ASSERT_TRUE(Add(kC));
    EXPECT_EQ(Count(2), 2);
}

TEST_F(InventoryOfSouls, TheIconIsMeasuredForTheSlot) {
    struct Case {
        const char* what;
        vnl::Value icon;
        double scaleX, scaleY;
        bool offsetX, offsetY;
        double halfW, halfH;
    };
    // The player's mask is 12 x 28 about its bottom centre.
    const Case cases[] = {
        {"sprite", game::AssetRef(game::AssetType::Sprite, game::spr_player_mask), 40.0 / 12, 40.0 / 28, false,
         false, 6, 14},
        {"no sprite (-1)", -1, 1, 1, false, false, 0, 0},
        {"no sprite (-4)", -4, 1, 1, false, false, 0, 0},
        {"unknown index", 99999, 1, 1, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const vnl::Value slot = Method(vnl_global_create_empty_slot, {});
        // A leftover value that the call must overwrite: the cases without a usable sprite expect
        // 0, which an untouched field would not give.
        vnl::SetMember(slot, vnl_var_half_w, 123);
        vnl::SetMember(slot, vnl_var_icon, c.icon);
        Method(vnl_global_update_slot_sprite_cache, {slot, 40});
        // Each axis is scaled on its own to fill 40 pixels: 40 / 12 is about 3.33 across and 40 /
        // 28 about 1.43 down. The halves, 6 and 14, are of the unscaled sprite. Without a sprite
        // the scale stays 1.
        EXPECT_NEAR(vnl::Member(slot, vnl_var_base_scale_x).Real(), c.scaleX, 1e-9);
        EXPECT_NEAR(vnl::Member(slot, vnl_var_base_scale_y).Real(), c.scaleY, 1e-9);
        EXPECT_EQ(vnl::Member(slot, vnl_var_has_offset_x).Bool(), c.offsetX);
        EXPECT_EQ(vnl::Member(slot, vnl_var_has_offset_y).Bool(), c.offsetY);
        EXPECT_EQ(vnl::Member(slot, vnl_var_half_w).Real(), c.halfW);
        EXPECT_EQ(vnl::Member(slot, vnl_var_half_h).Real(), c.halfH);
    }
    // A soul that lands measures its slot's icon.
    Soul masked = kA;
    masked.icon = game::spr_player_mask;
    // update_slot_sprite_cache is not called here, so the measurements below show that adding the
    // soul runs it with the same slot size of 40.
    ASSERT_TRUE(Add(masked));
    EXPECT_NEAR(Field(0, vnl_var_base_scale_x), 40.0 / 12, 1e-9);
    EXPECT_EQ(Field(0, vnl_var_half_h), 14);
}

TEST_F(InventoryOfSouls, AFailureWithNoInterfaceStillPlaysTheSound) {
    // With the interface gone there is no instance to take the shake and flash, and the refusal
    // must still reach its sound and return false.
    Call(creatures_fixture::vnl_fn_instance_destroy, {Ui()});
    ASSERT_FALSE(Call(vnl_fn_instance_exists, {ObjectRef(game::obj_ui)}).Bool());
    // A limit of 0 makes the very first soul fail, so no slots need filling and the array must
    // stay empty.
    SetGlobal("inv_max_slots", 0);
    EXPECT_FALSE(Add(kA));
    EXPECT_EQ(Slots(), 0);
    EXPECT_EQ(SoundsPlayed(), std::vector<int32_t>{game::snd_inventory_full});
}

}  // namespace inventory_test

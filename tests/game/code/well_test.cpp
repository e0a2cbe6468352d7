// The well in the real start-up on the game's data with the hub's instances
// (hub_objects_fixture.h): the time per soul with the speed bonus, the slots
// that purify one soul at a time into dust, the transfer from the inventory
// (stacking before one empty slot per inventory slot), the press and the
// paced, doubling hold of E, the transfer pitch, the flights, the chime and
// prompt, the working feedback, the persistence across rooms with its
// purification going on, and the copies that destroy themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/game/code/hub_objects_fixture.h"

namespace well_test {

VNL_VAR(shop_slots);
VNL_VAR(item_id);
VNL_VAR(name);
VNL_VAR(icon);
VNL_VAR(color);
VNL_VAR(count);
VNL_VAR(price);
VNL_VAR(process_time);
VNL_VAR(base_time);
VNL_VAR(max_timer);
VNL_VAR(process_timer);
VNL_VAR(get_final_process_time);
VNL_VAR(transfer_items);
VNL_VAR(transfer_pitch);
VNL_VAR(batch_amount);
VNL_VAR(hold_counter);
VNL_VAR(flying_items);
VNL_VAR(progress);
VNL_VAR(start_x);
VNL_VAR(start_y);
VNL_VAR(target_x);
VNL_VAR(target_y);
VNL_VAR(prompt_progress);
VNL_VAR(prompt_time);
VNL_VAR(player_in_zone);
VNL_VAR(cutout_radius);
VNL_VAR(bloom_intensity);
VNL_VAR(image_xscale);
VNL_VAR(image_yscale);
VNL_VAR(squash_angle);
VNL_VAR(is_processing);
VNL_VAR(persistent);
VNL_VAR(my_room);
VNL_VAR(light_color);
VNL_VAR(light_origin_y);
VNL_VAR(shop_particle_sys);
VNL_VAR(bbox_top);
VNL_VAR(x);
VNL_VAR(y);
VNL_FUNC(room_goto);
VNL_FUNC(instance_exists);
VNL_FUNC(instance_create_depth);

using hub_objects_fixture::CallsOf;
using hub_objects_fixture::kKeyE;
using main_menu_fixture::AssetIndex;

// Each helper looks the well up again through Shop() instead of keeping a handle, so it still
// works after a room change. Slots and inventory entries are read and written in place, which lets
// a test set up a state without playing up to it.
class Well : public hub_objects_fixture::HubObjectsRun {
protected:
    vnl::Value Shop() { return First(game::obj_shop); }
    vnl::Value Slot(int32_t i) { return Element(Shop(), vnl_var_shop_slots, i); }
    double SlotField(int32_t i, const LinkRecord& field) { return vnl::Member(Slot(i), field).Real(); }
    int32_t Slots() { return Length(Variable(Shop(), vnl_var_shop_slots)); }
    double Dust() { return Global("dust").Real(); }
    // The overload with an argument reads one numeric variable of the well; without an argument
    // Shop() is the instance itself.
    double Shop(const LinkRecord& variable) { return Get(Shop(), variable); }
    // Calls the well's own method between steps, past E and its pacing and wherever the keeper
    // stands. The first Step after it is therefore the first step of work on the moved souls. The
    // result is false when nothing moved.
    bool Transfer(const vnl::Value& amount) { return Method(Shop(), vnl_var_transfer_items, {amount}).Bool(); }
    vnl::Value InventorySlot(int32_t i) { return vnl::Index(Inventory(), i); }
    double Held(int32_t i) { return vnl::Member(InventorySlot(i), vnl_var_count).Real(); }
    // Writes the count directly, so an inventory slot can hold more than adding souls one by one
    // would stack in it.
    void SetHeld(int32_t i, double count) { vnl::SetMember(InventorySlot(i), vnl_var_count, count); }
    void Away() { PlacePlayer(100, hub_layout::kWell.y); }
    void AtWell(double dx = 0) { PlacePlayer(hub_layout::kWell.x + dx, hub_layout::kWell.y); }
    // A well with room for many souls and an inventory slot of 500
    // butterflies, the keeper already within reach.
    void ManySouls() {
        // Ten slots of 100 make 1000 places for 500 souls, so no transfer in the tests using this
        // fails for want of room. The slots themselves are only added in a Step, one reason for
        // the steps below.
        SetGlobal("shop_max_slots", 10);
        SetGlobal("shop_slot_capacity", 100);
        ASSERT_TRUE(AddButterfly());
        SetHeld(0, 500);
        AtWell();
        Step(2);
        // The keeper's arrival plays the chime and sets its pitch; dropping both here leaves only
        // the transfers' sounds and pitches in the record.
        ClearRecords();
    }
    // Presses E and steps until the well has seen it; false when it has not
    // within five steps.
    bool PressE() {
        // The step in which hold_counter reaches 1 counts as step 1 of the hold. The key is still
        // down on return, so a caller that wants a single transfer has to release it before
        // stepping on.
        PressKey(kKeyE);
        for (int32_t i = 0; i < 5; ++i) {
            Step();
            if (Shop(vnl_var_hold_counter) >= 1) return true;
        }
        return false;
    }
    // The pitches set on the transfer sound, in order.
    std::vector<double> TransferPitches() {
        // Takes every pitch call without asking which sound it belongs to, so the chime's own
        // pitch must have been cleared from the record first.
        std::vector<double> pitches;
        for (const auto& call : CallsOf("audio_sound_pitch")) pitches.push_back(call.Arg(1));
        return pitches;
    }
    int32_t Plays(int32_t sound) { return main_menu_fixture::Plays(sound); }
};

TEST_F(Well, TheDefinitionsAndCreateGiveTheLightTheSlotsAndPersistence) {
    const vnl::Value shop = Shop();
    const vnl::Value colour = Variable(shop, vnl_var_light_color);
    EXPECT_EQ(colour.Kind(), uint32_t(VALUE_INT64));
    // The colour lies above the signed 32-bit range, where the same bits would read as -152; that
    // is why the kind and the raw 64 bits are compared.
    EXPECT_EQ(colour.Raw()->v64, 0xFFFFFF68LL);
    EXPECT_TRUE(Variable(shop, vnl_var_persistent).Bool());
    EXPECT_EQ(Get(shop, vnl_var_my_room), game::rm_lighthouse);
    EXPECT_EQ(Get(shop, vnl_var_light_origin_y), hub_layout::kWell.y - 60);
    EXPECT_EQ(Slots(), 2);
    EXPECT_EQ(vnl::Member(Slot(1), vnl_var_item_id).Text(), "");
    EXPECT_EQ(SlotField(1, vnl_var_icon), -1);
    EXPECT_EQ(SlotField(1, vnl_var_color), 16777215);
    // A slot that was never used starts with a base time of 60, while one emptied by work is left
    // with 0, as the test of the eight butterflies shows.
    EXPECT_EQ(SlotField(1, vnl_var_base_time), 60);
    EXPECT_EQ(SlotField(1, vnl_var_process_timer), 60);
}

TEST_F(Well, TheTimePerSoulRoundsHalvesToEvenClampsTheBonusAndIsAtLeastOne) {
    struct Case {
        double base, bonus, steps;
    };
    // The bonus is held to 0..90, the time is base × (1 − bonus / 100), rounded, and then at least
    // 1. So 60 at 95 counts as 90 and gives 6; 25 at 10 gives 22.5 and goes to the even 22; 120 at
    // -20 stays 120; 1 at 90 gives 0.1, rounds to 0 and is lifted to 1.
    const Case cases[] = {{120, 5, 114}, {60, 95, 6}, {25, 10, 22}, {120, -20, 120}, {1, 90, 1}, {0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.base) + " at " + std::to_string(c.bonus));
        SetGlobal("shop_speed_bonus_percent", c.bonus);
        EXPECT_EQ(Method(Shop(), vnl_var_get_final_process_time, {c.base}).Real(), c.steps);
    }
}

TEST_F(Well, EightButterfliesPayFifteenDustEvery120StepsWhileTheSecondSlotWaits) {
    Away();
    for (int32_t i = 0; i < 8; ++i) ASSERT_TRUE(AddButterfly());
    // The eight souls lie in two inventory stacks of four. The first stack fills the first well
    // slot to its capacity of four, so the second finds no room to stack and takes the empty slot.
    ASSERT_TRUE(Transfer(8));
    EXPECT_EQ(SlotField(0, vnl_var_count), 4);
    EXPECT_EQ(SlotField(1, vnl_var_count), 4);
    EXPECT_EQ(Held(0), 0);
    EXPECT_EQ(Held(1), 0);
    EXPECT_EQ(vnl::Member(InventorySlot(0), vnl_var_item_id).Text(), "");
    EXPECT_EQ(vnl::Member(InventorySlot(0), vnl_var_process_time).Real(), 120) << "an emptied slot keeps its time";
    for (int32_t soul = 1; soul <= 8; ++soul) {
        SCOPED_TRACE(soul);
        // 119 steps must pay nothing and the 120th must pay, for each soul. This also pins the
        // change of slots after the fourth soul: a step lost or gained there would shift every
        // later payment.
        Step(119);
        EXPECT_EQ(Dust(), 15 * (soul - 1));
        Step();
        EXPECT_EQ(Dust(), 15 * soul);
        // Up to the third payment the first slot still holds souls, and with one slot working at a
        // time the second must not have counted down at all. From the fourth on it is the second
        // slot's turn.
        if (soul < 4) {
            EXPECT_EQ(SlotField(1, vnl_var_process_timer), 120) << "the second slot waits";
        }
    }
    EXPECT_EQ(SlotField(0, vnl_var_count), 0);
    EXPECT_EQ(SlotField(1, vnl_var_count), 0);
    EXPECT_EQ(vnl::Member(Slot(1), vnl_var_item_id).Text(), "");
    EXPECT_EQ(SlotField(1, vnl_var_base_time), 0);
    EXPECT_EQ(SlotField(1, vnl_var_color), 16776960) << "an emptied slot keeps its colour";
    // More than two further souls' time: the emptied slots must not pay again, so the total stays
    // at 8 × 15 = 120.
    Step(300);
    EXPECT_EQ(Dust(), 120);
}

TEST_F(Well, ThePriceBonusRoundsHalvesToEven) {
    Away();
    // The butterfly's price is 15. At 50 % it is 22.5 and goes down to 22, at 30 % it is 19.5 and
    // goes up to 20; the two halves together tell rounding to even from rounding always up or
    // always down.
    const std::pair<double, double> cases[] = {{50, 22}, {30, 20}, {0, 15}, {100, 30}};
    for (const auto& [bonus, paid] : cases) {
        SCOPED_TRACE(bonus);
        SetGlobal("sell_price_bonus_percent", bonus);
        SetGlobal("dust", 0);
        ASSERT_TRUE(AddButterfly());
        ASSERT_TRUE(Transfer(1));
        Step(120);
        EXPECT_EQ(Dust(), paid);
    }
}

TEST_F(Well, ASpeedBonusAbove90ActsAs90) {
    Away();
    SetGlobal("shop_speed_bonus_percent", 95);
    ASSERT_TRUE(AddButterfly());
    ASSERT_TRUE(AddFish());
    ASSERT_TRUE(Transfer(2));
    // Ten percent of the time is left: 120 becomes 12 and the fish's 320 becomes 32. The reduced
    // time goes to max_timer, while base_time keeps the full 320.
    EXPECT_EQ(SlotField(0, vnl_var_max_timer), 12);
    EXPECT_EQ(SlotField(1, vnl_var_max_timer), 32);
    EXPECT_EQ(SlotField(1, vnl_var_base_time), 320);
    Step(12);
    EXPECT_EQ(Dust(), 15);
    // The fish waited while the butterfly was worked on, so its 32 steps begin only after the
    // first 12. It adds 25 to the 15.
    Step(32);
    EXPECT_EQ(Dust(), 40);
}

TEST_F(Well, ATransferStacksFirstThenFillsOneEmptySlotPerInventorySlot) {
    Away();
    // 3 fish onto a fish slot holding 3 of 4 and an empty slot: 1 and 2.
    for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE(AddFish());
    // Stacking needs a slot with the same item_id and room left. Slot 0 is made into such a slot
    // by hand: one of the three fish brings it to four, and the other two open slot 1 with their
    // own name, icon, price, colour and full timer.
    vnl::SetMember(Slot(0), vnl_var_item_id, "fish");
    vnl::SetMember(Slot(0), vnl_var_count, 3);
    vnl::SetMember(Slot(0), vnl_var_price, 25);
    ASSERT_TRUE(Transfer(3));
    EXPECT_EQ(SlotField(0, vnl_var_count), 4);
    EXPECT_EQ(SlotField(1, vnl_var_count), 2);
    EXPECT_EQ(vnl::Member(Slot(1), vnl_var_name).Text(), "рыбка");
    EXPECT_EQ(AssetIndex(vnl::Member(Slot(1), vnl_var_icon)), game::spr_icon_soul_fish);
    EXPECT_EQ(SlotField(1, vnl_var_price), 25);
    EXPECT_EQ(SlotField(1, vnl_var_color), 255);
    EXPECT_EQ(SlotField(1, vnl_var_process_timer), 320);
    EXPECT_EQ(Held(0), 0);
    EXPECT_EQ(vnl::Member(InventorySlot(0), vnl_var_name).Text(), "");
    EXPECT_EQ(vnl::Member(InventorySlot(0), vnl_var_icon).Real(), -1);
    EXPECT_EQ(vnl::Member(InventorySlot(0), vnl_var_price).Real(), 0);
    // The emptied inventory slot loses its name, icon and price but keeps its colour, just as an
    // emptied well slot does.
    EXPECT_EQ(vnl::Member(InventorySlot(0), vnl_var_color).Real(), 255);
}

TEST_F(Well, SixSoulsWithCapacityFourMoveFourNowAndTwoOnTheNextCall) {
    Away();
    // With stacks of up to eight, all six souls share one inventory slot. That slot may open only
    // one empty well slot per call, so the first call stops at four although slot 1 is free; the
    // second finds slot 0 full and opens slot 1 for the remaining two.
    SetGlobal("inv_max_stack", 8);
    for (int32_t i = 0; i < 6; ++i) ASSERT_TRUE(AddButterfly());
    ASSERT_TRUE(Transfer(6));
    EXPECT_EQ(SlotField(0, vnl_var_count), 4);
    EXPECT_EQ(SlotField(1, vnl_var_count), 0);
    EXPECT_EQ(Held(0), 2);
    ASSERT_TRUE(Transfer(6));
    EXPECT_EQ(SlotField(1, vnl_var_count), 2);
    EXPECT_EQ(Held(0), 0);
}

TEST_F(Well, ATransferThatMovesNothingIsSilentAndChangesNothing) {
    AtWell();
    Step();
    ClearRecords();
    EXPECT_FALSE(Transfer(vnl::Value())) << "an empty inventory";
    EXPECT_TRUE(Sounds().empty());
    for (int32_t i = 0; i < 8; ++i) ASSERT_TRUE(AddButterfly());
    // Eight butterflies fill two inventory stacks; the third slot gives the ninth a place.
    // Transfer(8) then fills both well slots and leaves that ninth soul behind as the one that
    // cannot move.
    SetGlobal("inv_max_slots", 3);
    ASSERT_TRUE(AddButterfly());
    ASSERT_TRUE(Transfer(8));
    ClearRecords();
    // A transfer that succeeds raises the pitch and adds a flight, so both are noted here to show
    // that the refused one touches neither.
    const double pitch = Shop(vnl_var_transfer_pitch);
    const int32_t flights = Length(Variable(Shop(), vnl_var_flying_items));
    EXPECT_FALSE(Transfer(1)) << "a full well";
    EXPECT_EQ(Held(2), 1);
    EXPECT_TRUE(Sounds().empty());
    EXPECT_EQ(Shop(vnl_var_transfer_pitch), pitch);
    EXPECT_EQ(Length(Variable(Shop(), vnl_var_flying_items)), flights);
}

TEST_F(Well, HoldingEPacesTheRepeatedTransfersAndDoublesTheBatch) {
    ManySouls();
    // A batch left over from an earlier hold must not carry into a new press, which has to start
    // again from one soul.
    Put(Shop(), vnl_var_batch_amount, 8);
    ASSERT_TRUE(PressE());
    EXPECT_EQ(Held(0), 499) << "a press moves exactly one soul";
    std::vector<int32_t> steps;
    std::vector<double> amounts;
    // PressE used up step 1, so counting goes on from 2. The first repeat comes at step 17 and
    // then one every 3 steps; after each five repeats the batch doubles, from 1 to 2, 4 and 8.
    for (int32_t step = 2; step <= 65; ++step) {
        const double before = Held(0);
        Step();
        if (Held(0) != before) {
            steps.push_back(step);
            amounts.push_back(before - Held(0));
        }
    }
    ReleaseKey(kKeyE);
    EXPECT_EQ(steps, (std::vector<int32_t>{17, 20, 23, 26, 29, 32, 35, 38, 41, 44, 47, 50, 53, 56, 59, 62, 65}));
    EXPECT_EQ(amounts, (std::vector<double>{1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 4, 4, 4, 4, 4, 8, 8}));
    Step(2);
    EXPECT_EQ(Shop(vnl_var_batch_amount), 1);
}

TEST_F(Well, AFullWellKeepsTheBatchAndReleasingResetsIt) {
    AtWell();
    ASSERT_TRUE(AddButterfly());
    SetHeld(0, 100);
    Step();
    ASSERT_TRUE(PressE());
    // 1 + five single transfers fill 6 of the 8 places; the doubled batch
    // fills the last two, and the next ones fail.
    Step(31);
    // The 31 steps end at step 32 of the hold: single souls at 17, 20, 23, 26 and 29, then a pair
    // at 32. With the press that makes 1 + 5 + 2 = 8, and 100 − 8 = 92.
    EXPECT_EQ(Held(0), 92);
    EXPECT_EQ(Shop(vnl_var_batch_amount), 2);
    // Long enough for more than five further repeats, which would double the batch again if failed
    // ones counted. It is still well short of the 120 steps after which a purified soul would free
    // a place.
    Step(20);
    EXPECT_EQ(Held(0), 92);
    EXPECT_EQ(Shop(vnl_var_batch_amount), 2);
    ReleaseKey(kKeyE);
    Step(2);
    EXPECT_EQ(Shop(vnl_var_batch_amount), 1);
}

TEST_F(Well, ThePitchRisesToTwoAndIsOneAgainInTheTwentiethStepAfterTheLastTransfer) {
    ManySouls();
    ASSERT_TRUE(PressE());
    int32_t step = 1;
    // The gaps between transfers, 16 steps after the press and 3 between repeats, stay below the
    // twenty that reset the pitch, so it climbs without a break. The bound of 200 ends the loop
    // should the transfers stop.
    while (Plays(game::snd_well_transfer) < 22 && step < 200) {
        Step();
        ++step;
    }
    ReleaseKey(kKeyE);
    const std::vector<double> pitches = TransferPitches();
    ASSERT_EQ(pitches.size(), 22u);
    // Each transfer is heard at the pitch before its own rise: 1 for the first, 1.95 for the
    // twentieth, 2 for the next. The one after would be 2.05 and is held at 2.
    for (size_t i = 0; i < 20; ++i) EXPECT_NEAR(pitches[i], 1 + 0.05 * double(i), 1e-9) << i;
    EXPECT_NEAR(pitches[20], 2, 1e-9);
    EXPECT_NEAR(pitches[21], 2, 1e-9);
    // The last transfer's step counts as the first of the twenty.
    Step(18);
    EXPECT_NEAR(Shop(vnl_var_transfer_pitch), 2, 1e-9);
    Step();
    EXPECT_EQ(Shop(vnl_var_transfer_pitch), 1);
}

TEST_F(Well, AFlightLeavesThePlayerMovesInItsFirstStepAndIsRemovedInItsFifteenth) {
    AtWell(30);
    ASSERT_TRUE(AddButterfly());
    Step();
    const double top = Shop(vnl_var_bbox_top);  // at rest, as the transfer sees it
    ASSERT_TRUE(PressE());
    ReleaseKey(kKeyE);
    const vnl::Value flights = Variable(Shop(), vnl_var_flying_items);
    ASSERT_EQ(Length(flights), 1);
    const vnl::Value flight = vnl::Index(flights, 0);
    // The flight is created and moved in the same step, so it already stands at 0.07 when first
    // seen.
    EXPECT_NEAR(vnl::Member(flight, vnl_var_progress).Real(), 0.07, 1e-9);
    EXPECT_EQ(vnl::Member(flight, vnl_var_start_x).Real(), hub_layout::kWell.x + 30);
    EXPECT_EQ(vnl::Member(flight, vnl_var_start_y).Real(), hub_layout::kWell.y - 16);
    EXPECT_EQ(vnl::Member(flight, vnl_var_target_x).Real(), hub_layout::kWell.x);
    EXPECT_EQ(vnl::Member(flight, vnl_var_target_y).Real(), top - 20);
    EXPECT_EQ(AssetIndex(vnl::Member(flight, vnl_var_icon)), game::spr_icon_soul_butterfly);
    EXPECT_EQ(vnl::Member(flight, vnl_var_color).Real(), 16776960);
    Step(13);
    ASSERT_EQ(Length(Variable(Shop(), vnl_var_flying_items)), 1);
    // Fourteen moves make 14 × 0.07 = 0.98, still below 1; the fifteenth would pass 1, and the
    // flight is removed. The handle taken earlier follows the live flight, so it need not be
    // fetched again.
    EXPECT_NEAR(vnl::Member(flight, vnl_var_progress).Real(), 0.98, 1e-9);
    Step();
    EXPECT_EQ(Length(Variable(Shop(), vnl_var_flying_items)), 0);
}

TEST_F(Well, ComingWithinReachChimesOnceAndTheProgressOfThePromptStopsAt23) {
    Away();
    Step();
    ClearRecords();
    AtWell(88);  // exactly the reach
    Step();
    ASSERT_EQ(Sounds(), std::vector<int32_t>{game::snd_relic_near});
    const auto chime = main_menu_fixture::CallsOf("audio_play_sound")[0];
    EXPECT_EQ(chime.args.size(), 3u) << "no gain given";
    EXPECT_EQ(chime.Arg(1), 1);
    ASSERT_EQ(CallsOf("audio_sound_pitch").size(), 1u);
    EXPECT_GE(CallsOf("audio_sound_pitch")[0].Arg(1), 0.85);
    EXPECT_LT(CallsOf("audio_sound_pitch")[0].Arg(1), 1.15);
    EXPECT_NEAR(Shop(vnl_var_prompt_progress), 0.2, 1e-9);
    // With the step above this makes 115 steps, and 115 × 0.2 = 23. The 20 steps after it leave
    // the progress where it is while prompt_time runs on to 135.
    Step(114);
    EXPECT_NEAR(Shop(vnl_var_prompt_progress), 23, 1e-6);
    Step(20);
    EXPECT_NEAR(Shop(vnl_var_prompt_progress), 23, 1e-6);
    EXPECT_EQ(Shop(vnl_var_prompt_time), 135);
    EXPECT_EQ(Sounds().size(), 1u);
    EXPECT_GT(Shop(vnl_var_cutout_radius), 240) << "the light opens within reach";
    // One pixel beyond the reach is enough to reset the prompt in a single step, with no fading
    // back.
    AtWell(89);
    Step();
    EXPECT_EQ(Shop(vnl_var_prompt_progress), 0);
    EXPECT_EQ(Shop(vnl_var_prompt_time), 0);
    EXPECT_FALSE(Variable(Shop(), vnl_var_player_in_zone).Bool());
    AtWell();
    Step();
    EXPECT_EQ(Plays(game::snd_relic_near), 2) << "every approach chimes";
}

TEST_F(Well, AWorkingWellWobblesLoopsItsSoundByTheDistanceAndBursts) {
    // 200 is beyond the reach of 88, so no chime or prompt mixes in, but within the 400 over which
    // the loop's gain falls to zero. The gain expected below is therefore 0.5 × 0.5 = 0.25.
    AtWell(200);
    Step();
    ClearRecords();
    ASSERT_TRUE(AddButterfly());
    ASSERT_TRUE(Transfer(1));
    Step();
    EXPECT_TRUE(Variable(Shop(), vnl_var_is_processing).Bool());
    EXPECT_NEAR(Shop(vnl_var_squash_angle), 0.15, 1e-9);
    // The scales are the instance's single-precision built-ins.
    EXPECT_NEAR(Shop(vnl_var_image_xscale), 1 - std::sin(0.15) * 0.05, 1e-6);
    EXPECT_NEAR(Shop(vnl_var_image_yscale), 1 + std::sin(0.15) * 0.05, 1e-6);
    // The loop starts looped and silent; its gain follows the distance at once.
    const auto plays = main_menu_fixture::CallsOf("audio_play_sound");
    ASSERT_FALSE(plays.empty());
    EXPECT_EQ(AssetIndex(plays.back().args[0]), game::snd_well_loop);
    EXPECT_EQ(plays.back().Arg(1), 1);
    EXPECT_TRUE(plays.back().args[2].Bool());
    EXPECT_EQ(plays.back().Arg(3), 0);
    const auto gains = CallsOf("audio_sound_gain");
    ASSERT_EQ(gains.size(), 1u);
    EXPECT_NEAR(gains[0].Arg(1), 0.5 * (1 - 200.0 / 400), 1e-9);
    EXPECT_EQ(gains[0].Arg(2), 0);
    // A burst in the first working step, then one every 15 steps, at the
    // light's height.
    const auto bursts = CallsOf("part_particles_burst");
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(bursts[0].Arg(1), hub_layout::kWell.x);
    EXPECT_EQ(bursts[0].Arg(2), hub_layout::kWell.y - 60);
    EXPECT_EQ(AssetIndex(bursts[0].args[3]), game::ps_well_burst);
    EXPECT_TRUE(RValue_Equal(bursts[0].args[0].Raw(), Variable(Shop(), vnl_var_shop_particle_sys).Raw()));
    Step(14);
    EXPECT_EQ(CallsOf("part_particles_burst").size(), 1u);
    Step();
    EXPECT_EQ(CallsOf("part_particles_burst").size(), 2u);
    // Idle again after the soul: the wobble relaxes.
    Step(200);
    EXPECT_FALSE(Variable(Shop(), vnl_var_is_processing).Bool());
    EXPECT_EQ(Shop(vnl_var_squash_angle), 0);
    EXPECT_NEAR(Shop(vnl_var_image_xscale), 1, 1e-4);
    EXPECT_EQ(Global("dust").Real(), 15);
}

TEST_F(Well, OutsideItsRoomTheSlotsPayWithoutFeedbackAndTheReturningHubKeepsTheOneWell) {
    AtWell();
    ASSERT_TRUE(AddButterfly());
    ASSERT_TRUE(AddButterfly());
    ASSERT_TRUE(Transfer(2));
    Step(10);
    const double id = Shop().Real();
    const vnl::Value slots = Variable(Shop(), vnl_var_shop_slots);
    Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_biome_1)});
    Step();
    ASSERT_EQ(Room(), game::rm_biome_1);
    ASSERT_EQ(Number(game::obj_shop), 1);
    EXPECT_EQ(Shop().Real(), id);
    // A keeper on the well's spot out here is not within reach of it.
    const vnl::Value keeper = Call(vnl_fn_instance_create_depth,
                                   {hub_layout::kWell.x, hub_layout::kWell.y, 0, Object(game::obj_player)});
    // Values the well would not hold by itself at rest: the radius must stay at 123, since the
    // light is not eased out here, while the scale must move from 0.9 towards 1.
    Put(Shop(), vnl_var_cutout_radius, 123);
    Put(Shop(), vnl_var_image_xscale, 0.9);
    Step();
    ClearRecords();
    PressKey(kKeyE);
    // Read after the steps that led here, so that exactly one step lies between the two readings
    // of the timer.
    const double timer = SlotField(0, vnl_var_process_timer);
    Step();
    ReleaseKey(kKeyE);
    EXPECT_EQ(SlotField(0, vnl_var_process_timer), timer - 1) << "the slot works on";
    EXPECT_EQ(Shop(vnl_var_prompt_progress), 0);
    EXPECT_FALSE(Variable(Shop(), vnl_var_player_in_zone).Bool());
    EXPECT_EQ(Shop(vnl_var_cutout_radius), 123) << "no light easing";
    EXPECT_LT(Shop(vnl_var_image_xscale), 1) << "the wobble relaxes";
    EXPECT_EQ(Shop(vnl_var_squash_angle), 0);
    const int32_t left = int32_t(SlotField(0, vnl_var_process_timer));
    Step(left - 1);
    EXPECT_EQ(Global("dust").Real(), 0);
    Step();
    EXPECT_EQ(Global("dust").Real(), 15);
    EXPECT_EQ(Plays(game::snd_well_loop), 0);
    EXPECT_EQ(Plays(game::snd_relic_near), 0);
    EXPECT_TRUE(CallsOf("part_particles_burst").empty());
    EXPECT_TRUE(Call(vnl_fn_instance_exists, {keeper}).Bool());

    Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_lighthouse)});
    Step(2);
    ASSERT_EQ(Room(), game::rm_lighthouse);
    EXPECT_EQ(Number(game::obj_shop), 1) << "the hub's placed copy destroyed itself";
    EXPECT_EQ(Shop().Real(), id);
    EXPECT_TRUE(RValue_Equal(Variable(Shop(), vnl_var_shop_slots).Raw(), slots.Raw()));
    // One of the two souls was paid for in the other room; the second is still being worked on, so
    // the well came back with its contents and not with fresh slots.
    EXPECT_EQ(SlotField(0, vnl_var_count), 1);
    EXPECT_GE(Plays(game::snd_well_loop), 1) << "the working sound starts again";
}

TEST_F(Well, ASecondWellLeavesNoTrace) {
    const double id = Shop().Real();
    const vnl::Value copy =
        Call(vnl_fn_instance_create_depth, {hub_layout::kWell.x, hub_layout::kWell.y, 0, Object(game::obj_shop)});
    // No step has run since the creation, so the copy must already have destroyed itself while it
    // was being created, before it made a particle system or a sound.
    EXPECT_FALSE(Call(vnl_fn_instance_exists, {copy}).Bool());
    EXPECT_EQ(Number(game::obj_shop), 1);
    EXPECT_EQ(Shop().Real(), id);
    EXPECT_TRUE(CallsOf("part_system_create").empty());
    EXPECT_TRUE(Sounds().empty());
}

TEST_F(Well, TheSlotsGrowToTheLimitAndNeverShrink) {
    Away();
    // The cases build on each other: 3 after 5 shows that slots are not taken away, infinity and
    // NaN must add none, and 6 at the end shows that growth still works after them.
    const std::pair<double, int32_t> cases[] = {{5, 5},
                                                {3, 5},
                                                {std::numeric_limits<double>::infinity(), 5},
                                                {std::numeric_limits<double>::quiet_NaN(), 5},
                                                {6, 6}};
    for (const auto& [limit, slots] : cases) {
        SCOPED_TRACE(limit);
        SetGlobal("shop_max_slots", limit);
        Step();
        EXPECT_EQ(Slots(), slots);
    }
    EXPECT_EQ(vnl::Member(Slot(5), vnl_var_item_id).Text(), "");
}

}  // namespace well_test

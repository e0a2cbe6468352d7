// The well's Draw in the real start-up on the game's data with the hub's
// instances (hub_objects_fixture.h), read from the record of the drawing
// built-ins: the event is run on the hub's own well after the slots,
// flights and keeper are set, or frames are run where the Step's own
// counters matter. Nothing outside its room; the slot panel's boxes by slot
// count; icons, counts and the bars of the working slots; the flights on
// their arch; the prompt at the reach's edge and its first letter.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runner/core/instance_ids.h"
#include "tests/game/code/draw_record.h"
#include "tests/game/code/hub_objects_fixture.h"

namespace well_draw_test {

VNL_VAR(shop_slots);
VNL_VAR(flying_items);
VNL_VAR(icon);
VNL_VAR(color);
VNL_VAR(count);
VNL_VAR(max_timer);
VNL_VAR(process_timer);
VNL_VAR(progress);
VNL_VAR(prompt_progress);
VNL_VAR(bbox_top);
VNL_VAR(x);
VNL_VAR(y);
VNL_FUNC(room_goto);
VNL_FUNC(sprite_get_width);
VNL_FUNC(sprite_get_height);
VNL_FUNC(string_width);
VNL_FUNC(draw_set_font);
VNL_FUNC(array_push);

using draw_record::Draw;
using draw_record::DrawsOf;
using main_menu_fixture::AssetIndex;

constexpr double kBlack = 0, kWhite = 0xFFFFFF, kYellow = 0x00FFFF, kGreen = 0x00FF00;

// A drawn rectangle: corners and whether it is an outline.
struct Box {
    double x1, y1, x2, y2;
    bool outline;
    double colour, alpha;
};

class WellDraw : public hub_objects_fixture::HubObjectsRun {
protected:
    void SetUp() override {
        HubObjectsRun::SetUp();
        draw_record::Install(false);
    }
    vnl::Value Shop() { return First(game::obj_shop); }
    double Of(const LinkRecord& variable) { return Get(Shop(), variable); }
    // n fresh, empty slots.
    void MakeSlots(int32_t n) {
        vnl::Frame f("well_draw_test", nullptr, nullptr);
        vnl::Value slots = vnl::Array(f, {});
        for (int32_t i = 0; i < n; ++i) {
            vnl::CallArgs(f, vnl_fn_array_push, {slots, vnl::New(f, vnl_self_vnl_Script_ShopSlot)});
        }
        Put(Shop(), vnl_var_shop_slots, slots);
    }
    vnl::Value Slot(int32_t i) { return Element(Shop(), vnl_var_shop_slots, i); }
    void Fill(int32_t i, double count, int32_t icon, double colour, double timer, double maxTimer) {
        const vnl::Value slot = Slot(i);
        vnl::SetMember(slot, vnl_var_count, count);
        vnl::SetMember(slot, vnl_var_icon, game::AssetRef(game::AssetType::Sprite, icon));
        vnl::SetMember(slot, vnl_var_color, colour);
        vnl::SetMember(slot, vnl_var_process_timer, timer);
        vnl::SetMember(slot, vnl_var_max_timer, maxTimer);
    }
    // Runs the well's Draw once on an empty record.
    void DrawWell() {
        main_menu_fixture::Recorded().clear();
        CInstance* self = Instance_FindById(Shop().Int());
        vnl_Object_obj_shop_Draw_0(self, self);
    }
    std::vector<Box> Boxes() {
        std::vector<Box> out;
        for (const Draw& d : DrawsOf("draw_rectangle")) {
            out.push_back({d.Arg(0), d.Arg(1), d.Arg(2), d.Arg(3), d.args[4].Bool(), d.colour, d.alpha});
        }
        return out;
    }
    double SpriteW(int32_t sprite) {
        return Call(vnl_fn_sprite_get_width, {game::AssetRef(game::AssetType::Sprite, sprite)}).Real();
    }
    double SpriteH(int32_t sprite) {
        return Call(vnl_fn_sprite_get_height, {game::AssetRef(game::AssetType::Sprite, sprite)}).Real();
    }
    // Letters of the prompt drawn (each letter's last, white stamp).
    int32_t PromptLetters() {
        int32_t letters = 0;
        for (const Draw& d : DrawsOf("draw_text_color")) letters += d.Arg(4) == kWhite && d.Arg(3) == kWhite;
        return letters;
    }
};

// The panel's boxes by slot count: centred on the well, rows of up to five,
// 20 pixels above the bounding box; each a black box at 0.6 under a white
// outline at 0.8; an empty slot shows only its box.
TEST_F(WellDraw, ThePanelLaysOutItsBoxesRowByRowAboveTheWell) {
    const double x = Of(vnl_var_x);
    const double top = Of(vnl_var_bbox_top);
    const struct {
        int32_t slots;
        std::vector<std::pair<double, double>> corners;  // each box's top left, relative to (x, bbox_top)
    } cases[] = {
        {2, {{-39, -56}, {3, -56}}},
        {3, {{-60, -56}, {-18, -56}, {24, -56}}},
        {6, {{-102, -98}, {-60, -98}, {-18, -98}, {24, -98}, {66, -98}, {-102, -56}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slots);
        MakeSlots(c.slots);
        DrawWell();
        const std::vector<Box> boxes = Boxes();
        ASSERT_EQ(boxes.size(), c.corners.size() * 2);
        for (size_t i = 0; i < c.corners.size(); ++i) {
            const Box& fill = boxes[2 * i];
            const Box& edge = boxes[2 * i + 1];
            EXPECT_EQ(fill.x1, x + c.corners[i].first) << i;
            EXPECT_EQ(fill.y1, top + c.corners[i].second) << i;
            EXPECT_EQ(fill.x2, fill.x1 + 36);
            EXPECT_EQ(fill.y2, fill.y1 + 36);
            EXPECT_FALSE(fill.outline);
            EXPECT_EQ(fill.colour, kBlack);
            EXPECT_EQ(fill.alpha, 0.6);
            EXPECT_TRUE(edge.outline);
            EXPECT_EQ(edge.x1, fill.x1);
            EXPECT_EQ(edge.y2, fill.y2);
            EXPECT_EQ(edge.colour, kWhite);
            EXPECT_EQ(edge.alpha, 0.8);
        }
        EXPECT_TRUE(DrawsOf("draw_sprite_ext").empty()) << "empty slots: boxes only";
        EXPECT_TRUE(DrawsOf("draw_text").empty());
    }
    // Two slots: 78 by 36, lower edge 20 above the bounding box.
    MakeSlots(2);
    DrawWell();
    const std::vector<Box> boxes = Boxes();
    EXPECT_EQ(boxes.front().x1, x - 39);
    EXPECT_EQ(boxes.back().x2, x + 39);
    EXPECT_EQ(boxes.back().y2, top - 20);
}

// Slots holding souls: the icon centred at 0.6 in the slot's colour, the
// count in yellow at the outline's 0.8 in font 5 from the lower right; a
// bar only on the first shop_simultaneous_slots slots holding souls; an
// emptied slot keeps only its box whatever its leftovers.
TEST_F(WellDraw, OnlyTheWorkingSlotsCarryABarAndCountsAreYellowAtTheOutlinesAlpha) {
    SetGlobal("shop_simultaneous_slots", 1);
    MakeSlots(3);
    Fill(0, 0, game::spr_icon_soul_fish, 255, 10, 60);  // emptied, leftovers kept
    Fill(1, 4, game::spr_icon_soul_butterfly, 16776960, 30, 120);
    Fill(2, 12, game::spr_icon_soul_fish, 255, 80, 320);
    DrawWell();
    const double x = Of(vnl_var_x);
    const double top = Of(vnl_var_bbox_top) - 56;
    const double left = x - 60;
    const std::vector<Draw> icons = DrawsOf("draw_sprite_ext");
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(AssetIndex(icons[0].args[0]), game::spr_icon_soul_butterfly);
    const double sx1 = left + 42;
    EXPECT_DOUBLE_EQ(icons[0].Arg(2), sx1 + 18 - SpriteW(game::spr_icon_soul_butterfly) * 0.6 / 2);
    EXPECT_DOUBLE_EQ(icons[0].Arg(3), top + 18 - SpriteH(game::spr_icon_soul_butterfly) * 0.6 / 2);
    EXPECT_EQ(icons[0].Arg(4), 0.6);
    EXPECT_EQ(icons[0].Arg(5), 0.6);
    EXPECT_EQ(icons[0].Arg(7), 16776960);
    EXPECT_EQ(icons[0].Arg(8), 1);
    const std::vector<Draw> counts = DrawsOf("draw_text");
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].Text(2), "4");
    EXPECT_EQ(counts[1].Text(2), "12");
    EXPECT_EQ(counts[0].Arg(0), sx1 + 34);
    EXPECT_EQ(counts[0].Arg(1), top + 34);
    EXPECT_EQ(counts[0].colour, kYellow);
    EXPECT_EQ(counts[0].alpha, 0.8);
    EXPECT_EQ(counts[0].halign, 2);
    EXPECT_EQ(counts[0].valign, 2);
    // Boxes: 3 × (fill, outline) and one bar, on the first slot with souls.
    const std::vector<Box> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 7u);
    const Box& bar = boxes[4];
    const double p = 1 - 30.0 / 120;
    EXPECT_EQ(bar.x1, sx1 + 2);
    EXPECT_EQ(bar.y1, top + 31);
    EXPECT_EQ(bar.x2, sx1 + 2 + 32 * p);
    EXPECT_EQ(bar.y2, top + 34);
    EXPECT_FALSE(bar.outline);
    EXPECT_EQ(bar.colour, kGreen);
    EXPECT_EQ(bar.alpha, 0.9);
    // Two working slots: both bars.
    SetGlobal("shop_simultaneous_slots", 2);
    DrawWell();
    EXPECT_EQ(Boxes().size(), 8u);
    // Afterwards: alpha 1, left and top.
    EXPECT_EQ(draw_record::LastSet("draw_set_alpha", -1), 1);
    EXPECT_EQ(draw_record::LastSet("draw_set_halign", -1), 0);
    EXPECT_EQ(draw_record::LastSet("draw_set_valign", -1), 0);
}

// A flight at progress t is drawn at the lerp of its ends, raised by
// sin(t π) × 25, centred, at 0.6 in its colour; a flight whose icon is no
// sprite draws nothing.
TEST_F(WellDraw, FlightsFollowTheirArchAndAFlightWithoutASpriteIsSkipped) {
    MakeSlots(0);
    vnl::Frame f("well_draw_test", nullptr, nullptr);
    const vnl::Value fish = game::AssetRef(game::AssetType::Sprite, game::spr_icon_soul_fish);
    const vnl::Value flight = vnl::New(f, vnl_self_vnl_Script_FlyingItem, 100, 200, 300, 100, fish, 255);
    const vnl::Value lost = vnl::New(f, vnl_self_vnl_Script_FlyingItem, 100, 200, 300, 100, -1, 255);
    vnl::SetMember(flight, vnl_var_progress, 0.5);
    Put(Shop(), vnl_var_flying_items, vnl::Array(f, {lost, flight}));
    DrawWell();
    const std::vector<Draw> icons = DrawsOf("draw_sprite_ext");
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_DOUBLE_EQ(icons[0].Arg(2), 200 - SpriteW(game::spr_icon_soul_fish) * 0.3);
    EXPECT_DOUBLE_EQ(icons[0].Arg(3), 150 - 25 - SpriteH(game::spr_icon_soul_fish) * 0.3);
    EXPECT_EQ(icons[0].Arg(7), 255);
    EXPECT_TRUE(Boxes().empty()) << "no slots, no panel";
}

// The prompt at exactly the reach (88) and not beyond it; its letters start
// from x − tw / 2 − 100 in font 4, 100 above the well.
TEST_F(WellDraw, ThePromptIsDrawnAtExactly88AndNotBeyond) {
    const double x = Of(vnl_var_x), y = Of(vnl_var_y);
    Put(Shop(), vnl_var_prompt_progress, 23);
    PlacePlayer(x + 88, y);
    DrawWell();
    EXPECT_EQ(PromptLetters(), 3);
    Call(vnl_fn_draw_set_font, {game::AssetRef(game::AssetType::Font, game::fnt_main)});
    const double tw = Call(vnl_fn_string_width, {"[E]"}).Real();
    const std::vector<Draw> letters = DrawsOf("draw_text_color");
    ASSERT_FALSE(letters.empty());
    // The first letter settled at 23 (progress past it 22 × 0.05 ≥ 1).
    const Draw& first = letters[letters.size() / 3 - 1];  // the first letter's white stamp
    EXPECT_EQ(first.Text(2), "[");
    EXPECT_NEAR(first.Arg(0), x - tw / 2 - 100, 1e-9);
    PlacePlayer(x + 88.01, y);
    DrawWell();
    EXPECT_EQ(PromptLetters(), 0);
}

// In the running hub: no letter on the first four steps in reach, the
// first on the fifth (0.2 a step).
TEST_F(WellDraw, AFreshPromptShowsItsFirstLetterOnTheFifthStepInReach) {
    PlacePlayer(100, Of(vnl_var_y));
    Step(2);
    PlacePlayer(Of(vnl_var_x) + 40, Of(vnl_var_y));
    for (int32_t step = 1; step <= 5; ++step) {
        main_menu_fixture::Recorded().clear();
        Step();
        EXPECT_EQ(PromptLetters(), step < 5 ? 0 : 1) << "step " << step;
    }
}

// The persistent well draws nothing at all, not even its sprite, in any
// room but its own; in its own room the same event draws the sprite.
TEST_F(WellDraw, OutsideItsRoomTheWellDrawsNothingAtAll) {
    DrawWell();
    EXPECT_EQ(DrawsOf("draw_self").size(), 1u);
    Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_skill_tree)});
    Step(2);
    ASSERT_EQ(Room(), game::rm_skill_tree);
    ASSERT_TRUE(Call(vnl_fn_instance_exists, {Object(game::obj_shop)}).Bool());
    DrawWell();
    EXPECT_TRUE(main_menu_fixture::Recorded().empty());
}

}  // namespace well_draw_test

// The hub's entry into the skill tree, obj_upgrade_tree, in the real runner
// on the game's data started in the hub, with the game's own code: the
// keeper moved onto the entry and off it, E pressed as the window hands
// keys over. The chime, the prompt's counters and the eased light, what E
// does where, the tutorial it starts, and its drawing read from the record
// of the built-ins it called and from the null device's record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/gfx/gfx_device.h"
#include "runner/input/input_messages.h"
#include "tests/game/code/main_menu_fixture.h"
#include "tests/game/code/shader_record.h"
#include "tests/game/hub_layout.h"

namespace upgrade_tree_test {

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(image_xscale);
VNL_VAR(image_yscale);
VNL_VAR(timer);
VNL_VAR(prompt_progress);
VNL_VAR(prompt_time);
VNL_VAR(player_in_zone);
VNL_VAR(cutout_radius);
VNL_VAR(bloom_intensity);
VNL_VAR(bloom_softness);
VNL_VAR(bloom_radius);
VNL_VAR(light_origin_x);
VNL_VAR(light_origin_y);
VNL_VAR(target_room);
VNL_VAR(type);
VNL_VAR(fade_speed);
VNL_FUNC(instance_create_depth);
VNL_FUNC(instance_destroy);

using main_menu_fixture::AssetIndex;
using main_menu_fixture::CallsOf;
using main_menu_fixture::Plays;
using main_menu_fixture::Recorded;
using main_menu_fixture::Seen;

constexpr int32_t kKeyE = 69;

vnl::Value Object(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }

// prompt_progress after n steps in the zone: 0.2 a step while below 13.
double PromptAfter(int32_t steps) {
    double progress = 0;
    for (int32_t i = 0; i < steps; ++i) {
        if (game::Less(progress, 13)) progress += 0.2;
    }
    return progress;
}

class UpgradeTree : public main_menu_fixture::MenuRun {
protected:
    void StartHub() {
        ASSERT_TRUE(Start({5, 0, 1, 2, 3, 4, 6, 7, 8, 9})) << AllText();
        ASSERT_EQ(Room(), game::rm_lighthouse);
        Step(2);
        main_menu_fixture::InstallRecorders(std::make_index_sequence<std::size(main_menu_fixture::kRecordedNames)>());
        Recorded().clear();
    }
    static NullGfxDevice& Device() { return *dynamic_cast<NullGfxDevice*>(g_pDevice); }
    vnl::Value Entry() { return First(game::obj_upgrade_tree); }
    double Get(const LinkRecord& variable) { return Variable(Entry(), variable).Real(); }
    void Put(const vnl::Value& instance, const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("upgrade_tree_test", nullptr, nullptr);
        vnl::SetOn(f, instance, variable, value);
    }
    void KeeperAt(const hub_layout::Point& at) {
        const vnl::Value keeper = First(game::obj_player);
        ASSERT_NE(keeper.Real(), -4);
        Put(keeper, vnl_var_x, at.x);
        Put(keeper, vnl_var_y, at.y);
    }
    // E down for the next step, up again after it.
    void PressE() {
        IO_OnKeyDown(kKeyE, 0, false);
        Step();
        IO_OnKeyUp(kKeyE, 0);
    }
    int32_t Count(int32_t object) { return Call(vnl_fn_instance_number, {Object(object)}).Int(); }
};

// Entering chimes once at a pitch in 0.8..1.2 and starts the prompt, which
// stops growing at the first value not below 13 while its clock runs on;
// the light opens by 8 % of the way a step. Leaving resets the prompt at
// once; entering again chimes again. Without a keeper the prompt keeps its
// values and the light closes.
TEST_F(UpgradeTree, ChimePromptAndLight) {
    StartHub();
    EXPECT_EQ(Get(vnl_var_bloom_softness), 3);
    EXPECT_EQ(Get(vnl_var_bloom_radius), 100);  // the parent's
    EXPECT_EQ(Get(vnl_var_light_origin_x), hub_layout::kSkillTree.x + 100);
    EXPECT_EQ(Get(vnl_var_light_origin_y), hub_layout::kSkillTree.y + 100);
    EXPECT_EQ(Get(vnl_var_cutout_radius), 0);
    KeeperAt(hub_layout::kSpawnFromTree);
    Step();
    EXPECT_EQ(Plays(game::snd_relic_near), 1);
    for (const Seen& call : CallsOf("audio_play_sound")) {
        if (AssetIndex(call.args[0]) != game::snd_relic_near) continue;
        EXPECT_EQ(call.Arg(1), 1);  // priority
        EXPECT_FALSE(call.args[2].Bool());
        EXPECT_EQ(call.Arg(3), 1);  // full gain, not the effects' volume
    }
    const std::vector<Seen> pitch = CallsOf("audio_sound_pitch");
    ASSERT_EQ(pitch.size(), 1u);
    EXPECT_GE(pitch[0].Arg(1), 0.8);
    EXPECT_LT(pitch[0].Arg(1), 1.2);
    EXPECT_TRUE(Variable(Entry(), vnl_var_player_in_zone).Bool());
    EXPECT_DOUBLE_EQ(Get(vnl_var_prompt_progress), 0.2);
    EXPECT_EQ(Get(vnl_var_prompt_time), 1);
    EXPECT_NEAR(Get(vnl_var_cutout_radius), 150 * 0.08, 1e-9);
    EXPECT_NEAR(Get(vnl_var_bloom_intensity), 0.08, 1e-9);

    Step(99);
    EXPECT_EQ(Plays(game::snd_relic_near), 1);
    EXPECT_EQ(Get(vnl_var_prompt_progress), PromptAfter(100));
    EXPECT_FALSE(game::Less(Get(vnl_var_prompt_progress), 13));
    EXPECT_LT(Get(vnl_var_prompt_progress), 13.2);
    EXPECT_EQ(Get(vnl_var_prompt_time), 100);
    EXPECT_NEAR(Get(vnl_var_cutout_radius), 150 * (1 - std::pow(0.92, 100)), 1e-6);

    KeeperAt(hub_layout::kSpawnFromCave);
    Step();
    EXPECT_FALSE(Variable(Entry(), vnl_var_player_in_zone).Bool());
    EXPECT_EQ(Get(vnl_var_prompt_progress), 0);
    EXPECT_EQ(Get(vnl_var_prompt_time), 0);
    const double open = 150 * (1 - std::pow(0.92, 100));
    EXPECT_NEAR(Get(vnl_var_cutout_radius), open * 0.92, 1e-6);

    KeeperAt(hub_layout::kSpawnFromTree);
    Step();
    EXPECT_EQ(Plays(game::snd_relic_near), 2);
    EXPECT_DOUBLE_EQ(Get(vnl_var_prompt_progress), 0.2);
    Step(20);
    const double progress = Get(vnl_var_prompt_progress), radius = Get(vnl_var_cutout_radius);

    Call(vnl_fn_instance_destroy, {First(game::obj_player)});
    Step(10);
    EXPECT_EQ(Get(vnl_var_prompt_progress), progress);
    EXPECT_EQ(Get(vnl_var_prompt_time), 21);
    EXPECT_TRUE(Variable(Entry(), vnl_var_player_in_zone).Bool());
    EXPECT_NEAR(Get(vnl_var_cutout_radius), radius * std::pow(0.92, 10), 1e-6);
    EXPECT_EQ(Plays(game::snd_relic_near), 2);
}

// E: away from the entry nothing happens; with a target room that does not
// exist, nothing either, not even a sound; on the step the keeper enters,
// sound 66 at priority 10 and the effects' gain, the chime on that same
// step and a 60-step "shards" transition to the skill tree.
TEST_F(UpgradeTree, EOnlyAtTheEntryAndOnlyToARoomThatExists) {
    StartHub();
    SetGlobal("sfx_volume", 0.25);
    KeeperAt(hub_layout::kSpawnFromCave);
    Step();
    PressE();
    Step(2);
    EXPECT_EQ(Plays(game::snd_tree_enter), 0);
    EXPECT_EQ(Count(game::obj_transition), 0);

    Put(Entry(), vnl_var_target_room, 999);
    KeeperAt(hub_layout::kSpawnFromTree);
    Step();
    PressE();
    EXPECT_EQ(Plays(game::snd_tree_enter), 0);
    EXPECT_EQ(Count(game::obj_transition), 0);

    Put(Entry(), vnl_var_target_room, game::AssetRef(game::AssetType::Room, game::rm_skill_tree));
    KeeperAt(hub_layout::kSpawnFromCave);
    Step();
    Recorded().clear();
    KeeperAt(hub_layout::kSpawnFromTree);
    PressE();
    EXPECT_EQ(Plays(game::snd_relic_near), 1);
    ASSERT_EQ(Plays(game::snd_tree_enter), 1);
    for (const Seen& call : CallsOf("audio_play_sound")) {
        if (AssetIndex(call.args[0]) != game::snd_tree_enter) continue;
        EXPECT_EQ(call.Arg(1), 10);
        EXPECT_FALSE(call.args[2].Bool());
        EXPECT_EQ(call.Arg(3), 0.25);
    }
    ASSERT_EQ(Count(game::obj_transition), 1);
    const vnl::Value transition = First(game::obj_transition);
    EXPECT_EQ(AssetIndex(Variable(transition, vnl_var_target_room)), game::rm_skill_tree);
    EXPECT_EQ(Variable(transition, vnl_var_type).Text(), "shards");
    EXPECT_DOUBLE_EQ(Variable(transition, vnl_var_fade_speed).Real(), 1.0 / 60);
}

// One tutorial instance at the entry for each entry made while the tutorial
// is not completed, none once it is.
TEST_F(UpgradeTree, ATutorialForEachEntryWhileNotCompleted) {
    StartHub();
    EXPECT_EQ(Count(game::obj_tutorial), 1);  // the hub's own entry, on a new game
    const struct {
        bool completed;
        int32_t more;
    } cases[] = {{true, 0}, {false, 1}, {false, 1}, {true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.completed);
        SetGlobal("tutorial_completed", c.completed);
        const int32_t before = Count(game::obj_tutorial);
        Call(vnl_fn_instance_create_depth, {300, 400, 0, Object(game::obj_upgrade_tree)});
        EXPECT_EQ(Count(game::obj_tutorial), before + c.more);
    }
    EXPECT_EQ(Variable(First(game::obj_tutorial), vnl_var_x).Real(), hub_layout::kSkillTree.x);
}

// The drawing: font 4, then (with the keeper there) the prompt through
// draw_animated_text below the entry, and after it the sprite's frame 0
// through shader 35 with its uniforms; u_resolution counts the scale twice.
TEST_F(UpgradeTree, DrawsThePromptThenTheSpriteThroughItsShader) {
    StartHub();
    Put(Entry(), vnl_var_image_xscale, 2);
    Put(Entry(), vnl_var_image_yscale, 0.5);
    KeeperAt(hub_layout::kSpawnFromTree);
    Step(20);
    Recorded().clear();
    Device().ClearRecord();
    Step();
    const std::vector<Seen>& calls = Recorded();
    size_t font = calls.size(), prompt = calls.size(), shader = calls.size(), sprite = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        const Seen& call = calls[i];
        if (call.name == "draw_set_font" && AssetIndex(call.args[0]) == game::fnt_main && font == calls.size()) font = i;
        if (call.name == "draw_text_color" && call.Text(2) == "[" && prompt == calls.size()) prompt = i;
        if (call.name == "shader_set" && AssetIndex(call.args[0]) == game::shd_upgrade_tree) shader = i;
        if (call.name == "draw_sprite_ext" && AssetIndex(call.args[0]) == game::spr_upgrade_tree) sprite = i;
    }
    ASSERT_LT(sprite, calls.size());
    EXPECT_LT(font, prompt);
    EXPECT_LT(prompt, shader);
    EXPECT_LT(shader, sprite);
    const Seen& drawn = calls[sprite];
    EXPECT_EQ(drawn.Arg(1), 0);
    EXPECT_EQ(drawn.Arg(2), hub_layout::kSkillTree.x);
    EXPECT_EQ(drawn.Arg(3), hub_layout::kSkillTree.y);
    EXPECT_EQ(drawn.Arg(4), 2);
    EXPECT_EQ(drawn.Arg(5), 0.5);
    EXPECT_EQ(drawn.Arg(7), 0xFFFFFF);
    EXPECT_EQ(drawn.Arg(8), 1);

    const std::vector<NullGfxDraw> draws = shader_record::DrawsThrough(game::shd_upgrade_tree, Device().Draws());
    ASSERT_EQ(draws.size(), 1u);
    const auto uniform = [&](const char* name, int count) {
        return shader_record::Uniform(game::shd_upgrade_tree, draws[0], name, count);
    };
    // The sprite is 96 x 128: sprite_width 192 and sprite_height 64 at this scale.
    EXPECT_EQ(uniform("u_resolution", 2), (std::vector<float>{384, 32}));
    EXPECT_EQ(uniform("u_pixel_size", 1), (std::vector<float>{1.5f}));
    EXPECT_EQ(uniform("u_pixel_mode", 1), (std::vector<float>{float(Global("pixel_mode").Real())}));
    EXPECT_EQ(uniform("u_time", 1), (std::vector<float>{float(Get(vnl_var_timer))}));
    EXPECT_GT(Get(vnl_var_timer), 0);

    // Away from the entry no prompt is drawn, the sprite still is.
    KeeperAt(hub_layout::kSpawnFromCave);
    Step();
    Recorded().clear();
    Step();
    const std::vector<Seen> texts = CallsOf("draw_text_color");
    EXPECT_TRUE(std::none_of(texts.begin(), texts.end(), [](const Seen& call) { return call.Text(2) == "["; }));
    EXPECT_EQ(std::count_if(Recorded().begin(), Recorded().end(),
                            [](const Seen& call) {
                                return call.name == "draw_sprite_ext" &&
                                       AssetIndex(call.args[0]) == game::spr_upgrade_tree;
                            }),
              1);
}

}  // namespace upgrade_tree_test

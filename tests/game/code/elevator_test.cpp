// The hub's lift and its button with the real keeper (its own events, keys
// as the window hands them over) in the player's fixture room, where the
// lift stands on the floor with its lower stop there and its upper stop
// above: a held press starts the ascent on its 61st step; the lift carries
// its rider up, waits at the top while ridden and goes down when left; it
// turns back when the rider leaves it on the way up; going down it keeps
// clear of a keeper below and keeps a rider on its top; the button's looks
// and sounds; the gears' damped spring and the motor's stop with its two
// puffs; and the lift without its upper stop or without a keeper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/hub/elevator_shared.h"
#include "tests/game/code/player_fixture.h"

namespace elevator_test {

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(vsp);
VNL_VAR(bbox_top);
VNL_VAR(bbox_bottom);
VNL_VAR(state);
VNL_VAR(gear_angle);
VNL_VAR(sprite_index);
VNL_VAR(visual_y_offset);
VNL_VAR(is_holding);
VNL_VAR(press_timer);
VNL_VAR(approach);
VNL_FUNC(instance_destroy);
VNL_FUNC(effect_create_depth);
VNL_FUNC(audio_stop_all);

// The fixture room's floor (the keeper stands on it at x 168) and the two
// stops of the lift placed there.
constexpr double kFloorY = 192, kLiftX = 168, kTopY = 100;

enum class Without { Nothing, TopAnchor, Player };

// The player's fixture data with the lift and its stops added to room 0.
const std::vector<uint8_t>& LiftBytes(Without without) {
    static std::map<Without, std::vector<uint8_t>> made;
    auto found = made.find(without);
    if (found != made.end()) return found->second;
    databuild::Description d = player_fixture::FixtureDescription();
    databuild::RoomDescription& room = (*d.rooms)[0];
    int32_t nextId = int32_t(d.header->lastInstanceId);
    for (const databuild::RoomDescription& r : *d.rooms) {
        for (const databuild::RoomInstance& placed : r.instances) nextId = std::max(nextId, placed.id + 1);
    }
    databuild::LayerRecord* layer = nullptr;
    for (databuild::LayerRecord& candidate : room.layers) {
        if (candidate.name == std::string("Instances")) layer = &candidate;
    }
    const auto place = [&](int32_t object, double x, double y) {
        databuild::RoomInstance placed;
        placed.objectIndex = object;
        placed.x = int32_t(x);
        placed.y = int32_t(y);
        placed.id = nextId++;
        room.instances.push_back(placed);
        room.creationOrder.push_back(placed.id);
        if (layer) layer->instances.push_back(placed.id);
    };
    place(game::obj_elevator, kLiftX, kFloorY);
    place(game::obj_anchor_bottom, kLiftX, kFloorY);
    if (without != Without::TopAnchor) place(game::obj_anchor_top, kLiftX, kTopY);
    if (without == Without::Player) {
        std::vector<databuild::RoomInstance> kept;
        for (const databuild::RoomInstance& placed : room.instances) {
            if (placed.objectIndex != game::obj_player) kept.push_back(placed);
        }
        room.instances = kept;
    }
    d.header->lastInstanceId = uint32_t(nextId);
    return made[without] = databuild::Build(d);
}

// The sounds and effects the lift and its button start, recorded by
// wrappers that call the built-in itself.
std::vector<player_fixture::RecordedCall>& Effects() {
    static std::vector<player_fixture::RecordedCall> calls;
    return calls;
}
BuiltinFunction g_effectOriginal = nullptr;
void RecordEffect(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    g_effectOriginal(result, self, other, argc, args);
    player_fixture::RecordedCall call{"effect_create_depth", {}, vnl::Value::Copy(&result)};
    for (int i = 0; i < argc; ++i) call.args.push_back(vnl::Value::Copy(&args[i]));
    Effects().push_back(std::move(call));
}

class Lift : public player_fixture::PlayerRun {
protected:
    void StartLift(Without without = Without::Nothing) {
        HarnessOptions options;
        options.gameData = LiftBytes(without);
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options)) << AllText();
        player_fixture::InstallRecorders(std::make_index_sequence<std::size(player_fixture::kRecordedNames)>());
        int32_t id = -1, argc = 0;
        const char* name = nullptr;
        if (Function_FindByName("effect_create_depth", &id) && Function_GetInfo(id, &name, &g_effectOriginal, &argc)) {
            Function_Replace("effect_create_depth", RecordEffect);
        }
        lift_ = First(game::obj_elevator);
        button_ = First(game::obj_elevator_button);
        ASSERT_NE(lift_.Real(), -4);
        ASSERT_NE(button_.Real(), -4);
        Step(30);  // the keeper settles on the floor (and onto the button)
        player_fixture::Recorded().clear();
        Effects().clear();
    }
    void TearDown() override {
        Release(player_fixture::kDown);
        Release(kDownArrow);
        Release(player_fixture::kRight);
        Release(player_fixture::kJump);
        Effects().clear();
        player_fixture::PlayerRun::TearDown();
    }
    double Lifts(const LinkRecord& variable) { return Variable(lift_, variable).Real(); }
    double Button(const LinkRecord& variable) { return Variable(button_, variable).Real(); }
    double Keeper(const LinkRecord& variable) { return Get(variable); }
    int64_t State() {
        const vnl::Value state = Variable(lift_, vnl_var_state);
        EXPECT_EQ(state.Kind(), VALUE_INT64);
        return state.Raw()->v64;
    }
    void SetState(int64_t state) { PutOn(lift_, vnl_var_state, game::elevator::State(state)); }
    // The sounds started, by asset index, in order; then forgotten.
    std::vector<int32_t> TakeSounds() {
        std::vector<int32_t> sounds;
        for (const auto& call : player_fixture::CallsOf("audio_play_sound")) {
            const int32_t sound = player_fixture::AssetIndex(call.args[0]);
            if (sound >= game::snd_button_press && sound <= game::snd_elevator_arrive) sounds.push_back(sound);
        }
        player_fixture::Recorded().clear();
        return sounds;
    }
    int32_t ButtonSprite() { return player_fixture::AssetIndex(Variable(button_, vnl_var_sprite_index)); }
    // Holds Down until the lift starts; the steps it took, or -1.
    int32_t HoldDownUntilRising(int32_t key, int32_t limit) {
        Press(key);
        for (int32_t n = 1; n <= limit; ++n) {
            Step();
            if (State() == game::elevator::kRising) return n;
        }
        return -1;
    }
    static constexpr int32_t kDownArrow = 40;

    vnl::Value lift_, button_;
};

TEST_F(Lift, AHeldPressStartsTheAscentOnItsSixtyFirstStepAndTheLiftCarriesItsRiderToTheTop) {
    StartLift();
    ASSERT_EQ(State(), game::elevator::kAtBottom);
    ASSERT_NEAR(Keeper(vnl_var_x), kLiftX, 1);
    // Standing on the button without a key: stepped on, the keeper raised.
    EXPECT_EQ(ButtonSprite(), game::spr_button_stepped);
    EXPECT_LT(Keeper(vnl_var_visual_y_offset), -5);

    Press(kDownArrow);
    Step();
    EXPECT_EQ(TakeSounds(), std::vector<int32_t>{game::snd_button_press});
    EXPECT_EQ(ButtonSprite(), game::spr_button_pressing);
    EXPECT_EQ(Button(vnl_var_press_timer), 60);
    int32_t held = 1;
    while (State() == game::elevator::kAtBottom && held < 100) {
        Step();
        ++held;
    }
    EXPECT_EQ(held, 61);
    EXPECT_EQ(Button(vnl_var_is_holding), 0);
    // No second click (the motor starts in the same step).
    const std::vector<int32_t> afterPress = TakeSounds();
    EXPECT_EQ(std::count(afterPress.begin(), afterPress.end(), game::snd_button_press), 0);
    Release(kDownArrow);

    // Up to the top with the keeper standing on it all the way.
    const double startY = Lifts(vnl_var_y);
    for (int32_t n = 0; n < 60 && State() == game::elevator::kRising; ++n) {
        Step();
        EXPECT_NEAR(Keeper(vnl_var_bbox_bottom), Lifts(vnl_var_bbox_top), 3) << n;
        // The button shows its pressed look and ignores Down while away.
        EXPECT_EQ(ButtonSprite(), game::spr_button_pressing);
    }
    EXPECT_LT(Lifts(vnl_var_y), startY);
    EXPECT_EQ(State(), game::elevator::kAtTop);
    EXPECT_EQ(Lifts(vnl_var_y), kTopY);
    std::vector<int32_t> sounds = afterPress;
    for (int32_t sound : TakeSounds()) sounds.push_back(sound);
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), game::snd_elevator_motor), sounds.end());
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.back(), game::snd_elevator_arrive);
    // The motor stops with its two puffs at the arrival's next step.
    Step();
    ASSERT_EQ(Effects().size(), 2u);
    EXPECT_EQ(Effects()[0].Arg(1), 4);
    EXPECT_EQ(Effects()[0].Arg(5), 0);
    EXPECT_EQ(Effects()[1].Arg(1), 3);
    EXPECT_EQ(Effects()[1].Arg(5), 4235519);
    EXPECT_EQ(Effects()[0].Arg(3), kTopY + 15);

    // At the top, ridden: it waits, the button pressed-looking and deaf to S
    // and Down.
    Press(player_fixture::kDown);
    Press(kDownArrow);
    Step(30);
    EXPECT_EQ(State(), game::elevator::kAtTop);
    EXPECT_EQ(ButtonSprite(), game::spr_button_pressing);
    EXPECT_EQ(Button(vnl_var_is_holding), 0);
    Release(player_fixture::kDown);
    Release(kDownArrow);

    // Left at the top: it goes down.
    PutOn(Player(), vnl_var_x, kLiftX + 120);
    Step();
    EXPECT_EQ(State(), game::elevator::kDescending);
}

TEST_F(Lift, TheGearsSpringBackAfterTheirKickAndSoundFourteenPlaysOnEachTurnToTheSteppedLook) {
    StartLift();
    // The keeper steps off the button and back on: one click each time on.
    PutOn(Player(), vnl_var_x, kLiftX + 100);
    Step(3);
    EXPECT_EQ(ButtonSprite(), game::spr_button_idle);
    TakeSounds();
    PutOn(Player(), vnl_var_x, kLiftX);
    Step(5);
    EXPECT_EQ(TakeSounds(), std::vector<int32_t>{game::snd_button_step});
    // A press let go before it fires: the stepped look and its click again.
    Press(kDownArrow);
    Step(5);
    Release(kDownArrow);
    Step(5);
    EXPECT_EQ(TakeSounds(), (std::vector<int32_t>{game::snd_button_press, game::snd_button_step}));
    EXPECT_EQ(State(), game::elevator::kAtBottom);

    // One step of descent and the stop: a kick of +10, then the spring runs
    // on its own.
    SetState(game::elevator::kDescending);
    PutOn(lift_, vnl_var_y, kFloorY - 3);
    PutOn(Player(), vnl_var_x, kLiftX + 100);
    Step();  // moving: the motor starts
    ASSERT_EQ(State(), game::elevator::kAtBottom);
    std::vector<double> angles;
    for (int32_t n = 0; n < 45; ++n) {
        Step();
        angles.push_back(Lifts(vnl_var_gear_angle));
    }
    EXPECT_NEAR(angles[2], 12.7, 0.05);
    EXPECT_NEAR(*std::min_element(angles.begin(), angles.end()), -4.6, 0.05);
    for (size_t n = 39; n < angles.size(); ++n) EXPECT_LT(std::fabs(angles[n]), 0.1) << n;
    ASSERT_EQ(Effects().size(), 2u);  // the motor stopped with the two puffs
}

TEST_F(Lift, LeftDuringTheAscentItTurnsBackAtOnceAndDescendingItKeepsClearOfAKeeperBelow) {
    StartLift();
    ASSERT_GT(HoldDownUntilRising(kDownArrow, 100), 0);
    Release(kDownArrow);
    Step(10);
    ASSERT_EQ(State(), game::elevator::kRising);
    // The keeper is carried off sideways: state 3 in that very step.
    PutOn(Player(), vnl_var_x, kLiftX + 120);
    Step();
    EXPECT_EQ(State(), game::elevator::kDescending);
    Step(40);
    EXPECT_EQ(State(), game::elevator::kAtBottom);
    EXPECT_EQ(Lifts(vnl_var_y), kFloorY);

    // From the top over the keeper standing below: it stops with its
    // underside 8 pixels above the head.
    PutOn(Player(), vnl_var_x, kLiftX);
    Step(10);
    PutOn(lift_, vnl_var_y, kTopY);
    SetState(game::elevator::kDescending);
    Step(40);
    EXPECT_EQ(State(), game::elevator::kDescending);
    EXPECT_NEAR(Keeper(vnl_var_bbox_top) - Lifts(vnl_var_bbox_bottom), 8, 1e-6);
    const double held = Lifts(vnl_var_y);
    // A jump towards it: it rises away from the head (in the step after the
    // jump's first, while the head is still below it).
    Press(player_fixture::kJump);
    Step(2);
    Release(player_fixture::kJump);
    EXPECT_LT(Lifts(vnl_var_y), held);
}

TEST_F(Lift, ARiderOnADescendingPlatformStaysOnItsTopWithoutFallingSpeed) {
    StartLift();
    PutOn(lift_, vnl_var_y, kTopY);
    PutOn(Player(), vnl_var_y, kTopY);
    SetState(game::elevator::kDescending);
    for (int32_t n = 0; n < 25 && State() == game::elevator::kDescending; ++n) {
        Step();
        // Put on the top with vsp 0 every step: no more than one step's
        // gravity (added by the keeper's own step after the lift's).
        EXPECT_LE(Keeper(vnl_var_vsp), 0.2 + 1e-9) << n;
        EXPECT_NEAR(Keeper(vnl_var_bbox_bottom), Lifts(vnl_var_bbox_top), 1) << n;
    }
    EXPECT_GT(Lifts(vnl_var_y), kTopY + 30);
}

TEST_F(Lift, WithoutItsUpperStopItCountsAsMovingUntilLeftAndWithoutAKeeperARisingLiftTurnsBack) {
    {
        StartLift(Without::TopAnchor);
        ASSERT_GT(HoldDownUntilRising(kDownArrow, 100), 0);
        Release(kDownArrow);
        const double y = Lifts(vnl_var_y);
        Step(20);
        EXPECT_EQ(State(), game::elevator::kRising);
        EXPECT_EQ(Lifts(vnl_var_y), y);
        EXPECT_NE(player_fixture::CallsOf("audio_play_sound").size(), 0u);  // the motor
        EXPECT_TRUE(Effects().empty());
        PutOn(Player(), vnl_var_x, kLiftX + 120);
        Step(2);
        EXPECT_EQ(State(), game::elevator::kAtBottom);  // down again at once: already at the bottom
        EXPECT_EQ(harness_.Stop(), 0);
    }
    {
        StartLift(Without::Player);
        SetState(game::elevator::kRising);
        Step();
        EXPECT_EQ(State(), game::elevator::kDescending);
        EXPECT_EQ(ButtonSprite(), game::spr_button_pressing);
        Step(3);
        EXPECT_EQ(State(), game::elevator::kAtBottom);
        EXPECT_EQ(ButtonSprite(), game::spr_button_idle);
    }
}

TEST_F(Lift, ApproachLandsOnItsTargetAndNeverPassesIt) {
    StartLift();
    struct Case {
        double from, to, amount, expected;
    };
    for (const Case& c : {Case{10, 20, 3, 13}, Case{19, 20, 3, 20}, Case{20, 10, 3, 17}, Case{11, 10, 3, 10},
                          Case{10, 10, 3, 10}}) {
        vnl::Frame f("elevator_test", nullptr, nullptr);
        EXPECT_EQ(vnl::CallMethod(f, Variable(lift_, vnl_var_approach), c.from, c.to, c.amount).Real(), c.expected)
            << c.from << " " << c.to;
    }
}

}  // namespace elevator_test

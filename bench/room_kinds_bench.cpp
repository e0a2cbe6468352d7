// Every kind of room the game shows, and each transition it plays, as whole
// frames on the OpenGL device (Mesa's llvmpipe in an offscreen window grown
// to 1280 by 720), on the runner's own start-up with the game's code and
// data and its interface left in place: the main menu, the intro in its
// fifth phase (the second comic panel and the orb fading in over the night
// sky, the first panel fading out, the sleeping letters rising), the hub at
// the keeper's spawn with the tutorial showing, the lit cave with the
// lantern firing and two orbital beams, the skill tree after its opening,
// the six transitions from the main menu into the hub held half-way, and
// the boot's blizzard into the main menu held half-way.
// Reported per frame in milliseconds: the whole frame, and apart the room's
// drawing and the present, each including the device's own work for it
// (one pixel read back after each), and the update (the rest of the frame:
// input, the update phases, the collector's step), and the processor time
// of all the process's threads. Run it on four and on
// two cores (taskset) to see how the frame follows llvmpipe's threads.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "bench/bench_game_start.h"
#include "game/game_assets.h"
#include "game/game_code.h"
#include "runner/core/platform.h"

VNL_VAR(room);
VNL_VAR(phase);
VNL_VAR(timer);
VNL_VAR(night_factor);
VNL_VAR(intro_done);
VNL_VAR(progress);
VNL_VAR(surf_screenshot);
VNL_VAR(capture_gui);
VNL_FUNC(room_goto);
VNL_FUNC(instance_find);
VNL_FUNC(instance_exists);
VNL_FUNC(variable_global_set);
VNL_FUNC(window_get_width);
VNL_FUNC(window_set_size);
VNL_FUNC(surface_exists);

namespace {

constexpr int32_t kWidth = 1280, kHeight = 720;
constexpr int32_t kNoOne = -4;

using bench_start::Object;

vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
    vnl::Frame f("room_kinds_bench", nullptr, nullptr);
    return vnl::CallArgs(f, function, args);
}

vnl::Value First(int32_t object) { return Call(vnl_fn_instance_find, {Object(object), 0}); }

int32_t CurrentRoom() {
    vnl::Frame f("room_kinds_bench", nullptr, nullptr);
    return vnl::Get(f, vnl_var_room).Int();
}

// Steps until `ready` holds, at most `limit` frames; whether it held.
bool StepUntil(RunnerHarness& harness, int32_t limit, const std::function<bool()>& ready) {
    for (int32_t i = 0; i < limit && !ready(); ++i) {
        if (harness.StepFrames(1) != 1) return false;
    }
    return ready();
}

// From the boot room straight into `room`; whether the game stands in it.
bool GoTo(RunnerHarness& harness, int32_t room) {
    Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, room)});
    return StepUntil(harness, 30, [&] { return CurrentRoom() == room; });
}

// Times the frames, `before` (when given) running ahead of each;
// `afterResize` (when given) makes ready again what the window's new size
// took and says whether it could.
void TimeFrames(benchmark::State& state, RunnerHarness& harness, const std::function<void()>& before = {},
                const std::function<bool()>& afterResize = {}) {
    // A room start may size the window to the room's port: asked again.
    Call(vnl_fn_window_set_size, {kWidth, kHeight});
    harness.StepFrames(2);
    if (Call(vnl_fn_window_get_width, {}).Real() != kWidth) {
        state.SkipWithError("the window did not grow to 1280 by 720");
        return;
    }
    if (afterResize && !afterResize()) {
        state.SkipWithError("what the window's new size freed could not be made again");
        return;
    }
    BenchFrameSplit split;
    int64_t frames = 0;
    const int64_t start = Platform_TimeMicroseconds();
    const std::clock_t cpuStart = std::clock();
    for (auto _ : state) {
        if (before) before();
        if (harness.StepFrames(1) != 1) {
            state.SkipWithError("the game ended");
            return;
        }
        ++frames;
    }
    if (frames == 0) return;
    const double frameMs = double(Platform_TimeMicroseconds() - start) / 1000.0 / double(frames);
    // The process's processor time, every thread's: the device's
    // rasterising included, and less shaken than the wall clock by others'
    // load on a shared machine.
    state.counters["cpu_ms"] = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC / double(frames);
    state.counters["frame_ms"] = frameMs;
    state.counters["draw_ms"] = split.DrawMs(frames);
    state.counters["present_ms"] = split.PresentMs(frames);
    state.counters["update_ms"] = frameMs - split.DrawMs(frames) - split.PresentMs(frames);
}

// A run on the game's own room order (the boot room first) at 1280 by 720.
struct Run {
    HarnessOptions options;
    BenchGameRun game{Game_DescriptorInit};
    const char* why = nullptr;
    Run() { why = bench_start::StartOnGl(game, options, {}, kWidth, kHeight); }
};

void BM_MainMenu(benchmark::State& state) {
    Run run;
    if (run.why || !GoTo(run.game.harness, game::rm_main_menu)) {
        state.SkipWithError(run.why ? run.why : "the main menu did not start");
        return;
    }
    run.game.harness.StepFrames(60);
    TimeFrames(state, run.game.harness);
}

void BM_Intro(benchmark::State& state) {
    Run run;
    if (run.why || !GoTo(run.game.harness, game::rm_intro)) {
        state.SkipWithError(run.why ? run.why : "the intro did not start");
        return;
    }
    RunnerHarness& harness = run.game.harness;
    const vnl::Value intro = First(game::obj_intro_controller);
    if (intro.Real() == kNoOne) {
        state.SkipWithError("no intro controller");
        return;
    }
    // The third phase long enough for the first panel to show and the
    // letters to rise, then the fifth with the night fallen.
    {
        vnl::Frame f("room_kinds_bench", nullptr, nullptr);
        vnl::SetOn(f, intro, vnl_var_phase, 3);
        vnl::SetOn(f, intro, vnl_var_timer, 0);
    }
    harness.StepFrames(120);
    {
        vnl::Frame f("room_kinds_bench", nullptr, nullptr);
        vnl::SetOn(f, intro, vnl_var_phase, 5);
        vnl::SetOn(f, intro, vnl_var_timer, 0);
        vnl::SetOn(f, intro, vnl_var_night_factor, 1);
    }
    harness.StepFrames(20);
    TimeFrames(state, harness);
    vnl::Frame f("room_kinds_bench", nullptr, nullptr);
    if (vnl::GetOn(f, intro, vnl_var_phase).Real() != 5) state.SkipWithError("the intro left its fifth phase");
}

void BM_HubTutorial(benchmark::State& state) {
    Run run;
    if (run.why) {
        state.SkipWithError(run.why);
        return;
    }
    Call(vnl_fn_variable_global_set, {"tutorial_completed", false});
    if (!GoTo(run.game.harness, game::rm_lighthouse)) {
        state.SkipWithError("the hub did not start");
        return;
    }
    run.game.harness.StepFrames(30);
    if (First(game::obj_tutorial).Real() == kNoOne) {
        state.SkipWithError("no tutorial in the hub");
        return;
    }
    TimeFrames(state, run.game.harness);
}

void BM_CaveLanternFiring(benchmark::State& state) {
    HarnessOptions options;
    BenchGameRun run(Game_DescriptorInit);
    bench_start::CaveShape shape;
    shape.width = kWidth;
    shape.height = kHeight;
    shape.keepInterface = true;
    if (const char* why =
            bench_start::StartInCave(run, options, game::obj_hand_laser, 90, bench_start::GrantLight, shape)) {
        state.SkipWithError(why);
        return;
    }
    const bench_start::LanternFiring firing(run.harness, kWidth, kHeight);
    TimeFrames(state, run.harness, [&] { firing.Keep(); });
}

void BM_SkillTree(benchmark::State& state) {
    Run run;
    if (run.why || !GoTo(run.game.harness, game::rm_skill_tree)) {
        state.SkipWithError(run.why ? run.why : "the skill tree did not start");
        return;
    }
    const bool opened = StepUntil(run.game.harness, 400, [] {
        const vnl::Value tree = First(game::obj_skill_tree);
        vnl::Frame f("room_kinds_bench", nullptr, nullptr);
        return tree.Real() != kNoOne && vnl::GetOn(f, tree, vnl_var_intro_done).Bool();
    });
    if (!opened) {
        state.SkipWithError("the skill tree did not open");
        return;
    }
    TimeFrames(state, run.game.harness);
}

// A new window size makes the graphics device anew, which frees every
// surface, the transition's capture among them (the controller then draws
// nothing of its kind): it is asked to capture again, the room it is in now,
// so that the timed frames run the kind's whole draw. Whether the capture
// is there.
bool CaptureAgain(RunnerHarness& harness, const std::function<void()>& hold) {
    const auto captured = [] {
        vnl::Frame f("room_kinds_bench", nullptr, nullptr);
        return vnl::Call(f, vnl_fn_surface_exists, vnl::GetOn(f, First(game::obj_transition), vnl_var_surf_screenshot))
            .Bool();
    };
    if (!captured()) {
        vnl::Frame f("room_kinds_bench", nullptr, nullptr);
        vnl::SetOn(f, First(game::obj_transition), vnl_var_capture_gui, true);
    }
    for (int32_t i = 0; i < 2; ++i) {
        hold();
        harness.StepFrames(1);
    }
    return captured();
}

// Whether the game stands in room with a transition controller there.
bool InTransitionTo(int32_t room) {
    return CurrentRoom() == room && Call(vnl_fn_instance_exists, {Object(game::obj_transition)}).Bool();
}

// Times the transition under way into room, its progress held half-way
// before each frame.
void TimeHalfWay(benchmark::State& state, RunnerHarness& harness, int32_t room) {
    const auto halfWay = [] {
        vnl::Frame f("room_kinds_bench", nullptr, nullptr);
        vnl::SetOn(f, First(game::obj_transition), vnl_var_progress, 0.5);
    };
    for (int32_t i = 0; i < 10; ++i) {
        halfWay();
        harness.StepFrames(1);
    }
    TimeFrames(state, harness, halfWay, [&] { return CaptureAgain(harness, halfWay); });
    if (!InTransitionTo(room)) state.SkipWithError("the transition ended early");
}

// The transitions the game plays, each from the main menu into the hub,
// held half-way (a duration no run reaches, the progress set before each
// frame) so that both pictures take part.
constexpr const char* kTransitions[] = {"blizzard", "ink", "pixel_blur", "portal", "shards", "black_hole"};

void BM_Transition(benchmark::State& state) {
    const char* kind = kTransitions[state.range(0)];
    state.SetLabel(kind);
    Run run;
    if (run.why || !GoTo(run.game.harness, game::rm_main_menu)) {
        state.SkipWithError(run.why ? run.why : "the main menu did not start");
        return;
    }
    RunnerHarness& harness = run.game.harness;
    harness.StepFrames(30);
    {
        vnl::Frame f("room_kinds_bench", nullptr, nullptr);
        vnl::Call(f, vnl_self_vnl_Script_room_goto_transition,
                  game::AssetRef(game::AssetType::Room, game::rm_lighthouse), kind, 1e9, vnl::Value());
    }
    if (!StepUntil(harness, 120, [] { return InTransitionTo(game::rm_lighthouse); })) {
        state.SkipWithError("the transition did not reach the hub");
        return;
    }
    TimeHalfWay(state, harness, game::rm_lighthouse);
}

// The boot's own "blizzard" into the main menu, the one every start plays,
// held half-way as above.
void BM_BootBlizzard(benchmark::State& state) {
    Run run;
    if (run.why) {
        state.SkipWithError(run.why);
        return;
    }
    RunnerHarness& harness = run.game.harness;
    if (!StepUntil(harness, 200, [] { return InTransitionTo(game::rm_main_menu); })) {
        state.SkipWithError("the boot's transition did not reach the main menu");
        return;
    }
    TimeHalfWay(state, harness, game::rm_main_menu);
}

}  // namespace

BENCHMARK(BM_MainMenu)->Iterations(120)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Intro)->Iterations(120)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HubTutorial)->Iterations(120)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaveLanternFiring)->Iterations(120)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkillTree)->Iterations(120)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Transition)
    ->DenseRange(0, int64_t(sizeof kTransitions / sizeof kTransitions[0]) - 1)
    ->Iterations(120)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BootBlizzard)->Iterations(120)->Unit(benchmark::kMillisecond)->UseRealTime();

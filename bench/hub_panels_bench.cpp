// The frames of the game's panels on the OpenGL device (Mesa's llvmpipe in
// an offscreen window asked for 1280 by 720; a room start holds it to the
// view port clamped to the display, 1024 by 720 on SDL's offscreen display),
// the game's own code and data,
// started in the boot room so that the outline font is baked. Case 0: the
// hub with the biome overlay fully open and the first card selected (three
// cards, the information panel and the button, their texts through the text
// library). Case 1: rm_skill_tree with the root hovered and its tooltip
// panel fully faded in. Reported per real second: frames, and the room
// drawing in milliseconds per frame. One pixel is read back after each
// frame so that the device has finished it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_game_start.h"
#include "game/game_assets.h"
#include "game/game_code.h"
#include "runner/input/input_messages.h"

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(room);
VNL_VAR(is_open);
VNL_VAR(selected_index);
VNL_VAR(nodes);
VNL_VAR(hovered);
VNL_VAR(intro_done);
VNL_VAR(visible_nodes);
VNL_VAR(intro_scale);
VNL_VAR(intro_active);
VNL_VAR(cam_x);
VNL_VAR(cam_y);
VNL_FUNC(window_get_width);
VNL_FUNC(window_get_height);
VNL_FUNC(instance_find);
VNL_FUNC(room_goto);
VNL_FUNC(variable_global_set);
VNL_VAR(view_camera);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);

// View 0's camera (the built-in array view_camera).
inline vnl::Value ViewCamera() {
    vnl::Frame f("view_camera", nullptr, nullptr);
    return vnl::GetElement(f, vnl_var_view_camera, 0);
}


namespace {

constexpr int32_t kWidth = 1280, kHeight = 720;
constexpr double kPierX = 2400, kPierY = 975;  // the keeper's spawn from a cave, within the cards' reach

vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
    vnl::Frame f("hub_panels_bench", nullptr, nullptr);
    return vnl::CallArgs(f, function, args);
}
vnl::Value First(int32_t object) {
    return Call(vnl_fn_instance_find, {game::AssetRef(game::AssetType::Object, object), 0});
}
void Put(const vnl::Value& instance, const LinkRecord& variable, const vnl::Value& value) {
    vnl::Frame f("hub_panels_bench", nullptr, nullptr);
    vnl::SetOn(f, instance, variable, value);
}
vnl::Value Get(const vnl::Value& instance, const LinkRecord& variable) {
    vnl::Frame f("hub_panels_bench", nullptr, nullptr);
    return vnl::GetOn(f, instance, variable);
}
bool GoTo(RunnerHarness& harness, int32_t room) {
    Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, room)});
    harness.StepFrames(2);
    vnl::Frame f("hub_panels_bench", nullptr, nullptr);
    return vnl::Get(f, vnl_var_room).Int() == room;
}

// The overlay open with the first card selected; an empty answer when set.
std::string OpenCards(RunnerHarness& harness) {
    if (!GoTo(harness, game::rm_lighthouse)) return "the hub was not reached";
    Call(vnl_fn_variable_global_set, {"has_board", true});
    const vnl::Value keeper = First(game::obj_player);
    Put(keeper, vnl_var_x, kPierX);
    Put(keeper, vnl_var_y, kPierY);
    harness.StepFrames(10);
    const vnl::Value menu = First(game::obj_biome_select_menu);
    if (menu.Real() == -4) return "no biome cards in the hub";
    Put(menu, vnl_var_is_open, true);
    Put(menu, vnl_var_selected_index, 0);
    harness.StepFrames(60);
    return Get(menu, vnl_var_is_open).Bool() ? "" : "the overlay closed";
}

// The root shown and hovered with its panel faded in.
std::string HoverRoot(RunnerHarness& harness) {
    if (!GoTo(harness, game::rm_skill_tree)) return "the skill tree was not reached";
    const vnl::Value tree = First(game::obj_skill_tree);
    const vnl::Value root = vnl::Index(Get(tree, vnl_var_nodes), 99);
    Put(tree, vnl_var_intro_done, true);
    {
        vnl::Frame f("hub_panels_bench", nullptr, nullptr);
        Put(tree, vnl_var_visible_nodes, vnl::Array(f, {99}));
    }
    vnl::SetMember(root, vnl_var_intro_scale, 1);
    vnl::SetMember(root, vnl_var_intro_active, true);
    const vnl::Value cam = First(game::obj_camera);
    Put(cam, vnl_var_cam_x, vnl::Member(root, vnl_var_x).Real() - 200);
    Put(cam, vnl_var_cam_y, vnl::Member(root, vnl_var_y).Real() - 150);
    harness.StepFrames(3);
    // The room's start sized the window to its view port, clamped to the
    // display: the pointer maps through the window's size as it now is.
    const vnl::Value camera = ViewCamera();
    const double width = Call(vnl_fn_window_get_width, {}).Real();
    const double height = Call(vnl_fn_window_get_height, {}).Real();
    const double wx = (vnl::Member(root, vnl_var_x).Real() - Call(vnl_fn_camera_get_view_x, {camera}).Real()) *
                      width / Call(vnl_fn_camera_get_view_width, {camera}).Real();
    const double wy = (vnl::Member(root, vnl_var_y).Real() - Call(vnl_fn_camera_get_view_y, {camera}).Real()) *
                      height / Call(vnl_fn_camera_get_view_height, {camera}).Real();
    IO_OnMouseMove(int32_t(wx + 0.5), int32_t(wy + 0.5));
    harness.StepFrames(20);
    return Get(tree, vnl_var_hovered).Real() == 99 ? "" : "the root is not hovered";
}

void BM_PanelFrame(benchmark::State& state) {
    HarnessOptions options;
    BenchGameRun run(Game_DescriptorInit);
    const std::vector<uint32_t> order = {uint32_t(game::rm_boot), uint32_t(game::rm_lighthouse),
                                         uint32_t(game::rm_skill_tree), 7, 0, 1, 2, 4, 6, 8};
    if (const char* why = bench_start::StartOnGl(run, options, order, kWidth, kHeight)) {
        state.SkipWithError(why);
        return;
    }
    RunnerHarness& harness = run.harness;
    harness.StepFrames(2);
    if (Call(vnl_fn_window_get_width, {}).Real() != kWidth) {
        state.SkipWithError("the window did not grow to 1280 by 720");
        return;
    }
    const bool tree = state.range(0) != 0;
    const std::string failed = tree ? HoverRoot(harness) : OpenCards(harness);
    if (!failed.empty()) {
        state.SkipWithError(failed.c_str());
        return;
    }
    state.SetLabel(tree ? "skill tree, tooltip open" : "hub, biome overlay open");
    BenchTimedFrames(state, harness);
}

}  // namespace

BENCHMARK(BM_PanelFrame)->ArgName("tooltip")->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// Fuzz target of the game's save reader: the runner is started in process on
// the game's data with the game's own code (no service replaced), the input
// after its first byte becomes "savegame.json" in the save area, and
// load_game and load_skill_tree_only read it, with a stand-in skill-tree
// controller when the first byte's low bit is set and without one otherwise;
// then the game runs a few steps in the hub with its interface shown, on
// whatever the loaders kept (the inventory, the well and the energy read the
// saved globals every step). Any outcome the loaders answer is correct; a
// runtime error escaping them, a game that stops, a sanitizer report, a
// crash or a hang is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "runner/gamedata/save_area.h"
#include "tests/fuzz/fuzz_game_run.h"
#include "tests/game/code/skill_tree_stand_in.h"

namespace save_load_fuzz {

VNL_FUNC(instance_create_depth);
VNL_FUNC(instance_destroy);
VNL_FUNC(instance_find);
VNL_FUNC(room_goto);
VNL_VAR(room);
VNL_VAR(ui_delay_timer);

// A run of the runner serves this many inputs, then starts afresh: the game
// plays on what the inputs before it loaded, and a new run now and then
// also starts from the game's own start values.
constexpr int32_t kInputsPerRun = 200;

std::string g_savePath;

// The save file's path in the save area of the run just started.
void FindSavePath() {
    std::string area = Platform_GetSaveDirectory();
    if (!area.empty() && area.back() != '/') area += '/';
    std::filesystem::create_directories(area);
    g_savePath = area + "savegame.json";
}

RunnerHarness& Harness() { return FuzzGameRun_Harness("vandrel_save_load_fuzz", kInputsPerRun, FindSavePath); }

void WriteSave(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(g_savePath.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
}

// The steps the game runs after each input's load.
constexpr int32_t kStepsAfterLoad = 1;

// The run in the hub, with its interface shown at once rather than after
// its delay.
void InTheHub(RunnerHarness& harness) {
    vnl::Frame f("save_load_fuzz", nullptr, nullptr);
    if (vnl::Get(f, vnl_var_room).Int() != game::rm_lighthouse) {
        vnl::Call(f, vnl_fn_room_goto, game::AssetRef(game::AssetType::Room, game::rm_lighthouse));
        harness.StepFrames(1);
    }
    const vnl::Value ui = vnl::Call(f, vnl_fn_instance_find, game::AssetRef(game::AssetType::Object, game::obj_ui), 0);
    if (ui.Real() != -4) vnl::SetOn(f, ui, vnl_var_ui_delay_timer, 0);
}

// Calls a loader by its own link (the globals holding the method values are
// among the names a save may overwrite); an error escaping it is a finding.
void Load(const LinkRecord& loader, CInstance* self) {
    try {
        vnl::Frame f("save_load_fuzz", self, nullptr);
        vnl::Call(f, loader);
    } catch (const ScriptException&) {
        std::fprintf(stderr, "save_load_fuzz: a runtime error escaped %s\n", loader.name);
        std::abort();
    }
}

}  // namespace save_load_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace save_load_fuzz;
    if (size == 0) return 0;
    RunnerHarness& harness = Harness();
    const FuzzRunInput input;
    InTheHub(harness);
    WriteSave(data + 1, size - 1);
    const bool withController = (data[0] & 1) != 0;
    {
        vnl::Frame f("save_load_fuzz", nullptr, nullptr);
        vnl::Value controller;
        if (withController) {
            controller = skill_tree_stand_in::Make({{"zero", 0, 3, "has_light", 10, 5},
                                                    {"boat", 1, 1, "has_board", 0, 0},
                                                    {"net", 0, 2, "", 1, 2}});
        } else {
            Load(vnl_self_vnl_Script_load_game, nullptr);
            // The controller's own load runs with an instance of another object as self.
            controller = vnl::Call(f, vnl_fn_instance_create_depth, 0, 0, 0,
                                   game::AssetRef(game::AssetType::Object, game::obj_ui));
        }
        CInstance* self = skill_tree_stand_in::Self(controller);
        if (self == nullptr) std::abort();
        Load(vnl_self_vnl_Script_load_skill_tree_only, self);
        if (withController) Load(vnl_self_vnl_Script_load_game, nullptr);
        vnl::Call(f, vnl_fn_instance_destroy, controller);
    }
    // No value is held across the frames, whose collector may free it.
    harness.StepFrames(kStepsAfterLoad);
    if (!harness.Running()) {
        std::fprintf(stderr, "save_load_fuzz: the game stopped in the steps after the load\n");
        std::abort();
    }
    return 0;
}

// Fuzz target of the game's save reader: the runner is started in process on
// the game's data with the game's own code (no service replaced), the input
// after its first byte becomes "savegame.json" in the save area, and
// load_game and load_skill_tree_only read it, with a stand-in skill-tree
// controller when the first byte's low bit is set and without one otherwise.
// Any outcome the loaders answer is correct; a runtime error escaping them,
// a sanitizer report, a crash or a hang is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/game_code.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/log.h"
#include "runner/gamedata/save_area.h"
#include "runner/vm/console.h"
#include "tests/fuzz/fuzz_home.h"
#include "tests/game/code/skill_tree_stand_in.h"

namespace save_load_fuzz {

VNL_FUNC(instance_create_depth);
VNL_FUNC(instance_destroy);

void DropLog(LogLevel, const char*, const char*, void*) {}
void Quiet(const char*) {}

// A run of the runner serves this many inputs, so that the globals saves
// create stay bounded; a start costs as much as hundreds of inputs.
constexpr int32_t kInputsPerRun = 200;

std::string g_savePath;

// The runner, started afresh after kInputsPerRun inputs or when the game
// ended, and the save file's path in its save area.
RunnerHarness& Harness() {
    static RunnerHarness* harness = nullptr;
    static int32_t inputs = 0;
    if (harness != nullptr && (!harness->Running() || ++inputs >= kInputsPerRun)) {
        harness->Stop();
        delete harness;
        harness = nullptr;
    }
    if (harness == nullptr) {
        static const bool once = [] {
            FuzzHome_PointAtTempFolder("vandrel_save_load_fuzz");
            Log_SetSink(DropLog, nullptr);
            Console_SetStdoutSink(Quiet);
            return true;
        }();
        (void)once;
        Run_ResetServices();
        GameFile_SetDescriptorInit(Game_DescriptorInit);
        harness = new RunnerHarness;
        inputs = 0;
        HarnessOptions options;
        options.gameDataPath = GAME_DATA_FILE;
        // On the null graphics device, as the runner always has a device:
        // the game's text library starts only where its shader compiles.
        options.nullGraphics = true;
        if (!harness->Start(options)) std::abort();
        std::string area = Platform_GetSaveDirectory();
        if (!area.empty() && area.back() != '/') area += '/';
        std::filesystem::create_directories(area);
        g_savePath = area + "savegame.json";
        // The run is live when the process exits: its statics must not be
        // destroyed under it (libFuzzer reports findings with _Exit of its own).
        static const bool stopsAtExit = (std::atexit([] { std::_Exit(0); }) == 0);
        (void)stopsAtExit;
    }
    return *harness;
}

void WriteSave(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(g_savePath.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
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
    // No value is held across the frame, whose collector may free it.
    harness.StepFrames(1);
    return 0;
}

// Input recording in the real runner's start-up, with no service faked: a
// run with "-record" and keys and clicks injected through the null window,
// replayed by a run with "-playback" and no input, moves the game's instance
// the same way frame by frame; a debug recording that the game's own script
// starts and saves in the first run, played by the game in a third run,
// moves it the same way too and posts one stopped event.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/window/null/null_window.h"
#include "runner/core/instance.h"
#include "runner/core/shared_string.h"
#include "runner/data/file_support.h"
#include "runner/vm/code_interface.h"
#include "tests/support/async_load.h"
#include "tests/support/call_registered.h"
#include "tests/support/home_environment.h"
#include "tests/support/manifest_game_run.h"

namespace input_recording_harness_tests {

namespace {

constexpr int32_t kVkLeft = 37;
constexpr int32_t kVkRight = 39;

// What the game's script does besides moving: nothing, start and save a
// debug recording, or play one.
enum class Script { Plain, DebugRecord, DebugPlay };
Script g_script = Script::Plain;
int32_t g_frame = 0;
std::vector<std::pair<float, float>> g_positions;
std::vector<std::string> g_stopped;

double Real(const char* name, std::vector<double> numbers) { return CallRegisteredReal(name, numbers); }

void CallWithText(const char* name, const char* text) { RealResult(CallReleasing(name, {TextArgument(text)})); }

// The arrows move the instance, a left click puts it under the mouse; the
// first frame starts the debug recording or its playback, the tenth saves
// the recording.
void MoverStep(CInstance* self, CInstance*) {
    ++g_frame;
    if (g_frame == 1 && g_script == Script::DebugRecord) Real("debug_input_record", {5});
    if (g_frame == 1 && g_script == Script::DebugPlay) CallWithText("debug_input_playback", "moves.rec");
    if (g_frame == 12 && g_script == Script::DebugRecord) CallWithText("debug_input_save", "moves.rec");
    float x = self->x + 3.0f * float(Real("keyboard_check", {kVkRight}) - Real("keyboard_check", {kVkLeft}));
    float y = self->y;
    if (Real("mouse_check_button_pressed", {1}) != 0.0) {
        x = float(Real("device_mouse_x", {0}));
        y = float(Real("device_mouse_y", {0}));
    }
    self->SetPosition(x, y);
    g_positions.emplace_back(x, y);
}

void SystemEvent(CInstance* self, CInstance*) {
    const std::string type = AsyncLoadText("event_type", self);
    if (type.rfind("debug_input", 0) == 0) g_stopped.push_back(type);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_mover_Other_75", reinterpret_cast<CompiledFunction>(SystemEvent), nullptr},
    {"vnl_Object_obj_mover_Step_0", reinterpret_cast<CompiledFunction>(MoverStep), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

databuild::Description Game() {
    databuild::ObjectDescription object;
    object.name = "obj_mover";
    object.events = {{7, 75, 0}, {3, 0, 1}};
    databuild::Description game = OneRoomGame({object});
    game.header->folderName = std::string("RecordGame");
    return game;
}

void Inject(NullWindowBackend* window, WindowEventKind kind, int32_t a, int32_t b = 0) {
    WindowEvent event;
    event.kind = kind;
    if (kind == WindowEventKind::KeyDown || kind == WindowEventKind::KeyUp) {
        event.vk = a;
    } else if (kind == WindowEventKind::MouseMove) {
        event.x = a;
        event.y = b;
    } else {
        event.button = a;
        event.x = 70;
        event.y = 40;
    }
    window->Inject(event);
}

// One run of the game for the frames, with the arguments; the injection
// (when given) before each frame. The positions its step event saw.
std::vector<std::pair<float, float>> RunGame(const std::string& arguments, Script script, int32_t frames,
                                             bool inject) {
    g_script = script;
    g_frame = 0;
    g_positions.clear();
    ManifestGameRun run(Descriptor);
    HarnessOptions options;
    options.gameData = databuild::Build(Game());
    options.arguments = arguments;
    EXPECT_TRUE(run.harness.Start(options));
    NullWindowBackend* window = run.harness.Window();
    EXPECT_NE(window, nullptr);
    for (int32_t frame = 0; frame < frames && window != nullptr; ++frame) {
        if (inject) {
            switch (frame) {
                case 2: Inject(window, WindowEventKind::KeyDown, kVkRight); break;
                case 6: Inject(window, WindowEventKind::KeyUp, kVkRight); break;
                case 8:
                    Inject(window, WindowEventKind::MouseMove, 70, 40);
                    Inject(window, WindowEventKind::MouseButtonDown, 1);
                    break;
                case 9: Inject(window, WindowEventKind::MouseButtonUp, 1); break;
                case 10: Inject(window, WindowEventKind::KeyDown, kVkLeft); break;
                case 13: Inject(window, WindowEventKind::KeyUp, kVkLeft); break;
                default: break;
            }
        }
        EXPECT_EQ(run.harness.StepFrames(1), 1);
    }
    EXPECT_EQ(run.harness.Stop(), 0);
    return g_positions;
}

TEST(InputRecordingHarness, RecordedRunsReplayTheSameMoves) {
    char pattern[] = "/tmp/vandrel_inputrec_harness_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    ASSERT_EQ(mkdir((root + "/tmp").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/data").c_str(), 0700), 0);
    const std::string file = root + "/moves.input";
    {
        HomeEnvironment environment(root);
        g_stopped.clear();
        const std::vector<std::pair<float, float>> recorded =
            RunGame("-record \"" + file + "\"", Script::DebugRecord, 16, true);
        ASSERT_EQ(recorded.size(), 16u);
        EXPECT_NE(recorded[7], recorded[0]) << "the arrow moved the instance";
        EXPECT_EQ(recorded[9].second, 40.0f) << "the click put it under the mouse";
        EXPECT_NE(recorded[9].first, recorded[8].first);
        EXPECT_NE(recorded.back(), recorded[9]);

        const std::vector<std::pair<float, float>> replayed =
            RunGame("-playback \"" + file + "\"", Script::Plain, 16, false);
        EXPECT_EQ(replayed, recorded);

        // The game's recording ran from its first frame's input update on
        // to the save in frame 12; played from the same point, the moves
        // until then come back, then the playback stops once.
        const std::vector<std::pair<float, float>> played = RunGame("", Script::DebugPlay, 16, false);
        ASSERT_EQ(played.size(), 16u);
        for (size_t i = 0; i < 12; ++i) EXPECT_EQ(played[i], recorded[i]) << i;
        EXPECT_EQ(g_stopped, std::vector<std::string>{"debug_input_playback_stopped"});
    }
    Directory_DeleteRecursive(root.c_str());
}

}  // namespace

}  // namespace input_recording_harness_tests

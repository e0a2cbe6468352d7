// The run lifecycle: process entry, one start-up pass after another (early
// start-up, the logged start-up sequence, the main loop, the fixed-order
// shutdown), and the relaunch that runs an "-exit" file in the same process.
#include "runner/app/audio_startup.h"
#include "runner/app/buffer_startup.h"
#include "runner/app/debug_commands.h"
#include "runner/sound/audio_interface.h"
#include "runner/app/run_lifecycle.h"
#include "runner/app/step_list.h"

#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/pads/pads_platform.h"
#include "platform/window/window_platform.h"
#include "runner/app/builtin_families.h"
#include "runner/app/builtin_variables_game.h"
#include "runner/app/builtin_variables_score.h"
#include "runner/app/builtins_os.h"
#include "runner/app/crash_handler.h"
#include "runner/app/game_load.h"
#include "runner/app/graphics_startup.h"
#include "runner/app/debug_overlay_startup.h"
#include "runner/app/dialog_startup.h"
#include "runner/app/input_startup.h"
#include "runner/app/io_startup.h"
#include "runner/app/object_startup.h"
#include "runner/app/debug_link_startup.h"
#include "runner/app/net_startup.h"
#include "runner/app/video_startup.h"
#include "runner/app/os_services.h"
#include "runner/app/particle_startup.h"
#include "runner/app/ui_startup.h"
#include "runner/app/extension_startup.h"
#include "runner/vm/extension_package.h"
#include "runner/app/sequence_startup.h"
#include "runner/app/physics_startup.h"
#include "runner/app/profiler_startup.h"
#include "runner/app/builtins_rollback.h"
#include "runner/app/builtins_wallpaper.h"
#include "runner/app/rollback_game.h"
#include "runner/app/rollback_startup.h"
#include "runner/app/highscore.h"
#include "runner/app/pending_services.h"
#include "runner/app/platform_hooks.h"
#include "runner/gfx/builtins_3d.h"
#include "runner/gfx/program_images.h"
#include "runner/particle/particle_draw.h"
#include "runner/particle/particle_system.h"
#include "runner/sprite/image_decode.h"
#include "runner/sprite/skeleton_loader.h"
#include "runner/data/buffer_table.h"
#include "runner/debug/debug_link.h"
#include "runner/net/debug_service.h"
#include "runner/dialog/error_dialog.h"
#include "runner/extension/extension_native.h"
#include "runner/imgui/debug_overlay.h"
#include "runner/data/builtins_file.h"
#include "runner/data/builtins_ini.h"
#include "runner/gfx/effects_manager.h"
#include "runner/physics/motion_grid.h"
#include "runner/physics/motion_planning.h"
#include "runner/physics/path_asset.h"
#include "runner/physics/physics_fixture.h"
#include "runner/sequence/anim_curve.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_tables.h"
#include "runner/app/process_services.h"
#include "runner/app/room_startup.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_loop.h"
#include "runner/app/run_room.h"
#include "runner/app/run_wallpaper.h"
#include "runner/app/wallpaper_link.h"
#include "runner/room/viewport_records.h"
#include "runner/window/window_display.h"
#include "runner/app/run_services.h"
#include "runner/app/run_state.h"
#include "runner/app/service_listing.h"
#include "runner/app/splash.h"
#include "runner/app/texture_startup.h"
#include "runner/app/time_startup.h"
#include "runner/app/vm_services.h"
#include "runner/asset/tag_manager.h"
#include "runner/core/crc32.h"
#include "runner/core/gc.h"
#include "runner/core/gc_thread.h"
#include "runner/core/instance_ids.h"
#include "runner/core/jobs.h"
#include "runner/core/log.h"
#include "runner/core/main_thread.h"
#include "runner/core/memory_manager.h"
#include "runner/core/platform.h"
#include "runner/core/run_clock.h"
#include "runner/data/ds_value.h"
#include "runner/gamedata/language_manager.h"
#include "runner/debug/profiler.h"
#include "runner/gfx/text/builtins_font.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/text/text_draw.h"
#include "runner/gamedata/at_sign_files.h"
#include "runner/gamedata/command_line.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/gamedata/game_file.h"
#include "runner/gamedata/save_area.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/shader_table.h"
#include "runner/gfx/vertex_buffer.h"
#include "runner/gfx/vertex_format.h"
#include "runner/gfx/texture_group.h"
#include "runner/gfx/texture_table.h"
#include "runner/input/builtin_variables_input.h"
#include "runner/input/gamepad_mapping.h"
#include "runner/input/gesture.h"
#include "runner/input/input_state.h"
#include "runner/lib/builtins_type.h"
#include "runner/net/async_queue.h"
#include "runner/net/socket_table.h"
#include "runner/object/builtins_instance.h"
#include "runner/object/event_lists.h"
#include "runner/object/object_type.h"
#include "runner/object/timeline.h"
#include "runner/room/camera.h"
#include "runner/room/gif_writer.h"
#include "runner/room/room.h"
#include "runner/sprite/background.h"
#include "runner/room/room_instances.h"
#include "runner/room/surface.h"
#include "runner/sprite/image_decode.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/write_png.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/code.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"
#include "runner/vm/script_object.h"
#include "runner/vm/variable_global.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vnl_exception.h"
#include "runner/data/file_support.h"
#include "runner/data/save_paths.h"
#include "runner/window/shared_runner_block.h"
#include "runner/window/window.h"
#include "runner/video/video_player.h"
#include "runner/ui/flex_panel.h"

RunnerProcessState g_Runner;

namespace {

// Files the runner writes for scripts go through the save mapping; a refused
// name maps to "", which the writers refuse before opening anything.
std::string SaveAreaPath(const char* name) {
    char mapped[2048];
    if (LoadSave_MapToSavePath(mapped, sizeof mapped, name) != 0) return std::string();
    return mapped;
}

// The command line of the current pass; a relaunch replaces it.
std::string g_commandLine;

// The window size when the header gives none.
constexpr uint32_t kDefaultWindowWidth = 800;
constexpr uint32_t kDefaultWindowHeight = 480;

// The timer period start-up asks for, the finest that timers commonly offer.
constexpr int32_t kSchedulerPeriod = 1;

bool IsRunningForCollector() { return g_Runner.running; }
bool IsHeadlessForCollector() { return g_CommandLineOptions.headless; }

const GCRunnerHooks kCollectorHooks = {IsRunningForCollector, IsHeadlessForCollector, Run_FrameRateForCollector,
                                       Run_FrameStartForCollector, Run_LastFrameTimeForCollector};

// "data.win" beside the executable is the game unless "-game" names another.
void ProbeDefaultGameData() {
    const std::string folder = Platform_GetExecutableFolder();
    if (folder.empty()) return;
    const std::string path = folder + "data.win";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return;
    struct stat info {};
    const bool regular = ::fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    std::fclose(file);
    if (regular) CommandLine_SetGameDataPath(path.c_str());
}

// Later passes and every reader of the path see one absolute form, however
// the working folder changes.
void MakeGameDataPathAbsolute() {
    if (!CommandLine_HasGameDataPath()) return;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(g_CommandLineOptions.gameDataPath, error);
    if (error) return;
    CommandLine_SetGameDataPath(absolute.lexically_normal().c_str());
}

void StartupStep(const char* text) { g_pStartupConsole->Output("%s", text); }

// A load step failed: the game does not start and the process ends with a
// failure code after the usual shutdown.
void FailLoad() {
    g_pDebugConsole->Output("Failed to load the game\n");
    g_Runner.exitCode = 1;
}

void FillWindowSettings(const GameHeader& header) {
    g_WindowGameSettings.headerOptions = header.optionWord;
    g_WindowGameSettings.displayName = header.displayName ? header.displayName : "";
}

void CreateJobManager() {
    // The manager lives for the whole process; a relaunch keeps it.
    if (g_pJobManager) return;
    g_pJobManager = new JobManager();
    g_pJobManager->Init();
}

// Image decodes asked for asynchronously go to the job workers.
int64_t PostImageDecodeJob(void (*function)(void* argument), void* argument, int32_t taskToken) {
    return g_pJobManager ? g_pJobManager->AddJob(function, 0, argument, taskToken, nullptr, 0, false) : -1;
}

void ShutdownProfiler() { Profiler_Get().Shutdown(); }
// The game file's descriptor went with it; the code table must not keep it.
void ForgetCodeDescriptor() { Code_SetDescriptor(nullptr); }

void DestroyMainWindow() { Window_Destroy(); }

// The collector no longer holds the base prototypes or the static structs
// once it is shut down; the next collection frees them, so nothing may point
// at them afterwards.
void ForgetScriptObjects() {
    Object_ForgetPrototypes();
    MethodCache_Forget();
    VM_ClearStaticStructMap();
}

// The shutdown order: input and network state first, then every asset table
// (the game data that they point into last), then audio and the graphics
// frame resources, the window, buffers and data structures, the collector
// with the object types between its two full collections, and last the
// script runtime's hooks (a further pass installs its own).
using ShutdownStep = void (*)();
const ShutdownStep kShutdownSteps[] = {
    Gesture_Shutdown,
    // The debugger thread stopped and the debug server gone before the
    // sockets; the link closed, and the commands' table of addresses freed.
    Debug_ShutdownLink,
    Debug_FreeCommandTables,
    // Every socket and server slot is freed and the interface watcher stopped.
    Network_Shutdown,
    // The wallpaper's link, its wrappers (before the collector goes) and
    // its frame state.
    Wallpaper_Shutdown,
    // The video player's sound goes before the audio layer, its surface and
    // buffers before their tables; the events of its freed play queue are
    // posted before the event queue goes.
    Video_Shutdown,
    // Contexts still listed give their headers maps back before the tables go.
    Async_Shutdown,
    // A rollback game left running: its session and saved frames go, the
    // frame-step override and the flags are cleared.
    Rollback_ResetForRun,
    // The sequence system's exit order: the path stack, the curves, the
    // sequences and their instances, then the track table.
    Sequence_FreePathStack,
    AnimCurve_FreeAll,
    SequenceManager::FreeAll,
    Sequence_FreeTables,
    HighScore_Save,
    Function_FreeAll,
    MPGrid_FreeAll,
    Motion_PotentialSettingsReset,
    Path_FreeAll,
    PhysicsFixture_FreeAll,
    Room_FreeAll,
    Code_FreeAll,
    InstanceIds_Clear,
    Room_ReleaseCarriedInstances,
    Object_FreeEventLists,
    Particles_Shutdown,
    Sprite_FreeAll,
    TempDirectory_Delete,
    VertexBuffer_FreeAll,
    // The formats the game made: a run started again numbers them as the
    // first run did.
    VertexFormat_FreeAll,
    Background_FreeAll,
    TextureGroup_FreeAll,
    // Surfaces hold textures of the table: they go first, so that a run
    // started again in this process begins with none.
    Surface_ResetAll,
    GR_Texture_FreeAll,
    Image_ResetGlobalScale,
    // The shader entries point into the game data.
    Shader_FreeAll,
    EffectsManager_FreeInfo,
    Script_Free,
    Extension_FreeAll,
    DLL_FreeAll,
    Variable_BuiltIn_Free,
    Font_Shutdown,
    GR_Text_Shutdown,
    // An ini the game left open is written like the files it left open.
    Ini_Shutdown,
    File_ShutdownFiles,
    Timeline_FreeAll,
    Runner_ShutdownTimeSources,
    // The tags and the language tables point into the game data.
    Tags_Reset,
    LanguageManager_Free,
    GameFile_Free,
    ForgetCodeDescriptor,
    ShutdownProfiler,
    Audio_Quit,
    Runner_ShutdownGraphics,
    Runner_ResetDebugOverlay,
    DestroyMainWindow,
    // A GIF left open goes with the buffer it was written into.
    Gif_FreeAll,
    Buffer_FreeAll,
    DS_FreeAll,
    // Nodes let their data structs and measure functions go before the
    // collector does; the UI layers owning some of them go first.
    Runner_ShutdownUILayers,
    FlexPanel_Shutdown,
    GC_Shutdown,
    ForgetScriptObjects,
    GC_CollectAll,
    Object_FreeAll,
    GC_CollectAll,
    GC_Reset,
    Runner_ShutdownVM,
    Code_Variable_Free,
    Platform_ShutdownHook,
};

// Runs one step of the run: a script error that no try block caught ends the
// run through the fatal-error handler, which does not return.
template <typename Step>
auto ReportingScriptErrors(Step step) -> decltype(step()) {
    try {
        return step();
    } catch (const ScriptException& e) {
        VM_FatalError(e.Value());
    }
}

// One start-up pass, from the "data.win" probe to the state reset.
void RunPass() {
    const RunnerPass pass = Runner_BeginPass();
    if (pass == RunnerPass::Started && !g_CommandLineOptions.headless) Run_MainLoop();
    Runner_EndPass(pass);
}

}  // namespace

void Runner_SetCommandLine(const char* commandLine) { g_commandLine = commandLine ? commandLine : ""; }

RunnerPass Runner_BeginPass() {
    g_Runner.relaunch = false;
    ProbeDefaultGameData();
    ParseCommandLine(g_commandLine.c_str());
    if (g_CommandLineOptions.crashDumps) Platform_InstallCrashHandler();
    MakeGameDataPathAbsolute();

    if (!ReportingScriptErrors(Runner_EarlyInit)) {
        g_Runner.exitCode = 0;
        return RunnerPass::Aborted;
    }
    Platform_SetSchedulerResolution(kSchedulerPeriod);
    if (g_CommandLineOptions.highPriority) Platform_RequestHighPriority();

    // A failing global script, say, ends the run here.
    if (!ReportingScriptErrors(Runner_InitGame)) return RunnerPass::NoGame;
    if (g_MainWindow.mainWindow) g_MainWindow.mainWindow->Raise();
    Run_ArmFrameTimer();
    return RunnerPass::Started;
}

void Runner_EndPass(RunnerPass pass) {
    if (pass == RunnerPass::Aborted) return;
    // A loop that ended through the running flag ended the game; a headless
    // pass leaves the flag set and ends no game.
    // The game-end events and the shutdown may run game code too.
    if (pass == RunnerPass::Started && !g_Runner.running) ReportingScriptErrors(Run_EndGame);
    ReportingScriptErrors(Run_Stop);
    Audio_Quit();
    Window_PostQuit();
    ReportingScriptErrors(Runner_Shutdown);
    // Without a game there is nothing to hand over to: the process ends.
    if (pass == RunnerPass::Started) Runner_PrepareRelaunch();
    Runner_ResetGlobals();
}

int Runner_Main(int argc, char** argv) {
    g_Runner.exitCode = 0;
    Thread_SetMain();
    char* joined = CommandLine_JoinArguments(argc, argv);
    const std::string commandLine = joined ? joined : "";
    MemoryManager_Free(joined);
    Platform_MoveAtSignFiles(".");
    // The runner's own process keeps the overlay's window places.
    DebugOverlay_KeepSettingsInSaveArea(true);
    const int exitCode = Runner_Run(commandLine.c_str());
    // The window layer's and the game controllers' device connections last
    // for the process; they are closed once, here, after the last pass.
    PlatformPads_Install(nullptr);
    PlatformWindow_Install(nullptr);
    CommandLine_ResetOptions();
    // The collector's thread is kept across passes; it ends with the last.
    GC_StopThread();
    return exitCode;
}

int Runner_Run(const char* commandLine) {
    g_Runner.exitCode = 0;
    Runner_SetCommandLine(commandLine);
    do {
        RunPass();
    } while (g_Runner.relaunch);
    // No scheduler resolution is ever put in force on this platform, so
    // there is none to end here.
    return g_Runner.exitCode;
}

bool Runner_EarlyInit() {
    EmbeddedImage_SetTable(g_EmbeddedImageTable);
    Console_Init();
    Platform_InitClock();
    g_Runner.startTime = Run_Now();
    Crc32_InitTable();

    PointerState_ClearPending();
    MemoryManager_Init();
    SharedRunnerBlock_Init();

    Runner_InstallIoServices();
    TempDirectory_Create();
    Draw_InitCircleTables();
    PNGWrite_SetPathMapper(SaveAreaPath);
    Run_InstallService(Run_Services().resetDrawState, Run_StandInServices().resetDrawState, Draw_ResetGameState);

    // Text is UTF-8 throughout and numbers are read and written with "."
    // whatever the user's language; dates follow the user's settings.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_TIME, "");

    ViewPort_ResetAll();
    // The shared flex configuration exists before the game data is read.
    FlexPanel_Init();
    Particles_Init();
    Runner_InitRunStateDefaults();
    Runner_StartTimeSources();
    // The registry numbers instance variables first, then the global ones in
    // their fixed order; areas above the runtime add theirs at their place.
    static const BuiltinVariableRegistrars kVariableRegistrars = {
        .instance = Variable_BuiltIn_RegisterInstance,
        .scoreAndCaptions = Runner_RegisterScoreVariables,
        .gameIdentity = Runner_RegisterGameIdentityVariables,
        .input = Input_RegisterBuiltinVariables,
        .graphicsAndAudio =
            [] {
                Surface_RegisterBuiltinVariables();
                Font_RegisterBuiltinVariables();
                Audio_RegisterBuiltinVariables();
            },
        .os = Platform_RegisterVariables,
        .rollback = Rollback_RegisterBuiltinVariables,
        .wallpaper = Wallpaper_RegisterVariables,
    };
    Variable_BuiltIn_SetRegistrars(&kVariableRegistrars);
    Variable_BuiltIn_SetMessageBox([](const char* text) { Platform_MessageBox(text); });
    // A run starts with no debugger event messages waiting.
    Debug_TakeEventMessages(nullptr);
    Variable_BuiltIn_Init();
    Path_FreeAll();
    HighScore_Clear();
    HighScore_ForgetRun();
    Platform_EarlyInitHook();
    Run_ClearPendingChangesPending();
    Camera_Functions_Register();
    GC_SetRunnerHooks(&kCollectorHooks);
    WindowRunnerHooks windowHooks = Window_GetRunnerHooks();
    windowHooks.gameEnd = Run_WindowGameEnd;
    windowHooks.setFullscreen = Window_SetFullscreen;
    Window_SetRunnerHooks(windowHooks);
    Runner_ConnectOsServices();
    Runner_ConnectExtensions();
    Runner_ConnectInput();
    Runner_ConnectDialogWindows();
    Runner_ConnectDebugOverlay();
    Runner_ConnectObjects();
    Runner_ConnectRooms();
    Runner_ConnectBufferSurfaces();
    Runner_ConnectParticles();
    Runner_ConnectUILayers();
    Runner_ConnectSequences();
    Runner_ConnectPhysics();
    Runner_ConnectProfiler();
    Runner_ConnectAudio();
    Runner_ConnectNetwork();
    Runner_ConnectVideo();
    Runner_ConnectRollback();
    Runner_ConnectDebugLink();

    Platform_ProcessMessages();
    return true;
}

namespace {

RunnerGameStartHook g_gameStartHook = nullptr;
void* g_gameStartUser = nullptr;

}  // namespace

void Runner_SetGameStartHook(RunnerGameStartHook hook, void* user) {
    g_gameStartHook = hook;
    g_gameStartUser = user;
}

bool Runner_InitGame() {
    Thread_SetMain();

    StartupStep("Create Error Form\n");
    ErrorDialog_Create();
    CreateJobManager();
    ImageDecode_SetJobPoster(PostImageDecodeJob);
    Runner_StartTextureLoading();
    if (!RunnerLoadGame()) {
        if (!CommandLine_HasGameDataPath()) {
            g_pOutputConsole->Output(
                "No game to run: name a game-data file with -game <file>, or put data.win beside the "
                "executable\n");
        }
        g_Runner.exitCode = 1;
        return false;
    }

    StartupStep("Get Resolution\n");
    Startup_InstallGameFileHooks();
    if (!GameFile_PreScan(GameFile_Data(), GameFile_Size())) {
        // Nothing of a file whose container is bad is read further: no
        // window is opened for it.
        FailLoad();
        return true;
    }
    if (g_CommandLineOptions.crashDumps) CrashReport_UpdateFolder();

    StartupStep("Create Window\n");
    const GameHeader& header = GameFile_Header();
    FillWindowSettings(header);
    const uint32_t width = header.windowWidth != 0 ? header.windowWidth : kDefaultWindowWidth;
    const uint32_t height = header.windowHeight != 0 ? header.windowHeight : kDefaultWindowHeight;
    if (!Window_Create(int32_t(width), int32_t(height))) {
        g_Runner.exitCode = 1;
        return true;
    }

    StartupStep("Init Graphics\n");
    if (!Runner_InitGraphics()) {
        g_Runner.exitCode = 1;
        return true;
    }

    StartupStep("IO Init\n");
    IO_Init();

    StartupStep("Process Messages\n");
    Platform_ProcessMessages();

    StartupStep("Splash!\n");
    if (!g_CommandLineOptions.headless && Splash_IsAvailable()) Splash_Show();

    StartupStep("Start Frame\n");
    Runner_GraphicsStartFrame();

    StartupStep("Part Create Textures\n");
    Particles_CreateShapeTextures();

    StartupStep("Debug Init Remote Interface\n");
    Debug_InitRemoteInterface();

    StartupStep("VM Init\n");
    Runner_InitVM();

    if (g_CommandLineOptions.wallpaper) {
        StartupStep("Wallpaper Network\n");
        Wallpaper_CreateLink();
    }

    StartupStep("Create Load Form\n");

    StartupStep("Do The Work\n");
    std::srand(static_cast<unsigned>(Run_CalendarSeconds()));
    Crc32_InitTable();
    // A file without tags leaves none from an earlier pass.
    Tags_Reset();
    Camera_Manager().FreeAll();
    Camera_CreateDefault();
    if (!LoadGameData()) {
        FailLoad();
        return true;
    }
    // The game data's debug-disabled flag keeps the surface and texture
    // events and the script messages from the debugger's queue.
    const bool quiet = GameFile_Header().quiet != 0;
    Surface_SetQuiet(quiet);
    Builtins_3D_SetQuiet(quiet);
    Debug_SetEventsDisabled(quiet);

    g_pOutputConsole->Output("Variable_Global_Init()\n");
    Variable_Global_Init();

    g_pOutputConsole->Output("PrepareGame()\n");
    if (!PrepareGame()) {
        g_Runner.exitCode = 1;
        return true;
    }

    Runner_LogPendingServices();
    if (g_gameStartHook != nullptr) g_gameStartHook(g_gameStartUser);
    g_pOutputConsole->Output("Run_Start\n");
    Run_Start();
    Audio_PostSystemStatus();

    if (const int32_t spineErrors = Spine_ErrorCount(); spineErrors > 0) {
        Core_RaiseError(
            "Spine Errors Detected: %d errors found - last error:\n%s\n see console output for further errors",
            spineErrors, Spine_LastError());
    }
    return true;
}

void Run_Stop() {
    IO_End();
    // Filled again by the next start's gamepad registrar; the pads that
    // pointed into it went with IO_End.
    GamepadMapping_Clear();
    Profiler_Get().DumpAtExit();
}

void Runner_Shutdown() {
    // A step that raises ends in the fatal-error handler, which shuts down
    // again: that goes on with the steps after it, never repeats one.
    static StepList steps(kShutdownSteps);
    steps.Run();
}

void Runner_PrepareRelaunch() {
    const char* target = g_CommandLineOptions.exitGamePath;
    if (!target || *target == '\0') return;
    ErrorDialog_Clear();
    g_commandLine = std::string("-game \"") + target + "\"";
    SavePath_ClearBundleFolder();
    g_Runner.relaunch = true;
    CommandLine_ReplaceText(&g_CommandLineOptions.exitGamePath, nullptr);
    // The game folder name goes with the header when the game data is freed.
    Platform_ResetSaveDirectory();
}

void Runner_ResetGlobals() {
    SavePath_FreeCachedPaths();
    WorkingDirectory_Reset();
    Platform_ResetSaveDirectory();
    LoadSave_ClearPendingNamePending();
    CommandLine_SetGameDataPath(nullptr);
    Platform_ResetGameFolder();

    g_RunState.applicationSurfaceId = APPLICATION_SURFACE_NONE;
    g_RunState.applicationSurfaceWidth = -1;
    g_RunState.applicationSurfaceHeight = -1;
    g_RunState.applicationSurfacePendingWidth = -1;
    g_RunState.applicationSurfacePendingHeight = -1;
    g_MainWindow.savedWindowedWidth = -1;
    g_MainWindow.savedWindowedHeight = -1;

    // A further pass starts its game afresh: a headless pass leaves the
    // running flag set, which would keep the next Run_Start from starting
    // the game, and the quit that ended this pass is not the next one's.
    g_Runner.running = false;
    g_Runner.quitReceived = false;
    g_MainWindow.quitPosted = false;

    GC_CollectAll();
    Run_FreeDeferredDeletions();
}

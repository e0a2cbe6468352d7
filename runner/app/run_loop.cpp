// Run_Start and the main loop.
#include "runner/app/run_loop.h"

#include "runner/app/frame_timer.h"
#include "runner/app/graphics_startup.h"
#include "runner/app/process_services.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_lifecycle.h"
#include "runner/app/run_room.h"
#include "runner/app/run_services.h"
#include "runner/debug/debug_overlay_state.h"
#include "runner/debug/profiler.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/gamedata/game_file.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vnl_exception.h"

void Run_Start() {
    if (!g_Runner.running) {
        g_Runner.running = true;
        Run_StartGame(false);
    }
    RunFrameState& frame = g_RunFrame;
    const int64_t now = Run_Now();
    // The first frame's real-time tick counts from here: the time the game
    // took to start is not handed to its time sources as one tick.
    frame.frameStart = now;
    frame.endOfPacing = now;
    frame.fpsSecondStart = now;
    frame.framesThisSecond = 0;
    frame.fps = 0;
    Platform_ProcessMessages();
    g_pOutputConsole->Output("**********************************.\n");
    g_pOutputConsole->Output("Entering main loop.\n");
    g_pOutputConsole->Output("**********************************.\n");
    frame.deltaPrevious = Run_Now();
    if (GameFile_Header().quiet == 0) {
        Profiler_Get().Init(g_CommandLineOptions.profileDumpFile,
                            g_CommandLineOptions.profileDumpInterval);
    }
    if (Run_Services().debuggerWaiting())
        g_pOutputConsole->Output("...Waiting for debugger to connect...\n");
}

void Run_MainLoopPass() {
    Run_Services().copyPointerState();
    Run_Frame();
    // Without a graphics device no drawn frame ends the overlay's frame,
    // which the main loop's bars began: the pass ends it, so that the frame
    // rate (fps_real) is kept in every run.
    if (!Runner_HasGraphicsDevice() && DebugOverlay_FrameOpen()) DebugOverlay_EndFrame();
    Platform_ProcessMessages();
}

void Run_GuardedPass(bool endProcess) {
    // An uncaught script error in a frame ends the game through the
    // fatal-error handler, never as an unhandled native exception.
    try {
        Run_MainLoopPass();
    } catch (const ScriptException& e) {
        if (endProcess) VM_FatalError(e.Value());
        VM_ReportFatalError(e.Value());
        g_Runner.running = false;
    }
}

void Run_MainLoop() {
    while (g_Runner.running) {
        Run_GuardedPass(true);
        if (g_CommandLineOptions.headless) break;
    }
}

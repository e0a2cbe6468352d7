// Run_Start and the main loop.
#include "runner/app/run_loop.h"

#include "runner/app/command_line_options.h"
#include "runner/app/game_file.h"
#include "runner/app/pending_services.h"
#include "runner/app/process_services.h"
#include "runner/app/run_lifecycle.h"
#include "runner/debug/profiler.h"
#include "runner/vm/console.h"

void Run_Start() {
    if (!g_Runner.running) {
        g_Runner.running = true;
        Run_StartGamePending();
    }
    Platform_ProcessMessages();
    g_pOutputConsole->Output("**********************************.\n");
    g_pOutputConsole->Output("Entering main loop.\n");
    g_pOutputConsole->Output("**********************************.\n");
    if (GameFile_Header().quiet == 0) {
        Profiler_Get().Init(g_CommandLineOptions.profileDumpFile, g_CommandLineOptions.profileDumpFrames);
    }
}

void Run_MainLoop() {}

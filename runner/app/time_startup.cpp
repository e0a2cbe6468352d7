// Connects the time sources to the frame and the update.
#include "runner/app/time_startup.h"

#include "runner/app/run_frame.h"
#include "runner/app/run_services.h"
#include "runner/time/time_source.h"

namespace {

// The game's time is the frame's measured delta time.
void StepTimeSources() {
    TimeSources_Step(g_RunFrame.deltaTime);
}

void ClearCallLater() {
    if (CTimeSource* root = TimeSource_CallLaterRoot()) root->RemoveChild(root);
}

}  // namespace

void Runner_StartTimeSources() {
    TimeSources_CreateBuiltins();
    RunServices& s = Run_Services();
    const RunServices standIns = Run_StandInServices();
    Run_InstallService(s.tickRealTimeSources, standIns.tickRealTimeSources, TimeSources_TickRealTime);
    Run_InstallService(s.updatePhases[RUN_PHASE_TIME_SOURCES], standIns.updatePhases[RUN_PHASE_TIME_SOURCES],
                       StepTimeSources);
    Run_InstallService(s.clearRealTimeSource, standIns.clearRealTimeSource, ClearCallLater);
}

void Runner_ShutdownTimeSources() {
    TimeSources_Shutdown();
}

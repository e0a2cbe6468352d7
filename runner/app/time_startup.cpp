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

// Points an entry at the real service unless something (a test's probe)
// has already replaced its stand-in.
template <typename F>
void Install(F& entry, F standIn, F real) {
    if (entry == standIn) entry = real;
}

}  // namespace

void Runner_StartTimeSources() {
    TimeSources_CreateBuiltins();
    RunServices& s = Run_Services();
    const RunServices current = s;
    Run_ResetServices();
    const RunServices standIns = s;
    s = current;
    Install(s.tickRealTimeSources, standIns.tickRealTimeSources, TimeSources_TickRealTime);
    Install(s.updatePhases[RUN_PHASE_TIME_SOURCES], standIns.updatePhases[RUN_PHASE_TIME_SOURCES],
            StepTimeSources);
    Install(s.clearRealTimeSource, standIns.clearRealTimeSource, ClearCallLater);
}

void Runner_ShutdownTimeSources() {
    TimeSources_Shutdown();
}

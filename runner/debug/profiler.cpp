// The profiler and overlay timing hooks. Sampling and the overlay's timing
// bars are not recorded yet, so every hook is a no-op and the profiler stays
// off.
#include "runner/debug/profiler.h"

void Profiler::Init(const char*, int) {}
void Profiler::BeginFrame() {}
void Profiler::EndFrame() {}
void Profiler::FrameStart() {}
void Profiler::FrameMark() {}
void Profiler::BeginSample(int, int) {}
void Profiler::EndSample() {}
void Profiler::WriteOutput() {}

Profiler& Profiler_Get() {
    static Profiler profiler;
    return profiler;
}

void Profiler_EndIfEnabled() {
    Profiler& profiler = Profiler_Get();
    if (profiler.IsEnabled()) profiler.EndSample();
}

void DebugOverlay_BeginTimer(uint32_t, const char*) {}
void DebugOverlay_EndTimer() {}

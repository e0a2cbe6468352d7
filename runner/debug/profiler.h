// Profiler and debug-overlay timing hooks called by the main loop and the
// script runtime. They cost nothing while the profiler is off.
#pragma once

#include <cstdint>

class Profiler {
public:
    // Starts dumping to the named file for frameCount frames.
    void Init(const char* fileName, int frameCount);
    void BeginFrame();
    void EndFrame();
    // Marks before and after the frame step.
    void FrameStart();
    void FrameMark();
    // Opens and closes a sample while profiling is on.
    void BeginSample(int category, int id);
    void EndSample();
    // End-of-run output.
    void WriteOutput();
    bool IsEnabled() const { return enabled_; }

private:
    bool enabled_ = false;
};

// The runner's profiler.
Profiler& Profiler_Get();
// Closes the current sample when profiling is on; used as a scope-exit step.
void Profiler_EndIfEnabled();

// Opens a named timing bar of the frame in the debug overlay (ARGB colour).
void DebugOverlay_BeginTimer(uint32_t colourArgb, const char* name);
// Closes the innermost timing bar.
void DebugOverlay_EndTimer();

// The profiler: samples that code all over the runner opens and closes are
// arranged as a call tree (the same key reached by two routes gives two
// nodes) with call counts and microseconds per node, beside per-run totals of
// frame and update time. The profile leaves the runner as a text dump
// ("-profiledump") and as the binary report of the debugger's status reply.
// Sampling sites test g_ProfilerActive first, so they cost one flag test
// while profiling is off. Main thread only. Also the overlay's timing-bar
// hooks, which the main loop calls beside its samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IBuffer;

// Sample categories (the key's top 4 bits).
constexpr int32_t PROFILE_CATEGORY_BUILTIN = 0;  // id: index in the built-in registry
constexpr int32_t PROFILE_CATEGORY_CODE = 1;     // id: code index of a code entry
constexpr int32_t PROFILE_CATEGORY_STAGE = 6;    // id: ProfileStage

// The runner's stages (category 6), named in the dump by kProfileStageNames.
enum ProfileStage : int32_t {
    PROFILE_STAGE_HANDLE_COLLISION = 0,
    PROFILE_STAGE_COLLISION_INSTANCE = 1,
    PROFILE_STAGE_COMPUTE_BOUNDING_BOX = 2,
    PROFILE_STAGE_PRECISE_COLLISION = 3,
    PROFILE_STAGE_HANDLE_STEP = 4,
    PROFILE_STAGE_HANDLE_INSTANCE_MOVEMENT = 5,
    PROFILE_STAGE_PHYSICS_WORLD_UPDATE = 6,
    PROFILE_STAGE_UPDATE_ACTIVE_LISTS = 7,
    PROFILE_STAGE_HANDLE_ALARM = 8,
    PROFILE_STAGE_HANDLE_MOUSE = 9,
    PROFILE_STAGE_HANDLE_OTHER = 10,
    PROFILE_STAGE_PARTICLE_SYSTEM_UPDATE_ALL = 11,
    PROFILE_STAGE_DRAW_ROOM = 12,
    PROFILE_STAGE_DRAW_THE_ROOM = 13,
    PROFILE_STAGE_GRAPHICS_FLUSH = 14,
    PROFILE_STAGE_SPRITE_DRAW = 15,
    PROFILE_STAGE_SPRITE_DRAW_SIMPLE = 16,
    PROFILE_STAGE_SOUND_TICK = 17,
    PROFILE_STAGE_PROCESS_MESSAGES = 18,
    PROFILE_STAGE_MAINLOOP_PROCESS = 19,
    PROFILE_STAGE_ROOM_SPEED_SYNC = 20,
    PROFILE_STAGE_DO_A_STEP = 21,
    PROFILE_STAGE_ROUND_TRIP = 22,
    PROFILE_STAGE_PROFILE_CODE = 23,
    PROFILE_STAGE_TICK_DEBUGGER = 24,
    PROFILE_STAGE_START_FRAME = 25,
    PROFILE_STAGE_END_FRAME = 26,
    PROFILE_STAGE_COUNT = 27,
};
extern const char* const kProfileStageNames[PROFILE_STAGE_COUNT];

// The sample key: category in the top 4 bits, the id's low 28 bits below.
constexpr uint32_t Profile_Key(int32_t category, int32_t id) {
    return (static_cast<uint32_t>(category) << 28) | (static_cast<uint32_t>(id) & 0x0FFFFFFFu);
}

// One node of the call tree; node 0 is the root (key 0).
struct ProfileNode {
    uint32_t key;
    uint64_t calls;       // completed samples
    uint64_t total;       // microseconds, children included
    int32_t firstChild;   // -1: none
    int32_t nextSibling;  // -1: none
};

// One open sample.
struct ProfileSample {
    int32_t category;
    int32_t id;
    int32_t node;    // the node it adds to
    uint64_t start;  // adjusted time at which it began
};

// What the profiler needs of the areas above it; runner/app installs it at
// start-up. Its times come from the runner's one clock (Run_Now), which a
// test may replace. A null entry falls back as noted.
struct ProfilerHooks {
    // Writes a text to the runner's output console (null: nothing).
    void (*print)(const char* text);
    // The registered name of a built-in, or null past the registry.
    const char* (*builtinName)(int32_t index);
    // Fills names with the code entries' names by code index, as long as the
    // number of code entries.
    void (*codeNames)(std::vector<const char*>* names);
    // Where a dump file named without a folder goes: into the save area.
    std::string (*savePath)(const char* name);
    // The path of the game-data file (the dump's first line).
    const char* (*gameDataPath)();
};
// Installs the hooks (a copy is kept; null clears them).
void Profiler_SetHooks(const ProfilerHooks* hooks);
const ProfilerHooks& Profiler_Hooks();

// The current frame is being profiled: sampling sites test this first.
extern bool g_ProfilerActive;
// The profiler's own time in the previous profiled frame, which the frame's
// pacing takes out of its measure.
extern uint64_t g_ProfilerLastFrameOverhead;

// The capacities the tables start with and how they grow.
constexpr int32_t PROFILER_NODE_CAPACITY = 128;   // doubles once the count reaches capacity - 1
constexpr int32_t PROFILER_STACK_CAPACITY = 10;   // grows by 10 when full

class Profiler {
public:
    // Starts a run's profile: the file named after "-profiledump" (null:
    // none) and the seconds between periodic dumps (0 or less: only at the
    // end). A named file turns profiling on; a name without a folder lies in
    // the save area. Run_Start, unless the game data disables debugging.
    void Init(const char* dumpFileName, int32_t dumpInterval);
    // The start of every frame: profiles it when enabled and not suspended.
    void FrameBegin();
    // The end of every frame, on every path: adds the frame's time and
    // writes the periodic dump when due.
    void FrameEnd();
    // Around the update of a frame, while g_ProfilerActive: the "DoAStep"
    // sample and the update-time total.
    void BeginStep();
    void EndStep();
    // Opens a sample under the current node; only while g_ProfilerActive.
    // Its own time is taken out of the measurement.
    void BeginSample(int32_t category, int32_t id);
    // Closes the innermost sample; nothing when none is open.
    void EndSample();
    // Profiling wanted (the debugger's switch); off stops sampling at once.
    void SetEnabled(bool enabled);
    // Profiling held off (debugger pause); on stops sampling at once.
    void SetSuspended(bool suspended);
    // Writes the text dump to the dump file; nothing without a file name.
    void Dump();
    // After the main loop: the dump, when a dump file was named.
    void DumpAtExit();
    // Ends the profile and frees its tables (Runner_Shutdown).
    void Shutdown();
    // Appends the debugger's profile report to the buffer and starts a new
    // collection.
    void WriteDebuggerReport(IBuffer* buffer);

    // The name a sample key has in the dump ("<?>" when it has none).
    std::string NameOf(uint32_t key);

    // The profile's state; times are microseconds of the runner's clock, and
    // "adjusted" times have the profiler's own time (overhead) taken out.
    uint64_t overhead = 0;                // spent in BeginSample since the frame began
    std::vector<ProfileSample> sampleStack;  // open samples, innermost last
    std::vector<ProfileNode> nodes;       // the call tree, root first
    bool initialised = false;             // between Init and Shutdown
    bool enabled = false;                 // profiling wanted (dump option or debugger)
    bool suspended = false;               // held off (debugger pause)
    bool inFrame = false;                 // inside a profiled frame
    bool dumpEnabled = false;             // a dump file was named
    std::string dumpFileName;             // empty: none
    uint64_t lastDumpTime = 0;            // clock time of the last periodic dump, 0 before it
    std::vector<const char*> codeNames;   // code entries' names by code index
    bool codeNamesBuilt = false;          // codeNames made (at the first dump)
    int32_t dumpInterval = 0;             // seconds between periodic dumps; 0 or less: none
    int32_t frameCount = 0;               // profiled frames of this collection
    uint64_t frameStart = 0;              // clock time of this frame's FrameBegin, 0 when none
    uint64_t totalFrameTime = 0;          // adjusted durations of the profiled frames
    uint64_t totalPeriod = 0;             // clock time between consecutive FrameBegins
    uint64_t stepStart = 0;               // adjusted time the current update began
    uint64_t totalStepTime = 0;           // adjusted durations of the updates
    int32_t currentNode = 0;              // node the next sample is looked up under

private:
    // Empties the node table and adds the root.
    void ResetNodes();
    // The child of the current node with the key, added when missing.
    int32_t FindOrAddChild(uint32_t key);
    bool WriteDump(const std::string& path);
};

// The runner's profiler.
Profiler& Profiler_Get();

// Closes the innermost sample while the frame is profiled.
inline void Profiler_EndIfEnabled() {
    if (g_ProfilerActive) Profiler_Get().EndSample();
}

// A sampling site: opens the sample while the frame is profiled, and closes
// it through Profiler_EndIfEnabled also when an exception unwinds the work.
class ProfilerScope {
public:
    ProfilerScope(int32_t category, int32_t id) {
        if (g_ProfilerActive) Profiler_Get().BeginSample(category, id);
    }
    ~ProfilerScope() { Profiler_EndIfEnabled(); }
    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;
};

// Opens a named timing bar of the frame in the debug overlay (colour
// 0xAABBGGRR); the first bar of a frame starts the overlay's frame
// (debug_overlay_state.cpp).
void DebugOverlay_BeginTimer(uint32_t colourArgb, const char* name);
// Closes the innermost timing bar.
void DebugOverlay_EndTimer();

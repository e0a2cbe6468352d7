// The profiler's collection: its start and end, the frames, the update and
// the samples of the call tree. The dump and the debugger report are in
// profiler_dump.cpp.
#include "runner/debug/profiler.h"

#include "runner/core/run_clock.h"

// Measures where frame time goes by building a call tree from nested samples. FrameBegin decides
// whether the frame is profiled and sets the flag that sampling sites test; BeginSample finds or
// adds a child of the current node, and EndSample adds the elapsed time to it and steps back up.
// The time spent opening samples is summed per frame and taken out of the measured times. Init
// must come before sampling, and Shutdown frees the tables.
bool g_ProfilerActive = false;
uint64_t g_ProfilerLastFrameOverhead = 0;

namespace {

ProfilerHooks g_hooks{};

uint64_t Now() {
    return static_cast<uint64_t>(Run_Now());
}

bool HasFolderPart(const char* name) {
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c == '/') return true;
    }
    return false;
}

}  // namespace

void Profiler_SetHooks(const ProfilerHooks* hooks) {
    g_hooks = hooks ? *hooks : ProfilerHooks{};
}

const ProfilerHooks& Profiler_Hooks() { return g_hooks; }

Profiler& Profiler_Get() {
    static Profiler profiler;
    return profiler;
}

void Profiler::Init(const char* fileName, int32_t interval) {
    // A relaunch starts the next game's profile afresh.
    Shutdown();
    initialised = true;
    enabled = false;
    suspended = false;
    inFrame = false;
    dumpEnabled = fileName != nullptr;
    lastDumpTime = 0;
    codeNames.clear();
    codeNamesBuilt = false;
    dumpFileName.clear();
    dumpInterval = interval;
    frameCount = 0;
    totalFrameTime = 0;
    totalPeriod = 0;
    frameStart = 0;
    stepStart = 0;
    totalStepTime = 0;
    overhead = 0;

    sampleStack.clear();
    sampleStack.reserve(PROFILER_STACK_CAPACITY);
    ResetNodes();
    g_ProfilerActive = false;

    if (fileName != nullptr) {
        enabled = true;
        if (!HasFolderPart(fileName) && g_hooks.savePath) {
            dumpFileName = g_hooks.savePath(fileName);
        } else {
            dumpFileName = fileName;
        }
    }
}

void Profiler::ResetNodes() {
    nodes.clear();
    if (nodes.capacity() < PROFILER_NODE_CAPACITY) nodes.reserve(PROFILER_NODE_CAPACITY);
    nodes.push_back(ProfileNode{0, 0, 0, -1, -1});
    currentNode = 0;
}

void Profiler::FrameBegin() {
    if (!enabled || suspended) {
        g_ProfilerActive = false;
        // Zero makes the next profiled frame skip its period, so the unprofiled gap is not
        // counted.
        frameStart = 0;
        return;
    }
    g_ProfilerActive = true;
    inFrame = true;
    g_ProfilerLastFrameOverhead = overhead;
    overhead = 0;
    // Samples a frame left open (its profiling was switched off before they
    // closed) are dropped here.
    sampleStack.clear();
    currentNode = 0;
    const uint64_t t = Now();
    if (frameStart != 0) totalPeriod += t - frameStart;
    frameStart = t;
}

void Profiler::FrameEnd() {
    inFrame = false;
    if (!g_ProfilerActive) return;
    ++frameCount;
    const uint64_t t = Now();
    // A frame from 1000 to 17000 with an overhead of 200 adds 15800.
    totalFrameTime += t - overhead - frameStart;
    if (dumpEnabled && dumpInterval > 0) {
        // The first profiled frame only sets the starting point. With an interval of 5, a dump
        // follows once more than 5000000 microseconds have passed since then.
        if (lastDumpTime == 0) lastDumpTime = t;
        if (t - lastDumpTime > static_cast<uint64_t>(dumpInterval) * 1000000u) {
            Dump();
            lastDumpTime = t;
        }
    }
}

void Profiler::BeginStep() {
    // The overhead restarts at 0 in FrameBegin, so BeginStep and EndStep must fall in the same
    // frame for their adjusted times to compare.
    stepStart = Now() - overhead;
    BeginSample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_DO_A_STEP);
}

void Profiler::EndStep() {
    EndSample();
    totalStepTime += Now() - overhead - stepStart;
}

int32_t Profiler::FindOrAddChild(uint32_t key) {
    int32_t last = -1;
    for (int32_t child = nodes[currentNode].firstChild; child != -1; child = nodes[child].nextSibling) {
        if (nodes[child].key == key) return child;
        last = child;
    }
    // With 127 nodes in a capacity of 128 the table first doubles to 256. Growing moves the nodes,
    // which is why they are linked by index and not by pointer.
    if (nodes.size() + 1 >= nodes.capacity()) nodes.reserve(nodes.capacity() * 2);
    const auto added = static_cast<int32_t>(nodes.size());
    nodes.push_back(ProfileNode{key, 0, 0, -1, -1});
    if (last == -1) {
        nodes[currentNode].firstChild = added;
    } else {
        nodes[last].nextSibling = added;
    }
    return added;
}

void Profiler::BeginSample(int32_t category, int32_t id) {
    // No tree before Init or after Shutdown.
    if (nodes.empty()) return;
    const uint64_t t0 = Now();
    const int32_t node = FindOrAddChild(Profile_Key(category, id));
    currentNode = node;
    if (sampleStack.size() == sampleStack.capacity()) {
        sampleStack.reserve(sampleStack.capacity() + PROFILER_STACK_CAPACITY);
    }
    sampleStack.push_back(ProfileSample{category, id, node, 0});
    const uint64_t t1 = Now();
    overhead += t1 - t0;
    // The overhead already includes this call: opening from 100 to 110 with none before gives a
    // start of 100. If a nested sample then takes 5 to open and this one ends at 210, EndSample
    // gets 210 - 15 - 100 = 95.
    sampleStack.back().start = t1 - overhead;
}

void Profiler::EndSample() {
    // Can happen when a sampling site was passed while profiling was off and closes after it came
    // on.
    if (sampleStack.empty()) return;
    const ProfileSample sample = sampleStack.back();
    sampleStack.pop_back();
    const auto elapsed = static_cast<uint32_t>(Now() - overhead - sample.start);
    ProfileNode& node = nodes[sample.node];
    ++node.calls;
    node.total += elapsed;
    currentNode = sampleStack.empty() ? 0 : sampleStack.back().node;
}

void Profiler::SetEnabled(bool on) {
    // Switching on leaves the active flag to the next FrameBegin, so no frame is profiled from its
    // middle.
    enabled = on;
    if (!on) g_ProfilerActive = false;
}

void Profiler::SetSuspended(bool on) {
    suspended = on;
    if (on) g_ProfilerActive = false;
}

void Profiler::DumpAtExit() {
    // Must run before Shutdown, which clears both the initialised flag and the file name.
    if (initialised && dumpEnabled && !dumpFileName.empty()) Dump();
}

void Profiler::Shutdown() {
    if (!initialised) return;
    initialised = false;
    enabled = false;
    g_ProfilerActive = false;
    std::vector<ProfileSample>().swap(sampleStack);
    // The emptied node table is also what makes a later BeginSample return at once.
    std::vector<ProfileNode>().swap(nodes);
    std::vector<const char*>().swap(codeNames);
    codeNamesBuilt = false;
    dumpFileName.clear();
    dumpFileName.shrink_to_fit();
}


// What leaves the profiler: the text dump of the merged call tree, and the
// binary report of the debugger's status reply.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "runner/core/rvalue.h"
#include "runner/data/buffer.h"
#include "runner/debug/profiler.h"

// Turns the profiler's collected call tree into two outputs. The text dump merges the tree's nodes
// by key, sorts them by time and writes one line per key with per-frame and per-call figures. The
// debugger report sends the same tree unmerged, node by node, into a buffer. Both read the shared
// frame counters and nodes, but the report also resets them, so a dump that follows covers just
// what was gathered since. Stage names are looked up in this table by stage id, so its order must
// match the stage numbering.
const char* const kProfileStageNames[PROFILE_STAGE_COUNT] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision",
    "HandleStep", "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists",
    "HandleAlarm", "HandleMouse", "HandleOther", "ParticleSystem_UpdateAll",
    "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process",
    "RoomSpeedSync", "DoAStep", "RoundTrip", "ProfileCode",
    "TickDebugger", "Start_Frame", "End_Frame",
};

namespace {

// The platform names by OS type; this runner's type is 0.
const char* const kPlatformNames[] = {
    "Win32", "MacOSX", "PSP", "iOS", "Android", "Symbian", "Linux", "WindowsPhone",
    "Tizen", "Windows8Native", "WiiU", "3DS", "PSVita", "BB10", "PS4", "XboxOne",
    "PS3", "Xbox360", "Windows UWP",
};
constexpr int32_t kOsType = 0;

const char* PlatformName(int32_t type) {
    constexpr auto count = static_cast<int32_t>(sizeof kPlatformNames / sizeof kPlatformNames[0]);
    // The table holds 19 names, so 0 to 18 give a name, while 19 or a negative type gives "?".
    return type >= 0 && type < count ? kPlatformNames[type] : "?";
}

// Every dump line is formatted into this many characters.
constexpr size_t kLineBytes = 1024;
// The single-precision value of a thousandth that the per-frame and per-call
// figures are scaled by.
constexpr double kThousandth = static_cast<double>(0.001f);

// Formats one dump line and writes it with a newline.
__attribute__((format(printf, 2, 3))) void WriteLine(std::FILE* file, const char* format, ...) {
    char line[kLineBytes];
    va_list args;
    va_start(args, format);
    // The size counts the final 0, so at most 1021 characters survive and longer text is cut. The
    // newline is written separately, so a cut line still ends properly.
    std::vsnprintf(line, sizeof line - 2, format, args);
    va_end(args);
    std::fputs(line, file);
    std::fputc('\n', file);
}

// The text is dropped when no print hook is set.
void Print(const char* text) {
    if (Profiler_Hooks().print) Profiler_Hooks().print(text);
}

struct DumpRow {
    uint32_t key;
    uint64_t calls;
    uint64_t total;
};

// The tree's nodes (the root left out) merged by key: one row per key.
std::vector<DumpRow> MergedRows(const std::vector<ProfileNode>& nodes) {
    std::vector<DumpRow> rows;
    // Starts at 1 because node 0 is the root.
    for (size_t i = 1; i < nodes.size(); ++i) rows.push_back({nodes[i].key, nodes[i].calls, nodes[i].total});
    // Sorting by key puts equal keys side by side, so the merge below need compare each row just
    // with the last merged one.
    std::stable_sort(rows.begin(), rows.end(), [](const DumpRow& a, const DumpRow& b) { return a.key < b.key; });
    std::vector<DumpRow> merged;
    for (const DumpRow& row : rows) {
        if (!merged.empty() && merged.back().key == row.key) {
            merged.back().calls += row.calls;
            merged.back().total += row.total;
        } else {
            merged.push_back(row);
        }
    }
    // Largest total first; being stable, the sort leaves rows with equal totals in key order.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const DumpRow& a, const DumpRow& b) { return a.total > b.total; });
    return merged;
}

// value / frames; 0 for a profile without a completed frame, where the
// quotient would be no number.
double PerFrame(double value, int32_t frames) {
    return frames > 0 ? value / frames : 0.0;
}

// Values travel as reals, and the type argument tells the buffer which form to write.
void WriteReal(IBuffer* buffer, int32_t type, double value) {
    RValue v;
    RValue_InitReal(&v, value);
    buffer->Write(type, &v);
}

}  // namespace

std::string Profiler::NameOf(uint32_t key) {
    // The top 4 bits hold the category and the low 28 the id: 0x20000005 is category 2, id 5. The
    // masked id can't be negative, so the checks below test just the upper bound.
    const auto category = static_cast<int32_t>(key >> 28);
    const auto id = static_cast<int32_t>(key & 0x0FFFFFFFu);
    const char* name = nullptr;
    if (category == PROFILE_CATEGORY_BUILTIN) {
        if (Profiler_Hooks().builtinName) name = Profiler_Hooks().builtinName(id);
    } else if (category == PROFILE_CATEGORY_CODE) {
        if (id < static_cast<int32_t>(codeNames.size())) name = codeNames[id];
    } else if (category == PROFILE_CATEGORY_STAGE) {
        if (id < PROFILE_STAGE_COUNT) {
            char bracketed[256];
            std::snprintf(bracketed, sizeof bracketed, "[%s]", kProfileStageNames[id]);
            return bracketed;
        }
    }
    return name ? name : "<?>";
}

void Profiler::Dump() {
    // An empty file name turns the dump off.
    if (dumpFileName.empty()) return;
    char line[kLineBytes];
    std::snprintf(line, sizeof line, "Dumping profile data to %s\n", dumpFileName.c_str());
    Print(line);
    std::FILE* file = std::fopen(dumpFileName.c_str(), "w");
    if (!file) {
        Print("...FAILED to open file\n");
        return;
    }
    // The names are fetched once, before the rows are written, because NameOf reads this list; a
    // code id beyond its end prints as "<?>".
    if (!codeNamesBuilt) {
        if (Profiler_Hooks().codeNames) Profiler_Hooks().codeNames(&codeNames);
        codeNamesBuilt = true;
    }
    const std::vector<DumpRow> rows = MergedRows(nodes);
    const int32_t frames = frameCount;
    const char* gamePath = Profiler_Hooks().gameDataPath ? Profiler_Hooks().gameDataPath() : nullptr;
    // Totals are divided by 1000 to give milliseconds: 33400 over 2 frames prints a total of 33
    // (the cast drops the fraction) and an average of 16.70.
    const auto frameMs = static_cast<float>(static_cast<double>(totalFrameTime) / 1000.0);
    const auto stepMs = static_cast<float>(static_cast<double>(totalStepTime) / 1000.0);

    // The format's own newline adds to the one from WriteLine, leaving a blank line below the
    // heading.
    WriteLine(file, "%s (%s)\n", gamePath ? gamePath : "", PlatformName(kOsType));
    WriteLine(file, "%-30s %d", "Frame Count:", frames);
    WriteLine(file, "%-30s %d", "Frame total ms:", static_cast<int32_t>(frameMs));
    WriteLine(file, "%-30s %.2f", "Average frame time(ms):", static_cast<float>(PerFrame(frameMs, frames)));
    WriteLine(file, "%-30s %.2f", "Average step time(ms):", static_cast<float>(PerFrame(stepMs, frames)));
    WriteLine(file, "%s", "");
    WriteLine(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const DumpRow& row : rows) {
        const double total = static_cast<double>(row.total);
        // With a total of 6000, 3 calls and 2 frames, the row reads 3.000 ms per frame, 2.000 ms
        // per call and 1.500 calls per frame.
        const auto msPerFrame = static_cast<float>(PerFrame(total, frames) * kThousandth);
        const auto msPerCall =
            static_cast<float>(row.calls > 0 ? total / static_cast<double>(row.calls) * kThousandth : 0.0);
        const auto callsPerFrame = static_cast<float>(PerFrame(static_cast<double>(row.calls), frames));
        WriteLine(file, "%-50s %-12.3f %-12.3f %.3f", NameOf(row.key).c_str(), msPerFrame, msPerCall,
                  callsPerFrame);
    }
    std::fclose(file);
}

void Profiler::WriteDebuggerReport(IBuffer* buffer) {
    // Within a frame, or before one has completed, the reply is a single 0 as frame count and
    // nothing is reset, so the data waits for a later report.
    if (inFrame || frameCount == 0) {
        WriteReal(buffer, buffer_s32, 0);
        return;
    }
    WriteReal(buffer, buffer_s32, frameCount);
    WriteReal(buffer, buffer_f32, static_cast<double>(totalFrameTime) / 1000.0);
    WriteReal(buffer, buffer_f32, static_cast<double>(totalStepTime) / 1000.0);
    WriteReal(buffer, buffer_f32, static_cast<double>(totalPeriod) / 1000.0);
    WriteReal(buffer, buffer_s32, static_cast<double>(nodes.size()));
    // A tree of just the root still sends its count of 1, but no node records follow.
    if (nodes.size() >= 2) {
        // Nodes go out in stored order, root included, since the link values are sent unchanged.
        for (const ProfileNode& node : nodes) {
            const uint32_t category = node.key >> 28;
            const uint32_t id = node.key & 0x0FFFFFFFu;
            // Category and id are packed in decimal: category 2 with id 5 becomes 200005.
            WriteReal(buffer, buffer_u32, static_cast<uint32_t>(id + category * 100000u));
            WriteReal(buffer, buffer_u32, static_cast<uint32_t>(node.calls));
            WriteReal(buffer, buffer_u32, static_cast<uint32_t>(node.total));
            WriteReal(buffer, buffer_s32, node.firstChild);
            WriteReal(buffer, buffer_s32, node.nextSibling);
        }
    }
    WriteReal(buffer, buffer_u32, 0);

    // Starts a new collection period, so the next report counts from zero.
    frameCount = 0;
    totalFrameTime = 0;
    totalStepTime = 0;
    totalPeriod = 0;
    sampleStack.clear();
    ResetNodes();
}

// debug_event(command, [quiet]): a command is matched by the first
// characters of a name (so "DumpMe" is "DumpMemory"), performed, and always
// queued for the debugger; the result is a new struct, filled by the report
// commands and empty otherwise.
#include "runner/app/builtins_debug_event.h"

#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/object.h"
#include "runner/core/room.h"
#include "runner/core/value_hooks.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_table.h"
#include "runner/debug/debug_link.h"
#include "runner/dialog/error_dialog.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/gamedata/game_file.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/present.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/vertex_buffer.h"
#include "runner/object/object_type.h"
#include "runner/object/timeline.h"
#include "runner/particle/particle_system.h"
#include "runner/particle/particle_type.h"
#include "runner/physics/motion_grid.h"
#include "runner/physics/path_asset.h"
#include "runner/room/room.h"
#include "runner/room/surface.h"
#include "runner/sound/audio_wrappers.h"
#include "runner/sprite/sprite.h"
#include "runner/time/time_source.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_error.h"
#include "runner/window/window.h"

namespace {

// What Perform can carry out. kCommands maps names to these values, and an On/Off pair shares one
// case there, so a new value needs both a row in the table and a case in the switch.
enum class Command {
    DumpMemory,
    CrashNow,
    // For names that are recognised but have no effect; the text still goes on to the debugger
    // queue like any other.
    Nothing,
    VMTraceOn,
    VMTraceOff,
    VMBadRefsIgnore,
    VMBadRefsCrash,
    MultithreadGCOn,
    MultithreadGCOff,
    OutputDebugOn,
    OutputDebugOff,
    BreakOnError,
    ErrorOnWarning,
    DebugActivation,
    ResourceCounts,
    DumpInstances,
    GetUsedMem,
    WinAllowTearingOn,
    WinAllowTearingOff,
    WinPresentRestartOn,
    WinPresentRestartOff,
    WinPresentDoNotWaitOn,
    WinPresentDoNotWaitOff,
};

// The names in the order they are tried, with how many leading characters
// are compared (a command matches when those characters equal the name's).
struct CommandName {
    const char* name;
    // Must be long enough to tell the name from every other row: VMTraceOn and VMTraceOff first
    // differ at their ninth character. Where it equals the name's length, longer text still
    // matches, so "CrashNowPlease" is CrashNow.
    size_t compared;
    Command command;
};
// No row's compared characters begin another row's, so a text matches one row at most. A shorter
// count widens what is accepted: "MultithreadGCOf" is enough for MultithreadGCOff, and
// "DumpInstan" for DumpInstances.
const CommandName kCommands[] = {
    {"DumpMemory", 6, Command::DumpMemory},
    {"CrashNow", 8, Command::CrashNow},
    {"gg_callback", 11, Command::Nothing},
    {"glDebug", 7, Command::Nothing},
    {"VMTraceOn", 9, Command::VMTraceOn},
    {"VMTraceOff", 10, Command::VMTraceOff},
    {"VMBadRefsIgnore", 15, Command::VMBadRefsIgnore},
    {"VMBadRefsCrash", 14, Command::VMBadRefsCrash},
    {"MultithreadGCOn", 15, Command::MultithreadGCOn},
    {"MultithreadGCOff", 15, Command::MultithreadGCOff},
    {"OutputDebugOn", 13, Command::OutputDebugOn},
    {"OutputDebugOff", 14, Command::OutputDebugOff},
    {"BreakOnError", 12, Command::BreakOnError},
    {"ErrorOnWarning", 12, Command::ErrorOnWarning},
    {"DebugActivation", 15, Command::DebugActivation},
    {"ResourceCounts", 14, Command::ResourceCounts},
    {"DumpInstances", 10, Command::DumpInstances},
    {"GetUsedMem", 10, Command::GetUsedMem},
    {"WinAllowTearingOn", 17, Command::WinAllowTearingOn},
    {"WinAllowTearingOff", 18, Command::WinAllowTearingOff},
    {"WinPresentRestartOn", 19, Command::WinPresentRestartOn},
    {"WinPresentRestartOff", 20, Command::WinPresentRestartOff},
    {"WinPresentDoNotWaitOn", 21, Command::WinPresentDoNotWaitOn},
    {"WinPresentDoNotWaitOff", 21, Command::WinPresentDoNotWaitOff},
};

const CommandName* FindCommand(const char* text) {
    for (const CommandName& entry : kCommands) {
        // The comparison is case-sensitive and stops at the end of the text, so text shorter than
        // the count fails: "Dump" matches neither Dump command.
        if (std::strncmp(text, entry.name, entry.compared) == 0) return &entry;
    }
    // An unknown command is no error: the caller skips Perform and the script gets an empty
    // struct.
    return nullptr;
}

// The memory manager's three figures, each 0 when it reports none.
void DumpMemory(ZQObjectBase* result, bool quiet) {
    // Lives on this function's stack and is reached through the user pointer, because a lambda
    // passed as a plain function pointer cannot capture. The figures are read once
    // MemoryManager_ReportStats has returned.
    struct Figures {
        int64_t totalUsed = 0;
        int64_t free = 0;
        int64_t peakUsage = 0;
    } figures;
    MemoryManager_ReportStats(
        [](void* user, const char* name, int64_t value) {
            auto* f = static_cast<Figures*>(user);
            // Statistics are picked by exact name and other names are ignored, so a statistic
            // renamed in the memory manager would leave its figure at 0 without any message.
            if (std::strcmp(name, "totalUsed") == 0) f->totalUsed = value;
            if (std::strcmp(name, "free") == 0) f->free = value;
            if (std::strcmp(name, "peakUsage") == 0) f->peakUsage = value;
            return 0;
        },
        &figures, quiet);
    result->AddInt64ByName("totalUsed", figures.totalUsed, 0);
    result->AddInt64ByName("free", figures.free, 0);
    result->AddInt64ByName("peakUsage", figures.peakUsage, 0);
}

// The process's anonymous resident bytes (its private memory), -1 when
// they cannot be read.
int64_t PrivateBytes() {
    // If the file cannot be opened, the first getline fails and the function falls through to -1.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) != 0) continue;
        // The 8 skips "RssAnon:"; strtoll then passes over the blanks and stops at the unit. A
        // line with 2048 kB gives 2048 * 1024 = 2097152 bytes.
        const long long kilobytes = std::strtoll(line.c_str() + 8, nullptr, 10);
        return kilobytes >= 0 ? int64_t(kilobytes) * 1024 : -1;
    }
    return -1;
}

// One table's three figures as members and, unless quiet, its line.
void AddTable(ZQObjectBase* result, bool quiet, const char* prefix, const char* line, int32_t live, int32_t highest,
              int32_t size) {
    // The prefix forms the member names scripts read: "list" gives listCount, listMaxIndex and
    // listArrayAllocatedSize. Changing a prefix therefore renames three members.
    const std::string name(prefix);
    result->AddRealByName((name + "Count").c_str(), live, 0);
    result->AddRealByName((name + "MaxIndex").c_str(), highest, 0);
    result->AddRealByName((name + "ArrayAllocatedSize").c_str(), size, 0);
    if (!quiet) Core_OutputPrintf("%s: %d (Max Index %d Allocated Size %d)\n", line, live, highest, size);
}

// Adapts the ds tables, which share one template, to AddTable. The highest index starts at -1, a
// value no valid index has, and the capacity is reported as the allocated size.
template <typename T>
void AddDsTable(ZQObjectBase* result, bool quiet, const char* prefix, const char* line, DsHandleTable<T>& table) {
    int32_t highest = -1;
    const int32_t live = table.CountLive(&highest, nullptr);
    AddTable(result, quiet, prefix, line, live, highest, table.Capacity());
}

// Fills the struct whether or not quiet is set; quiet only holds back the console lines. The ds
// tables go through AddDsTable, while the other kinds report through their own functions with
// differing signatures.
void ResourceCounts(ZQObjectBase* result, bool quiet) {
    if (!quiet) Core_OutputPrintf("Resource Counts\n");
    AddDsTable(result, quiet, "list", "DS Lists", DsList_GetTable());
    AddDsTable(result, quiet, "map", "DS Maps", DsMap_GetTable());
    AddDsTable(result, quiet, "queue", "DS Queues", DsQueue_GetTable());
    AddDsTable(result, quiet, "grid", "DS Grids", DsGrid_GetTable());
    AddDsTable(result, quiet, "priority", "DS Priority", DsPriority_GetTable());
    AddDsTable(result, quiet, "stack", "DS Stacks", DsStack_GetTable());
    // These three are reused for each table below, so every statistics call has to set all of them
    // before AddTable reads them.
    int32_t live = 0, highest = -1, size = 0;
    MPGrid_GetStats(&live, &highest, &size);
    AddTable(result, quiet, "mpGrid", "MPGrids ", live, highest, size);
    live = Buffer_GetStats(&highest, &size);
    AddTable(result, quiet, "buffer", "Buffers ", live, highest, size);
    VertexBuffer_Count(&live, &highest, &size);
    AddTable(result, quiet, "vertexBuffer", "VertexBuffers ", live, highest, size);
    const int32_t surfaces = GR_Surface_Count();
    result->AddRealByName("surfaceCount", surfaces, 0);
    // The size comes before the highest index here, the reverse of the buffer and particle calls.
    // Both are int32_t pointers, so the compiler would not notice a swap.
    live = Audio_EngineGetNumEmitters(&size, &highest);
    AddTable(result, quiet, "audioEmitter", "Audio Emitters ", live, highest, size);
    live = ParticleSystem_ResourceCounts(&highest, &size);
    AddTable(result, quiet, "partSystem", "Particle Systems ", live, highest, size);
    const int32_t emitters = ParticleEmitter_GlobalCount();
    result->AddRealByName("partEmitterCount", emitters, 0);
    live = ParticleType_ResourceCounts(&highest, &size);
    AddTable(result, quiet, "partType", "Particle Types ", live, highest, size);

    struct Figure {
        const char* member;
        const char* line;
        int32_t value;
    };
    // Kinds with a single count and no index or size. The two rows without a member name were
    // already added to the struct above, so null keeps them from being added again while their
    // lines are still printed here.
    const Figure later[] = {
        {nullptr, "Surfaces", surfaces},
        {nullptr, "Particle Emitters", emitters},
        {"timeSourceCount", "Time Sources", TimeSource_CountScriptSources()},
        {"spriteCount", "Sprites", Sprite_Count()},
        {"pathCount", "Paths", Path_Count()},
        {"fontCount", "Fonts", Font_GetCount()},
        {"roomCount", "Rooms", Room_Count()},
        {"timelineCount", "Timelines", Timeline_Count()},
    };
    for (const Figure& figure : later) {
        if (figure.member != nullptr) result->AddRealByName(figure.member, figure.value, 0);
    }
    if (!quiet) {
        for (const Figure& figure : later) Core_OutputPrintf("%s: %d\n", figure.line, figure.value);
    }
    // Without a current room the struct has no instanceCount member at all, rather than one of 0.
    if (Room_Current != nullptr) {
        const int32_t instances = Room_Current->activeInstances.count;
        result->AddRealByName("instanceCount", instances, 0);
        if (!quiet) Core_OutputPrintf("Instances: %d\n", instances);
    }
}

// Only prints: no game code runs during the walk.
void DumpInstances() {
    if (Room_Current == nullptr) return;
    int32_t number = 0;
    // The number is the position in the room's active list, not an instance id. It advances in the
    // loop header, so instances of unknown type take a number too.
    for (CInstance* instance = Room_Current->activeInstances.first; instance != nullptr;
         instance = instance->roomNext, ++number) {
        if (instance->objectType == nullptr) {
            Core_OutputPrintf("Instance %d of unknown type \n", number);
        } else {
            const char* name = Object_GetName(instance->objectIndex);
            // A null pointer must not reach %s, so a missing name prints as empty text.
            Core_OutputPrintf("Instance %d of type %s\n", number, name != nullptr ? name : "");
        }
    }
}

// Runs one command. Only DumpMemory, ResourceCounts and GetUsedMem write to the struct; the others
// change a setting, print or raise a signal and leave it empty.
void Perform(Command command, ZQObjectBase* result, bool quiet) {
    switch (command) {
        case Command::DumpMemory:
            DumpMemory(result, quiet);
            break;
        case Command::CrashNow:
            // Handed to the crash handling as any fault of the process is.
            ::raise(SIGSEGV);
            break;
        case Command::Nothing:
            break;
        case Command::VMTraceOn:
        case Command::VMTraceOff:
            // Both names land here and the comparison yields the new setting: true for On, false
            // for Off. The other pairs work the same way.
            g_CommandLineOptions.vmTrace = command == Command::VMTraceOn;
            break;
        case Command::VMBadRefsIgnore:
        case Command::VMBadRefsCrash:
            g_VMErrorState.badRefsIgnored = command == Command::VMBadRefsIgnore;
            break;
        case Command::MultithreadGCOn:
        case Command::MultithreadGCOff:
            // A sweep takes the setting when it starts, so a sweep in
            // progress keeps the one it started with.
            GC_State().multithreaded = command == Command::MultithreadGCOn;
            break;
        case Command::OutputDebugOn:
        case Command::OutputDebugOff:
            Console_SetOutputDebugString(command == Command::OutputDebugOn);
            break;
        case Command::BreakOnError:
            // This setting, like ErrorOnWarning and DebugActivation below, has no Off name in
            // kCommands, so debug_event can only turn it on.
            ErrorDialog_SetBreakOnError(true);
            break;
        case Command::ErrorOnWarning:
            g_VMErrorState.warningsAreErrors = true;
            break;
        case Command::DebugActivation:
            g_WindowActivationDebug = true;
            GR_SetVerbose(true);
            break;
        case Command::ResourceCounts:
            ResourceCounts(result, quiet);
            break;
        case Command::DumpInstances:
            // Takes no quiet flag, so its lines are printed even when the script asked for quiet.
            DumpInstances();
            break;
        case Command::GetUsedMem:
            // Prints nothing in either mode. A failed reading is stored as -1, so a script can
            // tell it from a real size.
            result->AddInt64ByName("usedMem", PrivateBytes(), 0);
            break;
        case Command::WinAllowTearingOn:
        case Command::WinAllowTearingOff:
            // The device is reset and the swap chain rebuilt only on a change.
            GR_SetTearingAllowed(command == Command::WinAllowTearingOn);
            break;
        case Command::WinPresentRestartOn:
        case Command::WinPresentRestartOff:
            GR_SetPresentRestart(command == Command::WinPresentRestartOn);
            break;
        case Command::WinPresentDoNotWaitOn:
        case Command::WinPresentDoNotWaitOff:
            GR_SetPresentDoNotWait(command == Command::WinPresentDoNotWaitOn);
            break;
    }
}

void F_DebugEvent(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ZQObjectBase* made =
        ZQObjectBase_Alloc(Object_DefaultCapacity(), static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT);
    // The result is the struct from the start, and Perform fills it through the same pointer; an
    // unmatched command therefore still returns a struct.
    RValue_InitObject(&result, made);
    const char* text = Arg_GetString(args, argc, 0);
    // The text may be nursery memory: kept for the queue, which runs after
    // the command (a report may allocate).
    const std::string command = text;
    // Quiet needs exactly two arguments, and the count is tested first so that a missing second
    // argument is not read.
    const bool quiet = argc == 2 && Arg_GetBool(args, argc, 1);
    if (const CommandName* found = FindCommand(command.c_str())) Perform(found->command, made, quiet);
    // Also reached for unknown commands. The header's own quiet field holds the message back when
    // it is not 0, whatever the script's second argument says. The "%s" keeps percent signs in the
    // command from being read as formats.
    if (GameFile_Header().quiet == 0) Debug_AddEventMessage(DEBUG_EVENT_SCRIPT, "%s", command.c_str());
}

const BuiltinRow kRows[] = {
    {"debug_event", -1, F_DebugEvent},
};

}  // namespace

// The span points into kRows, which has static storage, so it stays valid after the return; its
// length follows the array when rows are added.
std::span<const BuiltinRow> Builtins_DebugEventRows() { return kRows; }

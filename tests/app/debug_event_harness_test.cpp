// debug_event and the debugger's event messages in the real runner, with no
// service faked: the game object's create event dumps the instances and
// takes the resource counts; the switches reach the flags they stand for;
// commands match by their leading characters; and what the game does
// (surfaces, show_debug_message, room switches, restarts, debug_event
// itself) is queued for the debugger in order with its category, unless the
// game data disables debugging.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/app/crash_handler.h"
#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/core/room.h"
#include "runner/debug/debug_link.h"
#include "runner/dialog/error_dialog.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/present.h"
#include "runner/vm/authoring.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_error.h"
#include "runner/window/window.h"
#include "tests/support/call_registered.h"
#include "tests/support/manifest_game_run.h"
#include "tools/databuild/databuild_manifest.h"

// Runs a one-object game in the runner and checks what debug_event returns, prints, switches and
// queues. The fixture starts the game through ManifestGameRun, and the helpers then call built-ins
// by name and read the answers as struct members. Evidence comes from three places: global flags,
// the text that Keep gathers in g_console, and the messages that Debug_TakeEventMessages hands
// over and removes. Starting the game already queues messages, so a test that compares the queue
// must drain it first. The switches outlive a run, so TearDown puts them back before the next
// test.
#define DEBUG_EVENT_MANIFEST(X) X(Event, vnl_Object_obj_debugged_Create_0)

// One list feeds the declarations here, the names given to the data build and the function table
// given to the descriptor, so an event added to the list reaches the three together.
VNL_MANIFEST_DECLARE(DEBUG_EVENT_MANIFEST)
VNL_MANIFEST_NAMES(kDebugEventManifest, DEBUG_EVENT_MANIFEST);

VNL_FUNC(debug_event);
VNL_VAR(counts);

// debug_event("DumpInstances");
// counts = debug_event("ResourceCounts", true);
void vnl_Object_obj_debugged_Create_0(CInstance* self, CInstance* other) {
    // The frame carries the event's name and both instances, and f.Line gives the line of the
    // script quoted above that the next statement belongs to.
    vnl::Frame f("vnl_Object_obj_debugged_Create_0", self, other);
    f.Line(1);
    vnl::Call(f, vnl_fn_debug_event, "DumpInstances");
    f.Line(2);
    // With two arguments the second one is quiet, so this call fills the struct without printing.
    // The result stays in the instance variable counts, where the first test reads it after
    // start-up.
    vnl::Set(f, vnl_var_counts, vnl::Call(f, vnl_fn_debug_event, "ResourceCounts", true));
}

VNL_MANIFEST_TABLE(g_debugEventTable, DEBUG_EVENT_MANIFEST);

namespace debug_event_harness_tests {

namespace {

// GameDescriptor_Init hands back a pointer, and its contents are copied into the descriptor that
// the caller owns. The table's length is passed beside it because an array argument carries no
// size.
void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_debugEventTable, int32_t(std::size(g_debugEventTable)));
}

// The sink is a plain function pointer with no context argument, so the captured text has to be
// global. Keep appends, which joins output that arrives in several pieces.
std::string g_console;
void Keep(const char* text) { g_console += text; }

// The game: the object in "rm_main", and an empty second room.
databuild::Description Game(bool quiet) {
    databuild::ObjectDescription object;
    object.name = "obj_debugged";
    object.events = {{0, 0, 0}};
    databuild::Description game =
        ManifestGameRun::Game(object, kDebugEventManifest, std::size(kDebugEventManifest));
    databuild::RoomDescription other;
    other.name = "rm_other";
    game.rooms->push_back(other);
    // Rooms go by their position in the list: rm_main is 0 and comes first, and the room just
    // pushed is 1, the number the tests pass to room_goto.
    game.header->roomOrder = {0, 1};
    // This is the game data's own setting, which stops messages from being queued. It is separate
    // from the quiet argument of debug_event, which stops printing.
    game.header->quiet = quiet ? 1 : 0;
    return game;
}

// The number of members of a struct value; -1 for any other value.
int32_t MemberCount(const RValue* value) {
    // The kind is tested before obj is read, because the value's payload is an object pointer only
    // for that kind. Returning -1 keeps "no struct" apart from 0, the empty struct that switches
    // and unknown commands return.
    if (RValue_Kind(value) != VALUE_OBJECT || value->obj == nullptr) return -1;
    std::vector<RValue> args{*value};
    return int32_t(RealResult(CallRegistered("struct_names_count", args)));
}

// An int64 member, or -1 when the member is missing or of another kind.
int64_t Int64Member(const RValue* value, const char* name) {
    if (RValue_Kind(value) != VALUE_OBJECT || value->obj == nullptr) return -1;
    const RValue* member = value->obj->FindMemberByName(name);
    // The -1 also fails the tests' "greater than 0" checks, so an absent member or one stored as a
    // real cannot pass as a memory figure.
    return member != nullptr && RValue_Kind(member) == VALUE_INT64 ? member->v64 : -1;
}

bool HasMember(const RValue* value, const char* name) {
    return RValue_Kind(value) == VALUE_OBJECT && value->obj != nullptr &&
           value->obj->FindMemberByName(name) != nullptr;
}

// Passes the command alone, which leaves printing on. The caller owns the returned struct and has
// to free it.
RValue DebugEvent(const char* command) { return CallReleasing("debug_event", {TextArgument(command)}); }
RValue DebugEventQuiet(const char* command, bool quiet) {
    return CallReleasing("debug_event", {TextArgument(command), RealArgument(quiet ? 1 : 0)});
}

// The flags the switches set, as a run leaves them for the next test.
void RestoreSwitches() {
    g_CommandLineOptions.vmTrace = false;
    g_VMErrorState.badRefsIgnored = false;
    g_VMErrorState.warningsAreErrors = false;
    // Multithreaded collection and the two present settings go back to on, while the other flags
    // here go back to off.
    GC_State().multithreaded = true;
    Console_SetOutputDebugString(false);
    ErrorDialog_SetBreakOnError(false);
    g_WindowActivationDebug = false;
    GR_SetVerbose(false);
    GR_SetPresentRestart(true);
    GR_SetPresentDoNotWait(true);
}

class DebugEventRun : public ::testing::Test {
protected:
    // Text captured by an earlier test would otherwise stand in front of this one's.
    void SetUp() override { g_console.clear(); }
    // The test framework calls TearDown before it destroys the fixture's members, so the switches
    // are restored while run_ is still alive.
    void TearDown() override { RestoreSwitches(); }
    void Start(bool quiet = false) {
        ASSERT_TRUE(run_.Start(Game(quiet)));
        // The sink goes in once the game has started, so what the create event prints is not
        // captured. Tests that compare text exactly still clear g_console before the command they
        // examine.
        Console_SetStdoutSink(Keep);
        ASSERT_EQ(run_.harness.StepFrames(1), 1);
    }

    ManifestGameRun run_{DescriptorInit};
};

// The create event's dump and counts, then what the game does queued for the
// debugger in order, each with its category.
TEST_F(DebugEventRun, CreateEventReportsAndTheGamesEventsAreQueuedInOrder) {
    // Starts the run directly rather than through Start, so no frame is stepped: the create event
    // has already stored counts by the time the run's own Start returns.
    ASSERT_TRUE(run_.Start(Game(false)));
    CInstance* instance = ManifestGameRun::FirstInstance();
    ASSERT_NE(instance, nullptr);
    RValue counts = InstanceVariable(instance, "counts");
    EXPECT_EQ(StructMemberReal(&counts, "instanceCount"), 1);
    EXPECT_EQ(StructMemberReal(&counts, "roomCount"), 2);
    EXPECT_EQ(StructMemberReal(&counts, "listCount"), 0);
    // With no list alive the highest index is -1, not 0, which would name a first list.
    EXPECT_EQ(StructMemberReal(&counts, "listMaxIndex"), -1);
    RValue_Free(&counts);

    // Installed just before the dump, so the exact comparison below sees the output of this one
    // command.
    Console_SetStdoutSink(Keep);
    RValue dumped = DebugEvent("DumpInstances");
    RValue_Free(&dumped);
    EXPECT_EQ(g_console, "Instance 0 of type obj_debugged\n");

    // Drops the messages queued during start-up, among them the two commands of the create event.
    // Those two are expected again at the end of the list, after the restart.
    Debug_TakeEventMessages(nullptr);
    const double surface = CallNumber("surface_create", RealArguments({8, 8}));
    // Width and height differ so that swapped arguments would show in the "16x4" message.
    CallNumber("surface_resize", RealArguments({surface, 16, 4}));
    CallNumber("surface_free", RealArguments({surface}));
    // The percent signs show that the text is queued as it stands and not used as a format string.
    // The debug_event call below checks the same for a command name.
    RValue shown = CallReleasing("show_debug_message", {TextArgument("50%s%n done")});
    RValue_Free(&shown);
    RValue literal = DebugEvent("%s%n");
    RValue_Free(&literal);
    CallNumber("room_goto", RealArguments({1}));
    // room_goto asks for the change and the frame carries it out, so the switch message is in the
    // queue before the restart is requested.
    ASSERT_EQ(run_.harness.StepFrames(1), 1);
    CallNumber("game_restart", {});
    // The restart brings the game back to the room with the object, whose create event runs again
    // and queues its two commands last.
    ASSERT_EQ(run_.harness.StepFrames(2), 2);

    const int32_t id = int32_t(surface);
    // The rows show the grouping: 4 for surface work, 1 for text from the game and debug_event
    // commands, 2 for room switches and restarts.
    const std::vector<DebugEventMessage> expected = {
        {4, "Create 8x8 surface (id " + std::to_string(id) + ")"},
        {4, "Resize surface to 16x4 (id " + std::to_string(id) + ")"},
        {4, "Free surface (id " + std::to_string(id) + ")"},
        {1, "50%s%n done"},
        {1, "%s%n"},
        {2, "Room switch from rm_main to rm_other"},
        {2, "Game restarted"},
        {1, "DumpInstances"},
        {1, "ResourceCounts"},
    };
    // Starts as true so that the check below passes only if the call wrote false.
    bool overflowed = true;
    const std::vector<DebugEventMessage> queued = Debug_TakeEventMessages(&overflowed);
    EXPECT_FALSE(overflowed);
    // In order, with only the runner's own surface traffic in between.
    size_t next = 0;
    std::string seen;
    for (const DebugEventMessage& message : queued) {
        seen += std::to_string(message.category) + " " + message.text + "\n";
        // Looks for the expected rows as a subsequence. Other messages are passed over, but a row
        // that is absent or late holds next where it is: without "Free surface" it would stop at 2
        // and the final comparison with 9 would fail.
        if (next < expected.size() && message.category == expected[next].category &&
            message.text == expected[next].text) {
            ++next;
        }
    }
    EXPECT_EQ(next, expected.size()) << seen;
    EXPECT_TRUE(Debug_TakeEventMessages(nullptr).empty()) << "the reader empties the queue";
}

TEST_F(DebugEventRun, NothingIsQueuedWhenTheGameDataDisablesDebugging) {
    Start(true);
    Debug_TakeEventMessages(nullptr);
    const double surface = CallNumber("surface_create", RealArguments({8, 8}));
    CallNumber("surface_free", RealArguments({surface}));
    RValue shown = CallReleasing("show_debug_message", {TextArgument("quiet")});
    RValue_Free(&shown);
    RValue result = DebugEvent("DumpMemory");
    // Three members come back, so the setting silences the queue and leaves the command working.
    EXPECT_EQ(MemberCount(&result), 3) << "the command is still performed";
    RValue_Free(&result);
    // The same room switch and restart queued messages in the test above, and the restart runs the
    // create event with its two commands again.
    CallNumber("room_goto", RealArguments({1}));
    ASSERT_EQ(run_.harness.StepFrames(1), 1);
    CallNumber("game_restart", {});
    ASSERT_EQ(run_.harness.StepFrames(2), 2);
    const std::vector<DebugEventMessage> queued = Debug_TakeEventMessages(nullptr);
    std::string seen;
    for (const DebugEventMessage& message : queued) seen += message.text + "\n";
    EXPECT_TRUE(queued.empty()) << seen;
}

// Each switch sets and clears the flag it stands for; an "Off" command is
// not taken for its "On" (nor the reverse), and the three switches without
// an "Off" stay on.
TEST_F(DebugEventRun, SwitchesTurnTheirFlagsOnAndOff) {
    Start();
    struct Switch {
        const char* on;
        const char* off;
        // A plain function pointer serves both forms in the table: the lambdas capture nothing and
        // so convert to it, and the getters are named directly.
        bool (*read)();
    };
    const Switch switches[] = {
        {"VMTraceOn", "VMTraceOff", [] { return g_CommandLineOptions.vmTrace; }},
        {"VMBadRefsIgnore", "VMBadRefsCrash", [] { return g_VMErrorState.badRefsIgnored; }},
        {"MultithreadGCOn", "MultithreadGCOff", [] { return GC_State().multithreaded; }},
        {"OutputDebugOn", "OutputDebugOff", Console_GetOutputDebugString},
        {"WinAllowTearingOn", "WinAllowTearingOff", GR_TearingAllowed},
        {"WinPresentRestartOn", "WinPresentRestartOff", GR_PresentRestart},
        {"WinPresentDoNotWaitOn", "WinPresentDoNotWaitOff", GR_PresentDoNotWait},
    };
    for (const Switch& s : switches) {
        SCOPED_TRACE(s.on);
        // The order covers turning on, repeating on, turning off and repeating off. It ends with
        // on, so the later pass of "Off" commands has something to clear.
        for (const char* command : {s.off, s.on, s.on, s.off, s.off, s.on}) {
            RValue result = DebugEvent(command);
            EXPECT_EQ(MemberCount(&result), 0);
            RValue_Free(&result);
            // Comparing pointers is enough here because command is copied from s.on or s.off
            // themselves; the text is not compared.
            EXPECT_EQ(s.read(), command == s.on) << command;
        }
    }

    const char* const stayOn[] = {"BreakOnError", "ErrorOnWarning", "DebugActivation"};
    for (const char* command : stayOn) {
        RValue result = DebugEvent(command);
        RValue_Free(&result);
    }
    // Sends the "Off" commands of the other switches afterwards, to show that none of them clears
    // the three flags set above.
    for (const Switch& s : switches) {
        RValue result = DebugEvent(s.off);
        RValue_Free(&result);
    }
    EXPECT_TRUE(ErrorDialog_BreakOnError());
    EXPECT_TRUE(g_VMErrorState.warningsAreErrors);
    EXPECT_TRUE(g_WindowActivationDebug);
    EXPECT_TRUE(GR_IsVerbose());
}

// Tearing is switched (with a graphics reset) only when it changes.
TEST_F(DebugEventRun, TearingAsksForAResetOnlyOnAChange) {
    Start();
    struct Step {
        const char* command;
        bool reset;
    };
    // Brings tearing to a known state whatever an earlier test left, so the first step below
    // repeats "On" and must not ask for a reset.
    RValue result = DebugEvent("WinAllowTearingOn");
    RValue_Free(&result);
    const Step steps[] = {{"WinAllowTearingOn", false},
                          {"WinAllowTearingOff", true},
                          {"WinAllowTearingOff", false},
                          {"WinAllowTearingOn", true}};
    // The counter of the installed graphics host (the main loop's once a
    // device exists).
    int32_t* resetCounter = GR_Host().resetCounter;
    ASSERT_NE(resetCounter, nullptr);
    for (const Step& step : steps) {
        *resetCounter = 0;
        result = DebugEvent(step.command);
        RValue_Free(&result);
        // The counter is zeroed before each command, so a 1 belongs to this command alone.
        EXPECT_EQ(*resetCounter == 1, step.reset) << step.command;
    }
    *resetCounter = 0;
}

// Commands match by the name's leading characters, in the table's order.
TEST_F(DebugEventRun, CommandsMatchByLeadingCharacters) {
    Start();
    Debug_TakeEventMessages(nullptr);
    g_console.clear();
    // Six characters are enough for the memory dump, while "VMTraceOn" needs nine. The length
    // compared belongs to the table entry, not to the text passed in.
    RValue memory = DebugEventQuiet("DumpMe", true);
    EXPECT_EQ(MemberCount(&memory), 3);
    for (const char* name : {"totalUsed", "free", "peakUsage"}) {
        ASSERT_TRUE(HasMember(&memory, name)) << name;
        EXPECT_EQ(RValue_Kind(memory.obj->FindMemberByName(name)), VALUE_INT64) << name;
    }
    EXPECT_GT(Int64Member(&memory, "totalUsed"), 0);
    RValue_Free(&memory);
    EXPECT_EQ(g_console, "") << "quiet prints nothing";

    // Nine characters are compared against "VMTraceOn": "VMTrace" is no match.
    RValue trace = DebugEvent("VMTrace");
    // A command that matches nothing still returns a struct, an empty one.
    EXPECT_EQ(MemberCount(&trace), 0);
    EXPECT_FALSE(g_CommandLineOptions.vmTrace);
    RValue_Free(&trace);
    RValue unknown = DebugEvent("NoSuchCommand");
    EXPECT_EQ(MemberCount(&unknown), 0);
    RValue_Free(&unknown);
    // A longer command matches on its first characters.
    RValue used = DebugEvent("GetUsedMemoryNow");
    EXPECT_GT(Int64Member(&used, "usedMem"), 0);
    RValue_Free(&used);
    // Two arguments take the second as quiet; three do not.
    g_console.clear();
    // The second argument is 1 as in a quiet call, but a third one is present, so the dump prints.
    RValue loud = CallReleasing("debug_event", {TextArgument("DumpMemory"), RealArgument(1), RealArgument(1)});
    EXPECT_EQ(MemberCount(&loud), 3);
    RValue_Free(&loud);
    EXPECT_NE(g_console, "");

    std::vector<std::string> texts;
    for (const DebugEventMessage& message : Debug_TakeEventMessages(nullptr)) {
        EXPECT_EQ(message.category, 1);
        texts.push_back(message.text);
    }
    // The queue keeps the text as it was passed, shortened, lengthened or unknown, and not the
    // name of the entry it matched.
    const std::vector<std::string> expected = {"DumpMe", "VMTrace", "NoSuchCommand", "GetUsedMemoryNow",
                                               "DumpMemory"};
    EXPECT_EQ(texts, expected);
}

// The counts of every table as members, and the lines whole and in order;
// the instance line and member only with a current room.
TEST_F(DebugEventRun, ResourceCountsListEveryTable) {
    Start();
    const double first = CallNumber("ds_list_create", {});
    const double second = CallNumber("ds_list_create", {});
    // Indices are handed out in sequence here. Destroying the first list then leaves a count of 1
    // with the highest index unchanged: for indices 0 and 1, that is one list, max index 1 and
    // room for at least 2.
    EXPECT_EQ(second, first + 1);
    CallNumber("ds_list_destroy", RealArguments({first}));

    g_console.clear();
    RValue counts = DebugEvent("ResourceCounts");
    EXPECT_EQ(StructMemberReal(&counts, "listCount"), 1);
    EXPECT_EQ(StructMemberReal(&counts, "listMaxIndex"), second);
    EXPECT_GE(StructMemberReal(&counts, "listArrayAllocatedSize"), second + 1);
    EXPECT_EQ(StructMemberReal(&counts, "mapCount"), 0);
    EXPECT_EQ(StructMemberReal(&counts, "mapMaxIndex"), -1);
    EXPECT_EQ(StructMemberReal(&counts, "instanceCount"), 1);
    EXPECT_EQ(StructMemberReal(&counts, "roomCount"), 2);
    EXPECT_GE(StructMemberReal(&counts, "surfaceCount"), 1) << "the application surface";
    const char* const members[] = {
        "listCount", "listMaxIndex", "listArrayAllocatedSize", "mapCount", "mapMaxIndex", "mapArrayAllocatedSize",
        "queueCount", "queueMaxIndex", "queueArrayAllocatedSize", "gridCount", "gridMaxIndex",
        "gridArrayAllocatedSize", "priorityCount", "priorityMaxIndex", "priorityArrayAllocatedSize", "stackCount",
        "stackMaxIndex", "stackArrayAllocatedSize", "mpGridCount", "mpGridMaxIndex", "mpGridArrayAllocatedSize",
        "bufferCount", "bufferMaxIndex", "bufferArrayAllocatedSize", "vertexBufferCount", "vertexBufferMaxIndex",
        "vertexBufferArrayAllocatedSize", "surfaceCount", "audioEmitterCount", "audioEmitterMaxIndex",
        "audioEmitterArrayAllocatedSize", "partSystemCount", "partSystemMaxIndex", "partSystemArrayAllocatedSize",
        "partEmitterCount", "partTypeCount", "partTypeMaxIndex", "partTypeArrayAllocatedSize", "timeSourceCount",
        "spriteCount", "pathCount", "fontCount", "roomCount", "timelineCount", "instanceCount"};
    for (const char* member : members) EXPECT_TRUE(HasMember(&counts, member)) << member;
    // The loop proves that the listed members exist and the count proves there are no others, so a
    // new table has to be added to the list.
    EXPECT_EQ(MemberCount(&counts), int32_t(std::size(members)));

    auto figure = [&counts](const char* member) {
        // The cast drops the fraction, since to_string on a double would give "1.000000" where the
        // line prints "1".
        return std::to_string(int64_t(StructMemberReal(&counts, member)));
    };
    auto table = [&figure](const char* line, const std::string& prefix) {
        // For table("DS Lists", "list") with one list at index 1 this gives "DS Lists: 1 (Max
        // Index 1 Allocated Size ", then the size and the closing bracket.
        return std::string(line) + ": " + figure((prefix + "Count").c_str()) + " (Max Index " +
               figure((prefix + "MaxIndex").c_str()) + " Allocated Size " +
               figure((prefix + "ArrayAllocatedSize").c_str()) + ")\n";
    };
    // Some labels end in a space, which puts one before the colon, as in "MPGrids : ". The printed
    // order also differs from the member list: surfaces follow the particle types.
    const std::string expected =
        "Resource Counts\n" + table("DS Lists", "list") + table("DS Maps", "map") + table("DS Queues", "queue") +
        table("DS Grids", "grid") + table("DS Priority", "priority") + table("DS Stacks", "stack") +
        table("MPGrids ", "mpGrid") + table("Buffers ", "buffer") + table("VertexBuffers ", "vertexBuffer") +
        table("Audio Emitters ", "audioEmitter") + table("Particle Systems ", "partSystem") +
        table("Particle Types ", "partType") + "Surfaces: " + figure("surfaceCount") + "\nParticle Emitters: " +
        figure("partEmitterCount") + "\nTime Sources: " + figure("timeSourceCount") + "\nSprites: " +
        figure("spriteCount") + "\nPaths: " + figure("pathCount") + "\nFonts: " + figure("fontCount") +
        "\nRooms: 2\nTimelines: " + figure("timelineCount") + "\nInstances: 1\n";
    EXPECT_EQ(g_console, expected);
    // The text above is built from the returned members, so it shows that both agree. This line
    // ties the list figures to the calls made at the start.
    EXPECT_NE(g_console.find("DS Lists: 1 (Max Index " + std::to_string(int64_t(second))), std::string::npos);
    RValue_Free(&counts);

    // Without a current room: neither the instance count nor its line.
    CRoom* current = Room_Current;
    Room_Current = nullptr;
    g_console.clear();
    RValue roomless = DebugEvent("ResourceCounts");
    // Put back before any check, so that the rest of the run and its shutdown have their room
    // again.
    Room_Current = current;
    EXPECT_FALSE(HasMember(&roomless, "instanceCount"));
    EXPECT_EQ(g_console.find("Instances:"), std::string::npos);
    // The timeline line comes just before the instance line, so its presence shows that the report
    // ran to its end.
    EXPECT_NE(g_console.find("Timelines: "), std::string::npos);
    RValue_Free(&roomless);
}

// "CrashNow" hands the process to the crash handler, which reports and ends
// it with exit code 1.
TEST(DebugEventDeathTest, CrashNowEndsTheProcessThroughTheCrashHandler) {
    // In this style the child process starts the test program afresh instead of continuing from a
    // fork of a process that may hold threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The matcher reads the child's standard error, so standard output is joined to it to catch
    // the report wherever it is written. Exit codes 98 for a failed start and 99 for a command
    // that returned both differ from the expected 1.
    EXPECT_EXIT(
        {
            ::dup2(STDERR_FILENO, STDOUT_FILENO);
            ManifestGameRun run(DescriptorInit);
            if (!run.Start(Game(false))) ::_exit(98);
            g_CommandLineOptions.crashDumps = true;
            Platform_InstallCrashHandler();
            RValue result = DebugEvent("CrashNow");
            RValue_Free(&result);
            ::_exit(99);  // not reached when the command crashes
        },
        ::testing::ExitedWithCode(1), "Exception detected during headless!");
}

}  // namespace

}  // namespace debug_event_harness_tests

// Native extension calls in the real runner's start-up with no service
// faked: a game whose EXTN names "extest.dll" (the test library, placed
// beside the game data as "libextest.so") calls its functions by id, the
// external_* built-ins define, call and free them, a "RegisterCallbacks"
// function's event arrives as an asynchronous event with its map, and the
// pre-graphics entry "options.ini" names runs before the graphics start. A
// game in byte code calls a function of the library through call.i.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dl/dl_calls.h"
#include "platform/dl/posix/posix_dl.h"
#include "runner/core/instance.h"
#include "runner/core/shared_string.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_native.h"
#include "runner/extension/extension_native.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/gfx/gfx_device.h"
#include "runner/net/async_queue.h"
#include "runner/vm/authoring.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_exec.h"
#include "tests/extension/extension_fixture.h"
#include "tests/extension/native_library.h"
#include "tests/extension/native/extest.h"
#include "tests/support/async_load.h"
#include "tests/support/call_registered.h"
#include "tests/support/manifest_game_run.h"
#include "tests/support/raised_message.h"
#include "tests/support/temp_path.h"
#include "tests/support/one_room_game.h"
#include "tests/vm/assembler/bytecode_assembler.h"
#include "tools/databuild/databuild_manifest.h"

namespace extension_native_run_test {

// One list drives three expansions: the declarations, the names in kManifest and the rows of
// g_table. The position of an entry is also its code index in the game data, so Create_0 is 0 and
// Other_70 is 1. Reordering the list means changing the third number of each event in Game as
// well.
#define NATIVE_MANIFEST(X)                     \
    X(Event, vnl_Object_obj_native_Create_0)   \
    X(Event, vnl_Object_obj_native_Other_70)

VNL_MANIFEST_DECLARE(NATIVE_MANIFEST)
VNL_MANIFEST_NAMES(kManifest, NATIVE_MANIFEST);

// The event code calls the library through these two names. They must match the names given to
// Native in Game, because the id is looked up from the name and not from the library's symbol.
VNL_FUNC(add_native);
VNL_FUNC(greet_native);

// What the two events leave behind for the tests, which cannot see an event's locals. SetUp resets
// it, and a sum still at 0 is how the tests of the switches see that add_native gave no result.
struct Seen {
    double sum = 0;
    int32_t addId = 0;
    std::string greeting;
    int32_t events = 0;
    std::string eventId;
    double eventValue = 0;
};
Seen g_seen;

// sum = add_native(2, 3); greeting = greet_native("game")
void vnl_Object_obj_native_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_native_Create_0", self, other);
    // The id is recorded while the event runs, so the test sees the value that start-up had
    // assigned by the time game code makes its first call.
    g_seen.addId = vnl_fn_add_native.id;
    g_seen.sum = vnl::Call(f, vnl_fn_add_native, 2.0, 3.0).Real();
    g_seen.greeting = vnl::Call(f, vnl_fn_greet_native, "game").Text();
}

// Runs only when the asynchronous event of subtype 70 is delivered. The id's text is copied into a
// std::string before RValue_Free releases the value; keeping the pointer instead would leave it
// dangling.
void vnl_Object_obj_native_Other_70(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_native_Other_70", self, other);
    ++g_seen.events;
    RValue id = AsyncLoadFind("id", self);
    g_seen.eventId = RValue_GetStringOrEmpty(&id);
    RValue_Free(&id);
    g_seen.eventValue = AsyncLoadReal("value", self);
}

VNL_MANIFEST_TABLE(g_table, NATIVE_MANIFEST);

// Handed to ManifestGameRun as the hook that fills in the game's descriptor. The descriptor
// returned by GameDescriptor_Init is copied into the caller's, and the entry count comes from the
// table itself, so a longer manifest needs no edit here.
void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_table, int32_t(std::size(g_table)));
}

using namespace extension_fixture;

// Describes one library function under two names: the one game code uses and the symbol the
// library exports. Extension data codes a real as 2 and a string as 1, so add_native has types {2,
// 2} and result 2. The external_define calls further down use 0 for a real instead; the two
// codings must not be mixed.
databuild::ExtensionFunctionDescription Native(const char* name, const char* external, int32_t id,
                                               std::vector<int32_t> types, int32_t resultType) {
    databuild::ExtensionFunctionDescription f = Function(name, id, std::move(types));
    f.externalName = external;
    f.resultType = resultType;
    f.callingConvention = 12;
    return f;
}

// Builds the game most tests start: one object with a create event (type 0, subtype 0, code 0) and
// an asynchronous one (type 7, subtype 70, code 1). The option word goes into the header
// unchanged. The function ids 1 and 2 belong to the data; the id used for calls is a different
// number, which the first test expects above 500000.
databuild::Description Game(uint32_t optionWord = 0) {
    databuild::ObjectDescription object;
    object.name = "obj_native";
    object.events = {{0, 0, 0}, {7, 70, 1}};
    databuild::Description game = ManifestGameRun::Game(object, kManifest, std::size(kManifest));
    game.header->optionWord = optionWord;
    auto package = Package("native.id", "Native",
                           {File("extest.dll", "", "",
                                 {Native("add_native", "ext_add", 1, {2, 2}, 2),
                                  Native("greet_native", "ext_greet", 2, {1}, 1)})});
    game.extensions = std::vector<databuild::ExtensionPackageDescription>{package};
    return game;
}

// Collects the console text of a run. It only grows, so a search in it covers everything printed
// since SetUp cleared it, start-up included.
std::string g_log;
void Capture(const char* text) { g_log += text; }

// Starts as true, the failing value, so a probe that did not run cannot pass for one that ran
// before the graphics were ready.
bool g_graphicsReadyAtPreGraphics = true;
void Probe() { g_graphicsReadyAtPreGraphics = GR_IsGraphicsReady(); }

using native_library::Library;
using native_library::Real;
using native_library::Str;

// The game data, the test library and an "options.ini" in a folder of
// their own. The test opens the library file first, through the same
// loader, so that it can reset the counters and set the probe before
// start-up loads it: both get the one copy of the library.
class NativeRun : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen = Seen{};
        folder_ = Test_TempPath("native_run/");
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        // The file list is separated by "|" and begins with a file that does not exist, so
        // start-up has to go on to the second name. The argument's text comes back through
        // ext_pre_graphics_argument.
        std::ofstream(folder_ + "options.ini") << "[Windows]\nPreGraphicsInitFile=absent.so|libextest.so\n"
                                                  "PreGraphicsInitArg=from the ini\n";
        // The library must be placed and open before any Get, since Get looks up symbols in the
        // open module. The reset then clears counts that an earlier test may have left in the same
        // process.
        ASSERT_TRUE(library_.Place(folder_, EXTEST_LIBRARY));
        library_.Get<void (*)()>("ext_reset")();
        g_graphicsReadyAtPreGraphics = true;
        library_.Get<void (*)(void (*)())>("ext_set_probe")(Probe);
        g_log.clear();
    }
    // The command-line options are global and outlive a run, so the ones a test switches on are
    // put back here. GoogleTest calls TearDown even after a failed assertion in SetUp, which is
    // why the module is checked for null. The probe is taken out while the library is still open,
    // because Get needs it.
    void TearDown() override {
        g_CommandLineOptions.wallpaper = false;
        g_CommandLineOptions.skipExtensionCalls = false;
        if (library_.module != nullptr) library_.Get<void (*)(void (*)())>("ext_set_probe")(nullptr);
        library_.Close();
        std::filesystem::remove_all(folder_);
    }

    bool Start(ManifestGameRun& run, const char* arguments = "", uint32_t optionWord = 0) {
        return StartGame(run.harness, Game(optionWord), arguments);
    }
    // Kept apart from Start so that a test can bring its own harness and game description, as the
    // byte code test does, and still get the same folder and console capture.
    bool StartGame(RunnerHarness& harness, const databuild::Description& game, const char* arguments) {
        return native_library::StartInFolder(harness, folder_, databuild::Build(game), arguments, Capture);
    }

    // Owns the arguments: they are taken by value and freed once the call is over. A result that
    // is not a real becomes -999, which keeps it apart from 0 and -1, the values external_call
    // gives for refused calls.
    static double CallReal(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
        RValue result = CallRegistered(name, args, self);
        for (RValue& arg : args) RValue_Free(&arg);
        const double real = RValue_Kind(&result) == VALUE_REAL ? result.real : -999;
        RValue_Free(&result);
        return real;
    }

    // Tells three results apart. A value of another kind gives "<not a string>", a string without
    // text gives "" with hasText false, and a string with text gives that text with hasText true.
    // An empty text and a null one therefore differ only in hasText. The text is copied before the
    // result is freed.
    static std::string CallText(std::vector<RValue> args, bool* hasText) {
        RValue result = CallRegisteredTaking("external_call", std::move(args));
        std::string text = RValue_Kind(&result) == VALUE_STRING ? "" : "<not a string>";
        *hasText = RValue_Kind(&result) == VALUE_STRING && result.str != nullptr && result.str->text != nullptr;
        if (*hasText) text = result.str->text;
        RValue_Free(&result);
        return text;
    }

    // Returns the message raised by the call. The lambda moves the arguments out, so it can be run
    // only once, and the result is freed only when the call returns normally.
    static std::string Raised(const char* name, std::vector<RValue> args) {
        return RaisedMessage([&] {
            RValue result = CallRegisteredTaking(name, std::move(args));
            RValue_Free(&result);
        });
    }

    // The arguments of external_define(library, name, 0, result type, n, types...).
    static std::vector<RValue> Definition(const char* name, int32_t resultType, std::vector<double> types) {
        // The count sits at index 4 and the types follow it. For ext_add with {0, 0} the list is
        // the library, the name, 0, 0, 2, 0, 0: seven values. Tests that need a wrong count
        // overwrite index 4.
        std::vector<RValue> args{Str("extest.dll"), Str(name), Real(0), Real(resultType), Real(double(types.size()))};
        for (double type : types) args.push_back(Real(type));
        return args;
    }
    static double Define(const char* name, int32_t resultType, std::vector<double> types) {
        return CallReal("external_define", Definition(name, resultType, std::move(types)));
    }

    // Counts the ordinary calls that reached the library. The pre-graphics and initialise entries
    // have counters of their own, so a plain start-up gives 2 here, one call each for add_native
    // and greet_native.
    int Calls() const { return library_.Calls(); }

    std::string folder_;
    Library library_;
};

TEST_F(NativeRun, AGameScriptCallsTheLibraryByIdAndThePreGraphicsEntryRanFirst) {
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(Start(run)) << g_log;
    EXPECT_GT(g_seen.addId, 500000);
    EXPECT_EQ(g_seen.sum, 5.0);
    EXPECT_EQ(g_seen.greeting, "hello game");
    EXPECT_EQ(Calls(), 2);
    EXPECT_EQ(library_.Get<int (*)()>("ext_pre_graphics_calls")(), 1);
    EXPECT_STREQ(library_.Get<const char* (*)()>("ext_pre_graphics_argument")(), "from the ini");
    EXPECT_FALSE(g_graphicsReadyAtPreGraphics) << "the pre-graphics entry runs before the graphics start";
    EXPECT_EQ(library_.Get<int (*)()>("ext_initialise_calls")(), 1) << "the initialise entry runs once";
    // The list's first file is missing, yet neither failure line may appear: a missing candidate
    // is passed over quietly when a later one can be used.
    EXPECT_EQ(g_log.find("Failed to initialized extension"), std::string::npos) << g_log;
    EXPECT_EQ(g_log.find("LoadLibraryW"), std::string::npos) << g_log;
    run.harness.Stop();
}

TEST_F(NativeRun, ExternalCallsReachEveryCallShape) {
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(Start(run)) << g_log;
    // Kinds are 0 for a real and 1 for a string. The six definitions cover two reals, a real with
    // a string, six reals, the limit of sixteen reals, four mixed arguments and none at all.
    const double add = Define("ext_add", 0, {0, 0});
    const double measure = Define("ext_measure", 0, {0, 1});
    const double weigh = Define("ext_weigh6", 0, {0, 0, 0, 0, 0, 0});
    const double sum = Define("ext_sum16", 0, std::vector<double>(16, 0));
    const double mix = Define("ext_mix", 1, {1, 0, 1, 0});
    const double nothing = Define("ext_nothing", 1, {});
    for (double index : {add, measure, weigh, sum, mix, nothing}) ASSERT_GE(index, 0) << g_log;
    EXPECT_EQ(Define("ext_add", 0, {0, 0}), add) << "defined again: the same index";

    EXPECT_EQ(CallReal("external_call", {Real(add), Real(2), Real(3.5)}), 5.5);
    // The string "four" has four characters, and 10 + 4 gives 14, so both the real and the text
    // must arrive.
    EXPECT_EQ(CallReal("external_call", {Real(measure), Real(10), Str("four")}), 14.0);
    // Each argument lands on its own decimal digit: 1 + 20 + 300 + 4000 + 50000 + 600000 = 654321.
    // Two swapped arguments would show as two swapped digits.
    EXPECT_EQ(CallReal("external_call", {Real(weigh), Real(1), Real(2), Real(3), Real(4), Real(5), Real(6)}), 654321.0);
    std::vector<RValue> sixteen{Real(sum)};
    for (int i = 0; i < 16; ++i) sixteen.push_back(Real(1));
    // Sixteen ones give 136, which is 1 + 2 + ... + 16, where a plain sum would give 16. The
    // result thus depends on the arguments' positions as well as their number.
    EXPECT_EQ(CallReal("external_call", std::move(sixteen)), 136.0);
    bool hasText = false;
    EXPECT_EQ(CallText({Real(mix), Str("a"), Real(1.5), Str("c"), Real(-2)}, &hasText), "a|1.5|c|-2");
    // A string given a real passes a null pointer; a real given a string 0.
    EXPECT_EQ(CallText({Real(mix), Real(7), Str("b"), Str(""), Real(3)}, &hasText), "null|0||3");
    // A real in the string's place arrives as a null pointer, which ext_measure answers with -1.
    // The call still reaches the library and counts among the eight.
    EXPECT_EQ(CallReal("external_call", {Real(measure), Real(5), Real(7)}), -1.0);
    EXPECT_EQ(CallText({Real(nothing)}, &hasText), "");
    EXPECT_FALSE(hasText) << "a null result is a string without text";
    // Eight calls here, two by the game's create event.
    EXPECT_EQ(Calls(), 10);

    // Fewer arguments than defined, a negative index, an index past the
    // table: nothing is called.
    EXPECT_EQ(CallReal("external_call", {Real(add), Real(2)}), 0.0);
    // Refusals have two values. An index that is negative, not a number or too large for 32 bits,
    // such as 1e12, gives -1. An ordinary index without a function, such as 9999, gives 0, as does
    // a call with too few arguments.
    EXPECT_EQ(CallReal("external_call", {Real(-3), Real(2)}), -1.0);
    EXPECT_EQ(CallReal("external_call", {Real(std::nan("")), Real(2)}), -1.0);
    EXPECT_EQ(CallReal("external_call", {Real(1e12)}), -1.0);
    EXPECT_EQ(CallReal("external_call", {Real(9999)}), 0.0);
    EXPECT_EQ(Calls(), 10);

    // Freeing goes by library name and covers the functions defined from it. Their old indexes can
    // still be passed, but the call then gives the real 0, even for ext_mix, whose declared result
    // is a string.
    CallReal("external_free", {Str("extest.dll")});
    EXPECT_EQ(CallReal("external_call", {Real(add), Real(2), Real(3)}), 0.0);
    EXPECT_EQ(CallText({Real(mix), Str("a"), Real(1), Str("c"), Real(2)}, &hasText), "<not a string>");
    EXPECT_EQ(Calls(), 10) << "after external_free nothing reaches the library";
    run.harness.Stop();
}

TEST_F(NativeRun, AValueSignatureFunctionReceivesSelfOtherAndTheArguments) {
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(Start(run)) << g_log;
    // Only one argument type is declared here while the call below passes two values. The function
    // still sees argc 2, so for this signature the count passed is what arrives.
    const double value = Define("ext_value", 0, {0});
    ASSERT_GE(value, 0) << g_log;
    EXPECT_EQ(DLL_GetFunction(int32_t(value))->callKind, DLL_CALL_VALUE);
    CInstance* instance = ManifestGameRun::FirstInstance();
    ASSERT_NE(instance, nullptr);
    // The vector is kept in the test and not moved into a helper, because its address is compared
    // later. It must be neither resized nor freed before those checks.
    std::vector<RValue> args{Real(value), Real(7), Str("x")};
    RValue result = CallRegistered("external_call", args, instance);
    EXPECT_EQ(RValue_Kind(&result), VALUE_REAL);
    EXPECT_EQ(result.real, 207.0);
    const auto* seen = static_cast<const ExtestValueCall*>(library_.Get<const void* (*)()>("ext_value_call")());
    EXPECT_EQ(seen->self, instance);
    EXPECT_EQ(seen->other, instance);
    EXPECT_EQ(seen->argc, 2);
    // The function gets a pointer into the caller's own array, one place on, since the first value
    // is the function index that external_call uses itself.
    EXPECT_EQ(seen->args, args.data() + 1);
    RValue_Free(&result);
    for (RValue& arg : args) RValue_Free(&arg);
    run.harness.Stop();
}

TEST_F(NativeRun, ExternalDefineRaisesForDefinitionsItCannotCall) {
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(Start(run)) << g_log;
    // Five arguments with one string among them: strings are accepted only up to four arguments in
    // a plain call.
    EXPECT_EQ(Raised("external_define", Definition("ext_weigh6", 0, {0, 0, 1, 0, 0})),
              "DLL functions with more than 4 arguments cannot have string arguments");
    EXPECT_EQ(Raised("external_define", Definition("ext_sum16", 0, std::vector<double>(17, 0))),
              "DLL functions can have at most 16 arguments");
    // The list carries two types but now claims three. A count that is not a number, and a list
    // that ends before the count, must raise the same message.
    std::vector<RValue> mismatch = Definition("ext_add", 0, {0, 0});
    RValue_AssignReal(&mismatch[4], 3);
    EXPECT_EQ(Raised("external_define", std::move(mismatch)), "Wrong number of arguments to external_define()");
    std::vector<RValue> notANumber = Definition("ext_add", 0, {0, 0});
    RValue_AssignReal(&notANumber[4], std::nan(""));
    EXPECT_EQ(Raised("external_define", std::move(notANumber)), "Wrong number of arguments to external_define()");
    EXPECT_EQ(Raised("external_define", {Str("extest.dll"), Str("ext_add"), Real(0), Real(0)}),
              "Wrong number of arguments to external_define()");
    // A missing symbol is reported twice: game code gets the general raised message, while the
    // console line names the function, the library and the argument types.
    EXPECT_EQ(Raised("external_define", Definition("not_exported", 0, {0})), "Error defining an external function.");
    EXPECT_NE(g_log.find("Could not find function \"not_exported\" in \"extest.dll\" with argument types [0].\n"),
              std::string::npos)
        << g_log;
    run.harness.Stop();
}

TEST_F(NativeRun, ARegisterCallbacksFunctionGetsTheRunnersFunctionsAndItsEventArrives) {
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(Start(run)) << g_log;
    // Defining this function is enough to have it called; no external_call is involved. That is
    // why the registration count is already 1 on the next line.
    ASSERT_GE(Define("ext_RegisterCallbacks", 0, {}), 0);
    EXPECT_EQ(library_.Get<int (*)()>("ext_registrations")(), 1);
    void* given[4] = {};
    // The library returns the four pointers it was given, in order: post an event, create a map,
    // add a real, add a string. Comparing addresses shows that they are the runner's own
    // functions.
    library_.Get<void (*)(void**)>("ext_callbacks")(given);
    EXPECT_EQ(given[0], reinterpret_cast<void*>(&Async_PostEvent));
    EXPECT_EQ(given[1], reinterpret_cast<void*>(&CreateDsMap));
    EXPECT_EQ(given[2], reinterpret_cast<void*>(&DsMapAddReal));
    EXPECT_EQ(given[3], reinterpret_cast<void*>(&DsMapAddString));
    ASSERT_GE(Define("ext_RegisterCallbacks", 0, {}), 0);
    EXPECT_EQ(library_.Get<int (*)()>("ext_registrations")(), 2) << "called at every definition";

    // The first argument, 70, selects the event subtype that the object handles, and 42 comes back
    // as the map's "value".
    const double post = Define("ext_post", 0, {0, 0});
    EXPECT_GE(CallReal("external_call", {Real(post), Real(70), Real(42)}), 0.0);
    // Posting only queues the event, so nothing has been handled yet; the next frame delivers it.
    EXPECT_EQ(g_seen.events, 0);
    EXPECT_EQ(run.harness.StepFrames(1), 1);
    EXPECT_EQ(g_seen.events, 1);
    EXPECT_EQ(g_seen.eventId, "native");
    EXPECT_EQ(g_seen.eventValue, 42.0);
    run.harness.Stop();
}

TEST_F(NativeRun, WithTheExtSwitchNothingIsCalled) {
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(Start(run, "-ext")) << g_log;
    EXPECT_EQ(g_seen.sum, 0.0);
    // Definitions still succeed under the switch and give usable indexes. It is the call that is
    // left out, for the plain form and the value form alike, with 0 as the result.
    EXPECT_GE(Define("ext_value", 0, {0}), 0);
    EXPECT_EQ(CallReal("external_call", {Real(Define("ext_add", 0, {0, 0})), Real(1), Real(2)}), 0.0);
    EXPECT_EQ(CallReal("external_call", {Real(Define("ext_value", 0, {0})), Real(1)}), 0.0);
    EXPECT_EQ(Calls(), 0);
    run.harness.Stop();
}

TEST_F(NativeRun, LiveWallpaperLoadsNothingAndRefusesTheBuiltIns) {
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(Start(run, "-wallpaper")) << g_log;
    EXPECT_NE(g_log.find("Unable to load DLL extest.dll in Live Wallpaper\n"), std::string::npos) << g_log;
    EXPECT_EQ(g_seen.sum, 0.0);
    // The counter can be read although the runner refused the library, because SetUp opened it
    // separately.
    EXPECT_EQ(Calls(), 0);
    // All three get the arguments of a definition, even external_free, which takes only a library
    // name elsewhere. Each must answer with the wallpaper message and not with a complaint about
    // its arguments.
    for (const char* builtin : {"external_define", "external_call", "external_free"}) {
        EXPECT_EQ(Raised(builtin, Definition("ext_add", 0, {0, 0})),
                  std::string("Error :: ") + builtin + " invalid in a Live Wallpaper\n");
    }
    run.harness.Stop();
}

TEST_F(NativeRun, SteamModeAndHeaderBit12LeaveTheExternalBuiltInsUnregistered) {
    struct Case {
        const char* arguments;
        uint32_t optionWord;
        bool registered;
    };
    // The first case is the control: without it, a misspelt built-in name would pass as
    // unregistered. The last one sets only bit 12 of the header's option word, 4096.
    for (const Case& c : {Case{"", 0, true}, Case{"-steam", 0, false}, Case{"", 1u << 12, false}}) {
        ManifestGameRun run(DescriptorInit);
        ASSERT_TRUE(Start(run, c.arguments, c.optionWord)) << g_log;
        for (const char* builtin : {"external_define", "external_call", "external_free"}) {
            int32_t index = -1;
            EXPECT_EQ(Function_FindByName(builtin, &index), c.registered) << builtin << " " << c.arguments;
        }
        run.harness.Stop();
    }
}

// The create event in byte code: show_debug_message(add_native(2, 3)); the
// data names the library's function in FUNC, which resolves to its call id.
TEST_F(NativeRun, ByteCodeCallsALibraryFunctionThroughItsCallId) {
    databuild::ObjectDescription object;
    object.name = "obj_bytecode";
    object.events = {{0, 0, 0}};
    databuild::Description game = OneRoomGame({object});
    // Only the extension package is borrowed from Game, so the library function keeps its name and
    // types while the object and its code are this test's own.
    game.extensions = Game().extensions;
    // Arguments are pushed last first, so 3 goes before 2 for add_native(2, 3). The sum stays on
    // the stack as the one argument of show_debug_message, whose own result popz.v then drops.
    const bytecode_test::Assembled code = bytecode_test::Assemble(
        "push.d 3\nconv.d.v\npush.d 2\nconv.d.v\ncall.i add_native 2\n"
        "call.i show_debug_message 1\npopz.v\nexit.i\n");
    ASSERT_TRUE(code.error.empty()) << code.error;
    databuild::ByteCodeDescription byteCode;
    byteCode.entries.push_back(bytecode_test::EntryOf("gml_Object_obj_bytecode_Create_0", code));
    game.byteCode = byteCode;
    VM_SetNativeBuild(false);
    // Puts the global build mode back on every way out, including the early return of a failed
    // ASSERT. It is declared before the harness, so the harness is destroyed first, still in byte
    // code mode.
    struct NativeAgain {
        ~NativeAgain() { VM_SetNativeBuild(true); }
    } again;
    RunnerHarness harness;
    ASSERT_TRUE(StartGame(harness, game, "")) << g_log;
    harness.StepFrames(1);
    EXPECT_NE(g_log.find("5\n"), std::string::npos) << g_log;
    EXPECT_EQ(Calls(), 1);
    harness.Stop();
}

}  // namespace extension_native_run_test

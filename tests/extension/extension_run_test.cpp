// Extension packages in the real runner's start-up with no service faked,
// on a game whose data brings packages: the initialisation script runs at
// game start and the finalisation script at game end, a game script reads
// an option through extension_get_option_value, the extension_* built-ins
// answer for packages and options, and the two passes stop at the first
// function they cannot run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runner/core/instance.h"
#include "runner/core/object.h"
#include "runner/core/shared_string.h"
#include "runner/extension/extension_call.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/object/object_type.h"
#include "runner/vm/authoring.h"
#include "runner/vm/console.h"
#include "runner/vm/extension_options.h"
#include "runner/vm/vm_error.h"
#include "tests/extension/extension_fixture.h"
#include "tests/support/call_registered.h"
#include "tests/support/manifest_game_run.h"
#include "tests/support/raised_message.h"
#include "tools/databuild/databuild_manifest.h"

namespace extension_run_test {

// Starts the real runner on game data built in memory with two extension packages, then checks
// what scripts, built-ins and the C++ calls see of them. One manifest ties both sides together:
// its names go into the data from Game(), and its function table goes to the runner through
// DescriptorInit. The script and event bodies write what they observe into g_seen, which the
// fixture clears before each test and the tests read back. Finalisation runs inside Stop, so its
// effects can be checked only after that call.
#define EXTENSION_MANIFEST(X)                  \
    X(Event, vnl_Object_obj_reader_Create_0)   \
    X(Script, vnl_Script_ext_init)             \
    X(Script, vnl_Script_ext_final)            \
    X(Script, vnl_Script_ext_fails)            \
    X(Script, vnl_Script_ext_second)

VNL_MANIFEST_DECLARE(EXTENSION_MANIFEST)
VNL_MANIFEST_NAMES(kManifest, EXTENSION_MANIFEST);

// Both links are called the same way, though greet is no built-in: it is declared by the Greeter
// package's third file in Game().
VNL_FUNC(extension_get_option_value);
VNL_FUNC(greet);

// The defaults are values that a successful run does not leave behind. finalObject is expected to
// become 0, for instance, so it starts at -2; a zero start would hide a script that never ran.
struct Seen {
    int32_t inits = 0;
    int32_t finals = 0;
    int32_t seconds = 0;
    int32_t initObject = -2;
    int32_t finalObject = -2;
    bool selfIsOther = false;
    std::string option;
    int32_t greetId = 0;
    uint32_t greetKind = 99;
};
Seen g_seen;

// greeting = extension_get_option_value("Greeter", "greeting"); greet("you");
void vnl_Object_obj_reader_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_reader_Create_0", self, other);
    g_seen.option = vnl::Call(f, vnl_fn_extension_get_option_value, "Greeter", "greeting").Text();
    // The id is read here, while the game runs, to show that the link was already resolved when
    // the first event ran.
    g_seen.greetId = vnl_fn_greet.id;
    g_seen.greetKind = vnl::Call(f, vnl_fn_greet, "you").Kind();
}

RValue* vnl_Script_ext_init(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ext_init", self, other, result, argc, argv);
    ++g_seen.inits;
    // Only the index is kept, not the instance pointer, because the tests look at it after the
    // script has returned.
    g_seen.initObject = self->objectIndex;
    g_seen.selfIsOther = self == other;
    return f.Return();
}

RValue* vnl_Script_ext_final(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ext_final", self, other, result, argc, argv);
    ++g_seen.finals;
    g_seen.finalObject = self->objectIndex;
    return f.Return();
}

// Game() does not name this script. A test writes its name into a loaded file to show that an
// error raised inside an initialisation script comes out of the pass with its text unchanged.
RValue* vnl_Script_ext_fails(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ext_fails", self, other, result, argc, argv);
    VM_RaiseError("the extension would not start");
    return f.Return();
}

// Has a counter of its own, apart from inits, so that a test can tell whether the pass got as far
// as the third file or stopped at the second.
RValue* vnl_Script_ext_second(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ext_second", self, other, result, argc, argv);
    ++g_seen.seconds;
    return f.Return();
}

VNL_MANIFEST_TABLE(g_table, EXTENSION_MANIFEST);

namespace {

using namespace extension_fixture;

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_table, int32_t(std::size(g_table)));
}

// The Greeter package: a script file whose initialisation and finalisation
// are the game's scripts (a native function of the init's name too), an
// empty-named file before it, and options of every kind.
databuild::Description Game() {
    databuild::ObjectDescription reader;
    reader.name = "obj_reader";
    reader.events = {{0, 0, 0}};
    databuild::Description game = ManifestGameRun::Game(reader, kManifest, std::size(kManifest));
    // The order of the files matters: a test changes them by position, 0 for quiet.dll and 2 for
    // greeter.dll. As the tests expect it, greet, declared with 2, gets the callable id 500002,
    // and an option's last number picks its kind: 2 text, 0 bool, 1 real, while 7 reads as
    // undefined.
    auto greeter = Package("greeter.id", "Greeter",
                           {File("quiet.dll", "", ""),
                            File("greeter.vnl", "ext_init", "ext_final"),
                            File("greeter.dll", "", "", {Function("ext_init", 1), Function("greet", 2, {1})})},
                           {Option("greeting", "hello", 2), Option("loud", "True", 0), Option("soft", "true", 0),
                            Option("ratio", "0.1", 1), Option("greeting", "second", 2), Option("odd", "x", 7)});
    // A package without options answers a count of 0, which the tests tell apart from the
    // undefined given for a package that does not exist.
    auto empty = Package("empty.id", "Empty");
    game.extensions = std::vector<databuild::ExtensionPackageDescription>{greeter, empty};
    return game;
}

// A value of another kind gives a marker text and not an empty one, so a wrong kind cannot pass
// for an empty string. The value is not freed here; that stays with the caller.
std::string Text(const RValue& value) {
    return RValue_Kind(&value) == VALUE_STRING ? RValue_GetStringOrEmpty(&value) : "<not a string>";
}

// The tests pass the result on to CallRegisteredTaking and do not free it themselves.
RValue Str(const char* text) {
    RValue value{};
    Value_SetString(&value, text);
    return value;
}

class ExtensionRun : public ::testing::Test {
protected:
    void SetUp() override { g_seen = Seen{}; }
    // The flag is a process-wide global. Left on by one test, it could keep the extension scripts
    // of a later test from running.
    void TearDown() override { g_CommandLineOptions.skipExtensionCalls = false; }
};

TEST_F(ExtensionRun, InitialisationAtStartAnOptionFromAScriptAndFinalisationAtEnd) {
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(run.Start(Game()));
    // Exactly one call, although greeter.dll also declares a native function named ext_init: the
    // game's script is the one that runs.
    EXPECT_EQ(g_seen.inits, 1);
    EXPECT_EQ(g_seen.initObject, Object_InternalIndex()) << "self is a scratch instance of the internal object";
    EXPECT_TRUE(g_seen.selfIsOther);
    EXPECT_EQ(g_seen.option, "hello");
    // The extension function's link resolves to its callable id; its library
    // is not there, so the call answers real 0.
    EXPECT_EQ(g_seen.greetId, 500002);
    EXPECT_EQ(g_seen.greetKind, uint32_t(VALUE_REAL));
    // Checked before Stop, so that a finalisation run too early cannot be mistaken for the one at
    // game end.
    EXPECT_EQ(g_seen.finals, 0);
    EXPECT_EQ(run.harness.StepFrames(2), 2);
    EXPECT_EQ(run.harness.Stop(), 0);
    EXPECT_EQ(g_seen.finals, 1);
    EXPECT_EQ(g_seen.finalObject, 0) << "the finalisation instance is one of object 0";
}

std::string g_log;
// The sink is a plain function without a context argument, so the text has to be gathered in a
// global; the test clears it before use.
void Capture(const char* text) { g_log += text; }

// A package offset past the file's end: start-up fails with the reader's
// message and a non-zero exit, before any window or script.
TEST_F(ExtensionRun, ABadChunkFailsTheLoadWithItsMessage) {
    ManifestGameRun run(DescriptorInit);
    g_log.clear();
    // Set before Start, because the message is written while the data loads.
    Console_SetStdoutSink(Capture);
    HarnessOptions options;
    options.gameData = databuild::Build(Game());
    uint32_t size = 0;
    const uint32_t start = ChunkStart(options.gameData, &size);
    // Overwrites the word four bytes into the chunk, which holds the first package's offset. In a
    // file of 10000 bytes it would become 10100, a place that cannot be read, hence "package 0" in
    // the message.
    SetWord(options.gameData, start + 4, uint32_t(options.gameData.size()) + 100);
    EXPECT_FALSE(run.harness.Start(options));
    EXPECT_NE(run.harness.Stop(), 0);
    EXPECT_NE(g_log.find("EXTN chunk: package 0"), std::string::npos) << g_log;
    EXPECT_EQ(g_seen.inits, 0);
    // A failed load leaves no package registered, not even one that was read in part.
    EXPECT_EQ(Extension_PackageCount(), 0);
}

TEST_F(ExtensionRun, WithTheExtSwitchNothingIsCalled) {
    ManifestGameRun run(DescriptorInit);
    HarnessOptions options;
    options.gameData = databuild::Build(Game());
    // The switch needs HarnessOptions, so this test builds the data itself and starts the harness
    // directly.
    options.arguments = "-ext";
    ASSERT_TRUE(run.harness.Start(options));
    EXPECT_EQ(g_seen.inits, 0);
    EXPECT_EQ(g_seen.option, "hello") << "options are read all the same";
    run.harness.Stop();
    EXPECT_EQ(g_seen.finals, 0);
}

TEST_F(ExtensionRun, TheBuiltInsAnswerForPackagesAndOptions) {
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(run.Start(Game()));
    // Takes over the returned value and frees it. Any kind other than real becomes NaN, which
    // equals nothing, so an undefined result fails the comparison even where 0.0 is expected.
    auto real = [](RValue value) {
        const double out = RValue_Kind(&value) == VALUE_REAL ? value.real : std::nan("");
        RValue_Free(&value);
        return out;
    };
    EXPECT_EQ(real(CallRegisteredTaking("extension_exists", {Str("Greeter")})), 1.0);
    EXPECT_EQ(real(CallRegisteredTaking("extension_exists", {Str("greeter.id")})), 0.0) << "the id text is no name";
    // The count covers all six declared options, including the second "greeting" and "odd", whose
    // value reads as undefined.
    EXPECT_EQ(real(CallRegisteredTaking("extension_get_option_count", {Str("Greeter")})), 6.0);
    EXPECT_EQ(real(CallRegisteredTaking("extension_get_option_count", {Str("Empty")})), 0.0);

    RValue version = CallRegisteredTaking("extension_get_version", {Str("Greeter")});
    EXPECT_EQ(Text(version), "1.2.3");
    RValue_Free(&version);

    struct OptionCase {
        const char* name;
        uint32_t kind;
        double real;
        const char* text;
    };
    const OptionCase options[] = {
        {"greeting", VALUE_STRING, 0, "hello"},  // the first of two of that name
        {"loud", VALUE_BOOL, 1, nullptr},
        {"soft", VALUE_BOOL, 0, nullptr},  // only "True" is true
        {"ratio", VALUE_REAL, 0.100000001490116, nullptr},
        {"odd", VALUE_UNDEFINED, 0, nullptr},
        {"missing", VALUE_UNDEFINED, 0, nullptr},
    };
    for (const OptionCase& c : options) {
        RValue value = CallRegisteredTaking("extension_get_option_value", {Str("Greeter"), Str(c.name)});
        EXPECT_EQ(RValue_Kind(&value), c.kind) << c.name;
        // A bool keeps its truth value in the real field as 1 or 0, so both kinds are compared
        // through it.
        if (c.kind == VALUE_REAL || c.kind == VALUE_BOOL) {
            // The tolerance admits the rounding of the 15-digit literal but not a ratio kept in
            // double precision: 0.1 as a double is about 1.5e-9 away from 0.100000001490116 and
            // would fail.
            EXPECT_NEAR(value.real, c.real, 1e-15) << c.name;
        }
        if (c.text != nullptr) {
            EXPECT_EQ(Text(value), c.text) << c.name;
        }
        RValue_Free(&value);
    }
    EXPECT_EQ(float(Extension_GetOptionByNameReal("Greeter", "ratio")), 0.1f);
    // Stricter than the line before: a plain double 0.1 would pass there after narrowing, but only
    // a value that went through float equals double(0.1f).
    EXPECT_EQ(Extension_GetOptionByNameReal("Greeter", "ratio"), double(0.1f));
    EXPECT_STREQ(Extension_GetOptionByNameText("Greeter", "greeting"), "hello");

    RValue names = CallRegisteredTaking("extension_get_option_names", {Str("Greeter")});
    ASSERT_EQ(RValue_Kind(&names), VALUE_ARRAY);
    // Must stop the test on a mismatch, since element 4 is read next.
    ASSERT_EQ(Array_Length(&names), 6);
    // Names come in declaration order with duplicates kept: greeting, loud, soft, ratio, then the
    // second greeting at index 4. The struct below has one member for both.
    EXPECT_EQ(Text(*Array_GetElement(&names, 4)), "greeting");
    RValue_Free(&names);

    RValue all = CallRegisteredTaking("extension_get_options", {Str("Greeter")});
    ASSERT_EQ(RValue_Kind(&all), VALUE_OBJECT);
    const RValue* greeting = all.obj->FindMemberByName("greeting");
    ASSERT_NE(greeting, nullptr);
    EXPECT_EQ(Text(*greeting), "hello") << "the struct holds the first option of the name";
    ASSERT_NE(all.obj->FindMemberByName("loud"), nullptr);
    EXPECT_EQ(RValue_Kind(all.obj->FindMemberByName("loud")), VALUE_BOOL);
    RValue_Free(&all);

    // An unknown package gives undefined from each of these, not 0 or an empty container.
    // extension_get_option_value is checked after the loop because it takes two arguments.
    for (const char* builtin : {"extension_get_version", "extension_get_option_count", "extension_get_options",
                                "extension_get_option_names"}) {
        RValue none = CallRegisteredTaking(builtin, {Str("Nobody")});
        EXPECT_EQ(RValue_Kind(&none), VALUE_UNDEFINED) << builtin;
        RValue_Free(&none);
    }
    RValue none = CallRegisteredTaking("extension_get_option_value", {Str("Nobody"), Str("greeting")});
    EXPECT_EQ(RValue_Kind(&none), VALUE_UNDEFINED);
    run.harness.Stop();
}

TEST_F(ExtensionRun, AWrongArgumentCountRaisesTheBuiltInsOwnMessage) {
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(run.Start(Game()));
    struct CountCase {
        const char* builtin;
        size_t count;
        const char* message;
    };
    // The counts lie on both sides of the right one: 0, 2 and 3 where one argument is needed, and
    // 1 where two are.
    const CountCase cases[] = {
        {"extension_exists", 2, "extension_exists() - requires one argument to be passed in"},
        {"extension_get_version", 0, "extension_get_version() - requires one argument to be passed in"},
        {"extension_get_options", 2, "extension_get_options() - requires one argument to be passed in"},
        {"extension_get_option_count", 3, "extension_get_option_count() - requires one argument to be passed in"},
        {"extension_get_option_names", 0, "extension_get_option_names() - requires one argument to be passed in"},
        {"extension_get_option_value", 1, "extension_get_option_value() - requires two arguments to be passed in"},
    };
    for (const CountCase& c : cases) {
        // Built anew for each case, because the call takes the values over.
        std::vector<RValue> args;
        for (size_t i = 0; i < c.count; ++i) args.push_back(Str("Greeter"));
        EXPECT_EQ(RaisedMessage([&] {
                      RValue result = CallRegisteredTaking(c.builtin, args);
                      RValue_Free(&result);
                  }),
                  c.message);
    }
    run.harness.Stop();
}

// The loaded files' names changed under the running game, then the pass run
// again: each case shows where it stops.
TEST_F(ExtensionRun, ThePassesStopAtTheFirstFunctionTheyCannotRun) {
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(run.Start(Game()));
    // References into the loaded packages, not copies, so the passes called below read the changed
    // names.
    CExtensionPackage& greeter = *Extension_Package(Extension_FindPackage("Greeter"));
    CExtensionFile& quiet = *greeter.files.At(0);
    CExtensionFile& second = *greeter.files.At(2);
    // The files now ask for nothing, ext_init and ext_second in that order. Whatever is put into
    // the first file decides whether the other two are reached.
    second.initFunction = "ext_second";
    second.finalFunction = "ext_second";

    // Start-up has already run ext_init once; without this reset the zero checks below would fail.
    g_seen = Seen{};
    quiet.initFunction = "not_anything";
    EXPECT_EQ(RaisedMessage([] { Extension_Initialize(); }), "Could not locate initialization function not_anything");
    EXPECT_EQ(g_seen.inits + g_seen.seconds, 0) << "later files are not initialised";

    // This function is found and does run, but the error it raises ends the pass just as a missing
    // name does.
    quiet.initFunction = "ext_fails";
    EXPECT_EQ(RaisedMessage([] { Extension_Initialize(); }), "the extension would not start");
    EXPECT_EQ(g_seen.inits + g_seen.seconds, 0);

    // A package function of the name is found (its native call does nothing).
    quiet.initFunction = "greet";
    bool ran = false;
    EXPECT_EQ(RaisedMessage([&] { ran = Extension_Initialize(); }), "");
    EXPECT_TRUE(ran);
    // The counts are exact because neither failed pass above got past the first file: ext_init and
    // ext_second have each run once since the reset.
    EXPECT_EQ(g_seen.inits, 1);
    EXPECT_EQ(g_seen.seconds, 1);

    // The pass gets past the first file, runs ext_final for the second and stops at the third, so
    // finals is 1 when the error comes out.
    quiet.finalFunction = "greet_native";
    second.finalFunction = "nowhere";
    EXPECT_EQ(RaisedMessage([] { Extension_Finalize(); }), "Could not locate finalization function nowhere");
    EXPECT_EQ(g_seen.finals, 1) << "the files before the failing one were finalised";

    quiet.initFunction.clear();
    second.initFunction.clear();
    // Has to go before Stop, whose own finalisation pass would otherwise meet the name "nowhere"
    // again.
    second.finalFunction.clear();
    g_CommandLineOptions.skipExtensionCalls = true;
    g_seen = Seen{};
    // The middle file still names ext_init and ext_final, so the zero count shows that the flag
    // skipped them; a skipped pass still reports success.
    EXPECT_TRUE(Extension_Initialize());
    EXPECT_TRUE(Extension_Finalize());
    EXPECT_EQ(g_seen.inits + g_seen.finals, 0);
    g_CommandLineOptions.skipExtensionCalls = false;
    run.harness.Stop();
}

TEST_F(ExtensionRun, CallsByIdReachOnlyNativeFunctions) {
    ManifestGameRun run(DescriptorInit);
    ASSERT_TRUE(run.Start(Game()));
    int32_t id = -1;
    ASSERT_TRUE(Function_FindByName("greet", &id));
    EXPECT_EQ(id, 500002);
    RValue result{};
    // Preset to 7 so that a call which writes 0 can be told from one that leaves the result alone.
    RValue_InitReal(&result, 7);
    EXPECT_TRUE(Extension_CallById(nullptr, nullptr, id, 0, nullptr, &result));
    EXPECT_EQ(result.real, 0) << "the library is not there: the native call answers real 0";
    RValue_InitReal(&result, 7);
    // One past greet's id, the last function the package declares, so no native function answers
    // to it.
    EXPECT_FALSE(Extension_CallById(nullptr, nullptr, 500003, 0, nullptr, &result));
    EXPECT_FALSE(Extension_Call(nullptr, nullptr, -1, 0, nullptr, &result));
    EXPECT_EQ(result.real, 7) << "ids of no native function leave the result as it is";
    run.harness.Stop();
}

}  // namespace
}  // namespace extension_run_test

// The library state on the real start-up: what the global script builds and
// in which order, that it is built once, the four fatal checks with their
// texts (the runtime changed first where the fixture cannot make the fault),
// the partial state that code run by the build sees, the texture groups of
// the fonts, and the runtime version rule.
#include <algorithm>
#include <string>
#include <vector>

#include "runner/vm/function_registry.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_error.h"
#include "tests/textlib/textlib_fixture.h"
#include "textlib/system/ruzovazo_system.h"


namespace system_test {

using textlib_fixture::FixtureOptions;
using textlib_fixture::TextlibRun;

// Takes the list by value and sorts that copy, so an expected list can be written in whatever
// order reads best. Duplicates stay, so comparing with Names() checks the exact set of members:
// one missing, extra or repeated name fails.
std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The helpers here read a state that already exists, so a test has to call Start() first. SetUp
// does not do it, because several tests need options of their own.
class SystemTest : public TextlibRun {
protected:
    // Asks the runtime for a struct's member names and returns them sorted, to be compared with a
    // list passed through Sorted(). The order in which the runtime lists them is therefore not
    // part of what the tests check.
    std::vector<std::string> Names(const vnl::Value& object) {
        const vnl::Value names = Call(vnl_fn_variable_struct_get_names, {object});
        std::vector<std::string> out;
        for (int32_t i = 0; i < Call(vnl_fn_array_length, {names}).Int(); ++i) out.push_back(vnl::Index(names, i).Text());
        std::sort(out.begin(), out.end());
        return out;
    }
    // The keys of a ds_map in the map's iteration order.
    std::vector<std::string> Keys(const vnl::Value& map) {
        std::vector<std::string> keys;
        // Each step needs the current key to ask for the next one, so the key is stored before it
        // is replaced. The walk ends at the first undefined key; if that is already the first
        // answer, the list is empty. Text() expects the keys to be strings, which holds for the
        // event map read below.
        vnl::Value key = Call(vnl_fn_ds_map_find_first, {map});
        while (!Call(vnl_fn_is_undefined, {key}).Bool()) {
            keys.push_back(key.Text());
            key = Call(vnl_fn_ds_map_find_next, {map, key});
        }
        return keys;
    }
    // The answer may be undefined for a key that is present, as for the typewriter events, so a
    // test that cares about presence asks ds_map_exists as well.
    vnl::Value Find(const vnl::Value& map, const vnl::Value& key) { return Call(vnl_fn_ds_map_find_value, {map, key}); }
};

TEST_F(SystemTest, StartUpBuildsTheStateBeforeTheFirstRoomWithItsTracesInOrder) {
    ASSERT_TRUE(Start());
    // The whole list is compared, so the test also fails on an additional line with this prefix,
    // such as a warning, and on a changed order.
    EXPECT_EQ(LogLines("RedoveruVA: "),
              (std::vector<std::string>{
                  "RedoveruVA: Welcome to Zeroruru Zavuri by the Vandrel developers! This is version 9.7.3.3, "
                  "2026-03-30",
                  "RedoveruVA: Verbose mode is off, set RUZOVAZO_VERBOSE to <true> to see more information",
                  "RedoveruVA: Using handle_parse() where possible"}));
    // A fatal report writes the library's name directly followed by its version into the log, as
    // FatalStartUpTest checks. The welcome line has other words between the two and does not
    // match, so finding nothing means that no fatal check fired.
    EXPECT_EQ(Log().find("Zeroruru Zavuri 9.7.3.3"), std::string::npos) << Log();
    // The probe's Create event saw the state, before any tick.
    EXPECT_EQ(textlib_fixture::g_createFrames, std::vector<double>{0});

    const vnl::Value system = System();
    EXPECT_EQ(Names(system),
              Sorted({
                  "__protection_buffer", "__protection_map", "__protection_grid", "__useHandleParse",
                  "__vnMightRemoveUnusedAssets", "__vnVersionMajor", "__vnVersionMinor", "__vnVersionPatch",
                  "__vnVersionBuild", "__defaultPreprocessorFunc", "__font_data_map", "__sprite_texture_index_map",
                  "__sprite_texture_material_map", "__material_map", "__buffer_a", "__buffer_b", "__anim_properties",
                  "__state", "__cache_state", "__generator_state", "__glyph_data", "__krutidev_lookup_map",
                  "__krutidev_matra_lookup_map", "__external_sprite_map", "__external_sound_map", "__macros_map",
                  "__typewriter_events_map", "__effects_map", "__effects_slash_map", "__font_to_texture_group_map"}));
    EXPECT_EQ(Names(State()),
              Sorted({"__frames", "__default_font", "__blink_on_duration", "__blink_off_duration",
                                        "__blink_time_offset", "__shader_anim_desync",
                                        "__shader_anim_desync_to_default", "__shader_anim_default",
                                        "__shader_anim_disabled", "__sdf_thickness_offset",
                                        "__markdown_styles_struct", "__sprite_whitelist_map",
                                        "__sound_whitelist_map"}));
    EXPECT_EQ(Names(Field(system, "__cache_state")),
              Sorted({"__mcache_dict", "__mcache_name_array", "__ecache_dict", "__ecache_array",
                                        "__ecache_weak_array", "__ecache_name_array", "__gc_vbuff_refs",
                                        "__gc_vbuff_ids", "__gc_grid_refs", "__gc_grid_ids"}));
    EXPECT_EQ(Field(State(), "__default_font").Text(), "ruzovazo_fallback_font");
    EXPECT_TRUE(Field(system, "__useHandleParse").Bool());
    EXPECT_EQ(Field(system, "__generator_state").Kind(), uint32_t(VALUE_OBJECT));
    // Only the number of members is checked here, so renaming one would pass while adding or
    // removing one would fail.
    EXPECT_EQ(Names(Field(system, "__glyph_data")).size(), 14u);
    // The import fills the registry: the fallback font (the fixture's
    // second font is tagged "ruzovazo skip").
    EXPECT_EQ(Call(vnl_fn_ds_map_size, {Field(system, "__font_data_map")}).Int(), 1);
    EXPECT_TRUE(Call(vnl_fn_ds_map_exists, {Field(system, "__font_data_map"), "ruzovazo_fallback_font"}).Bool());

    // Five keys in total and the five names found below together prove that the map holds exactly
    // these. Their values are undefined, so existence and value are asked separately.
    EXPECT_EQ(Keys(Field(system, "__typewriter_events_map")).size(), 5u);
    for (const char* name : {"pause", "delay", "sync", "speed", "/speed"}) {
        const vnl::Value events = Field(system, "__typewriter_events_map");
        EXPECT_TRUE(Call(vnl_fn_ds_map_exists, {events, name}).Bool()) << name;
        EXPECT_TRUE(Find(events, name).IsUndefined()) << name;
    }
    const vnl::Value effects = Field(system, "__effects_map");
    const vnl::Value closing = Field(system, "__effects_slash_map");
    // Twenty entries stand for fewer effects, because a name is entered in lower case and in upper
    // case with the same number: "wave" and "WAVE" both give 1. Mixed case such as "Wave" is not a
    // key.
    EXPECT_EQ(Call(vnl_fn_ds_map_size, {effects}).Int(), 20);
    EXPECT_EQ(Call(vnl_fn_ds_map_size, {closing}).Int(), 20);
    EXPECT_EQ(Find(effects, "wave").Real(), 1);
    EXPECT_EQ(Find(effects, "WAVE").Real(), 1);
    EXPECT_FALSE(Call(vnl_fn_ds_map_exists, {effects, "Wave"}).Bool());
    EXPECT_EQ(Find(effects, "JITTER").Real(), 8);
    // The closing map's keys include the slash, and the case rule is the same: "/slant" and
    // "/BLINK" are found, a bare "slant" is not.
    EXPECT_EQ(Find(closing, "/slant").Real(), 10);
    EXPECT_EQ(Find(closing, "/BLINK").Real(), 9);
    EXPECT_FALSE(Call(vnl_fn_ds_map_exists, {closing, "slant"}).Bool());

    // The fallback font is listed by both groups and ends with the later.
    const vnl::Value groups = Field(system, "__font_to_texture_group_map");
    // The keys are the fonts' asset indices, not their names, hence the asset_get_index calls
    // before the lookups. Font 0 is in both of the fixture's groups and font 1 only in the first,
    // which gives two entries and not three.
    EXPECT_EQ(Call(vnl_fn_ds_map_size, {groups}).Int(), 2);
    const vnl::Value fallback = Call(vnl_fn_asset_get_index, {"ruzovazo_fallback_font"});
    const vnl::Value fixed = Call(vnl_fn_asset_get_index, {"fnt_fixed"});
    EXPECT_EQ(Find(groups, fallback).Text(), "grp_interface");
    EXPECT_EQ(Find(groups, fixed).Text(), "Default");
}

TEST_F(SystemTest, LaterCallsAndInitializeAnswerTheSameStateAndCreateNothing) {
    ASSERT_TRUE(Start());
    const vnl::Value first = System();
    // This map exists only to read where the runtime's numbering of maps stands. If it gets number
    // 40, the map made after the library calls must get 41; a map created by the library in
    // between would have taken that number.
    const double nextMap = Call(vnl_fn_ds_map_create).Real();
    // Object() gives the struct's address, so this checks identity: a rebuilt state with equal
    // contents would fail.
    EXPECT_EQ(System().Object(), first.Object());
    EXPECT_TRUE(Call(vnl_self_vnl_Script_ruzovazo_initialize).IsUndefined());
    EXPECT_EQ(System().Object(), first.Object());
    EXPECT_EQ(Call(vnl_fn_ds_map_create).Real(), nextMap + 1) << "no map was made between";
    EXPECT_EQ(LogLines("RedoveruVA: Welcome").size(), 1u);
}

// A built-in whose answer the real runner always has, replaced for a test.
void FontInfoWithoutSdf(RValue& result, CInstance*, CInstance*, int, RValue*) { Value_NewScriptStruct(&result); }
// Raises an error and leaves the result alone, as a runtime without time sources would.
// AFailingTimeSourceTracesTheCaughtErrorFirst searches the log for this exact text, so the two
// must change together.
void TimeSourcesFail(RValue&, CInstance*, CInstance*, int, RValue*) { VM_RaiseError("time sources are off"); }

// One start-up fault and the text it must produce. The fault comes either from the options, which
// leave something out of the data file, or from a built-in that is replaced; in the first case
// builtin and replacement are both null.
struct FatalCase {
    const char* name;
    FixtureOptions options;
    const char* builtin;  // replaced before the state is built, or null
    BuiltinFunction replacement;
    const char* message;
};

class FatalStartUpTest : public TextlibRun, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FatalStartUpTest, IsReportedWithItsTextAndLeavesThePartialState) {
    const FatalCase& c = GetParam();
    // The parameter is constant, so its options are copied before startUp is cleared. Without the
    // start-up script the build first happens inside CallCaught below, where the error can be
    // caught and its text compared.
    FixtureOptions options = c.options;
    options.startUp = false;
    ASSERT_TRUE(Start(options));
    // The replacement has to be in place before the first call of the system function: that call
    // builds the state, and later calls only return what it left.
    if (c.builtin) Function_Replace(c.builtin, c.replacement);

    const std::string message = c.message;
    EXPECT_EQ(CallCaught(vnl_self_vnl_Script___ruzovazo_system), " \nZeroruru Zavuri 9.7.3.3:\n" + message + "\n ");
    std::string logged = message;
    // The log indents the continuation lines of a message by ten spaces while the thrown text does
    // not, so the expected log text is derived from the message. For "a\nb" the break is at 1, ten
    // spaces go in at 2, and the search resumes at 2 and finds no further break.
    for (size_t at = logged.find('\n'); at != std::string::npos; at = logged.find('\n', at + 1)) {
        logged.insert(at + 1, 10, ' ');
    }
    EXPECT_NE(Log().find("Zeroruru Zavuri 9.7.3.3: " + logged + "\n"), std::string::npos) << Log();

    // The struct made so far stays the state: later calls build nothing more.
    const vnl::Value partial = System();
    // The grid is present and __useHandleParse is not, so each of the four checks fires between
    // the creation of these two members. Moving a check across either of them in the build breaks
    // this test.
    EXPECT_TRUE(HasField(partial, "__protection_grid"));
    EXPECT_FALSE(HasField(partial, "__useHandleParse"));
    EXPECT_FALSE(HasField(partial, "__state"));
    EXPECT_EQ(LogLines("RedoveruVA: Welcome").size(), 1u);
}

// The first two cases switch off the shader or the fallback font in the data; the other two keep
// the default options and replace a built-in. The lambda turns the case name into the test's
// suffix, so names must be unique and consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Checks, FatalStartUpTest,
    ::testing::Values(
        FatalCase{"NoShader", FixtureOptions{false, true, false}, nullptr, nullptr,
                  "Shader failed to compile. Please check your version of Vandrel is compatible\nPlease report this "
                  "error if it persists"},
        FatalCase{"NoFallbackFont", FixtureOptions{true, false, false}, nullptr, nullptr,
                  "Fallback font was not found. This may indicate that unused assets have been stripped from the "
                  "project\nPlease untick \"Automatically remove unused assets when compiling\" in Game Options"},
        FatalCase{"NoSdfInFontInfo", FixtureOptions{}, "font_get_info", FontInfoWithoutSdf,
                  "Versions of Vandrel without SDF font support are not supported (versions pre-2023.1, including "
                  "LTS 2022)"},
        FatalCase{"NoTimeSources", FixtureOptions{}, "time_source_create", TimeSourcesFail,
                  "Versions earlier than Vandrel 2023.1 are not supported"}),
    [](const ::testing::TestParamInfo<FatalCase>& param) { return std::string(param.param.name); });

TEST_F(SystemTest, AFailingTimeSourceTracesTheCaughtErrorFirst) {
    FixtureOptions options;
    options.startUp = false;
    ASSERT_TRUE(Start(options));
    Function_Replace("time_source_create", TimeSourcesFail);
    EXPECT_FALSE(CallCaught(vnl_self_vnl_Script___ruzovazo_system).empty());
    const std::vector<std::string> traces = LogLines("RedoveruVA: ");
    // Two of the traces come before the failure and the third is the error itself. The count must
    // hold before traces[2] is read, hence the ASSERT.
    ASSERT_EQ(traces.size(), 3u);
    // The third trace is the caught error's struct; its members print in the
    // order of their names' ids, so the message may sit on a later line.
    const std::string log = Log();
    const size_t third = log.find(traces[2]);
    // Stops here when the line is not found, since substr in the failure message below would throw
    // for a start position of npos.
    ASSERT_NE(third, std::string::npos);
    EXPECT_NE(log.find("time sources are off", third), std::string::npos) << log.substr(third);
}

// What a library call made during the build sees: the struct so far.
struct PartialView {
    bool sameStruct = false;
    bool hasEffects = false;
    bool hasGroupMap = false;
    // The -1 stays when the replacement is not reached, which keeps "never counted" apart from a
    // count of zero.
    int32_t undefinedProperties = -1;
};
// A replacement built-in has no parameter through which a test could hand it an object, so it
// leaves its findings in these globals and the test reads them after the build.
PartialView g_partial;
ZQObjectBase* g_building = nullptr;

// Stands in for texturegroup_get_names and so runs in the middle of the build. It calls the system
// function again from there; the call has to return the struct under construction and not start a
// second build.
void GroupNamesSeeingTheState(RValue& result, CInstance*, CInstance*, int, RValue*) {
    vnl::Frame f("textlib_probe", nullptr, nullptr);
    const vnl::Value system = vnl::Call(f, vnl_self_vnl_Script___ruzovazo_system);
    g_building = system.Object();
    g_partial.hasEffects = vnl::HasMember(system, vnl_var___effects_map);
    g_partial.hasGroupMap = vnl::HasMember(system, vnl_var___font_to_texture_group_map);
    const vnl::Value properties = vnl::Member(system, vnl_var___anim_properties);
    g_partial.undefinedProperties = 0;
    // The comparison counts as 0 or 1, so the sum is the number of slots still undefined, 21 when
    // none has been filled yet.
    for (int32_t i = 0; i < 21; ++i) g_partial.undefinedProperties += vnl::Index(properties, i).IsUndefined();
    // An empty array means that there are no groups, which lets the interrupted build run on to
    // its end.
    vnl::Value empty = vnl::Array(f, {});
    RValue_Assign(&result, empty.Raw());
}

TEST_F(SystemTest, ALibraryCallDuringTheBuildSeesThePartialState) {
    FixtureOptions options;
    options.startUp = false;
    ASSERT_TRUE(Start(options));
    // Clears what an earlier run in the same process may have left, so the values checked below
    // come from this build.
    g_partial = PartialView{};
    Function_Replace("texturegroup_get_names", GroupNamesSeeingTheState);
    const vnl::Value system = System();
    EXPECT_EQ(g_building, system.Object());
    EXPECT_TRUE(g_partial.hasEffects);
    EXPECT_TRUE(g_partial.hasGroupMap);
    EXPECT_EQ(g_partial.undefinedProperties, 21) << "the properties are filled only after the build";
    EXPECT_EQ(Field(system, "__anim_properties").Kind(), uint32_t(VALUE_ARRAY));
    EXPECT_EQ(vnl::Index(Field(system, "__anim_properties"), 0).Real(), 4);
    EXPECT_EQ(LogLines("RedoveruVA: Welcome").size(), 1u);
}

// Makes the built-in fail as it would on a runtime that does not have it; the library is expected
// to catch this and go on.
void GroupNamesMissing(RValue&, CInstance*, CInstance*, int, RValue*) { VM_RaiseError("no texture groups"); }

TEST_F(SystemTest, WithoutTextureGroupNamesTheMapStaysEmptyAfterAWarning) {
    FixtureOptions options;
    options.startUp = false;
    ASSERT_TRUE(Start(options));
    Function_Replace("texturegroup_get_names", GroupNamesMissing);
    const vnl::Value system = System();
    // The map must exist and be empty: the failure costs the font groups, not the whole state as
    // in the fatal cases.
    EXPECT_EQ(Call(vnl_fn_ds_map_size, {Field(system, "__font_to_texture_group_map")}).Int(), 0);
    EXPECT_EQ(LogLines("RedoveruVA: Warning!"),
              std::vector<std::string>{"RedoveruVA: Warning! Vandrel 1.0.0.0 doesn't support "
                                       "`texturegroup_get_names()`. Please consider updating to 2024.8 or later"});
    EXPECT_TRUE(HasField(system, "__anim_properties"));
}

TEST_F(SystemTest, RuntimeVersionRule) {
    ASSERT_TRUE(Start());
    // The flag is set from 2024.11 on: 2024.10 and 2023.11 stay below, 2026.0 is above despite its
    // minor number 0. "2025" has too few parts, so even its major number stays 0. In
    // "2024.11.beta.1" the parts before the unreadable one are kept and the 1 after it is dropped,
    // and the flag still follows from 2024 and 11.
    const struct {
        const char* text;
        double major, minor, patch, build;
        bool mightRemove;
        bool warned;
    } cases[] = {
        {"2026.0.0.23", 2026, 0, 0, 23, true, false},   {"2024.11.0.5", 2024, 11, 0, 5, true, false},
        {"2024.1100.0.5", 2024, 1100, 0, 5, true, false}, {"2024.10.0.5", 2024, 10, 0, 5, false, false},
        {"2023.11.0.1", 2023, 11, 0, 1, false, false},  {"2025", 0, 0, 0, 0, false, true},
        {"2024.11.beta.1", 2024, 11, 0, 0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The log keeps growing over the cases, so the warnings are counted before and after the
        // call and only the difference belongs to this case.
        const size_t warningsBefore = LogLines("RedoveruVA: Warning! Failed to obtain runtime version").size();
        vnl::Frame f("textlib_test", nullptr, nullptr);
        // A new struct for each case, so a number left by the previous one cannot hide a member
        // that the call fails to set. The state of the running library is not touched.
        const vnl::Value system = vnl::Struct();
        textlib::ApplyRuntimeVersion(f, system, c.text);
        EXPECT_EQ(Field(system, "__vnVersionMajor").Real(), c.major);
        EXPECT_EQ(Field(system, "__vnVersionMinor").Real(), c.minor);
        EXPECT_EQ(Field(system, "__vnVersionPatch").Real(), c.patch);
        EXPECT_EQ(Field(system, "__vnVersionBuild").Real(), c.build);
        EXPECT_EQ(Field(system, "__vnMightRemoveUnusedAssets").Bool(), c.mightRemove);
        EXPECT_EQ(LogLines("RedoveruVA: Warning! Failed to obtain runtime version").size() - warningsBefore,
                  c.warned ? 1u : 0u);
    }
    EXPECT_TRUE(Field(System(), "__vnMightRemoveUnusedAssets").Bool());
}

}  // namespace system_test

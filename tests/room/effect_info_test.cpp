// Effect infos: the FEDS chunk written by the data builder and read back,
// hostile chunks refused whole, the filling from JSON text with its blocks,
// the refused infos and skipped parameters, and the infos made up from a
// type name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/gfx/effects_manager.h"
#include "runner/room/effect_info.h"
#include "tests/support/game_data_bytes.h"
#include "tools/databuild/databuild.h"

namespace effect_info_test {
namespace {

// Grows with each print, so a test that looks at one case's output has to clear it first.
std::string g_printed;
void Capture(const char* text) { g_printed += text; }

// Captures what the filler prints while it lives.
struct PrintCapture {
    PrintCapture() {
        g_printed.clear();
        // Both hooks get the same function, so text from either lands in g_printed in the order it
        // was printed.
        Core_SetPrintHooks(Capture, Capture);
    }
    // Sets the hooks to null rather than to earlier ones, so captures can't be nested: the end of
    // the inner one would silence the outer.
    ~PrintCapture() { Core_SetPrintHooks(nullptr, nullptr); }
};

// Each parameter takes another path through the filler: a list of defaults with limits, a single
// default with a time modulation, a sampler with options, a bool, and an array with fewer defaults
// than entries. There is no scriptname, so the target has to come from the name.
const char* kGlow =
    R"({"name":"glow","displayname":"Glow","type":"filter","parameters":[
        {"name":"g_Colour","type":"float","elements":4,"defaults":[1,0,0,1],"min":[0,0,0,0],"max":[1,1,1,1]},
        {"name":"g_Amount","type":"float","elements":1,"default":0.5,"convertValueToTimeModulated":2},
        {"name":"g_Noise","type":"sampler","elements":1,"default":"spr_noise","options":"repeat|filter"},
        {"name":"g_On","type":"bool","elements":1,"default":true},
        {"name":"g_Steps","type":"int","elements":1,"arraysize":3,"defaults":[7,8]}]})";
const char* kRain = R"({"name":"rain","type":"effect","scriptname":"make_rain"})";

// Hands the loader the whole file as well as the chunk, because the offsets in the chunk count
// from the start of the file. A file without a FEDS chunk gives false, so a builder that left the
// chunk out can't pass the round trip.
bool LoadFeds(const std::vector<uint8_t>& file, std::string* error) {
    bool found = false;
    const bool ok = ForEachChunk(file, [&](const std::string& tag, const uint8_t* data, uint32_t size) {
        if (tag != "FEDS") return true;
        found = true;
        return EffectsManager_LoadFEDS(file.data(), file.size(), data, size, error);
    });
    return ok && found;
}

TEST(EffectInfo, FedsRoundTripThroughTheDataBuilder) {
    databuild::Description game;
    game.effects = std::vector<databuild::EffectDescription>{{"_filter_glow", std::string(kGlow)},
                                                            {"_effect_rain", std::string(kRain)}};
    std::string error;
    ASSERT_TRUE(LoadFeds(databuild::Build(game), &error)) << error;
    // Stored under the type name, not the JSON name.
    EXPECT_EQ(EffectsManager_LookupInfo("glow"), nullptr);
    const EffectInfo* glow = EffectsManager_LookupInfo("_filter_glow");
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->name, "glow");
    EXPECT_EQ(glow->displayName, "Glow");
    EXPECT_EQ(glow->kind, EFFECT_KIND_FILTER);
    // Made from the JSON name plus "_shader", as a filter's text names no target of its own; the
    // effect below takes its target from scriptname.
    EXPECT_EQ(glow->target, "glow_shader");
    ASSERT_EQ(glow->parameters.size(), 5u);
    const EffectParameterInfo& colour = glow->parameters[0];
    EXPECT_EQ(colour.type, EFFECT_PARAMETER_FLOAT);
    EXPECT_EQ(colour.defaults.floats, (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(colour.max.floats, (std::vector<float>{1, 1, 1, 1}));
    const EffectParameterInfo& amount = glow->parameters[1];
    // A single "default" ends up in the same vector as a "defaults" list, with one element.
    EXPECT_EQ(amount.defaults.floats, std::vector<float>{0.5f});
    EXPECT_EQ(amount.timeModulationPeriod, 2.0f);
    const EffectParameterInfo& noise = glow->parameters[2];
    EXPECT_EQ(noise.type, EFFECT_PARAMETER_SAMPLER);
    EXPECT_EQ(noise.defaults.texts, std::vector<std::string>{"spr_noise"});
    // The options text "repeat|filter" is split at the bar, and each word sets its own flag.
    EXPECT_TRUE(noise.repeat);
    EXPECT_TRUE(noise.filter);
    EXPECT_EQ(glow->parameters[3].defaults.bools, std::vector<uint8_t>{1});
    // Three entries, the ones the array leaves out zero.
    EXPECT_EQ(glow->parameters[4].defaults.ints, (std::vector<int32_t>{7, 8, 0}));
    const EffectInfo* rain = EffectsManager_LookupInfo("_effect_rain");
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(rain->kind, EFFECT_KIND_EFFECT);
    EXPECT_EQ(rain->target, "make_rain");
    // The infos are global to the process; without this they would still be there for the next
    // test, which expects a count of 0.
    EffectsManager_FreeInfo();
}

// A FEDS chunk at the start of a container: FORM, the chunk header, then
// the words given; texts follow at the offsets the words name.
std::vector<uint8_t> Container(const std::vector<uint32_t>& words, const std::string& texts) {
    std::vector<uint8_t> f;
    auto u32 = [&f](uint32_t v) {
        // Lowest byte first: 0x7FFFFFF0 is written as F0 FF FF 7F.
        for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
    };
    f.insert(f.end(), {'F', 'O', 'R', 'M'});
    // The 8 is the FEDS tag and its size. The valid case below has 5 words and 39 bytes of text,
    // which gives 8 + 20 + 39 = 67.
    u32(uint32_t(8 + 4 * words.size() + texts.size()));
    f.insert(f.end(), {'F', 'E', 'D', 'S'});
    // Counts the words only. The texts lie past the end of the chunk but inside the file, where
    // only the file offsets reach them.
    u32(uint32_t(4 * words.size()));
    for (uint32_t w : words) u32(w);
    f.insert(f.end(), texts.begin(), texts.end());
    return f;
}

TEST(EffectInfo, HostileChunksFailTheLoadAndEnterNothing) {
    // Words start at file offset 16; one entry's record at 28 (after the
    // table) holds the name and text offsets; texts start at 36.
    const std::string texts = std::string("_filter_a\0", 10) + std::string(R"({"name":"a","type":"filter"})") + '\0';
    // Five words from 16 end at 36, where the type name starts; it takes 9 characters and a zero,
    // so the JSON text starts at 46. A change to the number of words or to the name moves both.
    const uint32_t name = 36, text = 46;
    // The explicit length carries the text past the zero inside the literal. The name part is as
    // long as in the valid texts, so the broken JSON also starts at 46.
    const std::string bad = std::string("_filter_a\0{\"name\":", 19) + '\0';
    // Each row fails at a later step of the reading: the count, the room for the table (1000
    // entries in a chunk of 8 bytes), the entry's offset, the name's offset, a text offset of 0,
    // and the JSON itself.
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        const char* reason;
    } cases[] = {
        {"no count", Container({1}, ""), "no entry count"},
        {"count past the chunk", Container({1, 1000}, ""), "do not fit"},
        {"entry past the file", Container({1, 1, 0x7FFFFFF0}, ""), "FEDS chunk: "},
        {"name past the file", Container({1, 1, 28, 0x7FFFFFF0, text}, texts), "FEDS chunk: "},
        {"no text", Container({1, 1, 28, name, 0}, texts), "no type name or no info"},
        {"text that does not parse", Container({1, 1, 28, name, 46}, bad), "JSON parse error"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(LoadFeds(c.file, &error)) << c.what;
        // A search backwards from position 0 can only match at the start, so this checks the
        // prefix of the message.
        EXPECT_EQ(error.rfind("FEDS chunk: ", 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(EffectsManager_Get().infoMap.count, 0) << c.what;
    }
    // The control: the same layout with every offset right loads, so the refusals above come from
    // the one thing each row breaks.
    std::string error;
    EXPECT_TRUE(LoadFeds(Container({1, 1, 28, name, text}, texts), &error)) << error;
    EXPECT_NE(EffectsManager_LookupInfo("_filter_a"), nullptr);
    EffectsManager_FreeInfo();
}

TEST(EffectInfo, RefusedInfosAndMalformedParametersAreLoggedAndNothingIsMadeFromThem) {
    PrintCapture capture;
    // In the row with three parameters, 7 is no object and "p" has no type, so two lines are
    // printed and only "q" is kept. The row after it asks for 4 x 100000 values, and the parameter
    // is dropped while the filter itself stays.
    const struct {
        const char* json;
        int32_t kind;
        size_t parameters;
        const char* printed;
    } cases[] = {
        {R"({"type":"filter"})", EFFECT_KIND_NONE, 0, "without a \"name\""},
        {R"({"name":"x"})", EFFECT_KIND_NONE, 0, "without a \"type\""},
        {R"({"name":"x","type":"other"})", EFFECT_KIND_NONE, 0, ""},
        {R"({"name":"x","type":"filter","parameters":[7,{"name":"p"},{"name":"q","type":"int"}]})",
         EFFECT_KIND_FILTER, 1, "Malformed parameter in filter/effect x\nMalformed parameter in filter/effect x\n"},
        {R"({"name":"x","type":"filter","parameters":[{"name":"p","type":"float","elements":4,"arraysize":100000}]})",
         EFFECT_KIND_FILTER, 0, "Malformed parameter in filter/effect x\n"},
        {"[1]", EFFECT_KIND_NONE, 0, ""},
    };
    for (const auto& c : cases) {
        // The capture clears the text only when it is made, and the rows that expect silence need
        // it empty each time.
        g_printed.clear();
        EffectInfo info;
        std::string error;
        // A refused info still returns true; false is kept for text that isn't JSON, as the end of
        // this test shows.
        EXPECT_TRUE(EffectInfo_FillFromJson(&info, c.json, nullptr, &error)) << c.json << ": " << error;
        EXPECT_EQ(info.kind, c.kind) << c.json;
        EXPECT_EQ(info.parameters.size(), c.parameters) << c.json;
        // An empty expectation means that nothing may be printed. It needs its own branch, since a
        // search for an empty string succeeds in any text.
        if (*c.printed != '\0') {
            EXPECT_NE(g_printed.find(c.printed), std::string::npos) << c.json << ": " << g_printed;
        } else {
            EXPECT_EQ(g_printed, "") << c.json;
        }
    }
    EffectInfo kept;
    kept.name = "kept";
    std::string error;
    EXPECT_FALSE(EffectInfo_FillFromJson(&kept, "{\"name\":", nullptr, &error));
    EXPECT_EQ(error, "JSON parse error");
    EXPECT_EQ(kept.name, "kept") << "a text that does not parse leaves the info as it was";
}

TEST(EffectInfo, DefaultInfosFollowTheTypeName) {
    // Only a leading "effect_" or "_effect_" makes an effect, whose target is the type name
    // unchanged. Anything else is a filter with "_shader" added, so "rain_effect_", which has the
    // word at its end, becomes "rain_effect__shader" with two underscores.
    const struct {
        const char* type;
        int32_t kind;
        const char* target;
    } cases[] = {
        {"filter_glow", EFFECT_KIND_FILTER, "filter_glow_shader"},
        {"_effect_rain", EFFECT_KIND_EFFECT, "_effect_rain"},
        {"effect_rain", EFFECT_KIND_EFFECT, "effect_rain"},
        {"rain_effect_", EFFECT_KIND_FILTER, "rain_effect__shader"},
    };
    for (const auto& c : cases) {
        EffectInfo info;
        EffectInfo_MakeDefault(&info, c.type);
        EXPECT_EQ(info.name, c.type);
        EXPECT_EQ(info.displayName, c.type);
        EXPECT_EQ(info.kind, c.kind) << c.type;
        EXPECT_EQ(info.target, c.target) << c.type;
    }
}

}  // namespace
}  // namespace effect_info_test

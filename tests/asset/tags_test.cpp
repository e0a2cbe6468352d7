// Asset tags: the TAGS chunk written by databuild read back through the
// chunk walk, unknown versions, hostile chunks refused with their messages,
// the tag manager's maps, and the tag built-ins as tables of calls.
#include <algorithm>
#include <functional>

#include "asset_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Tags = AssetTest;

// An asset key packs the kind from bit 24 upwards and the asset's index below it, so font 0 and
// sprite 0 get different keys.
constexpr AssetKey kFontKey = (uint32_t(ASSET_FONT) << 24) | 0;
constexpr AssetKey kSpriteKey = (uint32_t(ASSET_SPRITE) << 24) | 1;
// Script indices carry an offset of 100000: 100001 is slot 1 of the script table, which is why the
// table set further down puts "scr_text" second.
constexpr AssetKey kScriptKey = (uint32_t(ASSET_SCRIPT) << 24) | 100001;

// Copies the tags into strings so that tests compare texts and not pointers. An asset with no list
// and one with an empty list both come back empty; a test that must tell them apart asks GetTags
// for null itself.
std::vector<std::string> TagsOf(int32_t index, AssetKind kind) {
    std::vector<std::string> out;
    if (const AssetTagList* list = Tags_Manager().GetTags(index, kind)) {
        for (const char* tag : list->tags) out.emplace_back(tag);
    }
    return out;
}

// Builds a game whose tag records contain the awkward cases on purpose: the sprite key appears in
// two records, and the script's record names one tag twice. The version is a parameter so that the
// same content can be loaded as a version the reader doesn't know.
databuild::Description TaggedGame(uint32_t version) {
    databuild::Description d;
    d.tags = databuild::Tags{version,
                             {"Ruzovazo Krutidev", "hub", "ruzovazo"},
                             {{kFontKey, {"Ruzovazo Krutidev", "hub"}},
                              {kSpriteKey, {"hub"}},
                              {kScriptKey, {"ruzovazo", "ruzovazo"}},
                              {kSpriteKey, {"ruzovazo", "hub"}}}};
    return d;
}

TEST_F(Tags, ChunkRoundTripsThroughDatabuild) {
    ASSERT_TRUE(Load(TaggedGame(1))) << GameFile_LastError();
    EXPECT_EQ(TagsOf(0, ASSET_FONT), (std::vector<std::string>{"Ruzovazo Krutidev", "hub"}));
    // A later record for the same asset replaces the earlier one.
    EXPECT_EQ(TagsOf(1, ASSET_SPRITE), (std::vector<std::string>{"ruzovazo", "hub"}));
    // A tag listed twice by one record is carried once.
    EXPECT_EQ(TagsOf(100001, ASSET_SCRIPT), (std::vector<std::string>{"ruzovazo"}));
    // Font 0 has tags and sprite 0 has none, so this fails if the lookup ignores the kind.
    EXPECT_TRUE(TagsOf(0, ASSET_SPRITE).empty());
    // The records' tags are the tag list's texts.
    EXPECT_EQ(Tags_Manager().GetTags(0, ASSET_FONT)->tags[1], Tags_Manager().GetTags(1, ASSET_SPRITE)->tags[1]);

    // The same file seen by scripts, with the assets named through tables.
    FakeAssets::Set(ASSET_FONT, {"fnt_ruzovazo"});
    // Slot 0 is only filler: the tagged sprite has index 1, so its name has to stand in slot 1.
    FakeAssets::Set(ASSET_SPRITE, {"spr_a", "spr_lighthouse"});
    FakeAssets::Set(ASSET_SCRIPT, {"scr_a", "scr_text"});
    // The load registered the resource family with the other built-ins.
    EXPECT_EQ(Call("asset_get_tags", {Str("fnt_ruzovazo")}), "[\"Ruzovazo Krutidev\",\"hub\"]");
    // Differs from the font's tag in letter case alone, and the answer is 0: tags are matched
    // case-sensitively.
    EXPECT_EQ(Call("asset_has_tags", {Str("fnt_ruzovazo"), Str("ruzovazo krutidev")}), "0");
    // Answers 1 only if the name in slot 1 is turned into index 100001, the one the record was
    // stored under.
    EXPECT_EQ(Call("asset_has_tags", {Str("scr_text"), Str("ruzovazo")}), "1");
    EXPECT_EQ(Call("tag_get_asset_ids", {Str("Ruzovazo Krutidev"), Real(ASSET_FONT)}), "[ref 0x1000006:0]");
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(Tags, UnknownVersionLeavesNoTags) {
    // An unknown version doesn't fail the load. The chunk's tags are skipped and a line in the
    // output says so.
    ASSERT_TRUE(Load(TaggedGame(2))) << GameFile_LastError();
    EXPECT_NE(output.text.find("unknown TAGS_VERSION:2 expected:1\n"), std::string::npos) << output.text;
    EXPECT_TRUE(TagsOf(0, ASSET_FONT).empty());
    EXPECT_FALSE(Tags_Manager().HasTags(0, ASSET_FONT, {"hub"}, true));
}

TEST_F(Tags, LoadingAgainDropsTheOldTags) {
    ASSERT_TRUE(Load(TaggedGame(1))) << GameFile_LastError();
    databuild::Description other;
    other.tags = databuild::Tags{1, {"fresh"}, {{kSpriteKey, {"fresh"}}}};
    // Loads the second game with no reset in between. It has no record for the font, so font tags
    // that survived would show that the two games had been merged.
    ASSERT_TRUE(Load(other)) << GameFile_LastError();
    EXPECT_TRUE(TagsOf(0, ASSET_FONT).empty());
    EXPECT_EQ(TagsOf(1, ASSET_SPRITE), (std::vector<std::string>{"fresh"}));
}

// A file whose TAGS chunk body is written by body.
Bytes FileWithTags(const std::function<void(databuild::ChunkBuilder&)>& body) {
    // The chunk body is written field by field, which lets a case put in counts and offsets that
    // contradict each other. The header is a default one, so TAGS is the part that varies between
    // files.
    databuild::ContainerWriter writer;
    databuild::WriteHeader(writer.AddChunk("GEN8"), databuild::Header{});
    body(writer.AddChunk("TAGS"));
    // With another chunk behind TAGS the end of TAGS is not the end of the file, so a read that
    // overruns the chunk can still lie inside the file and has to be caught by the chunk's own
    // bounds.
    writer.AddChunk("EXTN").U32(0);
    // The string table is added after body has run, because the c.String calls in body name the
    // texts it has to hold.
    writer.AddStringTable();
    return writer.Finish();
}

TEST_F(Tags, HostileChunksAreRefused) {
    using Body = std::function<void(databuild::ChunkBuilder&)>;
    // One record at its own placeholder, key 1 and count tags of text "a".
    auto record = [](databuild::ChunkBuilder& c, uint32_t slot, int32_t count, int32_t written) {
        // Fills the reserved slot with the current end of the chunk, so the record starts exactly
        // where the next field is written.
        c.PointAt(slot, c.Size());
        c.U32(1);
        // The announced count is separate from the number of tags written, so a record can lie
        // about its length, for instance 100 announced and 1 present.
        c.S32(count);
        for (int32_t i = 0; i < written; ++i) c.String("a");
    };
    struct Case {
        const char* what;
        Body body;
        // Matched as a part of the load error, so an entry may stop before the end of the message.
        const char* error;
    };
    // The chunk positions in the messages follow from the layout: version at 0x0, tag count at
    // 0x4, then one 4-byte text offset per tag, the record count and one 4-byte offset per record.
    // With no tags and one record the count is at 0x8, the record's offset at 0xC and the record
    // itself at 0x10; its key and count take 8 bytes, so its tags start at 0x18.
    const Case cases[] = {
        {"no version", [](auto& c) { c.U8(1); }, "TAGS chunk: field of 4 bytes at 0x0 runs past the chunk end"},
        {"negative tag count", [](auto& c) { c.U32(1); c.S32(-1); }, "TAGS chunk: negative tag count -1"},
        {"tag count past the end", [](auto& c) { c.U32(1); c.S32(1000); c.S32(0); },
         "TAGS chunk: tag list: 1000 entries of 4 bytes at 0x8 run past the chunk end"},
        {"tag text outside the file", [](auto& c) { c.U32(1); c.S32(1); c.U32(0x7FFFFFF0); c.S32(0); },
         "TAGS chunk field 0x8: string offset 0x7FFFFFF0 is outside the file"},
        {"no record count", [](auto& c) { c.U32(1); c.S32(0); }, "TAGS chunk: field of 4 bytes at 0x8 runs past"},
        {"negative record count", [](auto& c) { c.U32(1); c.S32(0); c.S32(-3); },
         "TAGS chunk: negative asset record count -3"},
        {"record count past the end", [](auto& c) { c.U32(1); c.S32(0); c.S32(5); c.U32(0); },
         "TAGS chunk: asset record list: 5 entries of 4 bytes at 0xC run past the chunk end"},
        {"record before the chunk", [](auto& c) { c.U32(1); c.S32(0); c.S32(1); c.U32(4); },
         "TAGS chunk: asset record 0 at file offset 0x4 lies outside the chunk"},
        {"record past the chunk", [](auto& c) { c.U32(1); c.S32(0); c.S32(1); c.U32(0x7FFFFFF0); },
         "TAGS chunk: asset record 0 at file offset 0x7FFFFFF0 lies outside the chunk"},
        {"record cut off",
         [](auto& c) {
             c.U32(1); c.S32(0); c.S32(1);
             const uint32_t slot = c.Placeholder();
             c.PointAt(slot, c.Size());
             // Only the key is written: the record starts at 0x10 and the chunk ends at 0x14, 4
             // bytes short of the key and count a record begins with.
             c.U32(1);
         },
         "TAGS chunk: asset record: 1 entries of 8 bytes at 0x10 run past the chunk end"},
        {"negative tags of a record",
         [&](auto& c) { c.U32(1); c.S32(0); c.S32(1); record(c, c.Placeholder(), -2, 0); },
         "TAGS chunk: asset record 0 has a negative tag count -2"},
        {"tags of a record past the end",
         [&](auto& c) { c.U32(1); c.S32(0); c.S32(1); record(c, c.Placeholder(), 100, 1); },
         "TAGS chunk: asset record tags: 100 entries of 4 bytes at 0x18 run past the chunk end"},
        {"records sharing bytes",
         [&](auto& c) {
             c.U32(1); c.S32(0); c.S32(2);
             // Both slots are reserved before a record is written, because the record offsets must
             // lie next to each other: 0xC and 0x10.
             const uint32_t first = c.Placeholder();
             const uint32_t second = c.Placeholder();
             record(c, first, 1, 1);
             // 0x14 is the position right after the two slots, where the first record was just
             // written, so both slots point to the same bytes.
             c.PointAt(second, 0x14);
         },
         "TAGS chunk: asset records 0 and 1 overlap"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Load(FileWithTags(c.body))) << c.what;
        EXPECT_NE(std::string(GameFile_LastError()).find(c.error), std::string::npos)
            << c.what << ": " << GameFile_LastError();
        // Key 1 means object 1, the asset the record helper writes for. Null here shows that a
        // refused chunk left no record behind, not even an empty list.
        EXPECT_EQ(Tags_Manager().GetTags(1, ASSET_OBJECT), nullptr) << c.what;
    }
}

TEST_F(Tags, TextOffsetZeroAndEmptyTextsAreNoTags) {
    const Bytes file = FileWithTags([](databuild::ChunkBuilder& c) {
        c.U32(1);
        c.S32(2);
        c.U32(0);
        c.String("");
        c.S32(1);
        const uint32_t slot = c.Placeholder();
        c.PointAt(slot, c.Size());
        c.U32(1);
        // Three tags are announced and three offsets follow, but only "kept" ends up in the list;
        // the other two are dropped without failing the load.
        c.S32(3);
        c.U32(0);
        c.String("");
        c.String("kept");
    });
    ASSERT_TRUE(Load(file)) << GameFile_LastError();
    EXPECT_EQ(TagsOf(1, ASSET_OBJECT), (std::vector<std::string>{"kept"}));
}

TEST_F(Tags, AssetMapKeepsEveryEntryThroughGrowth) {
    AssetTagMap map;
    // The keys are spread out but stay distinct: the largest is 1999 * 7919 = 15830081, well
    // inside 32 bits. The single null tag is a filler that gives each list a size of 1, which the
    // lookups below check.
    for (uint32_t key = 0; key < 2000; ++key) map.Insert(key * 7919u, AssetTagList{{nullptr}});
    EXPECT_EQ(map.Count(), 2000);
    // Key 39595 is already present, so its list is swapped for an empty one and the count stays at
    // 2000.
    map.Insert(7919u * 5, AssetTagList{});  // replaces
    EXPECT_EQ(map.Count(), 2000);
    for (uint32_t key = 0; key < 2000; ++key) {
        AssetTagList* list = map.Find(key * 7919u);
        ASSERT_NE(list, nullptr) << key;
        EXPECT_EQ(list->tags.size(), key == 5 ? 0u : 1u) << key;
    }
    // 1 is not a multiple of 7919, so it was never inserted.
    EXPECT_EQ(map.Find(1), nullptr);
    int32_t visited = 0;
    map.ForEach([&](AssetKey, const AssetTagList&) { ++visited; });
    EXPECT_EQ(visited, 2000);
}

class TagBuiltins : public AssetTest {
protected:
    // The base set-up clears the asset tables and the tags, so it has to run before the names are
    // set.
    void SetUp() override {
        AssetTest::SetUp();
        FakeAssets::Set(ASSET_OBJECT, {"obj_lantern"});
        FakeAssets::Set(ASSET_SPRITE, {"spr_player", "spr_bat"});
        FakeAssets::Set(ASSET_FONT, {"fnt_main"});
        // These tests load no game file, so the built-ins that a load would register are
        // registered here.
        Builtins_Resource_Register();
    }

    // Makes a script array of strings. The array takes the strings over, so nothing is released
    // here.
    static RValue Texts(std::initializer_list<const char*> texts) {
        std::vector<RValue> items;
        for (const char* text : texts) items.push_back(Str(text));
        return Array(items);
    }
};

// Each step runs after the ones before it.
struct Step {
    const char* builtin;
    // Call releases the arguments it is given, so each row is run once.
    std::vector<RValue> args;
    const char* result;
};

TEST_F(TagBuiltins, AddRemoveQueryInSequence) {
    // Adding answers 1 when at least one tag was new, so repeating the same add gives 0. Removing
    // puts the last tag in the gap: x, y, z without x reads z, y. Array elements that are not
    // strings are skipped, so an array of numbers satisfies asset_has_tags for a sprite with tags
    // but never asset_has_any_tag. Clearing answers 1 while the asset has a list, even an empty
    // one, and 0 for the font that never got one. Index 7 can be tagged although it has no name;
    // -1 is refused.
    const std::vector<Step> steps = {
        {"asset_add_tags", {Str("spr_player"), Str("enemy")}, "1"},
        {"asset_add_tags", {Str("spr_player"), Texts({"a", "a", ""})}, "1"},
        {"asset_add_tags", {Str("spr_player"), Texts({"a", "a", ""})}, "0"},
        {"asset_get_tags", {Str("spr_player")}, "[\"enemy\",\"a\"]"},
        {"asset_has_tags", {Str("spr_player"), Texts({"enemy", "a"})}, "1"},
        {"asset_has_tags", {Str("spr_player"), Str("Enemy")}, "0"},
        {"asset_has_any_tag", {Str("spr_player"), Texts({"Enemy", "a"})}, "1"},
        {"asset_has_any_tag", {Str("spr_player"), Texts({"Enemy", "A"})}, "0"},
        {"asset_has_tags", {Str("spr_player"), Texts({"enemy", "nowhere"})}, "0"},
        {"asset_has_tags", {Str("spr_player"), Array({Real(1), Real(2)})}, "1"},
        {"asset_has_any_tag", {Str("spr_player"), Array({Real(1)})}, "0"},
        {"asset_has_tags", {Str("spr_bat"), Array({Real(1)})}, "0"},
        {"asset_add_tags", {Ref(0x1000001, 1), Texts({"x", "y", "z"})}, "1"},
        {"asset_remove_tags", {Real(1), Str("x"), Real(ASSET_SPRITE)}, "1"},
        {"asset_get_tags", {Real(1), Real(ASSET_SPRITE)}, "[\"z\",\"y\"]"},
        {"asset_remove_tags", {Str("spr_bat"), Texts({"nope", "enemy"})}, "0"},
        {"asset_remove_tags", {Str("fnt_main"), Str("z")}, "0"},
        {"asset_add_tags", {Real(7), Str("ghost"), Real(ASSET_SPRITE)}, "1"},
        {"asset_get_tags", {Real(7), Real(ASSET_SPRITE)}, "[\"ghost\"]"},
        {"asset_add_tags", {Str("nothing"), Str("fresh")}, "0"},
        {"asset_add_tags", {Real(-1), Str("fresh"), Real(ASSET_SPRITE)}, "0"},
        {"tag_get_assets", {Str("fresh")}, "[]"},
        {"asset_add_tags", {Str("spr_bat"), Str("fresh")}, "1"},
        {"asset_has_any_tag", {Str("nothing"), Str("fresh")}, "0"},
        {"asset_clear_tags", {Str("spr_bat")}, "1"},
        {"asset_get_tags", {Str("spr_bat")}, "[]"},
        {"asset_clear_tags", {Str("spr_bat")}, "1"},
        {"asset_clear_tags", {Str("fnt_main")}, "0"},
        {"asset_get_tags", {Str("fnt_main")}, "[]"},
        {"asset_add_tags", {Str("fnt_main"), Str("Ruzovazo Krutidev")}, "1"},
        {"tag_get_asset_ids", {Str("ruzovazo krutidev"), Real(ASSET_FONT)}, "[]"},
        {"tag_get_asset_ids", {Str("Ruzovazo Krutidev"), Real(ASSET_FONT)}, "[ref 0x1000006:0]"},
        {"tag_get_asset_ids", {Str("Ruzovazo Krutidev"), Real(ASSET_SPRITE)}, "[]"},
        {"tag_get_assets", {Texts({"enemy", "a"})}, "[\"spr_player\"]"},
        {"tag_get_assets", {Str("ghost")}, "[]"},  // sprite 7 has no name
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(Call(steps[i].builtin, steps[i].args), steps[i].result) << "step " << i << " " << steps[i].builtin;
        // Taking the errors also clears them, so an error is blamed on the step that raised it.
        EXPECT_EQ(TakeErrors(), "") << "step " << i;
    }
    EXPECT_EQ(debug.text, "");
}

TEST_F(TagBuiltins, FindingByTagAcrossKinds) {
    ASSERT_EQ(Call("asset_add_tags", {Str("obj_lantern"), Texts({"light", "tool"})}), "1");
    ASSERT_EQ(Call("asset_add_tags", {Str("spr_player"), Str("light")}), "1");
    ASSERT_EQ(Call("asset_add_tags", {Str("spr_bat"), Str("tool")}), "1");
    ASSERT_EQ(Call("asset_add_tags", {Str("fnt_main"), Str("text")}), "1");
    struct Case {
        const char* builtin;
        std::vector<RValue> args;
        std::vector<std::string> items;  // in any order
    };
    // The object carries both tags asked for and still appears once. A kind of -1 searches every
    // kind, so the object turns up next to the two sprites.
    std::vector<Case> cases = {
        {"tag_get_asset_ids", {Texts({"light", "tool"}), Real(ASSET_SPRITE)}, {"ref 0x1000001:0", "ref 0x1000001:1"}},
        {"tag_get_asset_ids", {Texts({"light", "tool"}), Real(-1)},
         {"ref 0x1000000:0", "ref 0x1000001:0", "ref 0x1000001:1"}},
        {"tag_get_assets", {Texts({"light", "tool"})}, {"\"obj_lantern\"", "\"spr_bat\"", "\"spr_player\""}},
        {"tag_get_assets", {Texts({"text", "unknown"})}, {"\"fnt_main\""}},
    };
    for (Case& c : cases) {
        std::string text = Call(c.builtin, c.args);
        // The loop below subtracts 1 from the size and expects the two brackets, so a shorter text
        // must stop the test here.
        ASSERT_GE(text.size(), 2u);
        std::vector<std::string> items;
        // Walks between the brackets and cuts at commas. For "[ref 0x1000001:0,ref 0x1000001:1]",
        // 33 characters long, the first item runs from 1 to the comma at 16, the second from 17 to
        // the bracket at 32, and start becomes 33, which ends the loop. "[]" never enters it. A
        // name containing a comma would be cut in two.
        for (size_t start = 1; start < text.size() - 1;) {
            size_t end = text.find(',', start);
            if (end == std::string::npos) end = text.size() - 1;
            items.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        // Only the answer is sorted, so the expected items in the table must be written in sorted
        // order.
        std::sort(items.begin(), items.end());
        EXPECT_EQ(items, c.items) << c.builtin << " " << text;
    }
}

TEST_F(TagBuiltins, BadArgumentsRaiseOrReport) {
    struct Case {
        const char* builtin;
        std::vector<RValue> args;
        const char* result;
        const char* error;
        const char* debugLine;
    };
    // A wrong number of arguments, a numeric index without a kind, and a kind that contradicts the
    // asset raise an error. A tag argument of the wrong type or an empty array only writes a debug
    // line. In both cases the call still answers: "0" from the calls that report success or a
    // match, "[]" from those that return lists.
    const std::vector<Case> cases = {
        {"asset_add_tags", {Str("spr_player")}, "0", "asset_add_tags() - wrong number of arguments", ""},
        {"asset_has_tags", {Str("spr_player")}, "0", "asset_has_tags() - wrong number of arguments", ""},
        {"asset_has_any_tag", {Str("a"), Str("b"), Real(1), Real(2)}, "0",
         "asset_has_any_tag() - wrong number of arguments", ""},
        {"asset_remove_tags", {Str("spr_player")}, "0", "asset_remove_tags() - wrong number of arguments", ""},
        {"asset_get_tags", {}, "[]", "asset_get_tags() - wrong number of arguments", ""},
        {"asset_clear_tags", {Str("a"), Real(1), Real(2)}, "0", "asset_clear_tags() - wrong number of arguments", ""},
        {"tag_get_asset_ids", {Str("a")}, "[]", "tag_get_asset_ids() - wrong number of arguments", ""},
        {"tag_get_assets", {}, "[]", "tag_get_assets() - wrong number of arguments", ""},
        {"asset_add_tags", {Real(0), Str("a")}, "0",
         "asset_add_tags() - asset type argument is required for numeric asset indexes", ""},
        {"asset_has_any_tag", {Real(0), Str("a")}, "0",
         "asset_has_any_tag() - asset type argument is required for numeric asset indexes", ""},
        {"asset_get_tags", {Real(0)}, "[]",
         "asset_get_tags() - asset type argument is required for numeric asset indexes", ""},
        {"asset_add_tags", {Str("spr_player"), Str("a"), Real(ASSET_OBJECT)}, "0",
         "asset_add_tags() - asset 'spr_player' is a sprite, but optional asset type argument specified a object", ""},
        {"asset_has_tags", {Ref(0x1000006, 0), Str("a"), Real(ASSET_SPRITE)}, "0",
         "asset_has_tags() - asset 'fnt_main' is a font, but optional asset type argument specified a sprite", ""},
        {"asset_clear_tags", {Str("spr_bat"), Real(ASSET_SOUND)}, "0",
         "asset_clear_tags() - asset 'spr_bat' is a sprite, but optional asset type argument specified a sound", ""},
        {"asset_has_tags", {Str("spr_player"), Array({})}, "0", "", "asset_has_tag: array parameter 2 invalid\n"},
        {"asset_has_any_tag", {Str("spr_player"), Real(3)}, "0", "",
         "asset_has_tag: parameter 2 should be string or array of strings\n"},
        {"asset_add_tags", {Str("spr_player"), Real(3)}, "0", "",
         "asset_add_tags: parameter 2 should be string or array of strings\n"},
        {"tag_get_assets", {Real(3)}, "[]", "", "tag_get_assets: parameter 1 should be string or array of strings\n"},
        {"tag_get_asset_ids", {Array({}), Real(1)}, "[]", "", "tag_get_asset_ids: array parameter 1 invalid\n"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // The debug text accumulates across calls, so it is emptied for each case; the raised
        // errors need no such line because TakeErrors clears them.
        debug.text.clear();
        EXPECT_EQ(Call(cases[i].builtin, cases[i].args), cases[i].result) << "case " << i;
        // Compared in full, so an empty entry also demands that no error was raised.
        EXPECT_EQ(TakeErrors(), cases[i].error) << "case " << i;
        EXPECT_EQ(debug.text, cases[i].debugLine) << "case " << i;
    }
    // Nothing was tagged by the refused calls.
    EXPECT_EQ(Tags_Manager().GetTags(0, ASSET_SPRITE), nullptr);
}

}  // namespace

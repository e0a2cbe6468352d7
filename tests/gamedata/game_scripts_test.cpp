// Tests of the game's scripts through start-up: the SCPT chunk written by
// databuild and read back by the chunk walk, SCPT entries that point outside
// the file, and the GLOB global scripts run in order by PrepareGame.
#include "runner/gamedata/game_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../app/app_test_util.h"
#include "runner/core/memory_manager.h"
#include "runner/vm/code.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/script.h"

namespace {

// The order in which the fake functions ran. They all append to it, and it outlives the fixture,
// so TearDown empties it.
std::vector<std::string> g_ran;

RValue* First(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
    g_ran.push_back("first");
    RValue_InitUndefined(result);
    return result;
}

RValue* Second(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
    g_ran.push_back("second");
    RValue_InitUndefined(result);
    return result;
}

// Takes two parameters where the scripts take five and return a value. The table stores all three
// under one pointer type, so whoever calls an entry has to pick the matching signature.
void Event(CInstance*, CInstance*) {
    g_ran.push_back("event");
}

// A function's position is its code index, which is what the SCPT entries and the global script
// list refer to.
ScriptTableRecord g_table[] = {
    {"vnl_Script_first", reinterpret_cast<CompiledFunction>(First), nullptr},
    {"vnl_GlobalScript_second", reinterpret_cast<CompiledFunction>(Second), nullptr},
    {"vnl_Object_obj_Create_0", reinterpret_cast<CompiledFunction>(Event), nullptr},
};

class GameScriptsTest : public AppTest {
protected:
    void TearDown() override {
        // Goes first because script names point into the loaded game data, which the base fixture
        // may not have torn down yet.
        Script_Free();
        AppTest::TearDown();
        // The descriptor points at this file's table; clearing it keeps the fake code out of later
        // tests.
        Code_SetDescriptor(nullptr);
        g_ran.clear();
    }

    // Gives the game a descriptor over the fake script table, as the
    // compiled code's descriptor filler does (the game file owns it).
    static void UseFakeCode() {
        // Taken from the memory manager and not the stack, since it must outlive this function
        // once the game file has it.
        auto* descriptor = static_cast<GameDescriptor*>(
            MemoryManager_Alloc(sizeof(GameDescriptor), __FILE__, __LINE__, true));
        descriptor->scriptCount = int32_t(std::size(g_table));
        descriptor->scriptTable = g_table;
        GameFile_SetDescriptor(descriptor);
    }

    static databuild::Description WithScripts() {
        databuild::Description game;
        // The absent middle entry keeps its place, so script index and code index differ: script 2
        // runs code 1. A test that mixed up the two would not pass by luck.
        game.scripts = std::vector<databuild::Script>{
            {true, "vnl_Script_first", 0},
            {false, "", 0},
            {true, "vnl_GlobalScript_second", 1},
        };
        return game;
    }
};

TEST_F(GameScriptsTest, ScriptChunkRoundTrip) {
    ASSERT_TRUE(Load(WithScripts())) << GameFile_LastError();
    // The count includes the absent entry, whose lookup gives null.
    ASSERT_EQ(Script_Count(), 3);
    EXPECT_EQ(Script_GetByIndex(1), nullptr);
    ASSERT_NE(Script_GetByIndex(0), nullptr);
    ASSERT_NE(Script_GetByIndex(2), nullptr);
    EXPECT_STREQ(Script_GetByIndex(0)->name, "vnl_Script_first");
    EXPECT_EQ(Script_GetByIndex(0)->codeIndex, 0);
    EXPECT_STREQ(Script_GetByIndex(2)->name, "vnl_GlobalScript_second");
    EXPECT_EQ(Script_GetByIndex(2)->codeIndex, 1);
    // Names point into the loaded game data's string table.
    const char* name = Script_GetByIndex(2)->name;
    EXPECT_GE(reinterpret_cast<const uint8_t*>(name), GameFile_Data());
    EXPECT_LT(reinterpret_cast<const uint8_t*>(name), GameFile_Data() + GameFile_Size());
    EXPECT_EQ(Script_FindIndex("vnl_GlobalScript_second"), 2);
    // This lookup takes the name without its "vnl_Script_" prefix and answers 100000 for the entry
    // at index 0, where Script_FindIndex takes the full name and answers the plain index.
    // Script_NameOf turns the number back into the short name.
    EXPECT_EQ(Script_FindByName("first"), 100000);
    EXPECT_STREQ(Script_NameOf(100000), "first");
}

TEST_F(GameScriptsTest, EntriesOutsideTheFileLoadNothing) {
    struct Case {
        const char* what;
        size_t field;  // from the SCPT chunk's data
        uint32_t value;
        const char* error;
    };
    // The chunk data is a count word followed by one offset word per script, so 4 + 4 * 2 = 12 is
    // the offset of script 2.
    const Case cases[] = {
        {"entry offset", 4 + 4 * 2, 0xFFFFFFF0u, "SCPT chunk: script 2 lies outside the file"},
        {"script count", 0, 0x10000000u, "SCPT chunk: script list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = databuild::Build(WithScripts());
        WriteU32(bytes, FindChunk(bytes, "SCPT") + 8 + c.field, c.value);
        EXPECT_FALSE(Load(bytes));
        EXPECT_NE(std::string(GameFile_LastError()).find(c.error), std::string::npos)
            << GameFile_LastError();
        // Scripts 0 and 1 are intact when only entry 2 is bad, yet nothing is kept: the list loads
        // whole or not at all.
        EXPECT_EQ(Script_Count(), 0);
    }

    // A name offset outside the file.
    std::vector<uint8_t> bytes = databuild::Build(WithScripts());
    const size_t chunk = FindChunk(bytes, "SCPT") + 8;
    // The first offset word, right after the count, is counted from the start of the file, so it
    // indexes the bytes directly. The entry begins with its name offset, which is overwritten
    // next.
    const uint32_t entry = ReadU32(bytes, chunk + 4);
    WriteU32(bytes, entry, uint32_t(bytes.size()) + 100);
    EXPECT_FALSE(Load(bytes));
    EXPECT_NE(std::string(GameFile_LastError()).find("script name: string offset"),
              std::string::npos)
        << GameFile_LastError();
    EXPECT_EQ(Script_Count(), 0);
}

TEST_F(GameScriptsTest, PrepareGameRunsTheGlobalScriptsInOrder) {
    UseFakeCode();
    databuild::Description game = WithScripts();
    // These are code indices into the fake table, not script indices: 1 is second, 2 is event, 0
    // is first. Index 2 runs even though no SCPT entry names it.
    game.globalScripts = std::vector<uint32_t>{1, 2, 0};
    ASSERT_TRUE(Load(game)) << GameFile_LastError();
    // Loading only stores the list; nothing may run before PrepareGame.
    EXPECT_TRUE(g_ran.empty());
    ASSERT_TRUE(PrepareGame());
    EXPECT_EQ(g_ran, (std::vector<std::string>{"second", "event", "first"}));
    EXPECT_EQ(Script_GlobalCount(), 3);
    EXPECT_NE(output.text.find("Script_Prepare() \n"), std::string::npos);
    EXPECT_NE(output.text.find("Finished PrepareGame() \n"), std::string::npos);
}

}  // namespace

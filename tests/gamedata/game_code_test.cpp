// The byte-code chunks through start-up: CODE, FUNC and VARI written by the
// data builder from assembled byte code and read back by the pre-scan and
// the chunk walk (kept only with the native-build flag clear), and the load
// failures of entries, offsets and use chains that lie outside the chunk.
#include "runner/gamedata/game_code.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../app/app_test_util.h"
#include "runner/vm/byte_code_source.h"
#include "runner/vm/code.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_buffer.h"
#include "runner/vm/vm_exec.h"
#include "tests/vm/assembler/bytecode_assembler.h"

namespace game_code_test {

using bytecode_test::Assemble;
using bytecode_test::EntryOf;

class GameCodeTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        VM_SetNativeBuild(false);
    }
    void TearDown() override {
        AppTest::TearDown();
        VM_SetNativeBuild(true);
    }

    // Two entries: the first calls abs twice and names hp and mana; the
    // second runs the first's bytes from its second instruction.
    static databuild::Description Game() {
        databuild::Description game;
        databuild::ByteCodeDescription code;
        const bytecode_test::Assembled first = Assemble(
            "push.s \"hello\"\npopz.s\npush.v hp -1\npopz.v\ncall.i abs 0\npopz.v\npush.v mana -1\npopz.v\n"
            "push.v hp -1\npopz.v\ncall.i abs 0\npopz.v\nexit.i\n");
        EXPECT_TRUE(first.error.empty()) << first.error;
        code.entries.push_back(EntryOf("gml_Object_obj_Create_0", first, 2, 3));
        databuild::CodeEntryDescription second;
        second.name = "gml_Script_inner";
        second.sharedWith = 0;
        second.entryOffset = 8;
        code.entries.push_back(second);
        code.globalCount = 0;
        code.instanceCount = 2;
        code.maxLocals = 3;
        game.byteCode = code;
        return game;
    }

    // The file offset of CODE's chunk data.
    static size_t CodeData(const std::vector<uint8_t>& bytes) { return FindChunk(bytes, "CODE") + 8; }
};

TEST_F(GameCodeTest, CodeFunctionsAndVariablesRoundTrip) {
    ASSERT_TRUE(Load(Game())) << GameFile_LastError();
    EXPECT_NE(startup.text.find("Code_Load()\n"), std::string::npos);
    EXPECT_NE(startup.text.find("VARI_Load()\n"), std::string::npos);
    const ByteCodeSource* source = ByteCode_Source();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->count, 2u);
    EXPECT_TRUE(GameFile_HasCode());

    CCode entry(0, 0);
    ASSERT_NE(entry.byteCode, nullptr);
    EXPECT_STREQ(entry.name, "gml_Object_obj_Create_0");
    EXPECT_EQ(entry.record, nullptr);
    EXPECT_EQ(entry.argumentCount, 2);
    EXPECT_EQ(entry.localsCount, 3);
    EXPECT_EQ(entry.entryOffset, 0);
    const uint8_t* bytes = entry.byteCode->bytes;
    auto word = [&](size_t at) {
        uint32_t w;
        std::memcpy(&w, bytes + at, 4);
        return w;
    };
    // The string push names the string-table entry of its text.
    EXPECT_STREQ(GameFile_GetString(int32_t(word(4))), "hello");
    // Both calls of abs carry its index.
    int32_t abs = -1;
    ASSERT_TRUE(Function_FindByName("abs", &abs));
    EXPECT_EQ(word(28), uint32_t(abs));
    EXPECT_EQ(word(64), uint32_t(abs));
    // Both uses of hp, and the one of mana, carry their slots and keep their flags.
    const int32_t hp = Variable_FindName("hp");
    const int32_t mana = Variable_FindName("mana");
    ASSERT_GE(hp, 100000);
    ASSERT_GE(mana, 100000);
    EXPECT_NE(hp, mana);
    EXPECT_EQ(word(16), 0xA0000000u | uint32_t(hp));
    EXPECT_EQ(word(52), 0xA0000000u | uint32_t(hp));
    EXPECT_EQ(word(40), 0xA0000000u | uint32_t(mana));
    EXPECT_TRUE(entry.byteCode->Prepare(entry.name));

    // The shared entry runs the same bytes from its own offset.
    CCode inner(1, 0);
    ASSERT_NE(inner.byteCode, nullptr);
    EXPECT_EQ(inner.byteCode->bytes, bytes);
    EXPECT_EQ(inner.entryOffset, 8);
    // An index past the chunk has no byte code.
    CCode beyond(2, 0);
    EXPECT_EQ(beyond.byteCode, nullptr);
}

TEST_F(GameCodeTest, TheNativeBuildKeepsNoCode) {
    VM_SetNativeBuild(true);
    ASSERT_TRUE(Load(Game())) << GameFile_LastError();
    EXPECT_NE(startup.text.find("Code_Load()\n"), std::string::npos);
    EXPECT_TRUE(GameFile_HasCode());
    EXPECT_EQ(ByteCode_Source(), nullptr);
    CCode entry(0, 0);
    EXPECT_EQ(entry.byteCode, nullptr);
}

TEST_F(GameCodeTest, BadOffsetsAndChainsFailTheLoad) {
    const std::vector<uint8_t> good = databuild::Build(Game());
    struct Case {
        const char* what;
        void (*edit)(std::vector<uint8_t>& bytes);
        const char* message;
    };
    static size_t code;
    static size_t func;
    static size_t vari;
    code = CodeData(good);
    func = FindChunk(good, "FUNC") + 8;
    vari = FindChunk(good, "VARI") + 8;
    const Case cases[] = {
        {"entry count past the chunk", [](std::vector<uint8_t>& b) { WriteU32(b, code, 0x40000000); },
         "CODE chunk"},
        {"entry offset past the chunk", [](std::vector<uint8_t>& b) { WriteU32(b, code + 4, 0x7FFFFFF0); },
         "entry offset outside the chunk"},
        {"entry head cut by the chunk end",
         [](std::vector<uint8_t>& b) { WriteU32(b, code + 4, uint32_t(code + ReadU32(b, code - 4) - 8)); },
         "entry offset outside the chunk"},
        {"entry length past the chunk", [](std::vector<uint8_t>& b) { WriteU32(b, ReadU32(b, code + 4) + 4, 1u << 30); },
         "byte code outside the chunk"},
        {"byte code start before the chunk",
         [](std::vector<uint8_t>& b) { WriteU32(b, ReadU32(b, code + 4) + 12, uint32_t(-100000)); },
         "byte code outside the chunk"},
        {"function use outside the byte code", [](std::vector<uint8_t>& b) { WriteU32(b, func + 12, 16); },
         "lies outside the byte code"},
        {"function chain that loops",
         [](std::vector<uint8_t>& b) {
             const uint32_t first = ReadU32(b, func + 12);
             WriteU32(b, first, 0);
         },
         "does not run forward"},
        {"function chain that leaves the chunk",
         [](std::vector<uint8_t>& b) {
             const uint32_t first = ReadU32(b, func + 12);
             WriteU32(b, first, 0x10000000);
         },
         "lies outside the byte code"},
        {"more function uses than words", [](std::vector<uint8_t>& b) { WriteU32(b, func + 8, 0x7FFFFFFF); },
         "more than the byte code holds"},
        {"variable chain that runs backward",
         [](std::vector<uint8_t>& b) {
             const uint32_t first = ReadU32(b, vari + 12 + 16);
             WriteU32(b, first + 4, 0xA0000000u | 0x0FFFFFF0u);
         },
         "does not run forward"},
        {"unknown function",
         [](std::vector<uint8_t>& b) {
             const uint32_t name = ReadU32(b, func + 4);
             b[name] = 'z';
         },
         "Unable to find function zbs"},
        {"variable counts past the chunk", [](std::vector<uint8_t>& b) { WriteU32(b, vari, 0x7FFFFFFF); },
         "variable counts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetState();
        Startup_InstallGameFileHooks();
        std::vector<uint8_t> bytes = good;
        c.edit(bytes);
        EXPECT_FALSE(Load(bytes));
        EXPECT_NE(std::string(GameFile_LastError()).find(c.message), std::string::npos) << GameFile_LastError();
    }
}

}  // namespace game_code_test

// The debug side file written by the data builder and read back: each code
// index's line table and source text, the instance texts, the binding of a
// byte-code entry to both, and line tables whose word count does not fit
// the file, which count as absent.
#include "runner/gamedata/debug_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../app/app_test_util.h"
#include "runner/vm/code.h"
#include "runner/vm/source_lines.h"
#include "runner/vm/vm_buffer.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_exec.h"
#include "tests/vm/assembler/bytecode_assembler.h"
#include "tools/databuild/databuild_debug.h"

namespace debug_info_test {

// Three lines of Cyrillic text; the second counts from a "#line " directive.
const std::string kSource = "var скорость = 1;\n#line ходьба.gml 40\nx += скорость;\ny = x;";

// The character index (in code points) of the first occurrence of part.
int32_t IndexOf(const std::string& text, const char* part) {
    const size_t at = text.find(part);
    int32_t count = 0;
    for (size_t i = 0; i < at; ++i) count += (uint8_t(text[i]) & 0xC0) != 0x80;
    return count;
}

const char* const kCode =
    "source 0\n"
    "push.d 1\n"
    "pop.v.d speed -1\n"
    "source 40\n"  // replaced below by the index of "x +="
    "push.v speed -1\n"
    "popz.v\n"
    "source 60\n"  // and of "y ="
    "exit.i\n";

bytecode_test::Assembled Code() {
    std::string source = kCode;
    source.replace(source.find("source 40"), 9, "source " + std::to_string(IndexOf(kSource, "x +=")));
    source.replace(source.find("source 60"), 9, "source " + std::to_string(IndexOf(kSource, "y =")));
    bytecode_test::Assembled code = bytecode_test::Assemble(source);
    EXPECT_TRUE(code.error.empty()) << code.error;
    return code;
}

// Entry 0 with its table and text, entry 1 with a text only, entry 2 with
// neither; two instance texts, the second none.
databuild::DebugSideFileDescription SideFile() {
    databuild::DebugSideFileDescription side;
    side.code.push_back(bytecode_test::DebugEntryOf(Code(), kSource));
    side.code.push_back({{}, std::string("второй")});
    side.code.push_back({});
    side.instances = {std::string("экземпляр"), std::nullopt};
    return side;
}

class DebugInfoTest : public AppTest {};

TEST_F(DebugInfoTest, TheSideFileRoundTripsThroughItsReader) {
    const bytecode_test::Assembled code = Code();
    const std::vector<uint8_t> bytes = databuild::BuildDebugSideFile(SideFile());
    ASSERT_TRUE(DebugInfo_LoadFromMemory(bytes.data(), bytes.size()));

    int32_t size = 0;
    const uint8_t* table = DebugInfo_GetLineTable(0, &size);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(size, int32_t(4 + 4 * code.lines.size()));
    std::vector<int32_t> words(code.lines.size() + 1);
    std::memcpy(words.data(), table, size_t(size));
    const int32_t tableSize = size;
    EXPECT_EQ(words[0], int32_t(code.lines.size()));
    EXPECT_EQ(std::vector<int32_t>(words.begin() + 1, words.end()), code.lines);
    EXPECT_EQ(DebugInfo_GetLineTable(1, &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(DebugInfo_GetLineTable(2, &size), nullptr);
    EXPECT_EQ(DebugInfo_GetLineTable(3, &size), nullptr);
    EXPECT_EQ(DebugInfo_GetLineTable(-1, &size), nullptr);

    EXPECT_EQ(std::string(DebugInfo_GetScriptText(0)), kSource);
    EXPECT_STREQ(DebugInfo_GetScriptText(1), "второй");
    EXPECT_EQ(DebugInfo_GetScriptText(2), nullptr);
    EXPECT_STREQ(DebugInfo_GetInstanceText(0), "экземпляр");
    EXPECT_EQ(DebugInfo_GetInstanceText(1), nullptr);

    // The table read in place answers the lines of the text it was written with.
    VMBuffer lines(table, tableSize, false);
    const char* text = DebugInfo_GetScriptText(0);
    struct Case {
        int32_t offset;
        int32_t line;
        const char* file;
        const char* lineText;
    };
    const Case cases[] = {
        {0, 1, nullptr, "var скорость = 1;"},
        {int32_t(code.lines[2]), 41, "ходьба.gml", "x += скорость;"},
        {int32_t(code.lines[2]) + 4, 41, "ходьба.gml", "x += скорость;"},
        {int32_t(code.lines[4]), 42, "ходьба.gml", "y = x;"},
    };
    for (const Case& c : cases) {
        const int32_t* pair = DebugInfo_FindEntry(&lines, c.offset);
        char* file = nullptr;
        EXPECT_EQ(DebugInfo_LineNumber(pair, text, &file), c.line) << c.offset;
        EXPECT_STREQ(file, c.file) << c.offset;
        VM_FreeMemory(file);
        EXPECT_STREQ(DebugInfo_LineText(pair, text), c.lineText) << c.offset;
    }
}

TEST_F(DebugInfoTest, AByteCodeEntryTakesItsLineTableAndTextFromTheSideFile) {
    VM_SetNativeBuild(false);
    const bytecode_test::Assembled code = Code();
    databuild::Description game;
    databuild::ByteCodeDescription byteCode;
    byteCode.entries.push_back(bytecode_test::EntryOf("gml_Object_obj_Create_0", code));
    byteCode.entries.push_back(bytecode_test::EntryOf("gml_Object_obj_Step_0", code));
    game.byteCode = byteCode;
    const std::vector<uint8_t> side = databuild::BuildDebugSideFile(SideFile());
    ASSERT_TRUE(DebugInfo_LoadFromMemory(side.data(), side.size()));
    ASSERT_TRUE(Load(game)) << GameFile_LastError();
    {
        CCode withTable(0, 0);
        ASSERT_NE(withTable.debugByteCode, nullptr);
        EXPECT_EQ(withTable.debugByteCode->size, int32_t(4 + 4 * code.lines.size()));
        EXPECT_EQ(std::string(withTable.text), kSource);
        CCode textOnly(1, 0);
        EXPECT_EQ(textOnly.debugByteCode, nullptr);
        EXPECT_STREQ(textOnly.text, "второй");
    }
    VM_SetNativeBuild(true);
}

TEST_F(DebugInfoTest, ALineTableWhoseCountDoesNotFitIsAbsent) {
    const std::vector<uint8_t> good = databuild::BuildDebugSideFile(SideFile());
    ASSERT_TRUE(DebugInfo_LoadFromMemory(good.data(), good.size()));
    int32_t size = 0;
    size_t fileSize = 0;
    const size_t countAt = size_t(DebugInfo_GetLineTable(0, &size) - DebugInfo_Bytes(&fileSize));
    const uint32_t wordsLeft = uint32_t((good.size() - countAt - 4) / 4);
    struct Case {
        uint32_t count;
        bool present;
    };
    const Case cases[] = {
        {wordsLeft, true},          // up to the file's end
        {wordsLeft + 1, false},     // one word past it
        {0x40000000u, false},       // 4 GiB of pairs
        {0xFFFFFFFFu, false},       // negative
        {0, true},                  // an empty table: no pair answers
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        WriteU32(bytes, countAt, c.count);
        ASSERT_TRUE(DebugInfo_LoadFromMemory(bytes.data(), bytes.size()));
        const uint8_t* table = DebugInfo_GetLineTable(0, &size);
        EXPECT_EQ(table != nullptr, c.present) << c.count;
        if (!table) continue;
        EXPECT_EQ(size, int32_t(4 + 4 * int64_t(c.count)));
        VMBuffer lines(table, size, false);
        EXPECT_EQ(DebugInfo_FindEntry(&lines, 0) != nullptr, c.count != 0) << c.count;
    }
}

}  // namespace debug_info_test

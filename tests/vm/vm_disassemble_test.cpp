// Text views of byte code: disassembly lines against golden text (columns,
// suffixes, operand texts, branch targets, break names, built-in names),
// the line tables of source texts with "#line " directives and code points
// counted in Cyrillic texts, the lookup from a code offset through a debug
// line table (one whose count does not fit its buffer is absent), and the
// source line in the report of an error raised while byte code runs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/core/shared_string.h"
#include "runner/vm/builtin_families.h"
#include "runner/vm/byte_code_source.h"
#include "runner/vm/source_lines.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_buffer.h"
#include "runner/vm/vm_disassemble.h"
#include "runner/vm/vm_exec.h"
#include "tests/vm/assembler/bytecode_assembler.h"
#include "tests/vm/vm_test_support.h"

namespace vm_disassemble_test {

class DisassembleTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        VM_RegisterInternalFunctions();
        Function_Add("test_named", [](RValue&, CInstance*, CInstance*, int, RValue*) {}, 1);
        ByteCodeSource source;
        source.stringAt = [](int32_t index) -> const char* { return index == 0 ? "hello" : nullptr; };
        ByteCode_SetSource(&source);
    }
    void TearDown() override {
        ByteCode_SetSource(nullptr);
        SourceLines_Forget();
        VMTest::TearDown();
    }

    // The lines of the source's disassembly without their address column.
    std::vector<std::string> Lines(const std::string& text) {
        bytecode_test::Assembled assembled = bytecode_test::Assemble(bytecode_test::WithFunctionIds(text, {"test_named"}));
        EXPECT_TRUE(assembled.error.empty()) << assembled.error;
        bytecode_test::ResolveVariables(assembled,
                                        [](const std::string& name) { return Variable_FindOrAddName(name.c_str()); });
        TextConsole console;
        VMBuffer buffer(assembled.bytes.data(), int32_t(assembled.bytes.size()));
        VM_DisassembleCode("gml_listing", &buffer, &console);
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end = console.text.find('\n'); end != std::string::npos; end = console.text.find('\n', start)) {
            const std::string line = console.text.substr(start, end - start);
            EXPECT_EQ(line[0], '[');
            EXPECT_EQ(line.substr(9, 2), "] ");
            lines.push_back(line.substr(11));
            start = end + 1;
        }
        return lines;
    }
};

std::string Blanks(size_t n) { return std::string(n, ' '); }

TEST_F(DisassembleTest, LinesHaveTheirColumnsSuffixesAndOperands) {
    int32_t namedId = -1;
    ASSERT_TRUE(Function_FindByName("test_named", &namedId));
    ASSERT_LT(namedId, 256);
    char namedWord[16];
    std::snprintf(namedWord, sizeof namedWord, "%02x000000", namedId);
    const std::vector<std::string> lines = Lines(
        "push.i.e 7\n"
        "push.i 5\n"
        "pop.v.v hp -1\n"
        "back:\n"
        "b back\n"
        "pushenv done\n"
        "done:\n"
        "word 0xFF0FFFFF\n"
        "word 0xFFFF0000\n"
        "word 0xFF02FFF5 0x0E000003\n"
        "call.i test_named 1\n"
        "call.i #100001 0\n"
        "push.v hp -1 stack\n"
        "push.s \"hello\"\n"
        "push.d 2.5\n"
        "push.b true\n"
        "add.i.v\n");
    ASSERT_EQ(lines.size(), 15u);
    // A 4-byte instruction: 8 hex digits and 17 blanks; an 8-byte one: 16 and 9.
    EXPECT_EQ(lines[0], "00000000 : 07000f84" + Blanks(17) + "push.i.e  7");
    EXPECT_EQ(lines[1], "00000004 : 000002c005000000" + Blanks(9) + "push.i    5");
    // pop.v.v: two suffixes, and the variable by name.
    EXPECT_EQ(lines[2].substr(0, 19), "0000000c : ffff5545");
    EXPECT_EQ(lines[2].substr(27), Blanks(9) + "pop.v.v   $hp$");
    // Branches and pushenv: no suffix, the target.
    EXPECT_EQ(lines[3], "00000014 : 000000b6" + Blanks(17) + "b" + Blanks(9) + "0x00000014");
    EXPECT_EQ(lines[4], "00000018 : 010000ba" + Blanks(17) + "pushenv" + Blanks(3) + "0x0000001c");
    // Break words by their sub-operation.
    EXPECT_EQ(lines[5], "0000001c : ffff0fff" + Blanks(17) + "chkindex" + Blanks(2) + "-1");
    EXPECT_EQ(lines[6], "00000020 : 0000ffff" + Blanks(17) + "break" + Blanks(5) + "0");
    EXPECT_EQ(lines[7], "00000024 : f5ff02ff0300000e" + Blanks(9) + "pushref   234881027");
    // A built-in's name; a script id as it stands.
    EXPECT_EQ(lines[8], "0000002c : 010002d9" + std::string(namedWord) + Blanks(9) + "call.i    test_named");
    EXPECT_EQ(lines[9], "00000034 : 000002d9a1860100" + Blanks(9) + "call.i    100001");
    EXPECT_EQ(lines[10].substr(27), Blanks(9) + "push.v    $unknown$");
    EXPECT_EQ(lines[11].substr(27), Blanks(9) + "push.s    \"hello\"");
    EXPECT_EQ(lines[12], "0000004c : 000000c00000000000000440" + Blanks(1) + "push.d    2.500000");
    EXPECT_EQ(lines[13].substr(27), Blanks(9) + "push.b    true");
    EXPECT_EQ(lines[14], "00000060 : 0000520c" + Blanks(17) + "add.i.v" + Blanks(3));
}

// The character index (in code points) of the first occurrence of part.
int32_t IndexOf(const std::string& text, const std::string& part) {
    const size_t at = text.find(part);
    int32_t index = 0;
    for (size_t i = 0; i < at; ++i) {
        if ((uint8_t(text[i]) & 0xC0) != 0x80) ++index;
    }
    return index;
}

TEST_F(DisassembleTest, TheDisassemblySwitchListsAnEntryBeforeItRuns) {
    ASSERT_FALSE(VM_Disassembly());
    const bytecode_test::Assembled assembled = bytecode_test::Assemble("push.d 1\nret.d");
    auto code = bytecode_test::MakeCode("gml_listed", assembled.bytes);
    TextConsole debug;
    tagIConsole* saved = g_pDebugConsole;
    g_pDebugConsole = &debug;
    VM_SetDisassembly(true);
    RValue result{};
    VM_ExecuteCode(code.get(), nullptr, nullptr, &result, nullptr, 0, nullptr);
    VM_SetDisassembly(false);
    g_pDebugConsole = saved;
    EXPECT_EQ(result.real, 1);
    EXPECT_NE(debug.text.find("00000000 : 000000c0000000000000f03f push.d    1.000000\n"), std::string::npos)
        << debug.text;
    EXPECT_NE(debug.text.find("ret.d"), std::string::npos) << debug.text;
}

TEST_F(DisassembleTest, LineTablesCountCodePointsAndFollowLineDirectives) {
    // One line without breaks.
    static const std::string single = "привет, мир";
    const int32_t inside[2] = {0, 4};
    EXPECT_EQ(DebugInfo_LineNumber(inside, single.c_str(), nullptr), 1);
    EXPECT_STREQ(DebugInfo_LineText(inside, single.c_str()), "привет, мир");

    static const std::string text = "первая\n#line файл.gml 40\nвторая\nтретья";
    struct Case {
        const char* part;
        int32_t line;
        const char* file;
        const char* lineText;
    };
    const Case cases[] = {
        {"рвая", 1, nullptr, "первая"},
        {"#line", 40, "файл.gml", "#line файл.gml 40"},
        {"втор", 41, "файл.gml", "вторая"},
        {"тья", 42, "файл.gml", "третья"},
    };
    for (const Case& c : cases) {
        const int32_t pair[2] = {0, IndexOf(text, c.part)};
        char* file = nullptr;
        EXPECT_EQ(DebugInfo_LineNumber(pair, text.c_str(), &file), c.line) << c.part;
        if (c.file) {
            ASSERT_NE(file, nullptr) << c.part;
            EXPECT_STREQ(file, c.file);
        } else {
            EXPECT_EQ(file, nullptr) << c.part;
        }
        VM_FreeMemory(file);
        EXPECT_STREQ(DebugInfo_LineText(pair, text.c_str()), c.lineText) << c.part;
    }
    // Beyond the text: no line number, and the last line's text.
    const int32_t beyond[2] = {0, 5000};
    EXPECT_EQ(DebugInfo_LineNumber(beyond, text.c_str(), nullptr), -1);
    EXPECT_STREQ(DebugInfo_LineText(beyond, text.c_str()), "третья");
    EXPECT_STREQ(DebugInfo_LineText(nullptr, text.c_str()), "<unknown source line>");
    EXPECT_STREQ(DebugInfo_LineText(inside, ""), "");

    SourceLineTable table;
    SourceLineTable_Build(&table, text.c_str());
    EXPECT_EQ(table.count, 4);
    EXPECT_EQ(table.entries[table.count].index, IndexOf(text, "тья") + 3);
    SourceLineTable_Free(&table);
}

TEST_F(DisassembleTest, LineTextIsTheLineAfterTheLastBreakBeforeTheIndex) {
    // Code points: "аб" 0-1, break 2, "в" 3, break 4, break 5, "гд" 6-7.
    static const std::string text = "аб\nв\n\nгд";
    static const std::string leading = "\nx";
    static const std::string trailing = "аб\n";
    const struct {
        const std::string* text;
        int32_t index;
        const char* line;
    } cases[] = {
        {&text, -3, "аб"},       // before the text: the first line
        {&text, 0, "аб"},
        {&text, 2, "аб"},        // the break itself ends its line
        {&text, 3, "в"},
        {&text, 4, "в"},
        {&text, 5, ""},          // the empty line between two breaks
        {&text, 6, "гд"},
        {&text, 7, "гд"},
        {&text, 8, "гд"},        // past the text: the last line
        {&leading, 0, ""},       // a break first: the empty first line
        {&leading, 1, "x"},
        {&trailing, 2, "аб"},    // the walk stops before the final break
        {&trailing, 99, "аб"},
    };
    for (const auto& c : cases) {
        const int32_t pair[2] = {0, c.index};
        EXPECT_STREQ(DebugInfo_LineText(pair, c.text->c_str()), c.line) << *c.text << " at " << c.index;
    }
    // A line longer than the buffer stops at 255 bytes, before a code point
    // that would not fit whole.
    static const std::string wide = "a" + std::string(200, 'b') + std::string(40, 'c') + "\n" + "ж" +
                                    std::string(253, 'e') + "ж";
    const int32_t second[2] = {0, 300};
    EXPECT_EQ(std::string(DebugInfo_LineText(second, wide.c_str())), "ж" + std::string(253, 'e'));
}

// A debug line table as the side file holds it: a word count, then pairs.
VMBuffer* LineTable(const std::vector<int32_t>& words) {
    auto* bytes = static_cast<uint8_t*>(MemoryManager_Alloc(words.size() * 4, __FILE__, __LINE__, false));
    std::memcpy(bytes, words.data(), words.size() * 4);
    return new VMBuffer(bytes, int32_t(words.size() * 4), true);
}

TEST_F(DisassembleTest, FindEntryTakesTheLastPairNotAfterTheOffsetOfATableThatFits) {
    std::unique_ptr<VMBuffer> table(LineTable({6, 0, 1, 8, 2, 20, 3}));
    const struct {
        int32_t offset;
        int32_t index;  // -1: none
    } cases[] = {{0, 1}, {4, 1}, {8, 2}, {19, 2}, {20, 3}, {400, 3}};
    for (const auto& c : cases) {
        const int32_t* pair = DebugInfo_FindEntry(table.get(), c.offset);
        ASSERT_NE(pair, nullptr) << c.offset;
        EXPECT_EQ(pair[1], c.index) << c.offset;
    }
    std::unique_ptr<VMBuffer> late(LineTable({2, 8, 1}));
    EXPECT_EQ(DebugInfo_FindEntry(late.get(), 4), nullptr);
    EXPECT_EQ(DebugInfo_FindEntry(nullptr, 4), nullptr);
    // A count the record cannot hold makes the table absent.
    for (int32_t count : {8, 1000000, -2, INT32_MAX}) {
        std::unique_ptr<VMBuffer> bad(LineTable({count, 0, 1, 8, 2}));
        EXPECT_EQ(DebugInfo_FindEntry(bad.get(), 8), nullptr) << count;
    }
}

TEST_F(DisassembleTest, AnErrorInByteCodeReportsItsSourceLine) {
    static const std::string text = "первая строка\nвторая строка";
    const bytecode_test::Assembled assembled = bytecode_test::Assemble("push.d 1\npush.d 1\nword 0x0C0F0000\nret.d");
    ASSERT_TRUE(assembled.error.empty()) << assembled.error;
    auto code = bytecode_test::MakeCode("gml_Script_lines", assembled.bytes);
    code->text = text.c_str();
    code->debugByteCode = LineTable({4, 0, 0, 24, IndexOf(text, "вторая")});
    const std::string report = FatalReport([&] {
        RValue result{};
        VM_ExecuteCode(code.get(), nullptr, nullptr, &result, nullptr, 0, nullptr);
    });
    EXPECT_NE(report.find("DoAdd :: Execution Error\n at gml_Script_lines (line 2) - вторая строка\n"),
              std::string::npos)
        << report;

    delete code->debugByteCode;
    code->debugByteCode = nullptr;
    const std::string bare = FatalReport([&] {
        RValue result{};
        VM_ExecuteCode(code.get(), nullptr, nullptr, &result, nullptr, 0, nullptr);
    });
    EXPECT_NE(bare.find(" at gml_Script_lines (line -1) - <unknown source line>\n"), std::string::npos) << bare;
}

}  // namespace vm_disassemble_test

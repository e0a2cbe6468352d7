// The byte-code encoding and buffer preparation: operand sizes, the older
// numbering, the shared tables, the specialised handlers preparation picks
// and the buffers it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runner/vm/bytecode.h"
#include "runner/vm/vm_buffer.h"
#include "runner/vm/vm_handlers.h"
#include "tests/vm/assembler/bytecode_assembler.h"
#include "tests/vm/vm_test_support.h"

namespace vm_bytecode_test {

using bytecode_test::Assemble;

// Turns words into the byte layout a buffer holds, lowest byte first, so malformed code the
// assembler would not produce can be written directly. 0x9D020000 becomes 00 00 02 9D, which puts
// the opcode in the last byte of its word.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : words) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
    }
    return bytes;
}

TEST(ByteCodeEncoding, OperandSizesAndInstructionLengths) {
    // Indexed by the four-bit type. Types 8 to 15 carry no operand, so their instructions stay one
    // word long even when bit 30 is set.
    const int32_t sizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t type = 0; type < 16; ++type) {
        EXPECT_EQ(VM_OperandSize(type), sizes[type]) << type;
        // Only bit 30 makes the operand part of the instruction.
        EXPECT_EQ(VM_InstructionLength(VM_MakeWord(0xC0, type, 0, 0)), 4 + sizes[type]) << type;
        // 0x80 sets bit 31 but leaves bit 30 clear, so the length stays 4 whatever the type. With
        // 0xC0 and type 0 the line above expects 4 + 8 = 12.
        EXPECT_EQ(VM_InstructionLength(VM_MakeWord(0x80, type, 0, 0)), 4) << type;
    }
    // A negative offset has to come back sign-extended from its field. 0x3FFFFF, with its low 22
    // bits all set, must still read as positive, so the sign bit lies above them.
    EXPECT_EQ(VM_BranchOffset(VM_MakeBranch(VM_OP_B, -3)), -3);
    EXPECT_EQ(VM_BranchOffset(VM_MakeBranch(VM_OP_B, 0x3FFFFF)), 0x3FFFFF);
    // The low 16 bits are a signed immediate: 0xFFF9 is 65529, and 65529 - 65536 = -7.
    EXPECT_EQ(VM_Immediate(VM_MakeWord(VM_OP_PUSHI, 15, 0, 0xFFF9)), -7);
}

TEST(ByteCodeEncoding, OlderNumberingIsRewritten) {
    // Old comparisons 0x11..0x16 become set with kinds 1..6; the others move.
    struct Case {
        // Both opcodes are whole top bytes, including bits 5 to 7, which the renumbering leaves
        // alone. 0xB7 is 0xA0 plus 0x17; 0x17 moves to 0x16, which gives 0xB6.
        uint32_t oldOpcode;
        uint32_t newOpcode;
        int32_t kind;  // -1: bits 8 to 15 kept
    };
    const Case cases[] = {
        {0x00, 0x00, -1}, {0x01, 0x05, -1}, {0x02, 0x06, -1}, {0x10, 0x14, -1}, {0x11, 0x15, 1},
        {0x13, 0x15, 3},  {0x16, 0x15, 6},  {0x17, 0x16, -1}, {0x1E, 0x1D, -1}, {0x1F, 0x1F, -1},
        // Bits 5 to 7 stay: old 0x9E (exit's old byte) becomes 0x9D, exit; 0x45 stays pop.
        {0x9E, 0x9D, -1}, {0x41, 0x45, -1}, {0xB7, 0xB6, -1}, {0xFF, 0xFF, -1},
    };
    for (const Case& c : cases) {
        // The lower bytes get distinct values so that a change to any of them shows: 05 for the
        // types, 12 where a comparison kind would go and 34 below it.
        const uint32_t word = c.oldOpcode << 24 | 0x00051234u;
        const uint32_t rewritten = VM_RemapOldWord(word);
        EXPECT_EQ(rewritten >> 24, c.newOpcode) << std::hex << c.oldOpcode;
        // The type byte must survive in every case, including those where the comparison kind is
        // written just below it.
        EXPECT_EQ((rewritten >> 16) & 0xFF, 0x05u) << std::hex << c.oldOpcode;
        if (c.kind >= 0) {
            // The kind replaces the 0x12 in bits 8 to 15. Old 0x13 gives opcode 0x15 with kind 3,
            // since 0x13 - 0x10 = 3.
            EXPECT_EQ(int32_t((rewritten >> 8) & 0xFF), c.kind) << std::hex << c.oldOpcode;
        } else {
            EXPECT_EQ(rewritten & 0xFFFF, 0x1234u) << std::hex << c.oldOpcode;
        }
    }
}

class ByteCodeBufferTest : public VMTest {};

TEST_F(ByteCodeBufferTest, BuffersOverTheSameBytesShareOneTableFreedOnce) {
    const std::vector<uint8_t> bytes = Assemble("push.i.e 1\npopz.i\nexit.i\n").bytes;
    // Counts are compared with this starting value, so entries held by buffers outside the test do
    // not matter.
    const int32_t before = VMBufferTableMap_Count();
    // Allocated on the heap so that the test decides when it dies, after the second buffer has
    // gone out of scope.
    auto* first = new VMBuffer(bytes.data(), int32_t(bytes.size()));
    ASSERT_TRUE(first->Prepare("first"));
    VMHandler* table = first->handlers;
    // Preparing the same buffer again must succeed and keep the table it has; a rebuilt one would
    // leave the pointer saved above stale.
    ASSERT_TRUE(first->Prepare("first"));
    EXPECT_EQ(first->handlers, table);
    {
        VMBuffer second(bytes.data(), int32_t(bytes.size()));
        ASSERT_TRUE(second.Prepare("second"));
        // Equal pointers, not just equal contents, show that the second buffer took over the
        // existing tables.
        EXPECT_EQ(second.handlers, table);
        EXPECT_EQ(second.wordIndex, first->wordIndex);
        EXPECT_EQ(VMBufferTableMap_Count(), before + 1);
    }
    // The second buffer owned nothing; the first frees the tables once.
    EXPECT_EQ(VMBufferTableMap_Count(), before + 1);
    delete first;
    EXPECT_EQ(VMBufferTableMap_Count(), before);
    // The assignment inside the check clears the pointer to the deleted buffer.
    EXPECT_EQ(first = nullptr, nullptr);
}

TEST_F(ByteCodeBufferTest, SharedTablesLastUntilTheLastBufferOverTheBytesIsDeleted) {
    // Three buffers over one set of bytes, deleted in each order: the ones
    // still alive keep readable tables whichever buffer built them, and the
    // map entry goes with the last.
    const std::vector<uint8_t> bytes = Assemble("push.i.e 1\npopz.i\nexit.i\n").bytes;
    // All six orders of three buffers, so the one that built the tables, buffer 0, goes first,
    // second and last.
    const int32_t orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& order : orders) {
        SCOPED_TRACE(std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]));
        // Read again for each order, because the count must be back at its starting value before
        // the next order begins.
        const int32_t before = VMBufferTableMap_Count();
        VMBuffer* buffers[3];
        for (VMBuffer*& buffer : buffers) {
            buffer = new VMBuffer(bytes.data(), int32_t(bytes.size()));
            ASSERT_TRUE(buffer->Prepare("shared"));
        }
        // Copied out while buffer 0 is alive, since some orders delete it first and the survivors
        // are compared with these values.
        const VMHandler firstHandler = buffers[0]->handlers[0];
        // The code has three instructions, so index 3 is the entry after the last one, where
        // running off the end arrives.
        const VMHandler endHandler = buffers[0]->handlers[3];
        for (int32_t step = 0; step < 3; ++step) {
            delete buffers[order[step]];
            // Null marks the buffer as deleted, and the inner loop skips it.
            buffers[order[step]] = nullptr;
            // After steps 0 and 1 a buffer still uses the tables, so the entry stays; step 2
            // removes the last user.
            EXPECT_EQ(VMBufferTableMap_Count(), step < 2 ? before + 1 : before);
            for (VMBuffer* alive : buffers) {
                if (!alive) continue;
                // Reads of the tables: freed ones would be caught here.
                EXPECT_EQ(alive->handlers[0], firstHandler);
                EXPECT_EQ(alive->handlers[3], endHandler);
                EXPECT_EQ(alive->wordIndex[0], 0);
                EXPECT_EQ(alive->wordIndex[1], 1);
                EXPECT_EQ(alive->wordIndex[2], 2);
            }
        }
        // A buffer prepared after all are gone builds fresh tables.
        VMBuffer again(bytes.data(), int32_t(bytes.size()));
        // This buffer lives on the stack of the loop body, so its entry is gone again before the
        // next order reads its starting count.
        ASSERT_TRUE(again.Prepare("again"));
        EXPECT_EQ(again.wordIndex[1], 1);
        EXPECT_EQ(VMBufferTableMap_Count(), before + 1);
    }
}

TEST_F(ByteCodeBufferTest, ABufferOfAnotherSizeOverTheSameBytesGetsTablesOfItsOwn) {
    const std::vector<uint8_t> bytes = Assemble("push.i.e 1\npopz.i\npush.i.e 2\npopz.i\nexit.i\n").bytes;
    // Eight bytes cover just the first two one-word instructions, while the whole code is five
    // words, or 20 bytes.
    VMBuffer shorter(bytes.data(), 8);
    ASSERT_TRUE(shorter.Prepare("shorter"));
    VMBuffer whole(bytes.data(), int32_t(bytes.size()));
    ASSERT_TRUE(whole.Prepare("whole"));
    // Sharing by address alone would hand the longer buffer tables that stop after two
    // instructions. The size has to count as well.
    EXPECT_NE(whole.handlers, shorter.handlers);
    EXPECT_EQ(whole.instructionCount, 5);
    // Word 4 holds the exit and lies beyond anything the shorter buffer's map covers.
    EXPECT_EQ(whole.wordIndex[4], 4);
}

TEST_F(ByteCodeBufferTest, WordIndexMapsInstructionStartsOnly) {
    const std::vector<uint8_t> bytes = Assemble("push.d 2.5\npush.i 7\npopz.i\npopz.d\nexit.i\n").bytes;
    VMBuffer buffer(bytes.data(), int32_t(bytes.size()));
    ASSERT_TRUE(buffer.Prepare("map"));
    // One entry per word plus one for the end. push.d takes words 0 to 2 and push.i words 3 and 4,
    // so their operand words hold -1. The last entry, 5, is the instruction count.
    const int32_t expected[] = {0, -1, -1, 1, -1, 2, 3, 4, 5};
    // Checked first, because the loop below reads as many map entries as the expected list has.
    ASSERT_EQ(bytes.size() / 4 + 1, std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(buffer.wordIndex[i], expected[i]) << i;
    EXPECT_EQ(buffer.handlers[0], DoPush);
    // Handlers are indexed by instruction, not by word: instruction 2 is popz.i, which stands at
    // word 5.
    EXPECT_EQ(buffer.handlers[2], DoPopNull);
}

TEST_F(ByteCodeBufferTest, SpecialisedHandlersAreChosenForTheirFormsOnly) {
    // Builds a call with the function id as its operand word; 0xD9 has bit 30 set, so the id
    // belongs to the instruction.
    auto call = [](int32_t id) { return std::vector<uint32_t>{0xD9020000u, uint32_t(id)}; };
    struct Case {
        std::vector<uint32_t> words;
        VMHandler expected;
    };
    // The call ids lie on both sides of each boundary. 99999 still takes the built-in handler and
    // 100000 the script one; 499999 and 500001 fall back to DoCall, while 500000 between them does
    // not.
    const Case cases[] = {
        {{0x45550000u | 0xFFF9u, 0x80000001u}, DoPopLocalFast},      // pop.v.v, kind -7
        {{0x45550000u | 0xFFFFu, 0x80000001u}, DoPop},               // pop.v.v, kind -1
        {{0x45250000u | 0xFFF9u, 0x80000001u}, DoPop},               // pop.v.i, kind -7
        {{0x07520000u}, DoConvIntToVarFast},                          // conv.i.v
        {{0x07520100u}, DoConv},                                      // conv.i.v, bits 8-11 set
        {{0x07250000u}, DoConv},                                      // conv.v.i
        {call(0), DoCallBuiltinFast},
        {call(99999), DoCallBuiltinFast},
        {call(100000), DoCallScriptFast},
        {call(499998), DoCallScriptFast},
        {call(499999), DoCall},
        {call(500000), DoCallScriptFast},
        {call(500001), DoCall},
        {{0x99050000u}, DoCall},                                      // callv
        {{0xFF0FFFFEu}, DoPopNull},                                   // break: slot 31
        {{0x9E020000u}, DoPopNull},                                   // popz
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        for (uint32_t w : c.words) {
            // Spelled out here because Words takes an initializer list and the case holds a
            // vector.
            for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
        }
        VMBuffer buffer(bytes.data(), int32_t(bytes.size()));
        ASSERT_TRUE(buffer.Prepare("form")) << std::hex << c.words[0];
        EXPECT_EQ(buffer.handlers[0], c.expected) << std::hex << c.words[0];
    }
    // The slot is the low five bits of the opcode: 0x9E gives 30 and 0xFF gives 31. Both slots
    // must hold one handler for popz and break to end up in the same place.
    EXPECT_EQ(VM_HandlerTable[30], VM_HandlerTable[31]);
}

TEST_F(ByteCodeBufferTest, MalformedBuffersAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // The byte offset of the refused instruction itself, not of the place its branch points
        // to.
        int32_t offset;
    };
    // Branch offsets count words from the branch itself. In the case with BF, the branch is word 3
    // (byte 12), and 3 - 2 = 1 is the operand of the push. In the case with 3, the target is word
    // 3 of a two-word buffer, one past the permitted end.
    const Case cases[] = {
        {"truncated operand", Words({0xC0000000u, 0}), 0},                          // push.d with 4 of 8 bytes
        {"truncated word", {0x00, 0x00, 0x9D}, 0},
        {"last instruction past the end", Words({0x9D020000u, 0xC0020000u}), 4},
        {"branch past the end", Words({VM_MakeBranch(VM_OP_B, 3), 0x9D020000u}), 0},
        {"branch before the start", Words({0x9D020000u, VM_MakeBranch(VM_OP_BT, -2)}), 4},
        {"branch into an operand", Words({0xC0020000u, 7, 0x9E020000u, VM_MakeBranch(VM_OP_BF, -2)}), 12},
        {"pushenv into an operand", Words({VM_MakeBranch(VM_OP_PUSHENV, 2), 0xC0020000u, 7}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the report of an earlier case could satisfy the search below.
        output.text.clear();
        // Each report ends the game; the next case starts before that.
        g_VMErrorState = VMErrorState{};
        VMBuffer buffer(c.bytes.data(), int32_t(c.bytes.size()));
        try {
            buffer.Prepare("gml_bad");
            // Reached if Prepare returns at all, even with false: an unsuppressed fault has to
            // leave by ProcessExit.
            ADD_FAILURE() << "the buffer was prepared";
        } catch (const ProcessExit& exit) {
            EXPECT_EQ(exit.code, -1);
        }
        EXPECT_NE(output.text.find("Malformed byte code in gml_bad at offset " + std::to_string(c.offset)),
                  std::string::npos)
            << output.text;
        // A refused buffer must not keep a partly built table.
        EXPECT_EQ(buffer.handlers, nullptr);
    }
    // With errors suppressed the buffer is refused without a report.
    g_VMErrorState.suppressed = true;
    const std::vector<uint8_t> bad = Words({VM_MakeBranch(VM_OP_B, 5)});
    VMBuffer buffer(bad.data(), int32_t(bad.size()));
    // The target is word 5 of a one-word buffer. Prepare now returns false, and the pending flag
    // is what tells the caller of the error.
    EXPECT_FALSE(buffer.Prepare("gml_bad"));
    EXPECT_TRUE(g_VMErrorState.pending);
}

TEST_F(ByteCodeBufferTest, AnEntryOffsetMustStartAnInstruction) {
    const std::vector<uint8_t> bytes = Assemble("push.i 5\npopz.i\nexit.i\n").bytes;
    VMBuffer buffer(bytes.data(), int32_t(bytes.size()));
    // The byte offset becomes an instruction index: push.i fills bytes 0 to 7, so byte 8 starts
    // instruction 1. The test has not prepared the buffer beforehand.
    EXPECT_EQ(VMBuffer_EntryHandler(&buffer, 8, "entry"), 1);
    g_VMErrorState.suppressed = true;
    // In turn: an operand, the middle of a word, before the start, exactly the end of the 16
    // bytes, and far past it. The end is refused as an entry although a branch may go there.
    for (int32_t offset : {4, 2, -4, 16, 400}) EXPECT_EQ(VMBuffer_EntryHandler(&buffer, offset, "entry"), -1) << offset;
}

TEST_F(ByteCodeBufferTest, ABranchToTheEndIsAccepted) {
    // The label stands after the last instruction, so the branch at word 0 goes to word 2, which
    // is the size of the code.
    const std::vector<uint8_t> bytes = Assemble("b end\nexit.i\nend:\n").bytes;
    VMBuffer buffer(bytes.data(), int32_t(bytes.size()));
    EXPECT_TRUE(buffer.Prepare("to_end"));
}

TEST(ByteCodeAssembler, ReportsItsFaults) {
    EXPECT_NE(Assemble("b nowhere\n").error.find("no label nowhere"), std::string::npos);
    // The text names the source line, counted from 1.
    EXPECT_NE(Assemble("frobnicate.i\n").error.find("line 1"), std::string::npos);
    const bytecode_test::Assembled code = Assemble("push.s \"hi\"\ncall.i show 1\n");
    ASSERT_TRUE(code.error.empty()) << code.error;
    ASSERT_EQ(code.strings.size(), 1u);
    EXPECT_EQ(code.strings[0].name, "hi");
    // The assembler records where the operand lies, not where the instruction starts. push.s fills
    // bytes 0 to 7, so its operand is at 4; the call starts at 8 and its operand is at 12.
    EXPECT_EQ(code.strings[0].offset, 4u);
    ASSERT_EQ(code.functions.size(), 1u);
    EXPECT_EQ(code.functions[0].offset, 12u);
}

}  // namespace vm_bytecode_test

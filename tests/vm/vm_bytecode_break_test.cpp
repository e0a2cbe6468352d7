// The break extensions of byte code: the index check, element reads and the
// nested-array stores with the array owner they go under, the owner token,
// the static-struct guard, the nullish test and reference pushes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runner/core/object_kinds.h"
#include "runner/core/reference.h"
#include "runner/core/value_array.h"
#include "runner/vm/builtins_struct.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/vm_context.h"
#include "runner/vm/vm_exec.h"
#include "tests/vm/assembler/bytecode_assembler.h"
#include "tests/vm/vm_test_support.h"

namespace vm_bytecode_break_test {

// The built-ins are captureless lambdas, so the value they answer has to sit at namespace scope.
// Tests often store a borrowed array here by plain assignment.
RValue g_value{};  // what test_value answers

class ByteCodeBreakTest : public VMTest {
protected:
    // g_VMState is global and outlives a test, so both owner fields are cleared here as well as in
    // TearDown; a stale owner would upset the owner checks.
    void SetUp() override {
        VMTest::SetUp();
        RValue_InitUndefined(&g_value);
        g_VMState.arrayOwner = nullptr;
        g_VMState.savedArrayOwner = nullptr;
        Function_Add("test_value", [](RValue& result, CInstance*, CInstance*, int, RValue*) {
            RValue_CopyConstruct(&result, &g_value);
        }, 0);
        // Reads the token from inside the run, so a test sees what setowner.e left while the byte
        // code is still executing.
        Function_Add("test_token", [](RValue& result, CInstance*, CInstance*, int, RValue*) {
            RValue_InitReal(&result, double(Array_CurrentOwnerToken));
        }, 0);
    }
    // The codes are destroyed before the base fixture is torn down. g_value is set to undefined
    // after the free, so it holds a defined kind when the next test starts.
    void TearDown() override {
        RValue_Free(&g_value);
        RValue_InitUndefined(&g_value);
        g_VMState.arrayOwner = nullptr;
        g_VMState.savedArrayOwner = nullptr;
        codes_.clear();
        VMTest::TearDown();
    }

    // Function names become ids during this call, so they must be registered first, which SetUp
    // does. The returned pointer is borrowed from codes_ and stays valid when the vector grows,
    // because only the unique_ptrs move.
    CCode* Code(const std::string& source) {
        const bytecode_test::Assembled assembled =
            bytecode_test::Assemble(bytecode_test::WithFunctionIds(source, {"test_value", "test_token"}));
        EXPECT_TRUE(assembled.error.empty()) << assembled.error;
        codes_.push_back(bytecode_test::MakeCode("gml_break", assembled.bytes));
        return codes_.back().get();
    }
    // Runs without self, other or arguments. Each call assembles a new CCode, so a test that needs
    // state kept on the code has to call VM_ExecuteCode on one pointer itself, as the static guard
    // test does.
    RValue Run(const std::string& source) {
        RValue result{};
        RValue_InitUndefined(&result);
        VM_ExecuteCode(Code(source), nullptr, nullptr, &result, nullptr, 0, nullptr);
        return result;
    }
    // A global array value of n reals 0 .. n-1, held by the test.
    RValue GlobalArray(int32_t n) {
        RValue value{};
        RValue_InitUndefined(&value);
        ValueArray* record = Array_MakeEmpty(&value, global);
        ValueArray_Resize(record, n);
        for (int32_t i = 0; i < n; ++i) RValue_InitReal(&record->items[i], i);
        // The member makes the array reachable from the global object, so callers may pass the
        // returned RValue around as a plain borrowed copy.
        global->AddRValueByName("kept_array", &value, 0);
        return value;
    }

private:
    std::vector<std::unique_ptr<CCode>> codes_;
};

TEST_F(ByteCodeBreakTest, ChkindexPasses31999AndStopsAt32000AndBelow0) {
    RValue result = Run("push.i 31999\nchkindex.e\nret.i\n");
    EXPECT_EQ(result.v32, 31999);
    EXPECT_NE(FatalReport([&] { Run("push.i 32000\nchkindex.e\nret.i\n"); }).find("Array index must be < 32000"),
              std::string::npos);
    EXPECT_NE(FatalReport([&] { Run("push.i -1\nchkindex.e\nret.i\n"); }).find("Array index must be positive"),
              std::string::npos);
}

TEST_F(ByteCodeBreakTest, PushacGrowsANestedArrayAndPopafStoresIntoItUnderTheOuterOwner) {
    RValue outer = GlobalArray(2);
    g_value = outer;
    ValueArray* record = outer.arr;
    // Set before pushac.e asks for index 4 of an array that has only two elements.
    record->flags |= ARRAY_FLAG_GROW;
    // outer[4][2] = 7: the value first, then the array, the outer index,
    // pushac, the inner index and popaf.
    RValue result = Run(
        "push.d 7\nconv.d.v\n"
        "call.i test_value 0\npush.i 4\npushac.e\n"
        "push.i 2\npopaf.e\n"
        "push.d 1\nret.d\n");
    // The 1 is pushed after popaf.e, so getting it back shows that the run went on past the store.
    EXPECT_EQ(result.real, 1);
    // Storing at outer index 4 gives length 4 + 1 = 5, and inner index 2 gives length 3. These are
    // ASSERTs because the lines after them read the elements.
    ASSERT_EQ(record->length, 5);
    EXPECT_GE(record->capacity, 5);
    const RValue* inner = &record->items[4];
    ASSERT_EQ(RValue_Kind(inner), VALUE_ARRAY);
    ASSERT_EQ(inner->arr->length, 3);
    EXPECT_EQ(inner->arr->items[2].real, 7);
    EXPECT_EQ(g_VMState.arrayOwner, nullptr) << "popaf clears the array owner";
    // An element already holding an array is kept; pushaf reads through the
    // reference pushac left.
    result = Run("call.i test_value 0\npush.i 4\npushac.e\npush.i 2\npushaf.e\nret.v\n");
    EXPECT_EQ(RValue_Kind(&result), VALUE_REAL);
    EXPECT_EQ(result.real, 7);
    // Unlike popaf.e, a read leaves the array owner set, so the test clears it by hand.
    EXPECT_EQ(g_VMState.arrayOwner, static_cast<ZQObjectBase*>(record->owner));
    g_VMState.arrayOwner = nullptr;
    // Overwritten without a free: g_value only borrowed the array that the global object holds,
    // and TearDown would otherwise release it.
    RValue_InitUndefined(&g_value);
}

TEST_F(ByteCodeBreakTest, ElementOperationsReportBadIndicesAndNonArrays) {
    RValue outer = GlobalArray(2);
    g_value = outer;
    RValue result = Run("call.i test_value 0\npush.i 1\npushaf.e\nret.v\n");
    EXPECT_EQ(result.real, 1);
    // The messages give the index asked for and the array's length, here 5 against 2. A negative
    // index gets the same wording.
    EXPECT_EQ(RaisedMessage([&] { Run("call.i test_value 0\npush.i 5\npushaf.e\nret.v\n"); }),
              "Variable Index [5] out of range [2]");
    EXPECT_EQ(RaisedMessage([&] { Run("call.i test_value 0\npush.i -1\npushac.e\nret.v\n"); }),
              "Variable Index [-1] out of range [2]");
    RValue_InitReal(&g_value, 3);
    EXPECT_EQ(RaisedMessage([&] { Run("call.i test_value 0\npush.i 0\npushac.e\nret.v\n"); }),
              "variable is not an array");
    // No pushac.e ran here, so popaf.e finds the real 2 below the index 0 where it expects an
    // array.
    EXPECT_EQ(RaisedMessage([&] { Run("push.d 1\nconv.d.v\npush.d 2\nconv.d.v\npush.i 0\npopaf.e\nexit.i\n"); }),
              "Array setup incorrect");
    RValue_InitUndefined(&g_value);
}

TEST_F(ByteCodeBreakTest, IsnullishKeepsTheValueAndAnswersForUndefinedAndNullPointers) {
    struct Case {
        const char* what;
        RValue value;
        int32_t nullish;
    };
    RValue nullPointer{};
    nullPointer.kind = VALUE_PTR;
    RValue pointer{};
    pointer.kind = VALUE_PTR;
    // Its own address serves as a pointer that is not null.
    pointer.ptr = &pointer;
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    // Zero is listed to show that the test is for nullish values and not for false ones.
    const Case cases[] = {
        {"undefined", undefined, 1},
        {"null pointer", nullPointer, 1},
        {"pointer", pointer, 0},
        {"zero", RValue_MakeReal(0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_value = c.value;
        // The answer, then the value still below it.
        RValue answer = Run("call.i test_value 0\nisnullish.e\nret.i\n");
        EXPECT_EQ(answer.v32, c.nullish);
        // popz.i drops the integer answer, so ret.v returns whatever lies below it. The kinds
        // match only if isnullish.e left the tested value in place.
        RValue kept = Run("call.i test_value 0\nisnullish.e\npopz.i\nret.v\n");
        EXPECT_EQ(RValue_Kind(&kept), RValue_Kind(&c.value));
    }
    RValue_InitUndefined(&g_value);
}

TEST_F(ByteCodeBreakTest, PushrefTakesTheReferenceTypeFromTheHighByte) {
    struct Case {
        uint32_t operand;
        uint32_t type;
        int32_t index;
    };
    // The low 24 bits are the index: 0x0E0186A1 gives 0x0186A1, which is 100001. The high byte
    // selects the type by a mapping, not by a plain copy, as 0x0E becomes 0x4000001.
    const Case cases[] = {
        {0x00000007, 0x1000000, 7},
        {0x0D000102, 0x100000D, 0x102},
        {0x0E0186A1, 0x4000001, 100001},
        {0x0F000003, 0x4000004, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operand);
        RValue result = Run("pushref.i " + std::to_string(c.operand) + "\nret.v\n");
        ASSERT_EQ(RValue_Kind(&result), VALUE_REF);
        EXPECT_EQ(RValue_RefType(&result), c.type);
        EXPECT_EQ(RValue_RefIndex(&result), c.index);
    }
}

TEST_F(ByteCodeBreakTest, OwnerTokenStaticGuardAndSavedArrayOwner) {
    RValue token = Run("push.i -5\nsetowner.e\ncall.i test_token 0\nret.v\n");
    EXPECT_EQ(token.real, -5);
    // The static struct of the running code: unmarked, marked, marked.
    CCode* code = Code("isstaticok.e\nsetstatic.e\nisstaticok.e\nadd.i.i\nret.i\n");
    // The two isstaticok.e answers are added. The first run gives 0 + 1 = 1; the mark stays on the
    // code's static struct, so the second run of the same CCode gives 1 + 1 = 2.
    RValue result{};
    RValue_InitUndefined(&result);
    VM_ExecuteCode(code, nullptr, nullptr, &result, nullptr, 0, nullptr);
    EXPECT_EQ(result.v32, 1);
    const RValue* mark = Code_StaticStruct(code)->FindMember(STRUCT_HIDDEN_SLOT);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->real, 1);
    VM_ExecuteCode(code, nullptr, nullptr, &result, nullptr, 0, nullptr);
    EXPECT_EQ(result.v32, 2);
    // savearef keeps the current array owner; restorearef brings it back and
    // clears the saved one.
    g_VMState.arrayOwner = global;
    Run("savearef.e\nexit.i\n");
    // Cleared between the two runs so that only restorearef.e can bring global back.
    g_VMState.arrayOwner = nullptr;
    Run("restorearef.e\nexit.i\n");
    EXPECT_EQ(g_VMState.arrayOwner, global);
    EXPECT_EQ(g_VMState.savedArrayOwner, nullptr);
}

}  // namespace vm_bytecode_break_test

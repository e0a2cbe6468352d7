// The buffer table (growth, slot reuse, statistics) and its built-ins: the
// argument checks, the creation errors, the used size, deletion while in use,
// typed writes and reads with their messages, and saves and loads through
// the save area.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_convert.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "tests/data/builtin_args.h"
#include "tests/data/file_test_folder.h"

namespace buffer_table_tests {

namespace {

// Messages are gathered in the order they are raised, so the first entry is the first complaint of
// a call. SetUp empties the list, and tests clear it again between steps.
std::vector<std::string> g_raised;

// Calls a built-in of the table by name; the result is a plain value
// (the string results of these tests are not kept).
struct Result {
    // The value starts as undefined, so a built-in that leaves its result alone can be told from
    // one that returns a number. The destructor releases the payload, and copying is deleted
    // because two copies would release the same one.
    RValue v{};
    Result() { RValue_InitUndefined(&v); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ~Result() { RValue_Free(&v); }
    // Undefined is mapped to -999, a number none of these tests expects, so a missing result
    // cannot pass for a real 0 or -1.
    double Real() const { return RValue_Kind(&v) == VALUE_UNDEFINED ? -999.0 : RValue_AsReal(&v); }
    uint32_t Kind() const { return RValue_Kind(&v); }
    int32_t Index() const { return RValue_RefIndex(&v); }
};

// Finds the row by name and calls it without a self or other instance. The result goes out through
// a parameter because FAIL, used for an unknown name, returns from the function and so needs it to
// be void.
void Call(Result& result, const char* name, std::initializer_list<Arg> args) {
    std::vector<RValue> values;
    for (const Arg& a : args) values.push_back(a.v);
    for (const BuiltinRow& row : Builtins_BufferRows()) {
        if (std::strcmp(row.name, name) == 0) {
            row.function(result.v, nullptr, nullptr, static_cast<int>(values.size()), values.data());
            return;
        }
    }
    FAIL() << "no built-in " << name;
}

// Shorthand for calls whose answer is a number. The result is released on return, so tests that
// look at the kind, a reference or a pointer use Call with a Result of their own.
double Real(const char* name, std::initializer_list<Arg> args) {
    Result r;
    Call(r, name, args);
    return r.Real();
}

// A new buffer's index through buffer_create.
int32_t Create(int32_t size, int32_t kind = buffer_grow, int32_t alignment = 1) {
    // A failed creation is recorded by the EXPECT below but does not stop the test, since ASSERT
    // cannot be used in a function that returns a value.
    Result r;
    Call(r, "buffer_create", {size, kind, alignment});
    EXPECT_EQ(r.Kind(), VALUE_REF);
    return r.Index();
}

class BufferTable : public FileTestFolder {
protected:
    // The base fixture is set up first and torn down last, so the buffers are freed while its
    // folder setup still stands.
    void SetUp() override {
        FileTestFolder::SetUp();
        g_raised.clear();
        Core_SetRaiseErrorHook([](const char* message) { g_raised.emplace_back(message); });
    }
    void TearDown() override {
        Core_SetRaiseErrorHook(nullptr);
        // The table is shared by the whole process. Emptying it lets the next test count its live
        // buffers from 0 and get index 0 for its first one.
        Buffer_FreeAll();
        FileTestFolder::TearDown();
    }
};

TEST_F(BufferTable, SlotsStartAtZeroDoubleWhenFullAndAreReused) {
    // This test needs a table that no earlier test in the process has made grow, because the slot
    // numbers below start from 0.
    ASSERT_EQ(Buffer_SlotCount(), 0) << "a fresh table";
    EXPECT_EQ(Create(4), 0);
    EXPECT_EQ(Buffer_SlotCount(), 32);
    for (int32_t i = 1; i < 32; ++i) EXPECT_EQ(Create(4), i);
    EXPECT_EQ(Buffer_SlotCount(), 32);
    // Indices 0 to 31 fill the first 32 slots exactly, so the next buffer gets index 32 and
    // doubles the table to 64.
    EXPECT_EQ(Create(4), 32);
    EXPECT_EQ(Buffer_SlotCount(), 64) << "the 33rd live buffer";

    Result none;
    Call(none, "buffer_delete", {Arg::Ref(REF_BUFFER, 3)});
    EXPECT_EQ(Buffer_FromIndex(3), nullptr);
    EXPECT_EQ(Create(4), 3) << "the freed slot comes back first";

    Buffer_Free(20);
    int32_t highest = 0;
    int32_t slots = 0;
    // Of 33 live buffers one was freed, which leaves 32. The highest live index is also 32, since
    // slot 20 was a gap further down, and the number of slots does not shrink. With nothing live
    // the highest index is reported as -1.
    EXPECT_EQ(Buffer_GetStats(&highest, &slots), 32);
    EXPECT_EQ(highest, 32);
    EXPECT_EQ(slots, 64);
    Buffer_FreeAll();
    EXPECT_EQ(Buffer_GetStats(&highest, &slots), 0);
    EXPECT_EQ(highest, -1);
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(BufferTable, ArgumentsNameALiveSlotOrRaise) {
    const int32_t index = Create(8);
    // The type number of another kind of reference, looked up by name. A reference of that type
    // must be refused even though its index names a live buffer.
    const int32_t list = RefType_FromName("ds_list");
    // A plain number or a numeric text is accepted as an index; "0" works because the one buffer
    // created here sits in slot 0.
    const struct {
        Arg value;
        bool exists;
    } cases[] = {
        {Arg::Ref(REF_BUFFER, index), true}, {Arg(static_cast<double>(index)), true}, {Arg("0"), true},
        {Arg(5.0), false},  {Arg(-1.0), false}, {Arg(1e12), false}, {Arg("text"), false},
        {Arg::Undefined(), false}, {Arg::Ref(static_cast<uint32_t>(list), index), false},
    };
    for (const auto& c : cases) EXPECT_EQ(Real("buffer_exists", {c.value}), c.exists ? 1.0 : 0.0);
    EXPECT_TRUE(g_raised.empty()) << "buffer_exists never raises";

    EXPECT_EQ(Real("buffer_get_type", {Arg::Ref(REF_BUFFER, index)}), buffer_grow);
    EXPECT_EQ(Real("buffer_get_type", {Arg(5.0)}), -1.0) << "a free slot, no message";
    EXPECT_EQ(Real("buffer_get_alignment", {Arg::Undefined()}), -1.0);
    EXPECT_TRUE(g_raised.empty());
    // A reference of the wrong type raises, while the undefined argument and the free slot above
    // gave a silent -1.
    Real("buffer_get_type", {Arg::Ref(static_cast<uint32_t>(list), index)});
    ASSERT_FALSE(g_raised.empty());
    EXPECT_NE(g_raised[0].find("argument 1 incorrect type"), std::string::npos) << g_raised[0];
    EXPECT_NE(g_raised[0].find("expecting a buffer"), std::string::npos) << g_raised[0];

    g_raised.clear();
    // Both calls return -1 but the messages differ: 5 lies inside the table and names an empty
    // slot, while 99 lies beyond its end and is reported with the bound.
    EXPECT_EQ(Real("buffer_get_size", {Arg(5.0)}), -1.0);
    EXPECT_EQ(Real("buffer_get_size", {Arg(99.0)}), -1.0);
    ASSERT_EQ(g_raised.size(), 2u);
    EXPECT_EQ(g_raised[0], "Illegal Buffer Index 5");
    // The bound named is the table's size (32 at first; other tests of the
    // process may have grown it).
    const std::string bound =
        "invalid reference to (buffer) - requested 99 max is " + std::to_string(Buffer_SlotCount());
    EXPECT_NE(g_raised[1].find(bound), std::string::npos) << g_raised[1];
}

TEST_F(BufferTable, CreationRefusesBadSizesAlignmentsAndKinds) {
    // Each row breaks one rule and keeps the other two arguments valid, so its message can come
    // from one check alone. Alignments run from 1 to 1024, which makes 0 and 1025 the nearest bad
    // values.
    const struct {
        int32_t size, kind, alignment;
        const char* message;
    } cases[] = {
        {10, 5, 1, "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                   "buffer_vbuffer"},
        {10, 0, 0, "buffer_create: Illegal alignment size 0"},
        {10, 0, 1025, "buffer_create: Illegal alignment size 1025"},
        {-1, 0, 1, "buffer_create: Illegal size -1"},
    };
    for (const auto& c : cases) {
        g_raised.clear();
        Result r;
        Call(r, "buffer_create", {c.size, c.kind, c.alignment});
        // A refusal returns the real -1 instead of a reference, so a caller can tell the two apart
        // by kind.
        EXPECT_EQ(r.Kind(), VALUE_REAL);
        EXPECT_EQ(r.Real(), -1.0);
        ASSERT_EQ(g_raised.size(), 1u);
        EXPECT_EQ(g_raised[0], c.message);
        EXPECT_EQ(Buffer_GetStats(nullptr, nullptr), 0) << "nothing created";
    }
    const int32_t fast = Create(4, buffer_fast, 1);
    EXPECT_EQ(Real("buffer_get_type", {Arg(static_cast<double>(fast))}), buffer_fast);
}

TEST_F(BufferTable, UsedSizeRisesButNeverFalls) {
    const int32_t index = Create(16, buffer_fixed);
    const Arg buffer = Arg::Ref(REF_BUFFER, index);
    // The u32 makes the used size 4, the floor for the steps that follow.
    Real("buffer_write", {buffer, buffer_u32, 7.0});
    const struct {
        // The steps run on one buffer and build on each other: 2 is below the 4 in use and changes
        // nothing, 8 raises it, 5 cannot lower it again, and 100 is held to the buffer's size of
        // 16.
        double set, used;
    } steps[] = {{2, 4}, {8, 8}, {5, 8}, {100, 16}};
    for (const auto& s : steps) {
        Real("buffer_set_used_size", {buffer, s.set});
        EXPECT_EQ(Real("buffer_get_used_size", {buffer}), s.used) << s.set;
    }
    Real("buffer_set_used_size", {buffer, -1.0});
    ASSERT_EQ(g_raised.size(), 1u);
    EXPECT_EQ(g_raised[0], "Illegal size passed to buffer_set_used_size -1");
}

TEST_F(BufferTable, DeletionWaitsForPendingWork) {
    const int32_t index = Create(4);
    // The count is set by hand to act as one piece of pending work. While it is not 0, a delete
    // raises and leaves the buffer in its slot.
    Buffer_FromIndex(index)->inUseCount = 1;
    Real("buffer_delete", {Arg::Ref(REF_BUFFER, index)});
    ASSERT_EQ(g_raised.size(), 1u);
    EXPECT_EQ(g_raised[0], "Cannot delete buffer, it's in use by 1 others");
    ASSERT_NE(Buffer_FromIndex(index), nullptr);
    Buffer_FromIndex(index)->inUseCount = 0;
    Real("buffer_delete", {Arg::Ref(REF_BUFFER, index)});
    // The second delete finds a free slot; the single message counted at the end is still the one
    // from the refused attempt.
    Real("buffer_delete", {Arg::Ref(REF_BUFFER, index)});
    EXPECT_EQ(Buffer_FromIndex(index), nullptr);
    EXPECT_EQ(g_raised.size(), 1u) << "deleting a free slot does nothing";
}

TEST_F(BufferTable, TypedWritesAndReadsWithTheirMessages) {
    const Arg buffer = Arg::Ref(REF_BUFFER, Create(4, buffer_fixed));
    // Four bytes fill the buffer exactly, so the position ends at 4 and the next single byte has
    // no room.
    EXPECT_EQ(Real("buffer_write", {buffer, buffer_s32, -5.0}), 0.0);
    EXPECT_EQ(Real("buffer_tell", {buffer}), 4.0);
    EXPECT_EQ(Real("buffer_write", {buffer, buffer_u8, 1.0}), -2.0) << "a full fixed buffer";
    EXPECT_EQ(Real("buffer_seek", {buffer, 0.0, 0.0}), 0.0);
    EXPECT_EQ(Real("buffer_read", {buffer, buffer_s32}), -5.0);
    EXPECT_TRUE(g_raised.empty());
    // The position is 4 again after the read, so this one starts outside the data: it yields 0 and
    // one message.
    EXPECT_EQ(Real("buffer_read", {buffer, buffer_u8}), 0.0);
    ASSERT_EQ(g_raised.size(), 1u);
    EXPECT_EQ(g_raised[0], "Attempting to read from outside the buffer, returning 0");

    g_raised.clear();
    Real("buffer_poke", {buffer, 1.0, buffer_u8, 9.0});
    EXPECT_EQ(Real("buffer_peek", {buffer, 1.0, buffer_u8}), 9.0);
    // Past the end a peek gives undefined and, unlike the read above, is not turned into 0. The
    // kind is checked because Real would flatten it to -999.
    Result outside;
    Call(outside, "buffer_peek", {buffer, 4.0, buffer_u8});
    EXPECT_EQ(outside.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Real("buffer_sizeof", {buffer_f64}), 8.0);
    // A string has no fixed width, so its size is given as 0.
    EXPECT_EQ(Real("buffer_sizeof", {buffer_string}), 0.0);

    // An undefined value raises, and (the error passed over) is still written.
    const Arg grow = Arg::Ref(REF_BUFFER, Create(1));
    // (The conversion of the value raises its own message after it.)
    EXPECT_EQ(Real("buffer_write", {grow, buffer_u8, Arg::Undefined()}), 0.0);
    // More than one message may arrive for this write, so the first is checked instead of the
    // count. The position of 1 afterwards shows that a byte was stored all the same.
    ASSERT_FALSE(g_raised.empty());
    EXPECT_NE(g_raised[0].find(": argument 3 incorrect type (undefined) expecting a Number (ZQGR)"),
              std::string::npos)
        << g_raised[0];
    EXPECT_EQ(Real("buffer_tell", {grow}), 1.0);
    Result address;
    Call(address, "buffer_get_address", {grow});
    EXPECT_EQ(address.Kind(), VALUE_PTR);
    // The address handed to the script is the live data pointer of the buffer, not a copy of its
    // bytes.
    EXPECT_EQ(address.v.ptr, Buffer_FromIndex(RValue_RefIndex(&grow.v))->data);
}

TEST_F(BufferTable, SavesAndLoadsGoThroughTheSaveArea) {
    const Arg buffer = Arg::Ref(REF_BUFFER, Create(1));
    // The buffer starts with one byte and grows under these writes; the saved file must hold just
    // the three bytes written.
    for (double value : {1.0, 2.0, 3.0}) Real("buffer_write", {buffer, buffer_u8, value});
    EXPECT_EQ(Real("buffer_save", {buffer, "scores.bin"}), 0.0);
    EXPECT_EQ(ReadText(saveArea + "scores.bin"), std::string("\x01\x02\x03"));
    // The two numbers are the offset and the length: one byte from offset 1 is the value 2.
    Real("buffer_save_ext", {buffer, "part.bin", 1.0, 1.0});
    EXPECT_EQ(ReadText(saveArea + "part.bin"), std::string("\x02"));

    printed.clear();
    // This path lies outside the save area. The call returns 0 just as a successful save does, so
    // the refusal shows only in the absent file and the printed line.
    const std::string elsewhere = root_ + "/elsewhere/x.bin";
    EXPECT_EQ(Real("buffer_save", {buffer, elsewhere.c_str()}), 0.0) << "0 even when refused";
    EXPECT_FALSE(Exists(elsewhere));
    EXPECT_NE(printed.find("Error! not allowing file operation"), std::string::npos);

    Result loaded;
    Call(loaded, "buffer_load", {"scores.bin"});
    ASSERT_EQ(loaded.Kind(), VALUE_REF);
    const Arg copy = Arg::Ref(REF_BUFFER, loaded.Index());
    // Loading makes a new buffer as large as the file, with its position at the start, ready for
    // reading.
    EXPECT_EQ(Real("buffer_get_size", {copy}), 3.0);
    EXPECT_EQ(Real("buffer_tell", {copy}), 0.0);
    EXPECT_EQ(Real("buffer_read", {copy, buffer_u8}), 1.0);
    EXPECT_EQ(Real("buffer_peek", {copy, 2.0, buffer_u8}), 3.0);

    const Arg target = Arg::Ref(REF_BUFFER, Create(4, buffer_fixed));
    // Takes two bytes from offset 1 of the file, the values 2 and 3, and puts them at offset 2 of
    // the target.
    Real("buffer_load_partial", {target, "scores.bin", 1.0, 2.0, 2.0});
    EXPECT_EQ(Real("buffer_peek", {target, 2.0, buffer_u8}), 2.0);
    EXPECT_EQ(Real("buffer_peek", {target, 3.0, buffer_u8}), 3.0);

    // Counted beforehand so that a failed load can be shown to leave no extra buffer in the table.
    const int32_t live = Buffer_GetStats(nullptr, nullptr);
    printed.clear();
    EXPECT_EQ(Real("buffer_load", {"missing.bin"}), -1.0);
    EXPECT_EQ(printed, "ERROR!!! :: Failed to open file: missing.bin for buffer_load()\n");
    EXPECT_EQ(Buffer_GetStats(nullptr, nullptr), live) << "the empty buffer is deleted";
    EXPECT_TRUE(g_raised.empty());
}

}  // namespace

}  // namespace buffer_table_tests

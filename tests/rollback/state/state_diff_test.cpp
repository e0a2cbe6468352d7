// The saved-state diff over states the writer made from the fixture room:
// what it prints for equal states, for one differing field or variable,
// for differing instance counts, map layouts, kinds and curves, for an
// array shared by two variables, for a damaged state, and for a very deep
// value.
#include <string>

#include "runner/core/memory_manager.h"
#include "runner/rollback/state_diff.h"
#include "runner/sequence/anim_curve.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "tests/support/call_registered.h"
#include "tests/rollback/state/state_test_support.h"
#include "tests/support/text_console.h"

namespace state_diff_test {

using namespace rbstate;
using StateDiffs = StateTest;

// Body() finds the compared lines by these two texts, and the test of equal states expects them to
// the letter, so they have to follow the diff's own output exactly.
constexpr const char* kHeader = "============= Diff =============\n";
constexpr const char* kEnd = "=========== End Diff ===========\n";

// Writes the room as it stands at the moment of the call, so tests change a variable between two
// calls. The frame and the inputs are the same by default and add no difference of their own.
std::vector<uint8_t> SaveNow(int64_t frame = 7) {
    uint8_t* bytes = nullptr;
    int32_t size = 0, count = 0;
    int32_t* ids = nullptr;
    const uint8_t inputs[2] = {1, 2};
    Rollback_SaveGameState(frame, 0, inputs, 2, &bytes, &size, &ids, &count);
    std::vector<uint8_t> saved(bytes, bytes + size);
    // The writer hands both buffers over to the caller. The bytes have been copied into the
    // vector, so they can be released here.
    MemoryManager_Free(bytes);
    MemoryManager_Free(ids);
    return saved;
}

// Everything the diff printed.
std::string Diff(const std::vector<uint8_t>& orig, const std::vector<uint8_t>& rollback) {
    TextConsole console;
    tagIConsole* saved = g_pDebugConsole;
    // The diff prints to the global console, so it is redirected for the run. It must be put back
    // before returning, because this console is a local object.
    g_pDebugConsole = &console;
    StateDiff diff;
    // The first state is the base and the second the rollback, and printed pairs keep that order:
    // "7 8" means 7 in the base.
    diff.Run(orig.data(), int32_t(orig.size()), rollback.data(), int32_t(rollback.size()));
    g_pDebugConsole = saved;
    return console.text;
}

// The lines between the byte position and the end line; the whole text
// when it is not framed so.
std::string Body(const std::string& text) {
    // Finds the end of the byte position line. When that line is missing the inner find gives
    // npos, the outer one then gives npos as well, and the text counts as unframed.
    const size_t start = text.find('\n', text.find("Diff at byte position "));
    const size_t end = text.rfind(kEnd);
    // rfind with position 0 only matches at the very start, so this asks whether the text begins
    // with the header. The test of end against start keeps the length below from wrapping around.
    if (text.rfind(kHeader, 0) != 0 || start == std::string::npos || end == std::string::npos || end < start)
        return "unframed: " + text;
    // For equal states the end line follows at once, so end is start + 1 and the body is empty.
    return text.substr(start + 1, end - start - 1);
}

// The length line, when the lengths differ.
std::string Length(const std::vector<uint8_t>& orig, const std::vector<uint8_t>& rollback) {
    // Empty for equal sizes, so tests can put it before their expected lines without knowing how
    // many bytes a value takes.
    if (orig.size() == rollback.size()) return "";
    return "Diff in state len: base: " + std::to_string(orig.size()) + " rollback: " +
           std::to_string(rollback.size()) + "\n";
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Moves on by one character after a match, so overlapping matches count too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(StateDiffs, EqualStatesPrintTheFrameOnly) {
    Set(Find(kManagedA), "rb_list", Reals({1, 2}));
    const std::vector<uint8_t> state = SaveNow();
    // The position equals the size of the state because no byte differs.
    EXPECT_EQ(Diff(state, state), std::string(kHeader) + "Diff at byte position " + std::to_string(state.size()) +
                                      "\n" + kEnd);
    EXPECT_EQ(Body(Diff(state, SaveNow(8))), "Diff in current frame: base: 7 rollback: 8\n");
}

TEST_F(StateDiffs, OneDifferingFieldOrVariableIsOneLine) {
    CInstance* a = Find(kManagedA);
    a->x = 10;
    const std::vector<uint8_t> ten = SaveNow();
    a->x = 11;
    EXPECT_EQ(Body(Diff(ten, SaveNow())), "Instance 0 (obj_managed) diff in i_x: 10.000000 11.000000\n");
    a->x = 10;

    // The first case differs in its bytes but prints nothing: single precision has steps of about
    // 1e-7 near 1, so 1 + 1e-12 rounds to 1. The last case holds the same number in two kinds, and
    // the kind alone is reported.
    struct Case {
        RValue orig, rollback;
        std::string lines;
    } cases[] = {
        {RValue_MakeReal(1.0), RValue_MakeReal(1.0 + 1e-12), ""},  // below single precision
        {RValue_MakeReal(1.0), RValue_MakeReal(2.5), "Instance 0 (obj_managed) diff in varMap.rb_v: 1.000000 2.500000\n"},
        {RValue_MakeInt32(3), RValue_MakeInt32(4), "Instance 0 (obj_managed) diff in varMap.rb_v: 3 4\n"},
        {RValue_MakeReal(1.0), RValue_MakeInt32(1), "Instance 0 (obj_managed) diff in kind of rvalues of varMap.rb_v: 0 7\n"},
    };
    // Each round saves both sides itself, so no case depends on the value the one before left
    // behind.
    for (Case& c : cases) {
        Set(a, "rb_v", c.orig);
        const std::vector<uint8_t> orig = SaveNow();
        Set(a, "rb_v", c.rollback);
        // SaveNow() can be called twice here because nothing changes in between and both calls
        // give the same bytes. The length line comes first, as the kinds may take different
        // numbers of bytes.
        EXPECT_EQ(Body(Diff(orig, SaveNow())), Length(orig, SaveNow()) + c.lines);
    }
    // Kinds that differ compare nothing more: a number is not read as an array.
    Set(a, "rb_v", RValue_MakeReal(0));
    const std::vector<uint8_t> number = SaveNow();
    RValue list = Reals({1, 2, 3});
    Set(a, "rb_v", list);
    // The variable keeps its own reference to the array, so the local one can go before the save.
    RValue_Free(&list);
    EXPECT_EQ(Body(Diff(number, SaveNow())), Length(number, SaveNow()) +
              "Instance 0 (obj_managed) diff in kind of rvalues of varMap.rb_v: 0 2\n");
}

TEST_F(StateDiffs, DifferentInstanceCountsCompareNoInstance) {
    const std::vector<uint8_t> two = SaveNow();
    // This gives the first instance a difference that would print a line if instances were
    // compared. Without it the count of zero below would prove nothing.
    Find(kManagedA)->x += 5;
    // An instance marked this way is left out of the saved state, which brings the count from 2 to
    // 1. The mark is removed right after the save.
    Find(kManagedB)->instanceFlags |= INSTANCE_FLAG_DELAYED_DESTROY;
    const std::vector<uint8_t> one = SaveNow();
    Find(kManagedB)->instanceFlags &= ~INSTANCE_FLAG_DELAYED_DESTROY;
    const std::string text = Diff(two, one);
    EXPECT_NE(text.find("Diff in state len: base: " + std::to_string(two.size()) + " rollback: " +
                        std::to_string(one.size()) + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Diff in number of instances: 2 != 1\n"), std::string::npos) << text;
    // The line about the number of instances has a small "i", so it is not counted here.
    EXPECT_EQ(Count(text, "Instance "), 0u) << text;
}

TEST_F(StateDiffs, AMemberOnOneSideOnlyIsReported) {
    CInstance* a = Find(kManagedA);
    Set(a, "rb_a", RValue_MakeReal(1));
    const std::vector<uint8_t> fewer = SaveNow();
    Set(a, "rb_b", RValue_MakeReal(2));
    const std::string text = Body(Diff(fewer, SaveNow()));
    // Which of the two depends on where the maps hold the slot ids.
    const bool surplus =
        text.find("Diff in number of hashmap elements [0]: orig iter state: 0 rollback iter state: 1\n") !=
        std::string::npos;
    const bool ids = text.find("Instance 0 (obj_managed) diff in variable ids varMap.") != std::string::npos;
    // Either report will do, but one of them must appear.
    EXPECT_TRUE(surplus || ids) << text;

    // A struct without members against one with a member: the reader
    // makes no member map for the first.
    Set(a, "rb_s", StructValue(NewStruct()));
    const std::vector<uint8_t> none = SaveNow();
    ZQObjectBase* one = NewStruct();
    Set(one, "rb_x", RValue_MakeReal(1));
    Set(a, "rb_s", StructValue(one));
    EXPECT_EQ(Count(Body(Diff(none, SaveNow())), "diff in varMap.rb_s obj varmaps: 0x0 0x1\n"), 1u);

    // A member map without entries against one with an entry.
    ZQObjectBase* emptied = NewStruct();
    Set(emptied, "rb_x", RValue_MakeReal(1));
    // Clear() keeps the map and drops its entries. That differs from the struct above, which has
    // no map at all, and since the reader makes none for a memberless struct, this case is passed
    // to CompareVarMaps directly.
    emptied->members->Clear();
    TextConsole console;
    tagIConsole* saved = g_pDebugConsole;
    g_pDebugConsole = &console;
    // Both directions are run, so a surplus is seen on either side. The 3 is the instance number
    // that appears in the brackets.
    StateDiff().CompareVarMaps(3, "obj_managed", "varMap", emptied->members, one->members);
    StateDiff().CompareVarMaps(3, "obj_managed", "varMap", one->members, emptied->members);
    g_pDebugConsole = saved;
    EXPECT_EQ(console.text,
              "Diff in number of hashmap elements [3]: orig iter state: 0 rollback iter state: 1\n"
              "Diff in number of hashmap elements [3]: orig iter state: 1 rollback iter state: 0\n");
}

TEST_F(StateDiffs, AnArraySharedByTwoVariablesIsComparedOnce) {
    CInstance* a = Find(kManagedA);
    RValue shared = Reals({1, 2});
    Set(a, "rb_first", shared);
    Set(a, "rb_second", shared);
    RValue_Free(&shared);
    const std::vector<uint8_t> orig = SaveNow();
    RValue other = Reals({1, 3});
    Set(a, "rb_first", other);
    Set(a, "rb_second", other);
    RValue_Free(&other);
    const std::string text = Body(Diff(orig, SaveNow()));
    // Both variables hold the changed array, so a second walk through it would print a second
    // line.
    EXPECT_EQ(Count(text, "\n"), 1u) << text;
    // The searched text begins at the element's index, so the name of either variable may stand
    // before it.
    EXPECT_EQ(Count(text, "[1]: 2.000000 3.000000\n"), 1u) << text;
}

TEST_F(StateDiffs, DifferentPointCountsCompareNoPoint) {
    // Builds a curve with one channel whose points all have the same value, so the tests can vary
    // the number of points and their values separately.
    auto curve = [](int32_t points, float value) {
        CAnimCurve* made = AnimCurveManager::CreateCurve();
        made->name = "sway";
        auto* channel = new CAnimCurveChannel();
        channel->name = "x";
        for (int32_t i = 0; i < points; ++i) {
            auto* point = new CCurvePoint();
            point->value = value;
            channel->AppendPoint(point);
        }
        made->AppendChannel(channel);
        return made;
    };
    CInstance* a = Find(kManagedA);
    CAnimCurve* two = curve(2, 1);
    Set(a, "rb_curve", StructValue(two));
    const std::vector<uint8_t> orig = SaveNow();
    // The values differ as well as the counts, so comparing points would add lines. Only "2 3" for
    // the channel is expected.
    CAnimCurve* three = curve(3, 2);
    Set(a, "rb_curve", StructValue(three));
    EXPECT_EQ(Body(Diff(orig, SaveNow())), Length(orig, SaveNow()) +
                                               "Instance 0 (obj_managed) diff in varMap.rb_curve.channels[0]: 2 3\n");
    // With two points on both sides each point is compared, and the state keeps its length, so no
    // length line is expected.
    CAnimCurve* moved = curve(2, 5);
    Set(a, "rb_curve", StructValue(moved));
    EXPECT_EQ(Body(Diff(orig, SaveNow())),
              "Instance 0 (obj_managed) diff in varMap.rb_curve.channels[0].points[0]: 1.000000 5.000000\n"
              "Instance 0 (obj_managed) diff in varMap.rb_curve.channels[0].points[1]: 1.000000 5.000000\n");
    for (CAnimCurve* made : {two, three, moved}) AnimCurveManager::DestroyCurve(made);
}

TEST_F(StateDiffs, MethodsCompareTheirBoundSelves) {
    int32_t function = -1;
    ASSERT_TRUE(Function_FindByName("abs", &function));
    // Makes a method value through the registered function. The caller owns the result and frees
    // it once a variable holds it.
    auto method = [function](const RValue& self) {
        return CallRegisteredTaking("method", {self, RValue_MakeReal(function)});
    };
    CInstance* a = Find(kManagedA);
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    RValue unbound = method(undefined);
    Set(a, "rb_m", unbound);
    RValue_Free(&unbound);
    const std::vector<uint8_t> plain = SaveNow();
    EXPECT_EQ(Body(Diff(plain, plain)), "") << "two methods without a bound self are equal";

    ZQObjectBase* self = NewStruct();
    Set(self, "rb_x", RValue_MakeReal(1));
    RValue bound = method(StructValue(self));
    Set(a, "rb_m", bound);
    RValue_Free(&bound);
    const std::vector<uint8_t> one = SaveNow();
    // The method itself is not set again; only a member of the struct it is bound to changes. The
    // difference is found only if the diff follows the bound self, as the path rb_m.varMap.rb_x
    // shows.
    Set(self, "rb_x", RValue_MakeReal(2));
    EXPECT_EQ(Body(Diff(one, SaveNow())), "Instance 0 (obj_managed) diff in varMap.rb_m.varMap.rb_x: 1.000000 2.000000\n");
}

TEST_F(StateDiffs, ADamagedStateIsReportedAndTheDiffClosed) {
    Set(Find(kManagedA), "rb_v", RValue_MakeReal(1));
    const std::vector<uint8_t> whole = SaveNow();
    // Half of the bytes: the start can still be read, but the instances break off.
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + int64_t(whole.size() / 2));
    const std::string text = Diff(whole, cut);
    // Body() would answer "unframed:" if the end line were missing, so this also checks that the
    // diff is closed after the damage.
    EXPECT_EQ(Body(text), "Diff in state len: base: " + std::to_string(whole.size()) + " rollback: " +
                              std::to_string(cut.size()) +
                              "\nThe rollback state is malformed: its instances are not compared.\n");
    // Here the damaged state is passed first, so the message has to name the base.
    const std::vector<uint8_t> header(whole.begin(), whole.begin() + 5);
    EXPECT_NE(Diff(header, whole).find("The base state is malformed"), std::string::npos);
}

TEST_F(StateDiffs, AVeryLongStructListIsWalkedWithoutRecursion) {
    const int32_t next = Slot("rb_next");
    ZQObjectBase* last = nullptr;
    ZQObjectBase* head = LinkedList(100000, next, &last);
    Set(last, "rb_end", RValue_MakeReal(1));
    Set(Find(kManagedA), "rb_list", StructValue(head));
    const std::vector<uint8_t> orig = SaveNow();
    // Only the last struct of the list changes, so the single reported line proves that the walk
    // got to the end.
    Set(last, "rb_end", RValue_MakeReal(2));
    const std::string text = Body(Diff(orig, SaveNow()));
    EXPECT_EQ(Count(text, "Instance "), 1u);
    // The root and the last parts of the path: a line of bounded length.
    EXPECT_EQ(text.rfind("Instance 0 (obj_managed) diff in varMap....", 0), 0u) << text.substr(0, 200);
    // A full path would repeat ".rb_next" about 100000 times, some 800000 characters, so only its
    // beginning and its tail are checked.
    const std::string tail = ".rb_next.varMap.rb_end: 1.000000 2.000000\n";
    // Stops the test before the subtraction below could wrap around on a shorter text.
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_LT(text.size(), 4095u);
}

}  // namespace state_diff_test

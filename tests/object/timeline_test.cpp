// Time lines: the TMLN chunk written by the data writer and read back, the
// checks that refuse a malformed chunk, moment editing, the table's indices
// and names, the built-ins' answers and errors, and moments run by the
// time-line pass with the current event they report.
#include <string>
#include <vector>

#include "object_test_support.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/object/event_passes.h"
#include "runner/object/timeline.h"
#include "runner/vm/function_registry.h"
#include "tests/support/call_registered.h"

namespace objtest {
namespace {

using databuild::TimelineDescription;

class Timelines : public ObjectTest {
public:
    void SetUp() override {
        ObjectTest::SetUp();
        raised.clear();
        Core_SetRaiseErrorHook([](const char* message) { raised.emplace_back(message); });
        Function_FreeAll();
        // The names go into the registry with empty bodies before the time-line built-ins are
        // installed, because the tests call these functions by their registered names.
        for (const char* name : {"timeline_exists", "timeline_get_name", "timeline_add", "timeline_delete",
                                 "timeline_moment_clear", "timeline_clear", "timeline_moment_add_script",
                                 "timeline_size", "timeline_max_moment"}) {
            Function_Add(name, [](RValue&, CInstance*, CInstance*, int, RValue*) {}, 1);
        }
        Builtins_Timeline_Install();
        Timeline_InstallServices();
    }
    void TearDown() override {
        Timeline_FreeAll();
        Function_FreeAll();
        // The hook is removed here so that no error raised after this test is appended to the
        // static list.
        Core_SetRaiseErrorHook(nullptr);
        ObjectTest::TearDown();
    }

    // Writes the time lines with the data writer and reads the TMLN chunk.
    ::testing::AssertionResult LoadTimelines(const std::vector<TimelineDescription>& timelines) {
        databuild::Description d;
        d.timelines = timelines;
        file_ = databuild::Build(d);
        return ReadTimelines();
    }
    ::testing::AssertionResult ReadTimelines() {
        TimelineChunkSource source;
        source.file = file_.data();
        source.fileSize = file_.size();
        // The chunk's position stays in tmlnAt_ because the malformed-chunk test patches words
        // relative to it. Without a TMLN chunk, source.chunk keeps its default.
        if (FindChunk("TMLN", &tmlnAt_, &source.chunkSize)) source.chunk = &file_[tmlnAt_];
        error_.clear();
        if (!Timeline_LoadChunk(source, &error_)) return ::testing::AssertionFailure() << error_;
        return ::testing::AssertionSuccess();
    }

    static RValue Call(const char* name, std::vector<double> numbers) {
        std::vector<RValue> args = RealArguments(numbers);
        return CallRegistered(name, args);
    }
    // Reduces a result to one number: a reference gives its index, a real its value. Any other
    // kind gives -12345, which no test here expects, so a wrong result kind fails the comparison.
    static double Real(const char* name, std::vector<double> numbers) {
        const RValue r = Call(name, std::move(numbers));
        if (r.kind == VALUE_REF) return RValue_RefIndex(&r);
        return r.kind == VALUE_REAL ? r.real : -12345;
    }
    // The text is copied before the value is freed. A result that is not a string gives "?", which
    // differs from the "<undefined>" expected for a gap.
    static std::string Name(double index) {
        RValue r = Call("timeline_get_name", {index});
        std::string text = r.kind == VALUE_STRING && r.str != nullptr && r.str->text ? r.str->text : "?";
        RValue_Free(&r);
        return text;
    }
    // A missing time line gives an empty list, just as one without moments does, so this alone
    // cannot tell the two apart.
    static std::vector<int32_t> Times(int32_t index) {
        std::vector<int32_t> times;
        const CTimeLine* t = Timeline_Get(index);
        for (int32_t k = 0; t != nullptr && k < t->MomentCount(); ++k) times.push_back(t->MomentTime(k));
        return times;
    }

    // Each moment is given with its time first: {10, 1} is a moment at time 10.
    static TimelineDescription Line(const char* name, std::vector<databuild::TimelineMoment> moments) {
        TimelineDescription t;
        t.name = name;
        t.moments = std::move(moments);
        return t;
    }

    // Static because the error hook is a lambda without captures and has no fixture object to
    // reach.
    inline static std::vector<std::string> raised;
    size_t tmlnAt_ = 0;
    std::string error_;
};

TEST_F(Timelines, ChunkRoundTripAndSizes) {
    TimelineDescription absent;
    absent.present = false;
    // The absent entry in the middle keeps its index: the table counts 3 entries, 2 of them
    // loaded, and "tl_empty" stays at index 2.
    ASSERT_TRUE(LoadTimelines({Line("tl_walk", {{10, 1}, {20, 2}}), absent, Line("tl_empty", {})}));
    EXPECT_EQ(Timeline_Count(), 3);
    EXPECT_EQ(Timeline_CountLoaded(), 2);
    EXPECT_EQ(Times(0), (std::vector<int32_t>{10, 20}));
    EXPECT_NE(Timeline_Get(0)->Moment(0)->event(), nullptr);
    EXPECT_EQ(Timeline_FindByName("tl_empty"), 2);
    EXPECT_EQ(Timeline_FindByName("nothing"), -1);
    std::vector<int32_t> ids;
    Timeline_ListIndices(&ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 2}));

    EXPECT_EQ(Real("timeline_size", {0}), 2);
    EXPECT_EQ(Real("timeline_max_moment", {0}), 20);
    EXPECT_EQ(Real("timeline_max_moment", {2}), 0);
    EXPECT_EQ(Real("timeline_size", {1}), -1);  // a gap: missing, no error
    EXPECT_EQ(Real("timeline_exists", {1}), 0);
    EXPECT_EQ(Name(1), "<undefined>");
    EXPECT_EQ(Name(0), "tl_walk");
    EXPECT_TRUE(raised.empty());
    // Index 7 lies past the table, which raises an error, unlike the gap at 1, though both return
    // -1. The "max" in the message is the entry count 3, not the last index 2.
    EXPECT_EQ(Real("timeline_size", {7}), -1);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_NE(raised[0].find("argument 1 invalid reference to (timeline) - requested 7 max is 3"), std::string::npos)
        << raised[0];
}

TEST_F(Timelines, MalformedChunksFailWithAReason) {
    ASSERT_TRUE(LoadTimelines({Line("tl", {{10, 1}, {20, 2}})}));
    const std::vector<uint8_t> good = file_;
    // The chunk starts with the entry count, followed by the entry offsets. These count from the
    // start of the file, so the word read here indexes file_ directly. Within an entry, the name
    // offset is at +0, the moment count at +4 and the first moment's action list offset at +12.
    const size_t entry = Word(tmlnAt_ + 4);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // Each case overwrites one word. Offsets such as 0xFFFFFFF0 also catch a bounds check that
    // adds in 32 bits: adding 32 wraps round to 16, which looks like a valid position.
    const Case cases[] = {
        {"entry count past the chunk", tmlnAt_, 1000},
        {"entry offset outside the file", tmlnAt_ + 4, 0x7FFFFFF0},
        {"name offset outside the file", entry, 0xFFFFFFF0},
        {"moment count past the file", entry + 4, 0x10000000},
        {"action list outside the file", entry + 12, 0xFFFFFF00},
        {"action record outside the file", Word(entry + 12) + 4, 0xFFFFFF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from the intact bytes keeps the previous case's damage out of this one.
        file_ = good;
        SetWord(c.at, c.value);
        EXPECT_FALSE(ReadTimelines());
        EXPECT_NE(error_.find("TMLN chunk: "), std::string::npos) << error_;
        // A failed read must also leave the table empty; in the first case it still held the time
        // line loaded from the good bytes.
        EXPECT_EQ(Timeline_Count(), 0);
    }
    file_ = good;
    // The same bytes load again unpatched, so the failures came from the changed words and left
    // nothing behind that blocks a later read.
    EXPECT_TRUE(ReadTimelines());
}

TEST_F(Timelines, AddDeleteAndNames) {
    ASSERT_TRUE(LoadTimelines({Line("a", {}), Line("b", {}), Line("c", {{5, 1}})}));
    // Fetched before the deletion, so that the check further down reads the name through the old
    // pointer.
    const char* loadedName = Timeline_GetName(2);
    EXPECT_EQ(Real("timeline_add", {}), 3);
    EXPECT_EQ(Real("timeline_add", {}), 4);
    EXPECT_EQ(Name(3), "__newtimeline3");
    EXPECT_EQ(Name(4), "__newtimeline4");
    EXPECT_EQ(Real("timeline_delete", {3}), 1);
    // The freed index 3 is not reused: the new time line goes after index 4 and gets 5. The count
    // of 6 therefore includes the gap.
    EXPECT_EQ(Real("timeline_add", {}), 5);
    EXPECT_EQ(Timeline_Count(), 6);
    EXPECT_TRUE(raised.empty());
    // Deleting a loaded time line leaves its name in the data.
    EXPECT_EQ(Real("timeline_delete", {2}), 1);
    EXPECT_STREQ(loadedName, "c");
    EXPECT_EQ(Timeline_FindByName("c"), -1);
    // Deleting the same index again returns 0 and raises the error, whereas the first deletion
    // returned 1.
    EXPECT_EQ(Real("timeline_delete", {2}), 0);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0], "Trying to delete non-existing timeline.");
}

TEST_F(Timelines, MomentsAddedAndClearedInTimeOrder) {
    ASSERT_TRUE(LoadTimelines({Line("tl", {{10, 1}, {20, 2}})}));
    // The arguments are time line, time and script. Time 15 falls between the loaded moments, so
    // the new one must be inserted at index 1, not appended.
    Call("timeline_moment_add_script", {0, 15, 4});
    EXPECT_EQ(Times(0), (std::vector<int32_t>{10, 15, 20}));
    // A script moment's entry is twice the script index plus one: script 4 gives 9, and script 6
    // below gives 13.
    EXPECT_EQ(Timeline_Get(0)->MomentEntry(1), 4 * 2 + 1);
    // Adding at a time already in use replaces that moment's script, so the list of times does not
    // grow.
    Call("timeline_moment_add_script", {0, 15, 6});
    EXPECT_EQ(Times(0), (std::vector<int32_t>{10, 15, 20}));
    EXPECT_EQ(Timeline_Get(0)->MomentEntry(1), 6 * 2 + 1);
    // A loaded moment's event is replaced by the script.
    Call("timeline_moment_add_script", {0, 10, 2});
    EXPECT_TRUE(Timeline_Get(0)->Moment(0)->IsScript());
    Call("timeline_moment_add_script", {0, 5, 3});
    Call("timeline_moment_add_script", {0, 25, 3});
    EXPECT_EQ(Times(0), (std::vector<int32_t>{5, 10, 15, 20, 25}));

    // No moment sits at time 12, so clearing it changes nothing and raises no error.
    Call("timeline_moment_clear", {0, 12});
    EXPECT_EQ(Times(0), (std::vector<int32_t>{5, 10, 15, 20, 25}));
    Call("timeline_moment_clear", {0, 15});
    EXPECT_EQ(Times(0), (std::vector<int32_t>{5, 10, 20, 25}));
    EXPECT_NE(Timeline_Get(0)->Moment(2)->event(), nullptr);  // 20 keeps its event
    const CTimeLine* t = Timeline_Get(0);
    // With times 5, 10, 20 and 25, position 10.5 lies between index 1 (time 10) and index 2 (time
    // 20). When nothing matches, the forward search returns the count, 4, and the backward search
    // -1. MomentTime past the end gives 0, which a real moment could also have.
    EXPECT_EQ(t->FirstMomentAtOrAfter(10.5), 2);
    EXPECT_EQ(t->LastMomentAtOrBefore(10.5), 1);
    EXPECT_EQ(t->FirstMomentAtOrAfter(99), 4);
    EXPECT_EQ(t->LastMomentAtOrBefore(1), -1);
    EXPECT_EQ(t->MomentTime(9), 0);
    Call("timeline_clear", {0});
    // Clearing removes the moments but keeps the time line: its size is 0, not the -1 a missing
    // one gives.
    EXPECT_EQ(Real("timeline_size", {0}), 0);
    EXPECT_TRUE(raised.empty());
}

TEST_F(Timelines, PassRunsMomentsAsTimeLineEvents) {
    ASSERT_TRUE(Load({Obj("runner")}));
    ASSERT_TRUE(LoadTimelines({Line("tl", {{2, 1}, {4, 2}})}));
    MakeRoom();
    CInstance* i = Create(0);
    i->SetTimelineIndex(0);
    i->SetTimelineSpeed(1);
    i->instanceFlags |= INSTANCE_FLAG_TIMELINE_RUNNING;
    std::vector<std::pair<int32_t, TraceEntry>> ran;
    // At speed 1, step n moves the position from n - 1 to n and runs moments from the old position
    // up to, but not including, the new one. The moment at 2 therefore runs in step 3 and the one
    // at 4 is due in step 5.
    for (int32_t step = 1; step <= 6; ++step) {
        g_trace.clear();
        // A room change pending at the step that reaches time 4.
        roomChangePending = step == 5;
        Object_ProcessTimelines();
        for (const TraceEntry& e : g_trace) ran.emplace_back(step, e);
    }
    roomChangePending = false;
    // The pending room change suppresses the moment at 4 in step 5. Step 6 does not make up for
    // it, because the position has already passed 4.
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].first, 3);
    // The sub-event is the moment's time, 2, not its index 0. The object and the time line both
    // have index 0 here, so the last field does not show which of them is reported.
    EXPECT_EQ(ran[0].second, (TraceEntry{i->id, EVENT_TIMELINE_MOMENT, 2, 0}));
    EXPECT_EQ(i->pathTimeline->timelinePosition, 6.0f);  // the position still advanced
}

}  // namespace
}  // namespace objtest

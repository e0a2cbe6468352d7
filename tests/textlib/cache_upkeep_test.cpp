// The tick's sweeps over the caches and the two scripts that act on every
// element, on the fixture's run (null device): the tick is called directly
// between the test's steps, and the collector is run (gc_collect) where a
// test needs an owner dead (the collection runs in the frames stepped after). Values the test must
// keep across a collection are held in a global array, since native locals are no roots.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tests/textlib/element_test_support.h"

namespace cache_upkeep_test {

// Ages, evicts and frees cached elements, models, vertex buffers and grids by running the tick by
// hand, then checks what is left in the cache struct's arrays. Get puts an element in the cache,
// drawing it stamps the current frame on it, and Tick moves the frame on and runs the sweeps that
// compare, evict and free. The tests share the cache arrays, the tick's static cursors and one
// hold array that keeps chosen values alive. A first Tick has to come before the statics are
// touched, and dead references have to be made before the arrays are seeded, because collecting
// steps frames that run the tick as well.
VNL_GLOBAL(cache_upkeep_test_hold);
VNL_FUNC(array_push);
VNL_FUNC(array_resize);
VNL_FUNC(ds_exists);
VNL_FUNC(ds_grid_create);
VNL_FUNC(gc_collect);
VNL_FUNC(vertex_buffer_exists);
VNL_FUNC(vertex_create_buffer);
VNL_FUNC(weak_ref_alive);
VNL_FUNC(weak_ref_create);

constexpr int32_t kDsGrid = 5;  // ds_type_grid

class CacheUpkeepTest : public element_test_support::ElementRun {
protected:
    // The base comes first: the frame and the array can only be made once the run is up. Each test
    // starts with an empty hold array, so nothing held by an earlier test stays alive.
    void SetUp() override {
        ElementRun::SetUp();
        vnl::Frame f("cache_upkeep_test", nullptr, nullptr);
        vnl::SetGlobal(vnl_global_cache_upkeep_test_hold, vnl::Array(f, {}));
    }
    void TearDown() override {
        vnl::SetGlobal(vnl_global_cache_upkeep_test_hold, vnl::Value());
        ElementRun::TearDown();
    }
    vnl::Value Get(const vnl::Value& text) { return Call(vnl_self_vnl_Script_ruzovazo, {text}); }
    void Tick(int32_t count = 1) {
        for (int32_t i = 0; i < count; ++i) Call(vnl_self_vnl_Script___ruzovazo_tick);
    }
    vnl::Value Member(const char* name) { return Field(Cache(), name); }
    // The cursors live in the tick function's static struct, which is filled by its first run, so
    // a test ticks once before it reads or sets them.
    vnl::Value TickStatic(const char* name) {
        return Field(vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_tick), name);
    }
    void SetTickStatic(const char* name, double value) {
        SetField(vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_tick), name, value);
    }
    // There is no release for a single value: what is pushed stays reachable until TearDown drops
    // the whole array.
    void Hold(const vnl::Value& value) {
        Call(vnl_fn_array_push, {vnl::GetGlobal(vnl_global_cache_upkeep_test_hold), value});
    }
    // The collection asked for runs at the next frame's collector step.
    void Collect() {
        Call(vnl_fn_gc_collect);
        ASSERT_EQ(harness_.StepFrames(2), 2);
    }
    // Compares object identity, not text, so a second element made for the same text does not
    // count as the first one.
    bool InCache(const vnl::Value& element) {
        const vnl::Value strong = Member("__ecache_array");
        for (int32_t i = 0; i < Length(strong); ++i)
            if (vnl::Index(strong, i).Object() == element.Object()) return true;
        return false;
    }
    // A weak reference whose struct the collector has freed.
    vnl::Value DeadReference() {
        // The owner lives only in the inner scope, so nothing refers to it when the collector
        // runs. The weak reference is a struct too and must be held before the collection, or it
        // would be freed along with its owner. The result stays held, so a test may push the same
        // one several times.
        vnl::Value weak;
        {
            const vnl::Value owner = vnl::Struct();
            weak = Call(vnl_fn_weak_ref_create, {owner});
        }
        Hold(weak);
        Collect();
        return weak;
    }
};

TEST_F(CacheUpkeepTest, AnElementDrawnAtFrame100IsKeptThrough110AndEvictedAt111) {
    Tick();  // the tick's statics are set
    // The next tick makes this 100, the frame that the draw below records. At 110 the element is
    // 10 frames old and stays; at 111 it is 11 frames old and goes.
    SetField(State(), "__frames", 99.0);
    Tick();
    const vnl::Value element = Get("Kept");
    Hold(element);
    On(element, "draw", {0.0, 0.0});
    ASSERT_EQ(Field(element, "__last_drawn").Real(), 100);
    for (int32_t frame = 101; frame <= 110; ++frame) {
        Tick();
        EXPECT_TRUE(InCache(element)) << frame;
    }
    Tick();
    EXPECT_FALSE(InCache(element)) << 111;
    EXPECT_FALSE(HasField(Member("__ecache_dict"), "default:Kept"));
    // Eviction only takes the element out of the cache. A flushed element would answer undefined
    // to draw, while this one must still work for whoever holds it.
    EXPECT_FALSE(Field(element, "__flushed").Bool());
    EXPECT_EQ(TickStatic("_ecache_list_index").Real(), 0);

    // Evicted but held: it draws again and stays out of the cache.
    EXPECT_NE(On(element, "draw", {0.0, 0.0}).Object(), nullptr);
    EXPECT_FALSE(InCache(element));
}

TEST_F(CacheUpkeepTest, AnElementNoLongerDrawnIsCollectedWithItsModelAndItsBuffersFreed) {
    const vnl::Value element = Get("Released");
    ASSERT_NE(On(element, "draw", {0.0, 0.0}).Object(), nullptr);
    EXPECT_TRUE(Field(Field(System(), "__generator_state"), "__element").IsUndefined())
        << "the generator state holds no element between builds";
    // The element and the model are watched through weak references only, so the test itself does
    // not keep them alive; the two references are what gets held.
    const vnl::Value weakElement = Call(vnl_fn_weak_ref_create, {element});
    const vnl::Value weakModel = Call(vnl_fn_weak_ref_create, {Field(element, "__model")});
    Hold(weakElement);
    Hold(weakModel);
    const vnl::Value ids = Member("__gc_vbuff_ids");
    ASSERT_GE(Length(ids), 1);
    // The ids are copied out as numbers because the sweep empties this same array in place, and
    // they are needed afterwards to ask whether the buffers are gone.
    std::vector<double> buffers;
    for (int32_t i = 0; i < Length(ids); ++i) buffers.push_back(vnl::Index(ids, i).Real());

    // Twelve frames without a draw pass the ten-frame limit. Only then can the collection free the
    // element and its model, and only after that can the sweep in the last three frames find the
    // buffers' references dead.
    ASSERT_EQ(harness_.StepFrames(12), 12);  // evicted by the tick
    Collect();
    ASSERT_EQ(harness_.StepFrames(3), 3);
    EXPECT_FALSE(Call(vnl_fn_weak_ref_alive, {weakElement}).Bool());
    EXPECT_FALSE(Call(vnl_fn_weak_ref_alive, {weakModel}).Bool());
    for (double id : buffers) EXPECT_FALSE(Call(vnl_fn_vertex_buffer_exists, {id}).Bool()) << id;
    EXPECT_EQ(Length(ids), 0);
}

TEST_F(CacheUpkeepTest, EachSweepVisitsTheSquareRootOfItsArrayAFrame) {
    Tick();
    for (int32_t i = 0; i < 100; ++i) Get("Many " + std::to_string(i));
    const int32_t all = Length(Member("__ecache_array"));
    ASSERT_GE(all, 100);
    // None of the elements is ever drawn. They stay for ten ticks and are old enough at the
    // eleventh, so exactly one walk has evicted: with 100 elements, ceil(sqrt(100)) = 10 go and 90
    // stay.
    Tick(11);
    const int32_t budget = int32_t(std::ceil(std::sqrt(double(all))));
    EXPECT_EQ(Length(Member("__ecache_array")), all - budget) << "one walk's budget evicted";
    // The budget shrinks with the array: from 90 the walks leave 80, 71, 62, 54 and so on,
    // reaching 0 after 15 ticks, so 20 are enough.
    Tick(20);
    EXPECT_EQ(Length(Member("__ecache_array")), 0);
    // The names' dictionary entries went with them; sweep 3 takes the names.
    Tick(40);
    EXPECT_EQ(Length(Member("__ecache_name_array")), 0);

    // Empty arrays end each walk at its first step with the cursor at 0.
    Tick();
    for (const char* cursor : {"_ecache_list_index", "_ecache_name_index"})
        EXPECT_EQ(TickStatic(cursor).Real(), 0) << cursor;
}

TEST_F(CacheUpkeepTest, BuffersAndGridsOfDeadPagesAreFreedWithBothEntries) {
    Tick();
    const vnl::Value page = vnl::Struct();
    Hold(page);
    const vnl::Value live = Call(vnl_fn_weak_ref_create, {page});
    const vnl::Value dead = DeadReference();
    // Emptied in place, since the tick works on these very arrays, and only after DeadReference
    // has stepped its frames. The lengths checked at the end then count nothing but the entries
    // pushed below.
    for (const char* name :
         {"__gc_vbuff_refs", "__gc_vbuff_ids", "__gc_grid_refs", "__gc_grid_ids"})
        Call(vnl_fn_array_resize, {Member(name), 0.0});
    const vnl::Value keptBuffer = Call(vnl_fn_vertex_create_buffer);
    const vnl::Value freedBuffer = Call(vnl_fn_vertex_create_buffer);
    const vnl::Value notWeakBuffer = Call(vnl_fn_vertex_create_buffer);
    const vnl::Value keptGrid = Call(vnl_fn_ds_grid_create, {2.0, 2.0});
    const vnl::Value freedGrid = Call(vnl_fn_ds_grid_create, {2.0, 2.0});
    // A reference and its id share an index in two parallel arrays. The dead entry is in the
    // middle here and first among the grids, so removal is tried at different positions.
    const std::pair<vnl::Value, vnl::Value> buffers[] = {
        {live, keptBuffer}, {dead, freedBuffer}, {vnl::Value(0.0), notWeakBuffer}};
    for (const auto& [ref, id] : buffers) {
        Call(vnl_fn_array_push, {Member("__gc_vbuff_refs"), ref});
        Call(vnl_fn_array_push, {Member("__gc_vbuff_ids"), id});
    }
    const std::pair<vnl::Value, vnl::Value> grids[] = {{dead, freedGrid}, {live, keptGrid}};
    for (const auto& [ref, id] : grids) {
        Call(vnl_fn_array_push, {Member("__gc_grid_refs"), ref});
        Call(vnl_fn_array_push, {Member("__gc_grid_ids"), id});
    }
    Tick(30);
    EXPECT_TRUE(Call(vnl_fn_vertex_buffer_exists, {keptBuffer}).Bool());
    EXPECT_FALSE(Call(vnl_fn_vertex_buffer_exists, {freedBuffer}).Bool());
    EXPECT_FALSE(Call(vnl_fn_vertex_buffer_exists, {notWeakBuffer}).Bool())
        << "not a weak reference: not alive";
    // Data structure ids are counted separately for each type, so the question needs the type as
    // well as the id.
    EXPECT_TRUE(Call(vnl_fn_ds_exists, {keptGrid, double(kDsGrid)}).Bool());
    EXPECT_FALSE(Call(vnl_fn_ds_exists, {freedGrid, double(kDsGrid)}).Bool());
    for (const char* name :
         {"__gc_vbuff_refs", "__gc_vbuff_ids", "__gc_grid_refs", "__gc_grid_ids"})
        EXPECT_EQ(Length(Member(name)), 1) << name;
    // The survivor's id must still be the one pushed with the live reference; removing from only
    // one of the two arrays, or at different places, would pair it with the wrong resource.
    EXPECT_EQ(vnl::Index(Member("__gc_vbuff_ids"), 0).Real(), keptBuffer.Real());
    EXPECT_EQ(vnl::Index(Member("__gc_grid_ids"), 0).Real(), keptGrid.Real());
}

TEST_F(CacheUpkeepTest, TheWeakSweepChecksOneEntryAFrameFromIndexOne) {
    Tick();
    const vnl::Value weaks = Member("__ecache_weak_array");
    const vnl::Value live = vnl::Struct();
    Hold(live);
    const vnl::Value alive = Call(vnl_fn_weak_ref_create, {live});
    const vnl::Value dead = DeadReference();
    Call(vnl_fn_array_resize, {weaks, 0.0});
    for (const vnl::Value& entry : {dead, dead, alive}) Call(vnl_fn_array_push, {weaks, entry});
    SetTickStatic("_ecache_weak_index", 0);
    // As though the three were there at the frame before: none was added.
    SetTickStatic("_ecache_weak_size", 3);
    // The cursor moves before it checks: (0 + 1) mod 3 = 1, so the dead entry at index 0 is passed
    // over this time.
    Tick();
    ASSERT_EQ(Length(weaks), 2) << "index 1 first";
    EXPECT_EQ(vnl::Index(weaks, 1).Object(), alive.Object()) << "the live entry moved into index 1";
    Tick();  // (1 + 1) mod 2 = 0: the first dead one
    ASSERT_EQ(Length(weaks), 1);
    Tick();
    EXPECT_EQ(Length(weaks), 1) << "a single live entry, checked at index 0, stays";

    Call(vnl_fn_array_resize, {weaks, 0.0});
    Call(vnl_fn_array_push, {weaks, dead});
    SetTickStatic("_ecache_weak_index", 0);
    SetTickStatic("_ecache_weak_size", 1);
    // With one entry (0 + 1) mod 1 = 0, so the cursor still lands on it.
    Tick();
    EXPECT_EQ(Length(weaks), 0) << "a single entry is checked at index 0";
}

// Two new texts a frame add two weak references a frame: the sweep checks
// as many as were added, so references of texts that died do not pile up
// (one check a frame left the array a reference longer every frame).
TEST_F(CacheUpkeepTest, TheWeakSweepKeepsUpWithSeveralNewTextsAFrame) {
    Tick();
    const vnl::Value weaks = Member("__ecache_weak_array");
    const vnl::Value dead = DeadReference();
    Call(vnl_fn_array_resize, {weaks, 0.0});
    // The remembered size must follow the emptied array. The tick takes growth since its last run
    // as the number of new entries, and a larger stale size would hide the pushes below.
    SetTickStatic("_ecache_weak_size", 0);
    for (int32_t frame = 0; frame < 200; ++frame) {
        Call(vnl_fn_array_push, {weaks, dead});
        Call(vnl_fn_array_push, {weaks, dead});
        Tick();
    }
    EXPECT_LE(Length(weaks), 2);
}

TEST_F(CacheUpkeepTest, ModelNamesLeaveOnceTheirModelIsGone) {
    Tick();
    const vnl::Value element = Get("Named");
    On(element, "build", {false});
    const vnl::Value names = Member("__mcache_name_array");
    // Counted relative to what is there, so names of other models do not disturb the test.
    const int32_t built = Length(names);
    ASSERT_GE(built, 1);
    // The model stays alive as long as anything reachable leads to it, so the flush, the emptied
    // element array and the cleared field cut those paths before the collection. The name and its
    // dictionary entry may then leave together.
    On(element, "flush");
    Call(vnl_fn_array_resize, {Member("__ecache_array"), 0.0});
    SetField(element, "__model", vnl::Value());
    Collect();
    Tick(10);
    EXPECT_EQ(Length(names), built - 1);
    EXPECT_EQ(Length(Call(vnl_fn_variable_struct_get_names, {Member("__mcache_dict")})), built - 1);
}

TEST_F(CacheUpkeepTest, FlushEverythingEmptiesTheCachesAndFreesEveryResource) {
    Tick();
    // The first call clears whatever the cache already holds; the second one then meets empty
    // arrays.
    Call(vnl_self_vnl_Script_ruzovazo_flush_everything);
    Call(vnl_self_vnl_Script_ruzovazo_flush_everything);  // empty: nothing to do
    const vnl::Value cached = Get("Flushed");
    Hold(cached);
    On(cached, "draw", {0.0, 0.0});
    const vnl::Value evicted = Get("Evicted");
    Hold(evicted);
    On(evicted, "draw", {0.0, 0.0});
    const vnl::Value buffers = Member("__gc_vbuff_ids");
    ASSERT_GE(Length(buffers), 2);
    const vnl::Value buffer = vnl::Index(buffers, 0);
    // Flushing takes the element out of the cache at once, and resetting the flag gives it the
    // state of an evicted one without waiting out the frames.
    On(evicted, "flush");
    SetField(evicted, "__flushed", false);  // held by the game only, as an evicted element is

    Call(vnl_self_vnl_Script_ruzovazo_flush_everything);
    EXPECT_FALSE(Call(vnl_fn_vertex_buffer_exists, {buffer}).Bool());
    for (const char* name :
         {"__ecache_array", "__ecache_name_array", "__mcache_name_array", "__gc_vbuff_refs",
          "__gc_vbuff_ids", "__gc_grid_refs", "__gc_grid_ids"})
        EXPECT_EQ(Length(Member(name)), 0) << name;
    for (const char* name : {"__ecache_dict", "__mcache_dict"})
        EXPECT_EQ(Length(Call(vnl_fn_variable_struct_get_names, {Member(name)})), 0) << name;
    EXPECT_GE(Length(Member("__ecache_weak_array")), 2) << "left to the tick";

    EXPECT_TRUE(Field(cached, "__flushed").Bool());
    EXPECT_TRUE(On(cached, "draw", {0.0, 0.0}).IsUndefined());
    EXPECT_NE(Get("Flushed").Object(), cached.Object());
    EXPECT_FALSE(Field(evicted, "__flushed").Bool()) << "not in the cache, not flushed";
    // The evicted element still refers to its old model after everything was flushed; the draw has
    // to notice this and build another instead of using freed buffers.
    const vnl::Value old = Field(evicted, "__model");
    EXPECT_NE(On(evicted, "draw", {0.0, 0.0}).Object(), nullptr);
    EXPECT_NE(Field(evicted, "__model").Object(), old.Object()) << "a new model";
    // Only the evicted element's new model is listed: the element that Get made for the flushed
    // text has not been built.
    EXPECT_EQ(Length(Member("__mcache_name_array")), 1);
}

TEST_F(CacheUpkeepTest, RefreshEverythingRefreshesEachLiveElementOnceAndDropsTheDead) {
    Tick();
    const vnl::Value weaks = Member("__ecache_weak_array");
    const vnl::Value dead = DeadReference();
    Call(vnl_fn_array_resize, {weaks, 0.0});
    const vnl::Value first = Get("First");
    const vnl::Value second = Get("Second");
    const vnl::Value unbuilt = Get("Unbuilt");
    On(first, "build", {false});
    On(second, "build", {false});
    // Two dead entries side by side at the end: a loop that moved on after each removal could skip
    // the second. The array now holds three live and two dead references.
    Call(vnl_fn_array_push, {weaks, dead});
    Call(vnl_fn_array_push, {weaks, dead});
    const vnl::Value firstModel = Field(first, "__model");
    const vnl::Value secondModel = Field(second, "__model");
    const int32_t names = Length(Member("__mcache_name_array"));

    Call(vnl_self_vnl_Script_ruzovazo_refresh_everything);
    EXPECT_EQ(Length(weaks), 3) << "the dead references removed in one call";
    EXPECT_TRUE(Field(firstModel, "__flushed").Bool());
    EXPECT_TRUE(Field(secondModel, "__flushed").Bool());
    EXPECT_NE(Field(first, "__model").Object(), firstModel.Object());
    EXPECT_NE(Field(second, "__model").Object(), secondModel.Object());
    EXPECT_TRUE(Field(unbuilt, "__model").IsUndefined()) << "no model cached: nothing built";
    // No tick runs in between, so the two old names are still listed beside the two new ones; an
    // element refreshed twice would add more.
    EXPECT_EQ(Length(Member("__mcache_name_array")), names + 2) << "each live element rebuilt once";
}

}  // namespace cache_upkeep_test

// Destroys in rollback mode and what a load does with them, in the real
// start-up with no service faked: a managed instance destroyed while the mode
// is set stays pending until the confirmed frame reaches its stamp, an
// unmanaged one goes at once; a load brings back one destroyed after the
// save, keeps pending one destroyed at or before the saved frame, runs only
// the clean-up of one made after the save; a matched instance whose layer id
// moved without its element is put back on one layer; a path record the save
// did not have is kept.
#include <string>
#include <vector>

#include "runner/app/run_command.h"
#include "runner/core/memory_manager.h"
#include "runner/core/room.h"
#include "runner/rollback/state_reader.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/rollback_state.h"
#include "tests/rollback/state/state_test_support.h"

namespace state_pending_test {

using namespace rbstate;

// The first two are managed instances and kPlain is not. kOtherLayer is the layer PendingGame
// adds; the instances start on layer 1.
constexpr int32_t kA = 100001;
constexpr int32_t kB = 100002;
constexpr int32_t kPlain = 100003;
constexpr int32_t kOtherLayer = 2;

// What the events did, in order: "destroy:<id>", "cleanup:<id>".
std::vector<std::string> g_events;

// Adds the id to the text, so a test can count the events of one instance apart from those of the
// others.
void Note(const char* what, CInstance* self) { g_events.push_back(std::string(what) + ":" + std::to_string(self->id)); }
void OnDestroy(CInstance* self, CInstance*) { Note("destroy", self); }
void OnCleanUp(CInstance* self, CInstance*) { Note("cleanup", self); }

// The order matters: the last number of an event entry in PendingGame is an index into this table,
// so moving a row would bind an event to the wrong function.
ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_managed_Destroy_0", reinterpret_cast<CompiledFunction>(OnDestroy), nullptr},
    {"vnl_Object_obj_managed_CleanUp_0", reinterpret_cast<CompiledFunction>(OnCleanUp), nullptr},
    {"vnl_Object_obj_plain_Destroy_0", reinterpret_cast<CompiledFunction>(OnDestroy), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// Extends the shared game with the events that write to g_events and with a second layer, which
// gives a matched instance somewhere to move to.
databuild::Description PendingGame() {
    databuild::Description game = StateGame(true);
    (*game.objects)[0].events = {{1, 0, 0}, {12, 0, 1}};
    (*game.objects)[1].events = {{1, 0, 2}};
    databuild::LayerRecord other;
    other.name = "Other";
    other.id = kOtherLayer;
    other.depth = 100;
    (*game.rooms)[0].layers.push_back(other);
    return game;
}

int32_t Count(const std::string& event) {
    int32_t n = 0;
    for (const std::string& e : g_events) n += e == event ? 1 : 0;
    return n;
}

// Walks the raw list and ignores the flags, so it also finds a pending instance that
// Instance_ExistsCall reports as gone.
bool InRoomList(int32_t id) {
    for (CInstance* i = Room_Current->activeInstances.first; i != nullptr; i = i->roomNext) {
        if (i->id == id) return true;
    }
    return false;
}

struct Saved {
    std::vector<uint8_t> bytes;
    std::vector<int32_t> ids;
};

// The frame is passed in and does not come from the running frame counter; a later load makes it
// the current frame. The ids are copied without the count at ids[0].
Saved SaveAt(int64_t frame) {
    uint8_t* bytes = nullptr;
    int32_t size = 0, count = 0;
    int32_t* ids = nullptr;
    const uint8_t inputs[1] = {0};
    EXPECT_TRUE(Rollback_SaveGameState(frame, 0, inputs, 1, &bytes, &size, &ids, &count));
    Saved saved{std::vector<uint8_t>(bytes, bytes + size), std::vector<int32_t>(ids + 1, ids + 1 + count)};
    MemoryManager_Free(bytes);
    MemoryManager_Free(ids);
    return saved;
}

// Passes one input byte to match SaveAt, since the state does not hold how many there are.
bool Load(const Saved& saved) {
    uint8_t inputs[1] = {};
    int64_t frame = 0;
    return Rollback_LoadGameState(saved.bytes.data(), int32_t(saved.bytes.size()), saved.ids.data(),
                                  int32_t(saved.ids.size()), inputs, 1, &frame);
}

// The frames, the mode and g_events are global, so they are set for each test and the frames and
// mode are put back afterwards.
class RollbackPending : public ::testing::Test {
protected:
    RollbackPending() : run_(Descriptor) {}
    void SetUp() override {
        g_events.clear();
        // The game starts before the mode is switched on, so the room is set up outside rollback
        // mode.
        ASSERT_TRUE(run_.Start(PendingGame()));
        // With the current frame at 10 and the confirmed one at 0, a managed instance destroyed
        // now gets stamp 10 and waits until the test raises the confirmed frame.
        Run_SetCurrentFrame(10);
        Run_SetConfirmedFrame(0);
        Run_SetRollbackMode(true);
    }
    void TearDown() override {
        Run_SetRollbackMode(false);
        Run_SetConfirmedFrame(0);
        Run_SetCurrentFrame(0);
    }
    static CInstance* Find(int32_t id) { return Instance_FindById(id); }

    ManifestGameRun run_;
};

TEST_F(RollbackPending, AManagedInstanceWaitsForTheConfirmedFrameAnUnmanagedOneGoesAtOnce) {
    CInstance* a = Find(kA);
    // The true asks for the destroy event. The request is kept in its own flag, because the event
    // runs only when the pending destroy completes.
    Instance_DestroyCall(kA, nullptr, nullptr, true);
    Instance_Destroy(a);  // a second destroy changes nothing
    EXPECT_NE(a->instanceFlags & INSTANCE_FLAG_DELAYED_DESTROY, 0u);
    EXPECT_NE(a->instanceFlags & INSTANCE_FLAG_DELAYED_DESTROY_EVENT, 0u);
    EXPECT_EQ(a->delayedDestroyFrame, 10);
    Instance_DestroyCall(kPlain, nullptr, nullptr, true);
    EXPECT_EQ(Count("destroy:100003"), 1) << "unmanaged: at once";
    // Moves on one frame so that kB gets stamp 11. Confirming frame 10 then completes kA alone.
    Run_SetCurrentFrame(11);
    Instance_DestroyCall(kB, nullptr, nullptr, false);

    run_.harness.StepFrames(2);
    EXPECT_EQ(Find(kPlain), nullptr);
    EXPECT_EQ(Find(kA), a) << "still in the room";
    EXPECT_TRUE(InRoomList(kA));
    EXPECT_FALSE(Instance_ExistsCall(kA, nullptr, nullptr)) << "but skipped";
    // Neither event may run while the destroy is pending, because a load could still undo it.
    EXPECT_EQ(Count("destroy:100001") + Count("cleanup:100001"), 0);

    // A stamp equal to the confirmed frame is enough: 10 reaches kA's 10 but not kB's 11.
    Run_SetConfirmedFrame(10);
    run_.harness.StepFrames(1);
    EXPECT_EQ(Find(kA), nullptr) << "freed once its frame is confirmed";
    EXPECT_EQ(Count("destroy:100001"), 1);
    EXPECT_EQ(Count("cleanup:100001"), 1);
    ASSERT_NE(Find(kB), nullptr) << "stamped 11: still waiting";
    EXPECT_EQ(Count("cleanup:100002"), 0);

    Run_SetConfirmedFrame(11);
    // Steps more frames than the destroy needs, so an event that ran again would show in the
    // counts.
    run_.harness.StepFrames(3);
    EXPECT_EQ(Find(kB), nullptr);
    EXPECT_EQ(Count("destroy:100002"), 0) << "destroyed without its destroy event";
    EXPECT_EQ(Count("cleanup:100002"), 1);
    EXPECT_EQ(Count("destroy:100001"), 1) << "once";
}

// An instance that is not in the saved list is judged by its stamp. One stamped at or before the
// saved frame stays pending; one without a stamp was made later and is destroyed by the load.
TEST_F(RollbackPending, ALoadBringsBackWhatWasDestroyedAfterTheSaveAndKeepsWhatWasDestroyedBefore) {
    // kB destroyed at frame 10, the state saved at 12 (kB pending, not listed).
    Instance_DestroyCall(kB, nullptr, nullptr, true);
    Run_SetCurrentFrame(12);
    Find(kA)->x = 40;
    // The list holds kA alone, because kB is already pending. kB's stamp of 10, not above 12, is
    // what keeps the load from taking it for a later instance.
    const Saved saved = SaveAt(12);
    // After the save: kA destroyed (pending at 13), one made (managed).
    Run_SetCurrentFrame(13);
    Instance_DestroyCall(kA, nullptr, nullptr, true);
    CInstance* late = Command_CreateInstanceDepth(0, 0, 0, 0, nullptr);
    const int32_t lateId = late->id;
    // A pending instance can still be found and written to. The load has to replace this 99 with
    // the saved 40.
    Find(kA)->x = 99;

    ASSERT_TRUE(Load(saved));
    EXPECT_EQ(Run_GetCurrentFrame(), 12) << "the load sets the saved frame";
    CInstance* a = Find(kA);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->instanceFlags & (INSTANCE_FLAG_DELAYED_DESTROY | INSTANCE_FLAG_DESTROYED), 0u)
        << "alive again from its record";
    EXPECT_EQ(a->x, 40.0f);
    EXPECT_TRUE(Instance_ExistsCall(kA, nullptr, nullptr));
    EXPECT_NE(Find(kB)->instanceFlags & INSTANCE_FLAG_DELAYED_DESTROY, 0u) << "destroyed at or before the save";
    EXPECT_EQ(Find(kB)->instanceFlags & INSTANCE_FLAG_DESTROYED, 0u);
    // The clean-up runs inside the load, before another frame is stepped, and the destroy event is
    // left out.
    EXPECT_EQ(Count("cleanup:" + std::to_string(lateId)), 1) << "made after the save";
    EXPECT_EQ(Count("destroy:" + std::to_string(lateId)), 0);

    // Frame 13 covers kB's stamp of 10 and also the stamp kA had before the load. If kA's had
    // survived, kA would be freed in this step.
    Run_SetConfirmedFrame(13);
    run_.harness.StepFrames(1);
    EXPECT_EQ(Find(lateId), nullptr);
    EXPECT_EQ(Find(kB), nullptr) << "the pending destroy completes";
    EXPECT_EQ(Count("destroy:100002"), 1);
    EXPECT_EQ(Count("destroy:100001") + Count("cleanup:100001"), 0) << "the undone destroy never happens";
    ASSERT_NE(Find(kA), nullptr);
}

// The saved frame is 10 and the stamp 11, so at the saved frame this destroy had not happened, and
// neither had the creation. Keeping it pending would leave an instance the saved room never had.
TEST_F(RollbackPending, APendingDestroyStampedAfterTheSavedFrameIsUndoneByDestroyingAtOnce) {
    const Saved saved = SaveAt(10);
    // Made and destroyed after the save: pending from frame 11, not listed.
    Run_SetCurrentFrame(11);
    CInstance* late = Command_CreateInstanceDepth(0, 0, 0, 0, nullptr);
    const int32_t lateId = late->id;
    Instance_Destroy(late);
    ASSERT_NE(late->instanceFlags & INSTANCE_FLAG_DELAYED_DESTROY, 0u);

    ASSERT_TRUE(Load(saved));
    // late can still be read here, because the object is removed by the frame step further down.
    EXPECT_NE(late->instanceFlags & INSTANCE_FLAG_DESTROYED, 0u);
    EXPECT_EQ(late->instanceFlags & INSTANCE_FLAG_DELAYED_DESTROY, 0u);
    EXPECT_EQ(Count("cleanup:" + std::to_string(lateId)), 1);
    EXPECT_EQ(Count("destroy:" + std::to_string(lateId)), 0);
    // Confirms the old stamp. A pending destroy left behind by the load would run the clean-up a
    // second time here.
    Run_SetConfirmedFrame(11);
    run_.harness.StepFrames(1);
    EXPECT_EQ(Find(lateId), nullptr);
    EXPECT_EQ(Count("cleanup:" + std::to_string(lateId)), 1) << "its clean-up ran once";
}

TEST_F(RollbackPending, AMatchedInstanceWhoseLayerIdMovedIsPutOnThatLayer) {
    Run_SetRollbackMode(false);
    // Saved while both instances are on layer 1. The 2 expected for a therefore comes from its
    // live id and not from the saved layer.
    const Saved saved = SaveAt(10);
    CInstance* a = Find(kA);
    CInstance* b = Find(kB);
    // Asks the room which layer holds the element. That is kept apart from the instance's own
    // layer field, so the two can disagree after the next lines.
    ASSERT_EQ(Room_Current->GetInstanceLayerId(kA), 1);
    a->layer = kOtherLayer;  // the id changed, the element stayed
    b->layer = 77;           // a layer the room does not have

    ASSERT_TRUE(Load(saved));
    EXPECT_EQ(a->layer, kOtherLayer);
    EXPECT_EQ(Room_Current->GetInstanceLayerId(kA), kOtherLayer) << "the element follows the id";
    EXPECT_NE(a->instanceFlags & INSTANCE_FLAG_ON_LAYER, 0u);
    // No layer has id 77, so the element stays where it is and the instance's field is corrected
    // to match it.
    EXPECT_EQ(b->layer, 1) << "no such layer: the id of the layer holding it";
    EXPECT_EQ(Room_Current->GetInstanceLayerId(kB), 1);
}

TEST_F(RollbackPending, APathRecordMadeAfterTheSaveKeepsItsContentAndOneSavedIsClamped) {
    CInstance* a = Find(kA);
    CInstance* b = Find(kB);
    // The path record does not exist until something needs it; the setter below makes it. For a
    // that happens after the save, so the state holds none for it.
    ASSERT_EQ(a->pathTimeline, nullptr);
    b->SetPathPosition(0.5f);
    // Written straight into the field to get past the setter, so the state really contains 2.5 and
    // the load has to bring it down to 1.
    b->pathTimeline->pathPositionPrevious = 2.5f;  // out of range in the state
    b->pathTimeline->pathSpeed = 3;
    const Saved saved = SaveAt(10);
    a->SetPathPosition(0.25f);
    a->pathTimeline->pathSpeed = 7;
    // Changed after the save, so the 3 found below can come only from the state.
    b->pathTimeline->pathSpeed = 9;

    ASSERT_TRUE(Load(saved));
    ASSERT_NE(a->pathTimeline, nullptr) << "absent at the save: left as it is";
    EXPECT_EQ(a->pathTimeline->pathPosition, 0.25f);
    EXPECT_EQ(a->pathTimeline->pathSpeed, 7.0f);
    EXPECT_EQ(b->pathTimeline->pathSpeed, 3.0f);
    EXPECT_EQ(b->pathTimeline->pathPosition, 0.5f);
    EXPECT_EQ(b->pathTimeline->pathPositionPrevious, 1.0f) << "through the clamping setter";
}

}  // namespace state_pending_test

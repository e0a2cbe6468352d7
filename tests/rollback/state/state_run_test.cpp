// Saved states of a running game, in the real start-up with no service
// faked: a room of managed walkers whose Step events move them, count their
// steps, extend a trail, draw random numbers and refer to each other, beside
// an unmanaged instance with a Step event of its own and a deactivated
// walker. The states two runs save after the same frame are byte-equal and
// hold the live walkers only.
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/lib/random.h"
#include "runner/vm/code_interface.h"
#include "tests/rollback/state/state_test_support.h"

namespace state_run_test {

using namespace rbstate;

// WalkerStep finds a walker's neighbour as its own id plus one, so these ids must run on without a
// gap and the last one must be its wrap-around case.
constexpr int32_t kWalkers[] = {100001, 100002, 100003};
constexpr int32_t kSleeper = 100004;
constexpr int32_t kLoner = 100005;

void SetNumber(CInstance* self, const char* name, double value) {
    self->AddReal(Variable_FindOrAddName(name), value, 0);
}

// A member that is missing or not a real reads as 0, so a counter needs no set-up: the first Step
// finds no "steps" and stores 0 + 1.
double Number(CInstance* self, const char* name) {
    const RValue* cell = self->FindMember(Variable_FindOrAddName(name));
    return cell != nullptr && RValue_Kind(cell) == VALUE_REAL ? cell->real : 0;
}

void WalkerStep(CInstance* self, CInstance*) {
    self->SetPosition(self->x + 1, self->y + 0.5f);
    SetNumber(self, "steps", Number(self, "steps") + 1);
    // A draw advances the generator, so two runs give equal bytes only if both start from the same
    // generator state and their walkers step in the same order.
    SetNumber(self, "luck", double(Random_Int(1000)));
    self->AddString(Variable_FindOrAddName("motto"), "вперёд", 0);
    const int32_t trailSlot = Variable_FindOrAddName("trail");
    const RValue* trail = self->FindMember(trailSlot);
    if (trail == nullptr || RValue_Kind(trail) != VALUE_ARRAY) {
        RValue fresh{};
        Array_FromReals(&fresh, nullptr, 0);
        self->AddRValue(trailSlot, &fresh, 0);
        RValue_Free(&fresh);
    }
    const RValue x = RValue_MakeReal(self->x);
    // The cell is fetched again since trail is still null on a walker's first step. After five
    // steps the first walker's array holds 11, 12, 13, 14, 15.
    Array_PushValue(ZQObjectBase_GetOrCreateMember(self, trailSlot), &x);
    RValue next{};
    // The references form a ring, 100001 to 100002 to 100003 and back to 100001; the wrap keeps
    // the last walker from pointing at the sleeper, 100004.
    RValue_InitRef(&next, REF_INSTANCE, self->id == kWalkers[2] ? kWalkers[0] : self->id + 1);
    self->AddRValue(Variable_FindOrAddName("next"), &next, 0);
    RValue loner{};
    RValue_InitRef(&loner, REF_INSTANCE, kLoner);
    self->AddRValue(Variable_FindOrAddName("loner"), &loner, 0);
}

void LonerStep(CInstance* self, CInstance*) { SetNumber(self, "alone", Number(self, "alone") + 1); }

ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_walker_Step_0", reinterpret_cast<CompiledFunction>(WalkerStep), nullptr},
    {"vnl_Object_obj_loner_Step_0", reinterpret_cast<CompiledFunction>(LonerStep), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

databuild::Description WalkersGame() {
    databuild::ObjectDescription walker;
    walker.name = "obj_walker";
    walker.managed = true;
    walker.events = {{3, 0, 0}};
    databuild::ObjectDescription loner;
    loner.name = "obj_loner";
    loner.events = {{3, 0, 1}};
    databuild::Description game = OneRoomGame({walker, loner});
    auto& room = (*game.rooms)[0];
    room.instances.clear();
    // The room lists its instances twice, in full and by id in the layer, so both lists are
    // emptied here and filled together below.
    room.layers[0].instances.clear();
    int32_t x = 10;
    for (int32_t id : {kWalkers[0], kWalkers[1], kWalkers[2], kSleeper, kLoner}) {
        databuild::RoomInstance instance;
        instance.id = id;
        // The sleeper is a managed walker like the first three, so only its deactivation can keep
        // it out of the saved ids.
        instance.objectIndex = id == kLoner ? 1 : 0;
        instance.x = x;
        instance.y = 2 * x;
        x += 10;
        room.instances.push_back(instance);
        room.layers[0].instances.push_back(id);
    }
    return game;
}

struct SavedRun {
    std::vector<uint8_t> state;
    std::vector<uint8_t> stateBefore;  // one frame earlier
    std::vector<int32_t> ids;
    std::vector<uint8_t> random;
};

std::vector<uint8_t> Save(int32_t frame, std::vector<int32_t>* idList) {
    const uint8_t inputs[] = {0x5A, 0xA5};
    uint8_t* bytes = nullptr;
    int32_t size = 0, count = 0;
    int32_t* ids = nullptr;
    EXPECT_TRUE(Rollback_SaveGameState(frame, 0, inputs, 2, &bytes, &size, &ids, &count));
    std::vector<uint8_t> state(bytes, bytes + size);
    // count leaves out the leading entry, which is the count itself: for three walkers count is 3
    // and four numbers are copied.
    if (idList != nullptr) *idList = std::vector<int32_t>(ids, ids + count + 1);
    MemoryManager_Free(bytes);
    MemoryManager_Free(ids);
    return state;
}

// Results go out through a parameter because ASSERT_TRUE needs a function returning void. The game
// run is local, so the first game is torn down before the second starts.
void RunWalkers(SavedRun& out) {
    ManifestGameRun run(Descriptor);
    ASSERT_TRUE(run.Start(WalkersGame()));
    Instance_FindById(kSleeper)->Deactivate();
    run.harness.StepFrames(4);
    out.stateBefore = Save(4, nullptr);
    run.harness.StepFrames(1);
    out.state = Save(5, &out.ids);
    RandomSnapshot random;
    Random_SaveState(&random);
    const auto* raw = reinterpret_cast<const uint8_t*>(&random);
    out.random.assign(raw, raw + sizeof random);
    EXPECT_EQ(Number(Instance_FindById(kWalkers[0]), "steps"), 5);
    EXPECT_EQ(Number(Instance_FindById(kLoner), "alone"), 5);
}

TEST(RollbackStateRun, TwoRunsSaveTheSameBytesAfterTheSameFrameHoldingTheLiveManagedInstances) {
    SavedRun first, second;
    RunWalkers(first);
    RunWalkers(second);
    // Two empty states would compare equal, so this has to come first.
    ASSERT_FALSE(first.state.empty());
    EXPECT_EQ(first.state, second.state);
    EXPECT_NE(first.state, first.stateBefore) << "the Step events changed the state";
    EXPECT_EQ(first.ids, (std::vector<int32_t>{3, kWalkers[0], kWalkers[1], kWalkers[2]}));
    EXPECT_EQ(std::vector<uint8_t>(first.state.begin(), first.state.begin() + 16),
              Bytes().U64(5).S32(0).S32(3).bytes);
    // The state ends with the two input bytes passed by Save and then the generator's 72 bytes,
    // which must also be the size of RandomSnapshot.
    const size_t tail = 2 + 72;
    EXPECT_EQ(std::vector<uint8_t>(first.state.end() - tail, first.state.end() - 72),
              (std::vector<uint8_t>{0x5A, 0xA5}));
    EXPECT_EQ(std::vector<uint8_t>(first.state.end() - 72, first.state.end()), first.random);
}

}  // namespace state_run_test

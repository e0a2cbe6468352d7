// The garbage collector of script objects: a generational, incremental,
// non-moving mark and sweep over the table of every registered object, with
// five generations, remembered sets kept up by the write barrier, a per-frame
// time budget, dispose methods, slot compaction with promotion, and the
// OwnerStack through which value copies find their owner. Main thread only;
// dead objects are released on the collector's thread (gc_thread.h).
#pragma once

#include <cstdint>
#include <vector>

#include "runner/core/object.h"
#include "runner/core/object_hash_set.h"
#include "runner/core/object_kinds.h"

constexpr int32_t GC_GENERATION_COUNT = 5;
// Marking generation outside marking.
constexpr int32_t GC_NOT_MARKING = 5;

// Collection states.
constexpr int32_t GC_STATE_IDLE = 0;
constexpr int32_t GC_STATE_MARKING = 1;
constexpr int32_t GC_STATE_DISPOSED = 2;  // finished without freeing: dispose methods ran
constexpr int32_t GC_STATE_COMPACTING = 3;  // dead objects freed; the slot compaction goes on over steps
constexpr int32_t GC_STATE_FREEING = 4;     // swept; the dead go to the collector's thread over steps
// Marked; the sweep goes on over steps. The write barrier still greys as
// while marking, and each step marks what it greyed before sweeping on.
constexpr int32_t GC_STATE_SWEEPING = 5;

// One generation's record.
struct GCGeneration {
    ObjectHashSet* remembered;       // capacity 16 at start
    ZQObjectBase** roots;            // extra roots of a collection of this generation
    int32_t rootCount;
    int32_t rootCapacity;
    int32_t rootGeneration;
    int32_t lowestSlot;              // INT32_MAX when none
    int32_t highestSlot;             // -1 when none
    int32_t lastCollectionFrame;     // -1 never
    int32_t referenceMarked;
    int32_t referenceFreed;
    int32_t marked;
    int32_t freed;
    float referenceRatio;            // 4096 when none
    int32_t previousAge;
    int32_t age;
    int32_t referenceGeneration;
    int64_t collectionTime;          // microseconds, summed over steps; -1 at start
    int64_t previousCollectionTime;

    // Hands the remembered entries to the set's callback, empties the set
    // and the roots and resets the statistics.
    void Reset();
    // Widens the slot range to take in slot.
    void ExtendSlotRange(int32_t slot);
    // Enters the object in the remembered set.
    void AddRemembered(ZQObjectBase* object);
    // Marks the object remembered in several sets, then AddRemembered.
    void RememberAlways(ZQObjectBase* object);
    // Takes the object out of the remembered set; null is ignored.
    void RemoveObject(ZQObjectBase* object);
    // Appends a root (without force only one of the root generation).
    void AddRoot(ZQObjectBase* object, bool force);
};

// The table of every registered object, one slot each.
struct GCSlotTable {
    ZQObjectBase** objects;   // null for a free slot
    int32_t capacity;
    int32_t usedCount;
    int32_t searchHint;
    int32_t* freeRanges;      // (first, last) pairs used as a stack
    int32_t freeRangeInts;
    int32_t freeRangeCapacity;
    uint32_t* usedBits;
    int32_t usedBitWords;
    // No slot below this is handed out (a compaction in progress owns them).
    int32_t allocationFloor;

    // Enters an object and answers its slot (growing the table when full).
    int32_t Add(ZQObjectBase* object);
    // Frees the object's slot; the object's slot becomes -1.
    void Release(ZQObjectBase* object);
    // True when slot holds an object.
    bool IsUsed(int32_t slot) const { return (usedBits[slot >> 5] >> (slot & 31) & 1u) != 0; }
};

// One entry of the mark list.
struct GCMarkEntry {
    ZQObjectBase* object;
    bool force;
};

// The collector's state (one per process).
struct GCCollector {
    uint32_t collectionNumber = 1;
    int32_t state = GC_STATE_IDLE;
    int32_t markingGeneration = GC_NOT_MARKING;
    int32_t collectedGeneration = 0;
    int32_t nextGeneration = 0;
    int32_t lastCollectedGeneration = 0;
    int32_t frameCounter = 0;
    int32_t droppedHint = -1;
    int32_t allocationGeneration = 0;
    bool enabled = true;
    bool collectRequested = false;
    int64_t targetFrameTime = 100;    // microseconds; negative: adaptive budget
    bool multithreaded = true;
    bool threadInUse = true;
    int32_t sweepBegin = 0;
    int32_t sweepEnd = 0;
    std::vector<GCMarkEntry> markList;
    int32_t markStart = 0;
    int32_t markedCount = 0;
    std::vector<uint32_t> liveBits;
    // Marking's per-step work quota follows the allocation per frame step:
    // the slots in use at the last marking step and the frame steps taken
    // then (steps of a sweep or a compaction come between two collections'
    // marking steps).
    float workQuotaAverage = 0;
    int32_t previousUsedCount = -1;
    uint32_t frameSteps = 0;          // wraps; differences stay right
    uint32_t previousUsedStep = 0;
    int64_t stepTime = -1;
    int64_t stepStartOffset = -1;
    bool stepFinishedThisFrame = false;
    bool markForce = false;           // the entry being marked was forced
    int32_t collectionAge = 0;
    int32_t disposeSlot = -1;         // slot id of "@@Dispose@@" once known
    // The slot compaction of a collection, carried over steps: the next slot
    // to visit, the last slot of the range and the last slot placed.
    int32_t compactSlot = 0;
    int32_t compactEnd = -1;
    int32_t compactLastPlaced = -1;
    // Tests: at most this many slots visited per compaction step (0: as the
    // step's time budget allows).
    int32_t compactSlotsPerStep = 0;
    // The sweep carried over steps: the next slot to look at, and whether a
    // step of it could not look for dispose methods (the pass then looks at
    // every dead object once the sweep ends).
    int32_t sweepSlot = 0;
    bool sweepDisposeMissed = false;
    // Tests: at most this many objects swept per step (0: as the step's time
    // budget allows).
    int32_t sweepObjectsPerStep = 0;
    // The sweep's outcome while its dead are released over steps: the live
    // count and the lowest slot freed so far.
    int32_t sweepLive = 0;
    int32_t lowestFreed = 0;
    // Tests: at most this many dead objects released per step (0: as the
    // step's time budget allows).
    int32_t freeObjectsPerStep = 0;
    bool freeImmediate = false;       // the dead are freed in the sweep's step, not by the thread
    // The objects reached by the values of large containers marked in this
    // collection that their Mark left to later marking work, greyed from
    // scanRestStart on: taken when the container was marked, each with its
    // slot, so that one deleted meanwhile (its slot emptied or reused) is
    // passed over without being read.
    struct DeferredRef {
        ZQObjectBase* object;
        int32_t slot;
    };
    std::vector<DeferredRef> scanRest;
    size_t scanRestStart = 0;
    // The remembered set of the collected generation as the collection
    // started, greyed (forced) by the marking steps from rememberedRootsNext
    // on. An object deleted directly since has left the set and is passed
    // over unread.
    std::vector<ZQObjectBase*> rememberedRoots;
    size_t rememberedRootsNext = 0;
    // Values one container's Mark greys before it leaves the rest to later
    // work (0: all, as in a forced collection).
    int32_t scanChunk = 0;
    // Values looked at by the Mark in progress: its share of a step's work.
    int64_t scanWork = 0;
    // Tests: at most this much marking work (entries marked plus values
    // looked at) per step (0: as the step's time budget allows).
    int32_t markWorkPerStep = 0;
    // The promotion of the remembered sets of a collection of generation 2
    // or older, carried over the compaction's steps: the entries of the set
    // that generation promoteGeneration - 1 had join the set of
    // promoteGeneration from promoteIndex on. Until they all have, that
    // generation's set is both sets; an object taken out of it is taken out
    // of the source too (its entry there is emptied).
    ObjectHashSet* promoteSource = nullptr;
    int32_t promoteGeneration = -1;
    int32_t promoteIndex = 0;
    // Tests: at most this many entries promoted per step (0: as the step's
    // time budget allows).
    int32_t promoteEntriesPerStep = 0;
};

// The collector's state, the generation records and the slot table.
GCCollector& GC_State();
GCGeneration& GC_Generation(int32_t generation);
GCSlotTable& GC_Slots();

// The generation new script objects start in: 4 (the oldest) while the game
// data loads, 0 at all other times; the allocation paths ask it.
int32_t GC_GetNewObjectGeneration();

// Registers a new or reused object: slot, allocation generation, birth
// stamp, and the generation's slot range widened. Main thread.
void GC_RegisterObject(ZQObjectBase* object);

// One step per frame: -1 picks the generation, 0 to 4 forces a whole
// collection of generations 0 to that one.
void GC_FrameStep(int32_t generation);
// A forced collection of every generation, waiting for the collector's
// thread and draining its results; nothing when headless.
void GC_CollectAll();
// One step of the current collection of generations 0 to g.
void GC_MarkSweepStep(int32_t g, int32_t frameCounter, bool forced);
// Completes in this step the sweep, the release of the dead and the slot
// compaction of a collection that carries them over steps (before a forced
// collection, a reset or shutdown); nothing when none is in progress.
void GC_CompleteSweep();
// The generation an object belongs to. While a compaction that promotes its
// range is in progress, an object it has not reached yet counts as the
// generation the compaction moves it to: the remembered sets were promoted
// with the collection, so the write barrier and the set removals must see it
// there already.
int32_t GC_ObjectGeneration(const ZQObjectBase* object);
// Starts the promotion of the remembered sets at the end of a collection of
// generation g (2 or older): generation g-2's set joins g-1's, the younger
// sets move up one and generation 0 starts an empty set. The joining is
// carried over steps by GC_PromoteRemembered.
void GC_BeginRememberedPromotion(int32_t g);
// Goes on with the joining until it is done (true) or, unless unlimited, the
// deadline has passed (or the test limit of entries is reached).
bool GC_PromoteRemembered(bool unlimited, int64_t deadline);
// True when the object is in the generation's remembered set, counting
// entries a promotion in progress has not moved yet.
bool GC_IsRemembered(int32_t generation, const ZQObjectBase* object);
// Waits for the thread, drains it and resets the generation records and the
// measured pace of marking (a stopped run's; the next run measures its own).
void GC_Reset();
// Waits for the thread, drains it, takes the global object out of the
// remembered sets and forgets the global object and the container.
void GC_Shutdown();

// The collector's figures as gc_get_stats and the debug overlay show them:
// the last collection's counts and traversal time only in a frame whose
// step finished a collection (else 0); the live objects of each generation
// counted over the slot table. Main thread.
struct GCFigures {
    int32_t objectsTouched = 0;
    int32_t objectsCollected = 0;
    int64_t traversalTime = 0;
    uint32_t collectionTime = 0;
    int32_t gcFrame = 0;
    int32_t generationCollected = 0;
    int32_t liveObjects[GC_GENERATION_COUNT] = {};
};
GCFigures GC_GetFigures();

// Tool and test helpers over array owners: the number registered, and a
// collection of every generation (GC_CollectAll) answering how many array
// owners it freed. Only unreachable owners are freed.
int32_t GCArrayThing_LiveCount();
int32_t GCArrayThing_FreeAll();

// An object deleted directly, not through the collector, leaves the slot
// table, the remembered sets and the mark list. Main thread.
void GC_ForgetObject(ZQObjectBase* object);
// The objects weak references point at now, kept by the weak-reference
// list operations of the objects. Main thread.
const ObjectHashSet& Object_WeakRefTargets();
// Takes the object out of the remembered sets of generations 0 to its own.
void GC_RemoveFromRememberedSets(ZQObjectBase* object);
// Empties a generation's root list.
void GC_ClearMarkList(GCGeneration* record);

// Must run whenever owner comes to hold a reference to target (a struct,
// method or array owner). Null owner or target: nothing.
void GC_WriteBarrier(ZQObjectBase* owner, ZQObjectBase* target);
// Hint that a reference to the object was overwritten by undefined: the next
// automatic collection covers at least its generation. Null is ignored.
void GC_NoteDroppedReference(ZQObjectBase* object);
// Test hook called with every non-null dropped-reference hint; null removes it.
using GCDroppedReferenceHook = void (*)(const void* object);
void GC_SetDroppedReferenceHook(GCDroppedReferenceHook hook);

// Greys an object: appends it to the mark list unless it is grey, marked in
// this collection, or (without force) older than the marking generation.
void GC_MarkObject(ZQObjectBase* object, bool force, ZQObjectBase* owner);
// The collector object behind a value: an array's owner, a struct or an
// accessor's object; null for any other value.
ZQObjectBase* GC_ValueObject(const RValue* value);
// Greys the object behind an array, struct or accessor value.
void GC_MarkValue(const RValue* value, ZQObjectBase* owner);
void GC_MarkValueUnowned(const RValue* value);
// Greys what a container's values hold, as its Mark does: the values of an
// array, the members of a struct, the objects of a set. Outside a forced
// collection only a chunk is greyed at once; the rest waits for later
// marking work of the step or the next ones.
void GC_MarkValues(const RValue* values, int32_t count, ZQObjectBase* owner);
void GC_MarkMemberValues(const VarMap* members, ZQObjectBase* owner);
void GC_MarkObjectSet(const ObjectHashSet& set, ZQObjectBase* owner);
// Marks the remembered objects the collection started with, the mark list
// from its start and the values containers left to later work, until all
// are done (true) or, unless forced, the quota is met
// and the deadline has passed (or the test limit of work is reached).
// Answers the entries taken in processed.
bool GC_MarkUntil(bool forced, int32_t quota, int64_t deadline, int64_t* processed);
// Empties the values and remembered objects left to later marking work (a
// collection ends or is abandoned).
void GC_DropDeferredValues();

// The object that owns global variables; the barrier owner of array writes
// with an empty OwnerStack. Null until the global object is made; its maker
// also remembers it in generation 4 (GCGeneration::RememberAlways).
ZQObjectBase* GC_GlobalObject();
void GC_SetGlobalObject(ZQObjectBase* object);
// The container of objects that only engine structures refer to; the global
// object holds it as its member "@@ObjectContainer@@".
GCObjectContainer* GC_ObjectContainer();
void GC_SetObjectContainer(GCObjectContainer* container);
// Keeps an object alive through the container (nothing without one).
void ObjectContainer_Add(ZQObjectBase* object);
// Lets an object go (an instance first loses its physics body); the set
// shrinks when it is less than a quarter full.
void ObjectContainer_Remove(ZQObjectBase* object);

// Keeps an object alive through the object container while the scope lasts:
// for native code that holds a script object across game code, which may
// drop every other reference to it and collect. An object the container
// holds already (or null) is left as it is.
class ObjectContainerHold {
public:
    explicit ObjectContainerHold(ZQObjectBase* object);
    ~ObjectContainerHold();
    ObjectContainerHold(const ObjectContainerHold&) = delete;
    ObjectContainerHold& operator=(const ObjectContainerHold&) = delete;
    ObjectContainerHold(ObjectContainerHold&& other) noexcept : added_(other.added_) { other.added_ = nullptr; }

private:
    ZQObjectBase* added_ = nullptr;  // the object this hold added, or null
};

// The stack of objects that own the values about to be written. A null owner
// may be pushed.
void OwnerStack_Push(ZQObjectBase* object);
// Pops n owners, never below empty.
void OwnerStack_Pop(int32_t n);
// The top owner, or null when the stack is empty.
ZQObjectBase* OwnerStack_Top();
// Number of owners on the stack.
int32_t OwnerStack_Depth();

// What the collector needs from the start-up and main-loop layers; any
// member may be null.
struct GCRunnerHooks {
    // The running flag: dispose methods are called only while it is set.
    bool (*isRunning)();
    // "-headless": GC_CollectAll does nothing.
    bool (*isHeadless)();
    // The frame timer's frames per second. Called from the collector's thread too.
    double (*frameRate)();
    // Start of the current frame, platform clock microseconds.
    int64_t (*frameStart)();
    // Present time minus frame start of the last frame, microseconds (<= 0: unknown).
    int64_t (*lastFrameTime)();
};
// Installs the hooks (copied); null removes them. Main thread.
void GC_SetRunnerHooks(const GCRunnerHooks* hooks);
// The installed hooks (members are null where none is installed). Main thread.
const GCRunnerHooks& GC_RunnerHooks();
// True while the running flag hook says so.
bool GC_RunnerIsRunning();
// The frame rate for the collector's thread: the hook's value, else 30. Any thread.
double GC_FrameRate();

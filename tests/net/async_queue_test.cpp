// The asynchronous event queue over a fake room: posting order across
// threads, events posted during the pass, progress events of receiving
// requests, the accepted event numbers, the instance stamp, posted buffers,
// maps the game destroyed itself, deferred calls and shutdown.
#include "runner/net/async_queue.h"

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/data/ds_value.h"
#include "runner/net/http_req_context.h"
#include "runner/object/builtins_object.h"
#include "runner/vm/function_registry.h"
#include "tests/object/object_test_support.h"
#include "tests/support/call_registered.h"

namespace objtest {
namespace {

// Fed by the print hook that SetUp installs. Tests compare it with an empty string to show that a
// pass gave no message, or with the exact text of the message they expect.
std::string g_printed;
std::vector<std::string> g_steps;  // what happened, in order, across hooks and handlers

// The value of key in the event map as a real; -1 when missing.
double MapReal(const char* key) {
    // Outside a delivery the event map index is -1 and there is no map to find. A key whose value
    // is not a real also reads as -1, so a stored -1 looks the same as a missing key; the tags in
    // these tests are 0 or more for that reason to stay distinguishable.
    CDS_Map* map = DsMap_FromIndex(Async_EventMapIndex());
    if (map == nullptr) return -1;
    RValue k{};
    // The lookup needs a runner string as its key. It is released right after Find, and the pair
    // is read only afterwards, so the result must not depend on k.
    Value_SetString(&k, key);
    const DsMapPair* pair = map->Find(&k);
    RValue_Free(&k);
    return pair != nullptr && RValue_Kind(&pair->value) == VALUE_REAL ? pair->value.real : -1;
}

// Gives "?" in place of text when there is no event map, the key is missing, the value is not a
// string, or the string has no body.
std::string MapText(const char* key) {
    CDS_Map* map = DsMap_FromIndex(Async_EventMapIndex());
    if (map == nullptr) return "?";
    RValue k{};
    Value_SetString(&k, key);
    const DsMapPair* pair = map->Find(&k);
    RValue_Free(&k);
    if (pair == nullptr || RValue_Kind(&pair->value) != VALUE_STRING || pair->value.str == nullptr)
        return "?";
    return pair->value.str->text;
}

// Builds a one-entry map. The null string pointer leaves the real as the entry's value, which is
// what MapReal reads back. Posting the returned index hands the map to the queue, which destroys
// it after the event; a map that is not posted stays until somebody destroys it.
int32_t MapOf(double tag) {
    return CreateDsMap(1, "tag", tag, static_cast<const char*>(nullptr));
}

class AsyncQueue : public ObjectTest {
public:
    void SetUp() override {
        ObjectTest::SetUp();
        g_printed.clear();
        g_steps.clear();
        Core_SetPrintHooks([](const char* text) { g_printed += text; }, nullptr);
        // Empties the function registry before the event builtins go in, so a test starts without
        // functions that an earlier one added, such as probe_call.
        Function_FreeAll();
        Builtins_Event_Register();
        ObjectServices services{};
        // Connects the object layer to the real queue. Handlers that call event_perform_async rely
        // on this route to get their event into the list that Async_DispatchEvents walks.
        services.postAsyncEvent = [](int32_t map, int32_t number) { Async_PostEvent(map, number); };
        Object_SetServices(&services);
        Async_SetHooks(nullptr);
    }
    // The queue is shut down first, while the map storage still exists, because leftover contexts
    // refer to maps by index. DS_FreeAll comes last and removes maps that a test deliberately left
    // alive as the game's own.
    void TearDown() override {
        Async_Shutdown();
        Async_SetHooks(nullptr);
        Function_FreeAll();
        Core_SetPrintHooks(nullptr, nullptr);
        ObjectTest::TearDown();
        DS_FreeAll();
    }

    // Every handler of object 0 records "<sub-event>:<tag of its map>".
    static void RecordTags(std::vector<int32_t> subEvents) {
        // The action key is object index, event type 7 and sub-event. The number is captured by
        // value, so each handler keeps its own: sub-event 72 with a map tagged 1 records "72:1".
        for (int32_t n : subEvents) {
            g_actions[{0, 7, n}] = [n](CInstance*, CInstance*) {
                g_steps.push_back(std::to_string(n) + ":" + std::to_string(int(MapReal("tag"))));
            };
        }
    }
};

// Posts 72 before 70, so the expected order can come only from posting and not from the event
// numbers or from their order in the object's description.
TEST_F(AsyncQueue, EventsPostedByAWorkerArriveInPostingOrderInOnePass) {
    ASSERT_TRUE(Load({Obj("obj_async", {{7, 70, 0}, {7, 72, 1}})}));
    Create(0);
    Object_CreateEventLists();
    RecordTags({70, 72});
    std::thread worker([] {
        Async_PostEvent(MapOf(1), 72);
        Async_PostEvent(MapOf(2), 70);
    });
    // Both posts must be complete before the pass starts; without the join the pass could run with
    // one or none of them queued.
    worker.join();
    Async_DispatchEvents();
    EXPECT_EQ(g_steps, (std::vector<std::string>{"72:1", "70:2"}));
    EXPECT_EQ(HttpRequests_Count(), 0);
    EXPECT_EQ(DsMap_CountLive(nullptr, nullptr), 0) << "event maps and headers maps are destroyed";
}

// A handler creates an instance and posts a further event in the middle of a pass. The trace is
// checked after each of two passes to show which instances were reached and when.
TEST_F(AsyncQueue, AHandlersPostArrivesInTheNextPassAndItsNewInstancesMissTheEvent) {
    ASSERT_TRUE(Load(
        {Obj("obj_maker", {{7, 70, 0}, {7, 72, 1}}), Obj("obj_made", {{7, 70, 2}, {7, 72, 3}})}));
    CInstance* maker = Create(0);
    Object_CreateEventLists();
    CInstance* made = nullptr;
    g_actions[{0, 7, 70}] = [&](CInstance* self, CInstance*) {
        made = Create(1);
        // The arguments are the event number and the index of the map that goes with it.
        std::vector<RValue> args = RealArguments({72, double(MapOf(9))});
        RValue r = CallRegistered("event_perform_async", args, self);
        RValue_Free(&r);
    };
    Async_PostEvent(MapOf(1), 70);
    Async_DispatchEvents();
    ASSERT_NE(made, nullptr);
    // The instance made during event 70 does not get 70; event 72, posted
    // by the handler, waits for the next pass and then reaches both.
    EXPECT_EQ(g_trace, (std::vector<TraceEntry>{{maker->id, 7, 70, 0}}));
    // The one remaining context is the event 72 that the handler posted; event 70 is already gone.
    EXPECT_EQ(HttpRequests_Count(), 1);
    Async_DispatchEvents();
    // The last field of a trace entry is the object index, 0 for the maker and 1 for the made
    // instance. It is not the third number of the event descriptions, which would be 1 and 3 for
    // event 72.
    EXPECT_EQ(g_trace, (std::vector<TraceEntry>{
                           {maker->id, 7, 70, 0}, {maker->id, 7, 72, 0}, {made->id, 7, 72, 1}}));
    EXPECT_EQ(HttpRequests_Count(), 0);
}

// A handler that posts its own event again at every delivery: one delivery
// a pass, not an endless pass.
TEST_F(AsyncQueue, AHandlerThatRepostsItsEventGetsOneDeliveryAPass) {
    ASSERT_TRUE(Load({Obj("obj_again", {{7, 70, 0}})}));
    CInstance* again = Create(0);
    Object_CreateEventLists();
    // Static, so that the lambda can use it without a capture. The separate reset is needed
    // because the initialiser runs only once per process, even if the test is repeated.
    static int32_t deliveries = 0;
    deliveries = 0;
    g_actions[{0, 7, 70}] = [](CInstance* self, CInstance*) {
        ++deliveries;
        std::vector<RValue> args = RealArguments({70, double(MapOf(deliveries))});
        RValue r = CallRegistered("event_perform_async", args, self);
        RValue_Free(&r);
    };
    Async_PostEvent(MapOf(0), 70);
    for (int pass = 1; pass <= 3; ++pass) {
        Async_DispatchEvents();
        EXPECT_EQ(deliveries, pass);
    }
    // Three deliveries have made three new posts, of which two were consumed by the later passes.
    // The last one is left for TearDown to discard.
    EXPECT_EQ(HttpRequests_Count(), 1);
    (void)again;
}

// async_load freed by the game and a new map made in its slot (the lowest
// free one): the dispatch leaves the new map alone, and so does the request
// context for a freed headers map. A handler that raises still has its
// event map destroyed and async_load reset.
TEST_F(AsyncQueue, MapsTheGameFreedAndRemadeInTheSameSlotAreLeftToTheGame) {
    ASSERT_TRUE(Load({Obj("obj_async", {{7, 70, 0}, {7, 72, 1}})}));
    Create(0);
    Object_CreateEventLists();
    static int32_t remade = -1, remadeHeaders = -1, eventMap = -1;
    static HTTP_REQ_CONTEXT* request = nullptr;
    remade = remadeHeaders = eventMap = -1;
    g_actions[{0, 7, 70}] = [](CInstance*, CInstance*) {
        eventMap = Async_EventMapIndex();
        // Destroying the map first is what lets the next MapOf take the same index, so the
        // dispatch later finds a live map there that is not the one it delivered.
        DestroyDsMap(eventMap, false);
        remade = MapOf(5);
    };
    g_actions[{0, 7, 72}] = [](CInstance*, CInstance*) {
        const int32_t headers = request->headersMap;
        DestroyDsMap(headers, false);
        remadeHeaders = MapOf(6);
        // Proves that the slot really was reused; with a different index the checks after the pass
        // would say nothing about mistaken identity.
        EXPECT_EQ(remadeHeaders, headers);
    };
    Async_PostEvent(MapOf(1), 70);
    Async_DispatchEvents();
    EXPECT_EQ(remade, eventMap) << "the freed slot is taken again";
    EXPECT_NE(DsMap_FromIndex(remade), nullptr);
    // A reused slot is passed over silently. A slot left empty gives a message instead, as
    // AMapTheHandlerDestroyedIsReportedAndThePassGoesOn shows.
    EXPECT_EQ(g_printed, "");
    {
        // The constructor links the context into the shared list, so it is made under the lock,
        // and the status is set before the lock is released. The scope ends before the pass
        // begins.
        HttpMutexGuard lock;
        request = new HTTP_REQ_CONTEXT(
            nullptr, 0,
            [](HTTP_REQ_CONTEXT*, void*, int32_t* map) {
                *map = MapOf(72);
                return 72;
            },
            nullptr, nullptr, true);
        request->status = HTTP_STATUS_FINISHED;
    }
    Async_DispatchEvents();
    EXPECT_NE(DsMap_FromIndex(remadeHeaders), nullptr);
    EXPECT_EQ(DsMap_CountLive(nullptr, nullptr), 2) << "the game's two maps, nothing of the events";

    // Replaces the first handler with one that throws. The exception must leave the dispatch, yet
    // the context, its headers map and its event map have to be gone: the live count stays at the
    // two maps from before.
    g_actions[{0, 7, 70}] = [](CInstance*, CInstance*) { throw std::runtime_error("raised"); };
    Async_PostEvent(MapOf(2), 70);
    EXPECT_THROW(Async_DispatchEvents(), std::runtime_error);
    EXPECT_EQ(Async_EventMapIndex(), -1);
    EXPECT_EQ(DsMap_CountLive(nullptr, nullptr), 2);
    EXPECT_EQ(HttpRequests_Count(), 0);
}

// The numbers sit on both sides of the limits, for example 64 accepted and 65 refused, 66 refused
// and 67 accepted. The object listens to all of them, so a missing delivery means that the queue
// refused the number, not that nobody was listening.
TEST_F(AsyncQueue, OnlyTheAcceptedNumbersReachInstancesAndEveryMapIsDestroyed) {
    struct Case {
        int32_t number;
        bool delivered;
    };
    const Case cases[] = {{59, false}, {60, true},  {64, true}, {65, false},
                          {66, false}, {67, true},  {75, true}, {76, false},
                          {77, false}, {79, false}, {80, true}, {81, false}};
    std::vector<ObjectEvent> events;
    for (const Case& c : cases) events.push_back({7, uint32_t(c.number), 0});
    ASSERT_TRUE(Load({Obj("obj_all", events)}));
    CInstance* instance = Create(0);
    Object_CreateEventLists();
    std::vector<TraceEntry> expected;
    for (const Case& c : cases) {
        Async_PostEvent(MapOf(c.number), c.number);
        if (c.delivered) expected.push_back({instance->id, 7, c.number, 0});
    }
    std::vector<int32_t> sequenceCalls;
    static std::vector<int32_t>* calls = &sequenceCalls;
    AsyncHooks hooks{};
    // Packs both arguments into one value: type 7 with number 60 gives 7060. A call with another
    // type would therefore not match the expected list.
    hooks.roomSequenceEvents = [](int32_t type, int32_t n) { calls->push_back(type * 1000 + n); };
    Async_SetHooks(&hooks);
    Async_DispatchEvents();
    EXPECT_EQ(g_trace, expected);
    std::vector<int32_t> expectedCalls;
    for (const TraceEntry& e : expected) expectedCalls.push_back(7000 + e.subEvent);
    EXPECT_EQ(sequenceCalls, expectedCalls)
        << "the room's sequences hear each accepted event first";
    // Five of the twelve events are delivered. The seven refused ones must lose their maps as
    // well, and without a message.
    EXPECT_EQ(DsMap_CountLive(nullptr, nullptr), 0);
    EXPECT_EQ(g_printed, "");
}

// A receiving request whose completion callback builds a result map.
int32_t CompleteWithTag(HTTP_REQ_CONTEXT*, void*, int32_t* eventMap) {
    *eventMap = MapOf(62);
    // The return value is the number of the event to raise, and the map written through eventMap
    // becomes async_load for it.
    return 62;
}

TEST_F(AsyncQueue, AReceivingRequestReportsProgressEveryPassAndAgainAfterALaterDelivery) {
    ASSERT_TRUE(Load({Obj("obj_http", {{7, 62, 0}, {7, 70, 1}})}));
    Create(0);
    Object_CreateEventLists();
    // Progress and completion both arrive as event 62, and the map tells them apart. A progress
    // map has the request's fields but no tag; the completion map has only the tag, so the other
    // fields read as -1 or "?".
    g_actions[{0, 7, 62}] = [](CInstance*, CInstance*) {
        g_steps.push_back("62 id=" + std::to_string(int(MapReal("id"))) + " status=" +
                          std::to_string(int(MapReal("status"))) + " url=" + MapText("url") +
                          " length=" + std::to_string(int(MapReal("contentLength"))) +
                          " got=" + std::to_string(int(MapReal("sizeDownloaded"))) +
                          " tag=" + std::to_string(int(MapReal("tag"))));
    };
    g_actions[{0, 7, 70}] = [](CInstance*, CInstance*) { g_steps.push_back("70"); };

    HTTP_REQ_CONTEXT* receiving;
    HTTP_REQ_CONTEXT* silent;
    {
        HttpMutexGuard lock;
        receiving =
            new HTTP_REQ_CONTEXT("http://host/a", 16, CompleteWithTag, nullptr, nullptr, false);
        receiving->status = HTTP_STATUS_RECEIVING;
        receiving->contentLength = 100;
        receiving->received = 40;
        // In the same receiving state as the first request, but with no buffer and no completion
        // callback. It is expected to add no step, either while receiving or when finished.
        silent = new HTTP_REQ_CONTEXT("http://host/b", 0, nullptr, nullptr, nullptr, true);
        silent->status = HTTP_STATUS_RECEIVING;
    }
    // Built while the request is alive, since the last pass of this test frees both contexts and
    // their ids can't be read after that.
    const std::string progress = "62 id=" + std::to_string(receiving->id) +
                                 " status=1 url=http://host/a length=100 got=40 tag=-1";
    Async_DispatchEvents();
    // Exactly one report: delivering progress does not itself restart the walk, otherwise a
    // receiving request would keep the pass going without end.
    EXPECT_EQ(g_steps, (std::vector<std::string>{progress}));

    // A finished event after it: the walk restarts at the head after the
    // delivery, so the receiving request reports once more.
    g_steps.clear();
    Async_PostEvent(MapOf(1), 70);
    Async_DispatchEvents();
    EXPECT_EQ(g_steps, (std::vector<std::string>{progress, "70", progress}));

    g_steps.clear();
    receiving->status = HTTP_STATUS_FINISHED;
    silent->status = HTTP_STATUS_FINISHED;
    Async_DispatchEvents();
    EXPECT_EQ(g_steps,
              (std::vector<std::string>{"62 id=-1 status=-1 url=? length=-1 got=-1 tag=62"}));
    EXPECT_EQ(HttpRequests_Count(), 0);
    EXPECT_EQ(DsMap_CountLive(nullptr, nullptr), 0);
}

// The free must come directly after the buffer's own event and before the next one. The second
// post has no buffer and causes no call, and the second pass shows that buffer 12 is not freed
// again.
TEST_F(AsyncQueue, APostedBufferIsFreedOnceAfterItsEvent) {
    ASSERT_TRUE(Load({Obj("obj_async", {{7, 73, 0}})}));
    Create(0);
    Object_CreateEventLists();
    g_actions[{0, 7, 73}] = [](CInstance*, CInstance*) { g_steps.push_back("event"); };
    AsyncHooks hooks{};
    hooks.bufferFree = [](int32_t buffer) { g_steps.push_back("free " + std::to_string(buffer)); };
    Async_SetHooks(&hooks);
    Async_PostEventWithBuffer(MapOf(1), 12, 73);
    Async_PostEvent(MapOf(2), 73);
    Async_DispatchEvents();
    Async_DispatchEvents();
    EXPECT_EQ(g_steps, (std::vector<std::string>{"event", "free 12", "event"}));
}

TEST_F(AsyncQueue, AMapTheHandlerDestroyedIsReportedAndThePassGoesOn) {
    ASSERT_TRUE(Load({Obj("obj_async", {{7, 70, 0}})}));
    Create(0);
    Object_CreateEventLists();
    g_actions[{0, 7, 70}] = [](CInstance*, CInstance*) {
        g_steps.push_back(std::to_string(int(MapReal("tag"))));
        if (MapReal("tag") == 1) DestroyDsMap(Async_EventMapIndex(), false);
    };
    // Both maps are made before the pass, so nothing takes the first slot once the handler has
    // emptied it. The dispatch then finds no map at that index and prints the message with this
    // number.
    const int32_t first = MapOf(1);
    Async_PostEvent(first, 70);
    Async_PostEvent(MapOf(2), 70);
    Async_DispatchEvents();
    EXPECT_EQ(g_steps, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(g_printed, "DestroyDsMap Attempting to destroy map that has already been destroyed " +
                             std::to_string(first) + "\n");
    EXPECT_EQ(HttpRequests_Count(), 0);
}

TEST_F(AsyncQueue, DeferredCallsRunWithTheGlobalObjectBeforeAnyEvent) {
    ASSERT_TRUE(Load({Obj("obj_async", {{7, 70, 0}})}));
    Create(0);
    Object_CreateEventLists();
    g_actions[{0, 7, 70}] = [](CInstance*, CInstance*) { g_steps.push_back("event"); };
    static ZQObjectBase* global = nullptr;
    ZQObjectBase* previous = GC_GlobalObject();
    // Stands in as the global object, so the probe can recognise what it was called with by
    // comparing addresses alone. It lives on the stack, so the previous global object must be put
    // back before the test ends.
    ZQObjectBase fakeGlobal(0, int32_t(VALUE_UNSET));
    global = &fakeGlobal;
    GC_SetGlobalObject(global);
    Function_Add(
        "probe_call",
        [](RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
            const bool global_ = self == reinterpret_cast<CInstance*>(global) && other == self;
            g_steps.push_back("call " + std::to_string(int(args[0].real)) +
                              (global_ ? " global" : " other") + " argc=" + std::to_string(argc));
        },
        1);
    int32_t index = -1;
    ASSERT_TRUE(Function_FindByName("probe_call", &index));
    // A registered function's index, held as a real, serves as the callable.
    const RValue method = RValue_MakeReal(index);
    Async_PostEvent(MapOf(1), 70);
    const RValue one = RValue_MakeReal(1);
    const RValue two = RValue_MakeReal(2);
    // Queued after the event was posted, yet both calls are expected before it and in their own
    // order. Each carries a single argument, hence argc=1.
    DeferredCall_Queue(&method, &one);
    DeferredCall_Queue(&method, &two);
    Async_DispatchEvents();
    GC_SetGlobalObject(previous);
    EXPECT_EQ(g_steps,
              (std::vector<std::string>{"call 1 global argc=1", "call 2 global argc=1", "event"}));
    EXPECT_EQ(DeferredCall_Count(), 0);
}

// Three passes give two frame steps and one event, so the callback stops once the context is
// finished. The combined list does not show whether the event came in the second or the third
// pass.
TEST_F(AsyncQueue, APerFrameCallbackRunsEachPassUntilItFinishesItsContext) {
    ASSERT_TRUE(Load({Obj("obj_async", {{7, 72, 0}})}));
    Create(0);
    Object_CreateEventLists();
    g_actions[{0, 7, 72}] = [](CInstance*, CInstance*) {
        g_steps.push_back("event " + std::to_string(int(MapReal("tag"))));
    };
    HTTP_REQ_CONTEXT* work = nullptr;
    {
        HttpMutexGuard lock;
        work = new HTTP_REQ_CONTEXT(
            nullptr, 0,
            [](HTTP_REQ_CONTEXT*, void*, int32_t* eventMap) {
                *eventMap = MapOf(72);
                return 72;
            },
            nullptr, nullptr, false);
        // The work of a save or load group: done on the second pass.
        work->onFrame = [](HTTP_REQ_CONTEXT* context) {
            g_steps.push_back("frame");
            // Uses the context's own kindWord as the pass counter: it becomes 1 in the first pass
            // and 2 in the second, which ends the work.
            if (++context->kindWord == 2) context->status = HTTP_STATUS_FINISHED;
        };
    }
    Async_DispatchEvents();
    Async_DispatchEvents();
    Async_DispatchEvents();
    EXPECT_EQ(g_steps, (std::vector<std::string>{"frame", "frame", "event 72"}));
    EXPECT_EQ(HttpRequests_Count(), 0);
}

// A context kind of its own, to see its destructor run.
struct CountedContext : HTTP_REQ_CONTEXT {
    using HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT;
    // The id is still readable here because the base part is destroyed after this body.
    ~CountedContext() override { g_steps.push_back("destroyed " + std::to_string(id)); }
};

// The last constructor argument picks the end of the list: true links at the tail, false at the
// head. Creation order head, tail, front therefore gives the list front, head, tail, while the ids
// follow creation order.
TEST_F(AsyncQueue, ContextsAreLinkedAtTheHeadOrTailAndFreedAtShutdown) {
    HTTP_REQ_CONTEXT* head;
    HTTP_REQ_CONTEXT* tail;
    HTTP_REQ_CONTEXT* front;
    {
        HttpMutexGuard lock;
        head = new CountedContext(
            "u", 4, nullptr,
            [](HTTP_REQ_CONTEXT* c) { g_steps.push_back("clean " + std::to_string(c->id)); },
            nullptr, false);
        tail = new CountedContext(nullptr, 0, nullptr, nullptr, nullptr, true);
        front = new CountedContext(nullptr, 0, nullptr, nullptr, nullptr, false);
        EXPECT_EQ(HttpRequests_Head(), front);
        EXPECT_EQ(front->next, head);
        EXPECT_EQ(head->next, tail);
    }
    EXPECT_EQ(tail->id, head->id + 1);
    EXPECT_EQ(front->id, head->id + 2);
    EXPECT_EQ(head->status, HTTP_STATUS_WORKING);
    EXPECT_EQ(head->httpStatus, 200);
    EXPECT_EQ(head->contentLength, -1);
    EXPECT_EQ(head->active, 1);
    EXPECT_EQ(std::string(head->url), "u");
    EXPECT_EQ(tail->url, nullptr);
    EXPECT_EQ(tail->data, nullptr);
    // A buffer size of 4 gives four bytes preset to 0xFF; a size of 0 leaves the data pointer
    // null, as with tail.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(head->data[i], 0xFF);
    EXPECT_NE(DsMap_FromIndex(head->headersMap), nullptr);
    // One headers map per context, present from construction on, even before a request has
    // received anything.
    EXPECT_EQ(DsMap_CountLive(nullptr, nullptr), 3);

    // Inactive and working contexts stay through a pass.
    front->status = HTTP_STATUS_FINISHED;
    front->active = 0;
    Async_DispatchEvents();
    EXPECT_EQ(HttpRequests_Count(), 3);

    // Kept because shutdown frees the context that holds it.
    const int32_t first = head->id;
    // Contexts go in list order whatever their state, and the clean callback runs before the
    // destructor of its context. TearDown shuts down once more, so a second call on an empty queue
    // has to work.
    Async_Shutdown();
    EXPECT_EQ(g_steps,
              (std::vector<std::string>{
                  "destroyed " + std::to_string(first + 2), "clean " + std::to_string(first),
                  "destroyed " + std::to_string(first), "destroyed " + std::to_string(first + 1)}));
    EXPECT_EQ(HttpRequests_Count(), 0);
    EXPECT_EQ(DsMap_CountLive(nullptr, nullptr), 0);
}

}  // namespace
}  // namespace objtest

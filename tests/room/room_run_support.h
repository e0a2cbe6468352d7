// Shared fixture of the running-room tests: object types and rooms loaded
// from one databuild file, and fake compiled code whose every entry records
// what ran (code index, self id and event type) in a trace.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <utility>
#include <map>
#include <string>
#include <vector>

#include "room_test_util.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/object/event.h"
#include "runner/object/event_lists.h"
#include "runner/object/instance_binding.h"
#include "runner/object/object_chunk.h"
#include "runner/object/object_services.h"
#include "runner/object/object_type.h"
#include "runner/room/room_instances.h"
#include "runner/vm/code.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_error.h"
#include "tests/support/native_script_table.h"

namespace roomtest {

// Code indices of the fake compiled code.
enum Code : int32_t {
    kPreCreateEvent = 0,
    kCreateEvent = 1,
    kRoomStartEvent = 2,
    kGameStartEvent = 3,
    kDestroyEvent = 4,
    kCleanUpEvent = 5,
    kRoomEndEvent = 6,
    kStepEvent = 7,
    // The four creation codes must stay contiguous, since Traced recognises them by the range 8 to
    // 11 and gives everything outside it, except the room code, the event form.
    kCreationCodeA = 8,
    kCreationCodeB = 9,
    kPreCreationCodeA = 10,
    kPreCreationCodeB = 11,
    kRoomCreationCode = 12,
    // Sizes both the function table and the script table. Indices 13 to 15 have no name here but
    // still get a tracing function.
    kCodeCount = 16,
};

inline std::vector<std::string> g_trace;
// Per code index: what the code does besides tracing.
inline std::map<int32_t, std::function<void(CInstance*)>> g_actions;

// Events are traced as "e<code>:<id>:<event type>", instance creation code
// as "c<code>:<id>", and the room creation code as "room:<event type>".
template <int32_t N>
void Traced(CInstance* self, CInstance* other) {
    // Tested first because the room entry is built without reading self, while both other forms
    // need its id.
    if (N == kRoomCreationCode) {
        g_trace.push_back("room:" + std::to_string(g_CurrentEventType));
    } else if (N >= kCreationCodeA && N <= kPreCreationCodeB) {
        g_trace.push_back("c" + std::to_string(N) + ":" + std::to_string(self->id));
    } else {
        g_trace.push_back("e" + std::to_string(N) + ":" + std::to_string(self->id) + ":" +
                          std::to_string(g_CurrentEventType));
    }
    // The action runs after the trace entry is added, so whatever it sets off is traced behind the
    // event that caused it. Using find keeps codes without an action out of the map.
    auto it = g_actions.find(N);
    if (it != g_actions.end()) it->second(self);
}

// The index is a template argument because the function's parameters carry only instances. Each
// index thus needs its own instantiation, and with the sequence 0 to 15 entry i is Traced<i>.
template <int32_t... N>
constexpr std::array<CompiledFunction, sizeof...(N)> TracedTable(std::integer_sequence<int32_t, N...>) {
    return {reinterpret_cast<CompiledFunction>(&Traced<N>)...};
}

// Builds the expected text and must match the format in Traced: E(1, 100002, 0) gives
// "e1:100002:0".
inline std::string E(int32_t code, int32_t id, int32_t type) {
    return "e" + std::to_string(code) + ":" + std::to_string(id) + ":" + std::to_string(type);
}
inline std::string C(int32_t code, int32_t id) { return "c" + std::to_string(code) + ":" + std::to_string(id); }

// An object whose events all trace: pre-create, create, room start, game
// start, destroy, clean-up, room end and step.
inline databuild::ObjectDescription TracedObject(const char* name, bool persistent = false) {
    databuild::ObjectDescription o;
    o.name = name;
    o.persistent = persistent;
    o.depth = 10;
    // The last value of each triple is the code index and the first is the event type seen in the
    // trace. Room start, game start and room end share type 7, so a trace tells them apart only by
    // code: 2, 3 and 6.
    o.events = {{14, 0, kPreCreateEvent}, {0, 0, kCreateEvent},  {7, 4, kRoomStartEvent}, {7, 2, kGameStartEvent},
                {1, 0, kDestroyEvent},    {12, 0, kCleanUpEvent}, {7, 5, kRoomEndEvent},   {3, 0, kStepEvent}};
    return o;
}

// Fields not set here keep their defaults. An object of -1 describes a record without an object.
inline databuild::RoomInstance Record(int32_t id, int32_t object, int32_t x = 0, int32_t y = 0) {
    databuild::RoomInstance r;
    r.id = id;
    r.objectIndex = object;
    r.x = x;
    r.y = y;
    return r;
}

class RoomRunTest : public ::testing::Test {
public:
    void SetUp() override {
        // The trace and the actions are globals that outlive a test, so each test starts by
        // emptying them.
        g_trace.clear();
        g_actions.clear();
        g_VMErrorState = VMErrorState{};
        savedDebug_ = g_pDebugConsole;
        savedOutput_ = g_pOutputConsole;
        g_pDebugConsole = &quiet_;
        g_pOutputConsole = &quiet_;
        Code_Variable_SetCounts(0, 0);
        Code_Variable_Init(0, 0, 0);
        const auto functions = TracedTable(std::make_integer_sequence<int32_t, kCodeCount>{});
        // The lambda refers to the local table, so it may only be called before SetUp returns.
        scripts_.Install("vnl_Event_", [&functions](int32_t i) { return functions[size_t(i)]; });
        Object_SetServices(nullptr);
        EventHooks hooks{};
        hooks.roomChangePending = [] { return false; };
        Event_SetHooks(&hooks);
        Object_InitTable();
        Object_FreeEventLists();
        Room_ReleaseCarriedInstances();
    }

    void TearDown() override {
        // Rooms go before the object types, because live instances are listed in their type's
        // ownInstances.
        Room_FreeStoredRooms();
        Room_FreeAll();
        Object_FreeEventLists();
        Object_FreeAll();
        Instance_SetBindingHooks(nullptr);
        Event_SetHooks(nullptr);
        Code_SetDescriptor(nullptr);
        Code_Variable_Free();
        // The saved consoles must be back before the fixture is destroyed, as quiet_ is a member
        // and dies with it.
        g_pDebugConsole = savedDebug_;
        g_pOutputConsole = savedOutput_;
        g_VMErrorState = VMErrorState{};
    }

    // Loads the objects and rooms of one file, with its room order.
    void Load(const std::vector<databuild::ObjectDescription>& objects,
              const std::vector<databuild::RoomDescription>& rooms, std::vector<uint32_t> order = {0, 1}) {
        databuild::Description d;
        d.header->roomOrder = order;
        d.objects = objects;
        d.rooms = rooms;
        // Kept in a member because the chunk sources below point into these bytes.
        file_ = databuild::Build(d);
        ObjectChunkSource source;
        source.file = file_.data();
        source.fileSize = file_.size();
        // ChunkData returns an offset from the start of the file and writes the chunk size through
        // its second pointer.
        source.chunk = file_.data() + ChunkData(file_, "OBJT", &source.chunkSize);
        source.version = 15;
        std::string error;
        // A failed assertion leaves only Load, not the calling test, and skips the remaining
        // steps.
        ASSERT_TRUE(Object_LoadChunk(source, &error)) << error;
        uint32_t size = 0;
        const uint32_t at = ChunkData(file_, "ROOM", &size);
        ASSERT_TRUE(Room_LoadChunk(file_.data() + at, size, file_.data(), file_.size(), 15, &error)) << error;
        RoomOrder_Load(order);
        Instance_SetLastId(100000);
        Object_CreateEventLists();
    }

    Bytes file_;

private:
    DummyConsole quiet_;
    tagIConsole* savedDebug_ = nullptr;
    tagIConsole* savedOutput_ = nullptr;
    NativeScriptTable<kCodeCount> scripts_;
};

}  // namespace roomtest

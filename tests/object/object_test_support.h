// Shared fixture of the object tests: object types loaded from an OBJT chunk
// that the data writer builds, events as native code entries that record a
// trace (and may run a per-event action), a running room, and the consoles
// and log captured.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/log.h"
#include "runner/core/object_kinds.h"
#include "runner/core/room.h"
#include "runner/core/shared_string.h"
#include "runner/object/event.h"
#include "runner/object/event_lists.h"
#include "runner/object/instance_binding.h"
#include "runner/object/object_chunk.h"
#include "runner/object/object_services.h"
#include "runner/object/object_type.h"
#include "runner/vm/argument_list.h"
#include "runner/vm/code.h"
#include "runner/vm/code_interface.h"
#include "runner/gamedata/game_file.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vnl_exception.h"
#include "tests/support/native_script_table.h"
#include "tests/support/text_console.h"
#include "tools/databuild/databuild.h"

namespace objtest {

using databuild::ObjectDescription;
using databuild::ObjectEvent;

// One event that ran: instance id, event type, sub-event and event object.
struct TraceEntry {
    int32_t id;
    int32_t type;
    int32_t subEvent;
    int32_t eventObject;
    bool operator==(const TraceEntry& o) const {
        return std::tie(id, type, subEvent, eventObject) ==
               std::tie(o.id, o.type, o.subEvent, o.eventObject);
    }
};

inline std::ostream& operator<<(std::ostream& out, const TraceEntry& e) {
    return out << "{" << e.id << ", " << e.type << ", " << e.subEvent << ", " << e.eventObject
               << "}";
}

inline std::vector<TraceEntry> g_trace;
// Per (event object, type, sub-event): what the event does besides tracing.
inline std::map<std::tuple<int32_t, int32_t, int32_t>, std::function<void(CInstance*, CInstance*)>>
    g_actions;

// Every code entry runs this: it records the running event and runs the
// action installed for it.
inline void TracedEvent(CInstance* self, CInstance* other) {
    g_trace.push_back({self->id, g_CurrentEventType, g_CurrentEventNumber, g_CurrentEventObject});
    auto it = g_actions.find({g_CurrentEventObject, g_CurrentEventType, g_CurrentEventNumber});
    if (it != g_actions.end()) it->second(self, other);
}

// A fake bounding box: the instance's position +-8, marked up to date.
inline void BoxAroundPosition(CInstance* i) {
    i->bboxLeft = i->x - 8;
    i->bboxRight = i->x + 8;
    i->bboxTop = i->y - 8;
    i->bboxBottom = i->y + 8;
    i->instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
}

// The message of the runtime error that run raises: thrown as a script
// exception, or shown when it cannot be; empty when none.
template <typename Run>
std::string RaisedMessage(Run&& run) {
    try {
        run();
    } catch (const ScriptException& thrown) {
        const RValue* text = ZQVNLException_Member(thrown.Value(), "message");
        if (text != nullptr && RValue_Kind(text) == VALUE_STRING && text->str != nullptr)
            return std::string(text->str->text);
        return std::string();
    }
    return std::string(VM_LastErrorText());
}

// Number of code entries of the fake compiled code.
constexpr int32_t kCodeCount = 16;

class ObjectTest : public ::testing::Test {
public:
    void SetUp() override {
        g_trace.clear();
        g_actions.clear();
        g_VMErrorState = VMErrorState{};
        g_ErrorContext = ErrorContext{};
        savedOutput_ = g_pOutputConsole;
        g_pOutputConsole = &output;
        Log_SetSink(CaptureLog, &log);
        Code_Variable_SetCounts(0, 0);
        Code_Variable_Init(0, 0, 0);
        scripts_.Install("vnl_Object_Event_",
                         [](int32_t) { return reinterpret_cast<CompiledFunction>(TracedEvent); });
        Object_SetServices(nullptr);
        EventHooks hooks{};
        hooks.roomChangePending = [] { return roomChangePending; };
        Event_SetHooks(&hooks);
        roomChangePending = false;
        Object_InitTable();
        Object_FreeEventLists();
        Object_SetFeatureMask(0);
    }

    void TearDown() override {
        ClearRoom();
        Object_FreeEventLists();
        Object_FreeAll();
        Instance_SetBindingHooks(nullptr);
        Event_SetHooks(nullptr);
        Object_SetServices(nullptr);
        Code_SetDescriptor(nullptr);
        Code_Variable_Free();
        // A chunk walk over the test's bytes left the header pointing into
        // them; the next start-up in the process must not read it.
        GameFile_Free();
        Log_SetSink(nullptr, nullptr);
        g_pOutputConsole = savedOutput_;
        g_VMErrorState = VMErrorState{};
        g_ErrorContext = ErrorContext{};
    }

    // Loads the objects through the data writer and the OBJT reader.
    ::testing::AssertionResult Load(const std::vector<ObjectDescription>& objects,
                                    uint8_t version = 15) {
        databuild::Description d;
        d.header->version = version;
        d.objects = objects;
        file_ = databuild::Build(d);
        Object_InitTable();
        return LoadFile(version);
    }

    // Loads the OBJT chunk of file_.
    ::testing::AssertionResult LoadFile(uint8_t version) {
        ObjectChunkSource source;
        source.file = file_.data();
        source.fileSize = file_.size();
        if (FindChunk("OBJT", &chunkAt_, &source.chunkSize)) source.chunk = &file_[chunkAt_];
        source.version = version;
        std::string error;
        if (!Object_LoadChunk(source, &error)) return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }

    // Where the chunk of that tag starts in file_ (after its header) and
    // its size; false when the file has none.
    bool FindChunk(const char* tag, size_t* chunkAt, uint32_t* chunkSize) const {
        for (size_t at = 8; at + 8 <= file_.size();) {
            const uint32_t size = Word(at + 4);
            if (std::string(reinterpret_cast<const char*>(&file_[at]), 4) == tag) {
                *chunkAt = at + 8;
                *chunkSize = size;
                return true;
            }
            at += 8 + size;
        }
        return false;
    }

    uint32_t Word(size_t at) const {
        return uint32_t(file_[at]) | uint32_t(file_[at + 1]) << 8 | uint32_t(file_[at + 2]) << 16 |
               uint32_t(file_[at + 3]) << 24;
    }
    void SetWord(size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) file_[at + i] = uint8_t(value >> (8 * i));
    }

    // An object with a name and events (type, sub-event, code index).
    static ObjectDescription Obj(const char* name, std::vector<ObjectEvent> events = {},
                                 int32_t parent = -1) {
        ObjectDescription o;
        o.name = name;
        o.parent = parent;
        o.events = std::move(events);
        return o;
    }

    // Makes the room current and creates instances in it.
    void MakeRoom() {
        roomOwned_ = std::make_unique<CRoom>();
        room_ = roomOwned_.get();
        Room_Current = room_;
    }
    CInstance* Create(int32_t objectIndex, float x = 10, float y = 10) {
        if (room_ == nullptr) MakeRoom();
        CInstance* instance = Instance_CreateInRoom(room_, x, y, objectIndex);
        instance->instanceFlags |= INSTANCE_FLAG_CREATED;
        created_.push_back(instance);
        return instance;
    }
    void ClearRoom() {
        // The room put each instance in the collector's container: it leaves
        // it before it is deleted, or the next collection in this process
        // marks freed memory.
        for (CInstance* instance : created_) {
            InstanceIds_Remove(instance);
            ObjectContainer_Remove(instance);
            delete instance;
        }
        created_.clear();
        Room_Current = nullptr;
        room_ = nullptr;
        roomOwned_.reset();
        CRoom_ApplyActivationChanges(nullptr);
    }

    TextConsole output;
    std::string log;
    std::vector<uint8_t> file_;
    size_t chunkAt_ = 0;
    CRoom* room_ = nullptr;
    inline static bool roomChangePending = false;

private:
    static void CaptureLog(LogLevel, const char* area, const char* text, void* user) {
        *static_cast<std::string*>(user) += std::string(area) + ": " + text + "\n";
    }

    tagIConsole* savedOutput_ = nullptr;
    NativeScriptTable<kCodeCount> scripts_;
    std::vector<CInstance*> created_;
    std::unique_ptr<CRoom> roomOwned_;
};

}  // namespace objtest

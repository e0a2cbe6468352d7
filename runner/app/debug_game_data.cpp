// The game-data and side-file replies. They read the loaded game data and
// change nothing but the name boundary; every section is one pass over its
// table, and every count known only at the end is filled in by seeking back.
#include "runner/app/debug_game_data.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/os_info.h"
#include "runner/core/room.h"
#include "runner/data/buffer.h"
#include "runner/gfx/texture_table.h"
#include "runner/gamedata/debug_info.h"
#include "runner/net/debug_encodings.h"
#include "runner/net/debug_service.h"
#include "runner/object/event.h"
#include "runner/object/object_type.h"
#include "runner/object/timeline.h"
#include "runner/room/room.h"
#include "runner/room/surface.h"
#include "runner/ui/ui_layer.h"
#include "runner/vm/code.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"

namespace {

// A code entry the debugger can name: it exists and has a code index.
bool HasCodeIndex(const CCode* code) { return code != nullptr && int32_t(code->codeIndex) != -1; }

// An instance entry's name: the side file's instance names by running number.
const char* InstanceName(int64_t position) {
    // The range test comes before the narrowing, so a running number past the int32 range yields
    // no name instead of wrapping to another instance's.
    const char* name = position >= 0 && position <= INT32_MAX ? DebugInfo_GetInstanceText(int32_t(position)) : nullptr;
    return name != nullptr && name[0] != '\0' ? name : "<null>";
}

// Each key holds the event type in its upper 32 bits and the event number in its lower 32:
// 0x0000000300000002 is type 3, number 2. The reply carries no type numbers. One counted list goes
// out for each type from 0 up, empty ones included, so a list's place tells its type.
void WriteObjectEvents(IBuffer* buffer, const ObjectType* object) {
    // The events with code, by type and then by event number.
    std::vector<std::pair<uint64_t, const CEvent*>> events;
    object->events.ForEach([&](uint64_t key, CEvent* event) {
        if (event != nullptr && HasCodeIndex(event->code)) events.emplace_back(key, event);
    });
    // Comparing whole keys sorts by type first, since the type is the upper half. The single pass
    // below depends on this order.
    std::sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // This cursor carries on from one type to the next and never goes back. Events whose type is
    // kDebugEventTypes or higher sort last and are never reached, so they are left out of the
    // reply.
    size_t next = 0;
    for (int32_t type = 0; type < kDebugEventTypes; ++type) {
        while (next < events.size() && int64_t(events[next].first >> 32) < type) ++next;
        const int32_t at = Debug_BeginCount(buffer);
        uint32_t count = 0;
        for (; next < events.size() && int64_t(events[next].first >> 32) == type; ++next) {
            const CCode* code = events[next].second->code;
            // The lower half of the key, the event number within its type.
            Debug_WriteU32(buffer, uint32_t(events[next].first & 0xFFFFFFFFu));
            Debug_WriteCodeEntry(buffer, code);
            Debug_WriteString(code->name, buffer);
            ++count;
        }
        Debug_EndCount(buffer, at, count);
    }
}

// Fills any reserved word, not just a count; the replies below use it for their total size.
void WriteWordAt(IBuffer* buffer, int32_t at, uint32_t value) { Debug_EndCount(buffer, at, value); }

}  // namespace

void Debug_WriteCodeList(IBuffer* buffer) {
    const int32_t at = Debug_BeginCount(buffer);
    uint32_t count = 0;
    for (const CCode* code = Code_ListHead(); code != nullptr; code = code->next) {
        // Code without an index is listed here too, with -1 going out as 0xFFFFFFFF; the events,
        // rooms and timelines filter such code out.
        Debug_WriteU32(buffer, uint32_t(code->codeIndex));
        Debug_WriteString(code->name, buffer);
        ++count;
    }
    Debug_EndCount(buffer, at, count);
    // The second number is the buffer's position, so it includes whatever was written before this
    // section.
    Core_OutputPrintf("%d code buffers added (%d)\n", int32_t(count), int32_t(buffer->position));
}

// Empty object slots are skipped, so each entry carries its own index and the count is known only
// after the loop.
void Debug_WriteObjects(IBuffer* buffer) {
    const int32_t at = Debug_BeginCount(buffer);
    uint32_t count = 0;
    const int32_t objects = Object_Count();
    for (int32_t index = 0; index < objects; ++index) {
        const ObjectType* object = ObjectType_Find(index);
        if (object == nullptr) continue;
        Debug_WriteU32(buffer, uint32_t(index));
        // Only these six flags are sent; other bits set on the object are masked off.
        Debug_WriteU32(buffer, object->flags & (OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE | OBJECT_FLAG_PERSISTENT |
                                                OBJECT_FLAG_COLLISION_CHECKED | OBJECT_FLAG_LINKED | OBJECT_FLAG_MANAGED));
        Debug_WriteU32(buffer, uint32_t(object->spriteIndex));
        Debug_WriteU32(buffer, uint32_t(object->maskIndex));
        Debug_WriteU32(buffer, uint32_t(object->depth));
        Debug_WriteU32(buffer, uint32_t(object->parentIndex));
        Debug_WriteString(object->hasName ? object->name.c_str() : nullptr, buffer);
        WriteObjectEvents(buffer, object);
        ++count;
    }
    Debug_EndCount(buffer, at, count);
}

// Every slot gets an entry, used or not, so an entry's place in the list is its script index.
// Entries differ in length: after kDebugNone the name follows at once, otherwise two u64 addresses
// come between.
void Debug_WriteScripts(IBuffer* buffer) {
    const int32_t at = Debug_BeginCount(buffer);
    const int32_t slots = Script_Count();
    for (int32_t index = 0; index < slots; ++index) {
        const CScript* script = Script_GetByIndex(index);
        if (script == nullptr) {
            Debug_WriteU32(buffer, kDebugNone);
            Debug_WriteString("<unused>", buffer);
            continue;
        }
        const CCode* code = script->GetCode();
        if (code == nullptr) {
            Debug_WriteU32(buffer, kDebugNone);
        } else {
            // The mask clears the top bit, so a code index of -1 goes out as 0x7FFFFFFF.
            Debug_WriteU32(buffer, uint32_t(code->codeIndex) & 0x7FFFFFFFu);
            const uint64_t address = DebugInfo_CodeAddress(code);
            Debug_WriteU64(buffer, address);
            // The second address is where the script's entry lies in its code: 0x1000 with offset
            // 0x20 gives 0x1020, and a negative offset counts as 0. Without a base address it
            // stays 0, so a bare offset is never sent as an address.
            Debug_WriteU64(buffer, address != 0 ? address + uint64_t(std::max(code->entryOffset, 0)) : 0);
        }
        Debug_WriteString(script->name, buffer);
    }
    // A negative slot count runs no pass of the loop, and clamping it to 0 keeps the count equal
    // to the entries written.
    Debug_EndCount(buffer, at, uint32_t(std::max(slots, 0)));
}

void Debug_WriteFunctionNames(IBuffer* buffer) {
    const int32_t functions = std::max(Function_Count(), 0);
    Debug_WriteU32(buffer, uint32_t(functions));
    for (int32_t index = 0; index < functions; ++index) {
        // Reset on each pass, so a function whose lookup sets no name cannot repeat the name
        // before it.
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = 0;
        Function_GetInfo(index, &name, &function, &argc);
        Debug_WriteString(name, buffer);
    }
    const int32_t at = Debug_BeginCount(buffer);
    const int32_t names = Variable_MemberNameCount();
    uint32_t count = 0;
    for (int32_t i = 0; i < names; ++i) {
        const char* name = Variable_MemberNameAt(i);
        if (name == nullptr) continue;
        // The id comes from the slot, not from the number of names sent, so gaps don't shift later
        // ids: slot 2 is kDebugVariableBase + 2 even when slot 1 is empty.
        Debug_WriteS32(buffer, kDebugVariableBase + i);
        Debug_WriteString(name, buffer);
        ++count;
    }
    Debug_EndCount(buffer, at, count);
    // The boundary counts slots, gaps included. With 10 slots of which 3 are empty, 7 names are
    // sent but the boundary is kDebugVariableBase + 10, past every id given out above.
    Debug_SetNameBoundary(kDebugVariableBase + names);
}

// Instances are numbered across all rooms, not within one: if room 0 writes three entries, the
// first entry of room 1 is number 3. The number selects the instance's name, so the filters below
// decide which name each entry gets.
int32_t Debug_WriteRoomCreationCode(IBuffer* buffer) {
    const int32_t rooms = std::max(Room_Count(), 0);
    Debug_WriteU32(buffer, uint32_t(rooms));
    int32_t entries = 0;
    for (int32_t index = 0; index < rooms; ++index) {
        const CRoom* room = Room_GetAsset(index);
        if (room == nullptr) {
            // An empty room slot still fills its place with a blank name, no creation code and no
            // instances, because the room count is already written.
            Debug_WriteString("", buffer);
            Debug_WriteU32(buffer, kDebugNone);
            Debug_WriteU32(buffer, 0);
            continue;
        }
        Debug_WriteString(room->name.empty() ? nullptr : room->name.c_str(), buffer);
        const CCode* creation = room->creationCode.get();
        if (HasCodeIndex(creation)) {
            Debug_WriteCodeEntry(buffer, creation);
        } else {
            Debug_WriteU32(buffer, kDebugNone);
        }
        const int32_t at = Debug_BeginCount(buffer);
        uint32_t count = 0;
        if (room->instanceRecords != nullptr) {
            for (const RoomInstanceRecord& record : *room->instanceRecords) {
                // A record with a negative id gets null code here, and the next test then drops it
                // along with records that have no code.
                const CCode* code = record.id >= 0 ? Code_Get(record.creationCode) : nullptr;
                if (!HasCodeIndex(code)) continue;
                Debug_WriteCodeEntry(buffer, code);
                // The number is used before it is raised, so the first entry written takes name 0.
                // Skipped records use up no number.
                Debug_WriteString(InstanceName(entries), buffer);
                Debug_WriteU32(buffer, uint32_t(record.id));
                ++entries;
                ++count;
            }
        }
        Debug_EndCount(buffer, at, count);
    }
    return entries;
}

void Debug_WriteTimelines(IBuffer* buffer) {
    const int32_t slots = std::max(Timeline_Count(), 0);
    Debug_WriteU32(buffer, uint32_t(slots));
    for (int32_t index = 0; index < slots; ++index) {
        const CTimeLine* timeline = Timeline_Get(index);
        if (timeline == nullptr) {
            Debug_WriteString("Unused", buffer);
            Debug_WriteU32(buffer, 0);
            continue;
        }
        Debug_WriteString(Timeline_GetName(index), buffer);
        const int32_t moments = timeline->MomentCount();
        // The moment count is sent before the moments, so each one must write an entry, even when
        // it has no action, event or code.
        Debug_WriteU32(buffer, uint32_t(moments));
        for (int32_t k = 0; k < moments; ++k) {
            Debug_WriteU32(buffer, uint32_t(timeline->MomentTime(k)));
            const MomentAction* action = timeline->Moment(k);
            const CEvent* event = action != nullptr ? action->event() : nullptr;
            const CCode* code = event != nullptr ? event->code : nullptr;
            if (HasCodeIndex(code)) {
                Debug_WriteCodeEntry(buffer, code);
            } else {
                // A moment without code sends a u64 0 after kDebugNone, unlike a room without
                // creation code, which sends kDebugNone alone.
                Debug_WriteU32(buffer, kDebugNone);
                Debug_WriteU64(buffer, 0);
            }
        }
    }
}

// Both counts precede both lists, so the ids are gathered first. Without the flag the vectors stay
// empty, and the same writes below give just the two zeros.
void Debug_WriteTexturesAndSurfaces(IBuffer* buffer, bool send) {
    std::vector<int32_t> textures;
    std::vector<int32_t> surfaces;
    if (send) {
        const int32_t slots = GR_Texture_SlotCount();
        for (int32_t index = 0; index < slots; ++index) {
            const TextureEntry* entry = GR_Texture_GetEntry(index);
            if (entry != nullptr && entry->inUse != 0) textures.push_back(index);
        }
        GR_Surface_ListIds(&surfaces);
        // Sorting fixes the order of the surfaces by id, whatever order the listing gave them in.
        std::sort(surfaces.begin(), surfaces.end());
    }
    Debug_WriteU32(buffer, uint32_t(textures.size()));
    Debug_WriteU32(buffer, uint32_t(surfaces.size()));
    for (int32_t index : textures) Debug_WriteS32(buffer, index);
    for (int32_t id : surfaces) {
        const SurfaceEntry* surface = GR_Surface_Get(id);
        Debug_WriteS32(buffer, id);
        // A surface that is not found still writes its pair, with -1 as the texture, to match the
        // count already sent.
        Debug_WriteS32(buffer, surface != nullptr ? surface->colourTexture : -1);
    }
}

// The buffer must come in empty: its final position is stored as the total size, header included.
void Debug_BuildGameData(IBuffer* buffer) {
    Debug_WriteU32(buffer, kDebugReplyMagic);
    const int32_t sizeAt = Debug_BeginCount(buffer);
    Debug_WriteU32(buffer, 2);
    Debug_WriteU32(buffer, kDebugTagVersion);
    Debug_WriteU32(buffer, kDebugProtocolVersion);
    Debug_WriteU32(buffer, uint32_t(OS_GetType()));
    Debug_WriteU32(buffer, kDebugTagCode);
    Debug_WriteCodeList(buffer);
    Debug_WriteU32(buffer, kDebugTagObjects);
    Debug_WriteObjects(buffer);
    Debug_WriteU32(buffer, kDebugTagScripts);
    Debug_WriteScripts(buffer);
    Debug_WriteU32(buffer, kDebugTagFunctions);
    Debug_WriteFunctionNames(buffer);
    Debug_WriteU32(buffer, kDebugTagRooms);
    // Rooms have to be written before the UI layers, whose entries continue the numbering from
    // this result.
    const int32_t roomEntries = Debug_WriteRoomCreationCode(buffer);
    Debug_WriteU32(buffer, kDebugTagUILayers);
    UILayer_WriteCreationCodeInfo(buffer, roomEntries);
    Debug_WriteU32(buffer, kDebugTagTimelines);
    Debug_WriteTimelines(buffer);
    // The size is known only now, so the word reserved after the magic is filled in last.
    WriteWordAt(buffer, sizeAt, uint32_t(buffer->position));
}

void Debug_SendGameData(DbgSocket* socket, IBuffer*) {
    // The size given is only a starting capacity; the buffer grows when the game data needs more.
    Buffer_Standard reply(kDebugGameDataBytes, buffer_grow, 1);
    Debug_BuildGameData(&reply);
    socket->Write(reply.data, int32_t(reply.position));
}

void Debug_SendZQDebug(DbgSocket* socket, IBuffer*) {
    size_t size = 0;
    const uint8_t* block = DebugInfo_Bytes(&size);
    // A block too large for the reply's size word is not sent.
    if (size > size_t(INT32_MAX) - 8) size = 0;
    // Eight header bytes plus the block, or plus the single zero word without one: a 100-byte
    // block needs 108 bytes, no block 12. The limit above keeps this sum within int32.
    Buffer_Standard reply(int32_t(8 + (size > 0 ? size : 4)), buffer_grow, 1);
    Debug_WriteU32(&reply, kDebugReplyMagic);
    const int32_t sizeAt = Debug_BeginCount(&reply);
    if (size > 0) {
        reply.WriteArray(buffer_u8, block, int32_t(size));
    } else {
        Debug_WriteU32(&reply, 0);
    }
    const int32_t total = int32_t(reply.position);
    WriteWordAt(&reply, sizeAt, uint32_t(total));
    Core_OutputPrintf("Debug_SendZQDebug: packet size %d\n", total);
    socket->Write(reply.data, total);
}

// Changes two entries in a copy of the current table and sets the whole table back, which is how
// the other commands keep their handlers.
void Debug_InstallGameDataEntries() {
    DebugCommandEntries entries = Debug_CommandEntries();
    entries.sendGameData = Debug_SendGameData;
    entries.sendDebugSideFile = Debug_SendZQDebug;
    Debug_SetCommandEntries(&entries);
}

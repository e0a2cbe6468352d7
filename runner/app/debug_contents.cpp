// The debugger's commands that read the game's contents: instances by id,
// struct members and array contents by address, data-structure contents
// and the element setter, buffer chunks, texture pixels and flex panel
// nodes. Addresses come from the peer: each is looked up among the
// collector's live objects (and the array records they own), taken once a
// packet, and checked again against the slot table right before it is used,
// since writing one entry may run a getter that frees the object of another.
#include <algorithm>
#include <cstdint>
#include <string>

#include "runner/app/debug_commands.h"
#include "runner/app/debug_request.h"
#include "runner/core/gc.h"
#include "runner/core/hash_map.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/memory_manager.h"
#include "runner/core/object_kinds.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/net/debug_encodings.h"
#include "runner/net/debug_service.h"
#include "runner/room/surface.h"
#include "runner/ui/flex_panel.h"

namespace {

// The bytes of one request entry of each command.
constexpr int32_t kIdEntry = 4;            // u32 id
constexpr int32_t kAddressEntry = 8;       // u64 address
constexpr int32_t kArrayEntry = 12;        // u64 address, s32
constexpr int32_t kDsEntry = 12;           // u32 kind, u32 index, s32 start
constexpr int32_t kBufferEntry = 8;        // s32 index, u32 chunk
constexpr int32_t kTextureEntry = 8;       // u32 id, u32 is texture
constexpr int32_t kSetDsFixedBytes = 20;   // kind, index, position, row, value kind
constexpr uint32_t kBlockValueKind = 1;    // command 17's string value

// One live address: the slot of the object holding it, and whether it is
// the object itself or the array record an array owner holds.
struct LiveAddressEntry {
    uint64_t key = 0;
    int32_t slot = 0;
    bool array = false;
    int32_t hash = 0;
};
struct LiveAddressTraits : HashMapRules {
    using Key = uint64_t;
    using Entry = LiveAddressEntry;
    static int32_t Hash(uint64_t key) {
        const int32_t hash = int32_t(HashMap_PointerHash(key) & 0x7FFFFFFFu);
        return hash != 0 ? hash : 1;
    }
    static uint64_t KeyOf(const LiveAddressEntry& entry) { return entry.key; }
    static bool Equal(uint64_t a, uint64_t b) { return HashMap_PointerKeysEqual(a, b); }
};

uint64_t AddressOf(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

// The collector's live objects and array records by address, taken from the
// slot table once a command; nothing is read at an address not found here.
class LiveAddresses {
public:
    LiveAddresses() {
        const GCSlotTable& table = GC_Slots();
        for (int32_t slot = 0; slot < table.capacity; ++slot) {
            ZQObjectBase* object = table.objects[slot];
            if (object == nullptr) continue;
            Add(AddressOf(object), slot, false);
            if (object->objectKind == OBJECT_KIND_ARRAY) {
                Add(AddressOf(&static_cast<GCArrayThing*>(object)->array), slot, true);
            }
        }
    }
    ~LiveAddresses() { map_.Destroy(); }
    LiveAddresses(const LiveAddresses&) = delete;
    LiveAddresses& operator=(const LiveAddresses&) = delete;

    // The live object at the address, or null.
    ZQObjectBase* Object(uint64_t address) const {
        const LiveAddressEntry* entry = map_.Find(address);
        if (entry == nullptr || entry->array) return nullptr;
        ZQObjectBase* object = StillIn(entry->slot);
        return object != nullptr && AddressOf(object) == address ? object : nullptr;
    }
    // The array record of a live array owner at the address, or null.
    ValueArray* Array(uint64_t address) const {
        const LiveAddressEntry* entry = map_.Find(address);
        if (entry == nullptr || !entry->array) return nullptr;
        ZQObjectBase* owner = StillIn(entry->slot);
        if (owner == nullptr || owner->objectKind != OBJECT_KIND_ARRAY) return nullptr;
        ValueArray* record = &static_cast<GCArrayThing*>(owner)->array;
        return AddressOf(record) == address ? record : nullptr;
    }

private:
    void Add(uint64_t address, int32_t slot, bool array) {
        LiveAddressEntry entry;
        entry.key = address;
        entry.slot = slot;
        entry.array = array;
        map_.Insert(entry);
    }
    // The object the slot holds now (the table may have changed since).
    static ZQObjectBase* StillIn(int32_t slot) {
        const GCSlotTable& table = GC_Slots();
        return slot >= 0 && slot < table.capacity ? table.objects[slot] : nullptr;
    }

    HashMap<LiveAddressTraits> map_;
};

// The live addresses of the packet being answered, made at its first
// struct or array request: a batch of many such requests walks the slot
// table once. Entries are checked against the slot table at each use, and
// objects made while the packet is answered are not among them.
struct PacketAddresses {
    uint64_t serial = 0;
    LiveAddresses* table = nullptr;
};
PacketAddresses g_packetAddresses;

const LiveAddresses& AddressesOfThisPacket() {
    PacketAddresses& cached = g_packetAddresses;
    if (cached.table == nullptr || cached.serial != Debug_PacketSerial()) {
        delete cached.table;
        cached.table = new LiveAddresses;
        cached.serial = Debug_PacketSerial();
    }
    return *cached.table;
}

bool SetDsElement(uint32_t kind, int32_t index, int32_t position, int32_t row, const RValue* value) {
    switch (kind) {
        case DEBUG_DS_LIST: return Debug_SetDsListValue(index, position, value);
        case DEBUG_DS_MAP: return Debug_SetDsMapValue(index, position, value);
        case DEBUG_DS_STACK: return Debug_SetDsStackValue(index, position, value);
        case DEBUG_DS_QUEUE: return Debug_SetDsQueueValue(index, position, value);
        case DEBUG_DS_PRIORITY: return Debug_SetDsPriorityValue(index, position, value);
        case DEBUG_DS_GRID: return Debug_SetDsGridValue(index, position, row, value);
        default: return false;
    }
}

// One entry of command 18: the texture (or the surface's colour texture)
// read back whole as RGBA bytes, or s32 -1.
void WriteTextureEntry(IBuffer* reply, int32_t id, bool isTexture) {
    int32_t textureId = id;
    int32_t surfaceId = -1;
    if (!isTexture) {
        const SurfaceEntry* surface = GR_Surface_Get(id);
        if (surface == nullptr) return Debug_WriteS32(reply, -1);
        surfaceId = id;
        textureId = surface->colourTexture;
    }
    GPUTexture* texture = textureId >= 0 ? GR_Texture_GetD3D(textureId) : nullptr;
    if (g_pDevice == nullptr || texture == nullptr || texture->format != TEXFMT_RGBA8 || texture->width <= 0 ||
        texture->height <= 0) {
        return Debug_WriteS32(reply, -1);
    }
    const uint64_t bytes = uint64_t(texture->width) * uint64_t(texture->height) * 4;
    if (bytes > uint64_t(INT32_MAX)) return Debug_WriteS32(reply, -1);
    void* pixels = Graphics::ReadTexturePixels(texture, 0, 0, texture->width, texture->height);
    if (pixels == nullptr) return Debug_WriteS32(reply, -1);
    Debug_WriteS32(reply, textureId);
    Debug_WriteS32(reply, surfaceId);
    Debug_WriteU32(reply, uint32_t(texture->width));
    Debug_WriteU32(reply, uint32_t(texture->height));
    Debug_WriteU32(reply, uint32_t(bytes));
    reply->WriteArray(buffer_u8, static_cast<const uint8_t*>(pixels), int32_t(bytes));
    MemoryManager_Free(pixels);
}

}  // namespace

void Debug_FreeCommandTables() {
    delete g_packetAddresses.table;
    g_packetAddresses = PacketAddresses{};
}

void Debug_WriteInstancesById(IBuffer* reply, IBuffer* request) {
    DebugRequest in(request);
    const uint32_t count = in.CountU32(kIdEntry);
    Debug_WriteU32(reply, count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        in.U32(&id);
        Debug_WriteU32(reply, id);
        // A negative id names no instance.
        CInstance* instance = int32_t(id) >= 0 ? Instance_FindById(int32_t(id)) : nullptr;
        if (instance == nullptr) {
            Debug_WriteU32(reply, 0);
            continue;
        }
        Debug_WriteU32(reply, 1);
        Debug_WriteInstance(reply, instance);
    }
}

void Debug_WriteStructsByAddress(IBuffer* reply, IBuffer* request) {
    DebugRequest in(request);
    const uint32_t count = in.CountU32(kAddressEntry);
    Debug_WriteU32(reply, count);
    if (count == 0) return;
    const LiveAddresses& live = AddressesOfThisPacket();
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t address = 0;
        in.U64(&address);
        Debug_WriteU64(reply, address);
        ZQObjectBase* object = live.Object(address);
        if (object == nullptr || object->objectKind >= OBJECT_KIND_POOLS) {
            Debug_WriteU32(reply, 0);
            continue;
        }
        Debug_WriteU32(reply, 1);
        Debug_WriteStructMembers(reply, object, true);
    }
}

void Debug_WriteArraysByAddress(IBuffer* reply, IBuffer* request) {
    DebugRequest in(request);
    const uint32_t count = in.CountU32(kArrayEntry);
    Debug_WriteU32(reply, count);
    if (count == 0) return;
    const LiveAddresses& live = AddressesOfThisPacket();
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t address = 0;
        int32_t ignored = 0;
        in.U64(&address);
        in.S32(&ignored);
        Debug_WriteU64(reply, address);
        const ValueArray* record = live.Array(address);
        const int32_t length = record != nullptr && record->items != nullptr ? std::max(record->length, 0) : 0;
        // A request may name a large array many times: each answer is capped,
        // so the reply stays proportional to the request.
        const int32_t sent = std::min(length, kDebugArrayValues);
        Debug_WriteU32(reply, uint32_t(length));
        Debug_WriteU32(reply, 0);
        Debug_WriteU32(reply, uint32_t(sent));
        for (int32_t k = 0; k < sent; ++k) Debug_WriteValue(&record->items[k], reply);
    }
}

void Debug_WriteDsContentsRequest(IBuffer* reply, IBuffer* request) {
    DebugRequest in(request);
    const uint32_t count = in.CountU32(kDsEntry);
    Debug_WriteU32(reply, count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t kind = 0;
        uint32_t index = 0;
        int32_t start = 0;
        in.U32(&kind);
        in.U32(&index);
        in.S32(&start);
        Debug_WriteU32(reply, kind);
        Debug_WriteU32(reply, index);
        Debug_WriteU32(reply, uint32_t(std::max(start, 0)));
        // An index past the int32 range names no structure.
        if (kind <= DEBUG_DS_GRID) {
            Debug_WriteDsContents(reply, int32_t(kind), index <= uint32_t(INT32_MAX) ? int32_t(index) : -1, start);
        }
    }
}

void Debug_BufferChunk(uint32_t size, uint32_t chunk, uint32_t* offset, uint32_t* length) {
    // In 64 bits: a large chunk number must not wrap to an early chunk.
    uint64_t start = uint64_t(chunk) * kDebugBufferChunk;
    if (start >= size) start = size > 0 ? uint64_t(size - 1) / kDebugBufferChunk * kDebugBufferChunk : 0;
    *offset = uint32_t(start);
    *length = uint32_t(std::min<uint64_t>(size - start, kDebugBufferChunk));
}

void Debug_WriteBufferContents(IBuffer* reply, IBuffer* request) {
    DebugRequest in(request);
    const uint32_t count = in.CountS32(kBufferEntry);
    Debug_WriteU32(reply, count);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t index = 0;
        uint32_t chunk = 0;
        in.S32(&index);
        in.U32(&chunk);
        Debug_WriteU32(reply, uint32_t(index));
        const IBuffer* buffer = Buffer_FromIndex(index);
        if (buffer == nullptr || buffer == request) {
            Debug_WriteU32(reply, kDebugNone);
            continue;
        }
        uint32_t offset = 0;
        uint32_t length = 0;
        // A buffer without a block has no bytes to send.
        const uint32_t size = buffer->data != nullptr ? buffer->size : 0;
        Debug_BufferChunk(size, chunk, &offset, &length);
        Debug_WriteU32(reply, buffer->size);
        Debug_WriteU32(reply, buffer->kind);
        Debug_WriteU32(reply, buffer->alignment);
        Debug_WriteU32(reply, buffer->position);
        Debug_WriteU32(reply, offset);
        Debug_WriteU32(reply, length);
        if (length > 0) reply->WriteArray(buffer_u8, buffer->data + offset, int32_t(length));
    }
}

void Debug_SetDsValue(IBuffer* reply, IBuffer* request) {
    DebugRequest in(request);
    uint32_t kind = 0;
    uint32_t index = 0;
    uint32_t position = 0;
    uint32_t row = 0;
    uint32_t valueKind = 0;
    if (in.Left() < kSetDsFixedBytes) {
        in.Abandon();
        return Debug_WriteU32(reply, 0);
    }
    in.U32(&kind);
    in.U32(&index);
    in.U32(&position);
    in.U32(&row);
    in.U32(&valueKind);
    RValue value;
    RValue_InitUndefined(&value);
    if (valueKind == kBlockValueKind) {
        std::string text;
        if (!in.Block(&text)) return Debug_WriteU32(reply, 0);
        // The text ends at its first NUL, as a script string does.
        Value_SetString(&value, text.c_str());
    } else {
        double real = 0.0;
        if (!in.F64(&real)) return Debug_WriteU32(reply, 0);
        RValue_InitReal(&value, real);
    }
    const bool stored = SetDsElement(kind, int32_t(index), int32_t(position), int32_t(row), &value);
    RValue_Free(&value);
    Debug_WriteU32(reply, stored ? 1 : 0);
}

void Debug_WriteTexturePixels(IBuffer* reply, IBuffer* request) {
    DebugRequest in(request);
    const uint32_t count = in.CountS32(kTextureEntry);
    Debug_WriteU32(reply, count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        uint32_t isTexture = 0;
        in.U32(&id);
        in.U32(&isTexture);
        WriteTextureEntry(reply, int32_t(id), isTexture != 0);
    }
}

void Debug_WriteFlexPanelNodes(IBuffer* reply, IBuffer* request) {
    DebugRequest in(request);
    const uint32_t count = in.CountU32(kAddressEntry);
    Debug_WriteU32(reply, count);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t word = 0;
        in.U64(&word);
        Debug_WriteU64(reply, word);
        RValue node;
        RValue_InitUndefined(&node);
        FlexPanel_NodeToStructById(int32_t(uint32_t(word & 0xFFFFFFFFu)), &node);
        ZQObjectBase* object = RValue_Kind(&node) == VALUE_OBJECT ? node.obj : nullptr;
        if (object != nullptr && object->objectKind < OBJECT_KIND_POOLS) {
            Debug_WriteU32(reply, 1);
            Debug_WriteStructMembers(reply, object, true);
        } else {
            Debug_WriteU32(reply, 0);
        }
        RValue_Free(&node);
    }
}

// ds_map: hashing, the bucket chains, the operations and the entry points
// of the asynchronous-event maps.
#include "runner/data/ds_map.h"

#include <atomic>
#include <cstdarg>
#include <new>

#include "runner/core/crc32.h"
#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/owner_scope.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"
#include "runner/data/ds_table.h"
#include "runner/data/ds_value.h"

namespace {

// Stores pairs in chained hash buckets: DsMap_HashKey turns a key into a 32-bit hash, the hash
// masked by table_.mask picks the bucket, and FindNode walks its chain. Append links new nodes at
// the tail, which sets the order that ForEach and the searches built on it follow. The bucket
// count is fixed at construction, so chains lengthen as entries are added. The free functions
// reach maps by slot index under DsMutex, and some take it again while holding it, so it must be
// re-entrant.
uint32_t HashReal(double real) { return Crc32_Buffer(&real, sizeof real); }

double Precision() { return DsPrecision.load(std::memory_order_relaxed); }

// Key kinds that Set refuses.
bool IsIllegalKey(const RValue* key) {
    const uint32_t kind = RValue_Kind(key);
    // The first test refuses whatever is numbered above VALUE_REF, so a kind added there stays
    // illegal until this line changes.
    return kind > VALUE_REF || kind == VALUE_VEC3 || kind == VALUE_VEC4 || kind == VALUE_VEC44 ||
           kind == VALUE_ACCESSOR || kind == VALUE_NULL || kind == VALUE_ITERATOR;
}

}  // namespace

uint32_t DsMap_HashKey(const RValue* key) {
    switch (RValue_Kind(key)) {
        case VALUE_UNSET:
        case VALUE_UNDEFINED: return 0;
        case VALUE_STRING:
            if (key->str == nullptr) return 0xFFFFFFFFu;
            return Crc32_String(key->str->text);
        case VALUE_REAL: return HashReal(key->real);
        case VALUE_ARRAY:
        case VALUE_PTR:
        case VALUE_VEC3:
        case VALUE_OBJECT:
        case VALUE_VEC4:
        case VALUE_VEC44:
        case VALUE_ACCESSOR: return Crc32_Buffer(&key->v64, sizeof key->v64);
        default: {
            // An int64 5 converts to 5.0 and hashes like the real 5.0, so both forms lead to the
            // same bucket.
            const RValue plain = Ds_Unmarked(key);
            return HashReal(RValue_ToReal(&plain));
        }
    }
}

CDS_Map::CDS_Map(int32_t buckets) {
    static std::atomic<uint64_t> made{0};
    // Serials start at 1, leaving 0 to mean a free slot. The counter is atomic because CreateDsMap
    // constructs its map before taking DsMutex.
    serial_ = made.fetch_add(1) + 1;
    if (buckets < 1) buckets = 256;
    if (buckets > kMostBuckets) buckets = kMostBuckets;
    table_.buckets = new DsHashTable::Bucket[static_cast<size_t>(buckets)]();
    // A masked hash cannot exceed the mask, so it stays inside the array; a power of two lets each
    // bucket be reached. With 256 buckets the mask is 255, and hash 0x1234 lands in bucket 0x34,
    // which is 52.
    table_.mask = buckets - 1;
}

CDS_Map::~CDS_Map() {
    Clear();
    delete[] table_.buckets;
}

DsMapNode* CDS_Map::FindNode(const RValue* key, uint32_t hash) const {
    const double precision = Precision();
    for (DsMapNode* node = table_.buckets[hash & static_cast<uint32_t>(table_.mask)].first; node != nullptr;
         node = node->next) {
        // Keys must share the full hash, not just the bucket, before they are compared. Two reals
        // that differ in their bytes but lie within the precision are therefore separate keys
        // unless their hashes collide.
        if (node->hash != hash) continue;
        const RValue stored = Ds_Unmarked(&node->pair.key);
        if (RValue_Compare(&stored, key, precision, false) == 0) return node;
    }
    return nullptr;
}

DsMapPair* CDS_Map::Find(const RValue* key) const {
    DsMapNode* node = FindNode(key, DsMap_HashKey(key));
    return node != nullptr ? &node->pair : nullptr;
}

// Does not look for the key: Add and Set search first, and Assign copies from another map's
// entries. The proxy must be settled before the call, since proxy_ is passed to both stores as it
// stands.
void CDS_Map::Append(uint32_t hash, const RValue* key, const RValue* value) {
    auto* node = new DsMapNode();
    node->hash = hash;
    RValue_InitReal(&node->pair.key, 0.0);
    RValue_InitReal(&node->pair.value, 0.0);
    Ds_StoreValue(&node->pair.key, key, proxy_);
    Ds_StoreValue(&node->pair.value, value, proxy_);
    DsHashTable::Bucket& bucket = table_.buckets[hash & static_cast<uint32_t>(table_.mask)];
    node->previous = bucket.last;
    if (bucket.last != nullptr) {
        bucket.last->next = node;
    } else {
        bucket.first = node;
    }
    bucket.last = node;
    ++table_.count;
}

bool CDS_Map::Add(const RValue* key, const RValue* value) {
    const uint32_t hash = DsMap_HashKey(key);
    if (FindNode(key, hash) != nullptr) return false;
    DsProxy_Ensure(proxy_, DS_KIND_MAP, this, key, value);
    Append(hash, key, value);
    return true;
}

bool CDS_Map::AddLiteral(const char* key, double real, const char* text) {
    RValue keyValue{};
    RValue_InitUndefined(&keyValue);
    Value_SetString(&keyValue, key);
    RValue value{};
    RValue_InitReal(&value, real);
    if (text != nullptr) Value_SetString(&value, text);
    const bool added = Add(&keyValue, &value);
    RValue_Free(&keyValue);
    RValue_Free(&value);
    return added;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* old) {
    if (IsIllegalKey(key)) {
        Core_RaiseError("Illegal key type for ds_map");
        return;
    }
    DsProxy_Ensure(proxy_, DS_KIND_MAP, this, key, value);
    const uint32_t hash = DsMap_HashKey(key);
    DsMapNode* node = FindNode(key, hash);
    if (node == nullptr) {
        if (old != nullptr) RValue_Assign(old, value);
        Append(hash, key, value);
        return;
    }
    if (old != nullptr) RValue_Assign(old, &node->pair.value);
    OwnerScope owner(proxy_);
    // FindNode matched the full hash, so the new key belongs in the same bucket and node->hash
    // stays right.
    RValue_Assign(&node->pair.key, key);
    RValue_Assign(&node->pair.value, value);
}

// Leaves the stored key as it was, whereas Set overwrites the key too.
bool CDS_Map::Replace(const RValue* key, const RValue* value) {
    DsMapPair* pair = Find(key);
    if (pair == nullptr) {
        Add(key, value);
        return false;
    }
    DsProxy_Ensure(proxy_, DS_KIND_MAP, this, value, nullptr);
    Ds_StoreValue(&pair->value, value, proxy_);
    return true;
}

void CDS_Map::Delete(const RValue* key) {
    const uint32_t hash = DsMap_HashKey(key);
    DsMapNode* node = FindNode(key, hash);
    if (node == nullptr) return;
    // Where a neighbour is missing, the bucket's own end pointer is changed instead: removing A
    // from the chain A, B makes B the first node, with no previous one.
    DsHashTable::Bucket& bucket = table_.buckets[hash & static_cast<uint32_t>(table_.mask)];
    (node->previous != nullptr ? node->previous->next : bucket.first) = node->next;
    (node->next != nullptr ? node->next->previous : bucket.last) = node->previous;
    --table_.count;
    Ds_ClearSlot(&node->pair.key);
    Ds_ClearSlot(&node->pair.value);
    delete node;
}

DsMapPair* CDS_Map::FindFirst() const {
    for (int32_t b = 0; b <= table_.mask; ++b) {
        if (table_.buckets[b].first != nullptr) return &table_.buckets[b].first->pair;
    }
    return nullptr;
}

DsMapPair* CDS_Map::FindLast() const {
    for (int32_t b = table_.mask; b >= 0; --b) {
        if (table_.buckets[b].last != nullptr) return &table_.buckets[b].last->pair;
    }
    return nullptr;
}

// Walks from the first bucket on each call, so stepping through a whole map with it takes time in
// the square of the entry count. ForEach cannot stop early; the lambda ignores entries once next
// is set.
DsMapPair* CDS_Map::FindNext(const RValue* key) const {
    const uint32_t hash = DsMap_HashKey(key);
    const double precision = Precision();
    bool found = false;
    DsMapPair* next = nullptr;
    ForEach([&](DsMapPair& pair) {
        if (next != nullptr) return;
        if (found) {
            next = &pair;
            return;
        }
        const RValue stored = Ds_Unmarked(&pair.key);
        found = RValue_Compare(&stored, key, precision, false) == 0 && DsMap_HashKey(&stored) == hash;
    });
    return next;
}

DsMapPair* CDS_Map::FindPrevious(const RValue* key) const {
    const double precision = Precision();
    DsMapPair* previous = nullptr;
    DsMapPair* answer = nullptr;
    bool done = false;
    // The variable previous trails one entry behind the walk, so a match on the very first entry
    // answers null.
    ForEach([&](DsMapPair& pair) {
        if (done) return;
        const RValue stored = Ds_Unmarked(&pair.key);
        if (RValue_Compare(&stored, key, precision, false) == 0) {
            answer = previous;
            done = true;
            return;
        }
        previous = &pair;
    });
    return answer;
}

// Releases the entries without destroying the nested structures they mark. Clear does that
// beforehand; Assign leaves it out because the copied entries may name the same structures.
void CDS_Map::FreeNodes() {
    for (int32_t b = table_.mask; b >= 0; --b) {
        DsMapNode* node = table_.buckets[b].first;
        while (node != nullptr) {
            DsMapNode* next = node->next;
            Ds_ClearSlot(&node->pair.key);
            Ds_ClearSlot(&node->pair.value);
            delete node;
            node = next;
        }
        table_.buckets[b] = {nullptr, nullptr};
    }
    table_.count = 0;
}

void CDS_Map::Assign(const CDS_Map* source) {
    if (source == this) return;
    FreeNodes();
    if (source == nullptr) return;
    if (proxy_ == nullptr && source->proxy_ != nullptr) proxy_ = new DS_GCProxy(DS_KIND_MAP, this);
    source->ForEach([this](const DsMapPair& pair) {
        // Only the hash uses the unmarked key; Append gets the original, so the copy keeps its
        // mark. The bucket comes from this map's own mask, which may differ from the source's.
        const RValue plain = Ds_Unmarked(&pair.key);
        Append(DsMap_HashKey(&plain), &pair.key, &pair.value);
    });
}

void CDS_Map::Clear() {
    DsMutexGuard lock;
    // Must run before FreeNodes, because the entries are what name the nested structures.
    Ds_DestroyNested(DS_KIND_MAP, this);
    FreeNodes();
    DsProxy_Release(proxy_);
}

void CDS_Map::MarkValues(DS_GCProxy* owner) const {
    ForEach([owner](const DsMapPair& pair) {
        GC_MarkValue(&pair.key, owner);
        GC_MarkValue(&pair.value, owner);
    });
}

int32_t CreateDsMap(int32_t n, ...) {
    // Filled without the lock, since no other thread can reach the map until Store puts it in the
    // table.
    auto* map = new CDS_Map();
    va_list args;
    va_start(args, n);
    for (int32_t i = 0; i < n; ++i) {
        const char* key = va_arg(args, const char*);
        // The caller must pass a double, such as 5.0: variadic arguments are not converted to the
        // type read here, so a plain 5 is undefined behaviour.
        const double real = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        map->AddLiteral(key, real, text);
    }
    va_end(args);
    DsMutexGuard lock;
    const int32_t index = DsMap_AllocSlot();
    DsMap_GetTable().Store(index, map);
    return index;
}

void DestroyDsMap(int32_t index, bool quiet) {
    if (Ds_DestroyWithNested(DS_KIND_MAP, index)) return;
    if (!quiet) Core_OutputPrintf("DestroyDsMap Attempting to destroy map that has already been destroyed %d\n", index);
}

// The lock ends on return, so a caller that goes on to use the map must hold DsMutex around both
// steps, as AddLiteralChecked does.
CDS_Map* DsMap_FromIndex(int32_t index) {
    if (index < 0 || index >= DsMap_GetTable().Capacity()) return nullptr;
    DsMutexGuard lock;
    return DsMap_GetTable().Get(index);
}

uint64_t DsMap_SerialAt(int32_t index) {
    DsMutexGuard lock;
    const CDS_Map* map = DsMap_FromIndex(index);
    return map != nullptr ? map->Serial() : 0;
}

bool DestroyDsMapIfSame(int32_t index, uint64_t serial, bool quiet) {
    // Held across the check and the destruction, so the slot cannot be refilled in between.
    DsMutexGuard lock;
    const uint64_t held = DsMap_SerialAt(index);
    if (held == 0) DestroyDsMap(index, quiet);
    // If the map with serial 12 is gone and the slot now holds serial 13, a call with 12 stops
    // here. The test for 0 keeps a free slot, which also reads 0, from counting as a match.
    if (serial == 0 || held != serial) return false;
    DestroyDsMap(index, true);
    return true;
}

namespace {

// Answers true once the map is found, even when the key was already there and nothing was added.
bool AddLiteralChecked(int32_t index, const char* key, double real, const char* text) {
    if (key == nullptr) return false;
    DsMutexGuard lock;
    CDS_Map* map = DsMap_FromIndex(index);
    if (map == nullptr) return false;
    map->AddLiteral(key, real, text);
    return true;
}

}  // namespace

bool DsMapAddRealChecked(int32_t index, const char* key, double value) {
    return AddLiteralChecked(index, key, value, nullptr);
}

bool DsMapAddStringChecked(int32_t index, const char* key, const char* text) {
    // A null text has to be replaced, because AddLiteral takes null as the request to store the
    // real.
    return AddLiteralChecked(index, key, 0.0, text != nullptr ? text : "");
}

bool DsMapAddBoolChecked(int32_t index, const char* key, uint8_t flag) {
    if (key == nullptr) return false;
    DsMutexGuard lock;
    CDS_Map* map = DsMap_FromIndex(index);
    if (map == nullptr) return false;
    RValue keyValue{};
    RValue_InitUndefined(&keyValue);
    Value_SetString(&keyValue, key);
    RValue value{};
    RValue_InitBool(&value, flag != 0);
    map->Add(&keyValue, &value);
    RValue_Free(&keyValue);
    return true;
}

// ds_map: the hash map from script values to script values, and the entry
// points through which the rest of the runner builds and destroys the maps
// of asynchronous events. Keys hash with the CRC register by key kind;
// iteration visits the buckets in order and each bucket in insertion order.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

struct DS_GCProxy;

// One entry: a key and its value, owned by the map.
struct DsMapPair {
    RValue key;
    RValue value;
};

// One node of a bucket's chain (the pair lives inside it).
struct DsMapNode {
    DsMapNode* previous;
    DsMapNode* next;
    uint32_t hash;
    DsMapPair pair;
};

// The buckets: each {first, last}; mask is the bucket count minus 1.
struct DsHashTable {
    struct Bucket {
        DsMapNode* first;
        DsMapNode* last;
    };
    Bucket* buckets = nullptr;
    int32_t mask = 0;
    int32_t count = 0;
};

// The hash of a key by its kind (strings and reals by their bytes, pointers
// by their payload, other numbers as the real they convert to).
uint32_t DsMap_HashKey(const RValue* key);

class CDS_Map {
public:
    // An empty map with 256 buckets, or with n buckets (n below 1: 256; n
    // above kMostBuckets: kMostBuckets, since the table never shrinks and
    // every walk passes each bucket).
    static constexpr int32_t kMostBuckets = 1 << 16;
    CDS_Map() : CDS_Map(256) {}
    explicit CDS_Map(int32_t buckets);
    // Clears the map (destroying marked nested structures) and frees it.
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    DsMapPair* Find(const RValue* key) const;
    bool Exists(const RValue* key) const { return Find(key) != nullptr; }
    // Adds the pair unless the key is there (then false, nothing changes).
    bool Add(const RValue* key, const RValue* value);
    // Add of a string key with the text when given, else the real.
    bool AddLiteral(const char* key, double real, const char* text);
    // Sets the key's value (the entry keeps its place and takes the given
    // key), adding it when missing; old receives the previous value, or the
    // given one when the key was missing. Keys of the kinds vec3, vec4,
    // vec44, accessor, null, iterator and unknown kinds raise
    // "Illegal key type for ds_map" and change nothing.
    void Set(const RValue* key, const RValue* value, RValue* old = nullptr);
    // Overwrites an existing key's value (true), else adds the pair (false).
    bool Replace(const RValue* key, const RValue* value);
    // Removes the key's entry; nested structures it marks stay.
    void Delete(const RValue* key);
    DsMapPair* FindFirst() const;
    DsMapPair* FindLast() const;
    // The entry after / before the key's entry in iteration order; null at
    // the ends and for a missing key.
    DsMapPair* FindNext(const RValue* key) const;
    DsMapPair* FindPrevious(const RValue* key) const;
    int32_t Size() const { return table_.count; }
    // A number no other map made in this process carries (never 0): tells a
    // map from a later one made in the same slot at the same address.
    uint64_t Serial() const { return serial_; }
    bool Empty() const { return table_.count == 0; }
    int32_t BucketCount() const { return table_.mask + 1; }
    // Makes the map a copy of the source in its iteration order (marks kept).
    void Assign(const CDS_Map* source);
    // Destroys the nested structures its marked values name, frees every
    // entry and lets the proxy go; the buckets stay. Holds "DsMutex".
    void Clear();

    // Visits every entry in iteration order.
    template <typename Visit>
    void ForEach(Visit visit) const {
        for (int32_t b = 0; b <= table_.mask; ++b) {
            for (DsMapNode* node = table_.buckets[b].first; node != nullptr; node = node->next) {
                visit(node->pair);
            }
        }
    }
    // The content as the hex text of its byte stream (a new block, free
    // with MemoryManager_Free); null when its records would take more than
    // DS_WRITE_MAX_BYTES.
    char* WriteToString() const;
    // Clears the map, then reads a text of WriteToString (or an older
    // version), or the colon form when the second character is ':'. False
    // for a text shorter than 2 characters or of another kind.
    bool ReadFromString(const char* text);
    // The collector's walk over keys and values (from the proxy).
    void MarkValues(DS_GCProxy* owner) const;

private:
    DsMapNode* FindNode(const RValue* key, uint32_t hash) const;
    void Append(uint32_t hash, const RValue* key, const RValue* value);
    void FreeNodes();

    DsHashTable table_;
    DS_GCProxy* proxy_ = nullptr;
    uint64_t serial_ = 0;
};

// Builds a map from n triples {const char* key, double real, const char*
// text} (the text when not null, else the real; the first of equal keys
// wins) and stores it in the ds_map table under "DsMutex". Any thread; the
// map holds only strings and reals. Answers its index.
int32_t CreateDsMap(int32_t n, ...);
// Destroys the map of a slot with its nested structures; a free slot prints
// "DestroyDsMap Attempting to destroy map that has already been destroyed
// %d\n" unless quiet.
void DestroyDsMap(int32_t index, bool quiet);
// The map of a slot (read under "DsMutex"), or null.
CDS_Map* DsMap_FromIndex(int32_t index);
// The serial of the map of a slot, 0 for a free slot. Any thread.
uint64_t DsMap_SerialAt(int32_t index);
// Destroys the map of a slot (as DestroyDsMap) only while the slot still
// holds the map of that serial: a new map the game made in the freed slot is
// left alone. A free slot prints DestroyDsMap's message unless quiet. True
// when destroyed.
bool DestroyDsMapIfSame(int32_t index, uint64_t serial, bool quiet);
// Adds a string key with a real / bool / text value to the map of a slot
// under "DsMutex"; false for a null key or a slot without a map.
bool DsMapAddRealChecked(int32_t index, const char* key, double value);
bool DsMapAddBoolChecked(int32_t index, const char* key, uint8_t flag);
bool DsMapAddStringChecked(int32_t index, const char* key, const char* text);

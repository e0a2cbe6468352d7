// Track paths and the maps a sequence instance keys by them. A path is the
// list of sequence objects (sequences, tracks, keyframes, keys) through which
// the evaluation reached one item, bottom first: the same item reached
// through the same chain of nested sequences has the same path. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/core/hash_map.h"

class CSequenceBaseClass;
class CInstanceTrackKey;
class CParticleTrackKey;

struct TrackPath {
    std::vector<CSequenceBaseClass*> items;
};

// XOR over the items of each one's low 32 bits rotated by (i + 7) mod 32,
// where the right shift and the left shift add to 31.
uint32_t TrackPath_Hash(const TrackPath& path);
// Same count and the same object at every place.
bool TrackPath_Equals(const TrackPath& a, const TrackPath& b);
TrackPath TrackPath_Copy(const TrackPath& path);

// A cell of a map: the value, the cell's own copy of its path, the stored
// hash (0: empty).
template <typename V>
struct TrackPathCell {
    V value{};
    TrackPath path;
    int32_t hash = 0;
};

template <typename V>
struct TrackPathMapTraits : HashMapRules {
    using Key = const TrackPath*;
    using Entry = TrackPathCell<V>;
    // The path hash with the top bit cleared; 0 (the empty mark) becomes 1.
    static int32_t Hash(const TrackPath* path) {
        const auto h = int32_t(TrackPath_Hash(*path) & 0x7FFFFFFFu);
        return h == 0 ? 1 : h;
    }
    static const TrackPath* KeyOf(const TrackPathCell<V>& cell) { return &cell.path; }
    // Whole paths are compared: two paths that share a hash keep two cells.
    static bool Equal(const TrackPath* a, const TrackPath* b) { return TrackPath_Equals(*a, *b); }
};

template <typename V>
class TrackPathMap : public HashMap<TrackPathMapTraits<V>> {
public:
    using Cell = TrackPathCell<V>;
    using Base = HashMap<TrackPathMapTraits<V>>;

    TrackPathMap() { Base::Init(8); }
    ~TrackPathMap() { Free(); }
    TrackPathMap(const TrackPathMap&) = delete;
    TrackPathMap& operator=(const TrackPathMap&) = delete;

    // The cell of the path, or null.
    Cell* Find(const TrackPath& path) const { return Base::Find(&path); }
    // Fills a cell: the value, a copy of the path, the stored hash.
    static void PlaceAt(Cell* cell, int32_t hash, const TrackPath& path, const V& value) {
        cell->value = value;
        cell->path = TrackPath_Copy(path);
        cell->hash = hash;
    }
    // Enters (or replaces) the value under a copy of the path; the cell, or
    // null without memory.
    Cell* Insert(const TrackPath& path, const V& value) {
        Cell cell;
        PlaceAt(&cell, TrackPathMapTraits<V>::Hash(&path), path, value);
        return Base::Insert(std::move(cell));
    }
    // Removes a cell of this map: the release callback, then its path, and
    // the probe run behind it moves back.
    void Erase(Cell* cell) { Base::RemoveEntry(cell); }
    // Releases every cell and the storage; Base::Init makes the map usable.
    void Free() {
        Base::Clear();
        Base::Destroy();
    }
};

// The entries of a sequence instance's three maps.
struct SequenceAudioVoice {
    int32_t voice = -1;           // the sound voice playing for the key, -1 none
    int32_t startDirection = 1;   // head direction when the voice started
    int32_t emitter = -1;         // the emitter made for the key
};
struct SequenceTrackInstance {
    CInstanceTrackKey* key = nullptr;
    int32_t overrideObject = -1;  // object index, -1 none
    int32_t instanceId = -1;      // -1 none
    bool owns = false;            // made for the key, destroyed with it
};
struct SequenceParticleSystem {
    CParticleTrackKey* key = nullptr;
    int32_t system = -1;  // particle-system id, -1 none
};

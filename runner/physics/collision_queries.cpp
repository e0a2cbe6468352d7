// The collision query cores: candidate walks and index searches with their
// filters, the probes of the calling instance, the handle dispatchers of the
// placement and ellipse queries, and copying results into a ds_list.
#include "runner/physics/collision_queries.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/core/value_array.h"
#include "runner/core/value_hooks.h"
#include "runner/data/ds_list.h"
#include "runner/object/object_type.h"
#include "runner/physics/collision_handles.h"
#include "runner/physics/instance_geometry.h"
#include "runner/physics/spatial_index.h"
#include "runner/physics/tilemap_collision.h"
#include "runner/room/layer.h"
#include "runner/room/room_elements.h"
#include "runner/vm/rollback_state.h"

using namespace collision_handles;

namespace {

// Tested as a mask, so one of the three flags is enough to exclude an instance from the queries.
constexpr uint32_t kGone = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_DELAYED_DESTROY;
// No tree-kind filter.
constexpr int32_t kAnyKind = -1;

bool Gone(const CInstance* instance) { return (instance->instanceFlags & kGone) != 0; }
// The null test comes first because queries may be called without a self.
bool IsInstance(const CInstance* self) { return self != nullptr && Value_IsInstance(self); }

// A candidate of a walk: alive, not self under notme, of the kind asked.
bool WalkKeeps(const CInstance* candidate, const CInstance* self, bool notme, int32_t kind) {
    if (Gone(candidate)) return false;
    if (notme && candidate == self) return false;
    return kind == kAnyKind || SpatialTree_KindOf(candidate) == kind;
}

// Stores the bare pointer, the working form of a result. Converted later turns it into an instance
// reference before it reaches a destination list.
void AddInstance(CDS_List* list, CInstance* instance) {
    RValue v{};
    v.ptr = instance;
    v.flags = 0;
    v.kind = VALUE_PTR;
    list->Add(&v);
}

// The walk strategy: the first candidate passing test, or every one into the list.
template <typename Test>
CInstance* Walk(CInstance* self, int32_t object, bool notme, int32_t kind, CDS_List* list, Test test) {
    // The lambda's answer steers ForEachTarget: true goes on, false stops. With a list the return
    // value stays null even when instances were added, so such callers must look at the list
    // instead.
    CInstance* hit = nullptr;
    ForEachTarget(object, [&](CInstance* candidate) {
        if (!WalkKeeps(candidate, self, notme, kind) || !test(candidate)) return true;
        if (list == nullptr) {
            hit = candidate;
            return false;
        }
        AddInstance(list, candidate);
        return true;
    });
    return hit;
}

// Whether an index candidate belongs to the target.
bool MatchesTarget(const CInstance* candidate, int32_t object) {
    // Mirrors the target numbers of ForEachTarget for a single candidate: -3 accepts all, numbers
    // from OBJECT_INDEX_LIMIT up are instance ids, and lower ones are objects. An instance of a
    // child object matches its parent's index through HasAncestor.
    if (object == -3) return true;
    if (object >= OBJECT_INDEX_LIMIT) return candidate->id == object;
    return candidate->objectIndex == object ||
           (candidate->objectType != nullptr && candidate->objectType->HasAncestor(object));
}

// The index strategy: the tree search only gathers the candidates of the
// target, and the tests run after it ends, in the order found. A test may
// pose a skeleton whose events run game code (instances made, boxes moved,
// other queries), so no test runs while a tree is walked; a candidate an
// earlier test's code destroyed is skipped (destruction only flags it).
struct IndexCandidates {
    CInstance* self;
    int32_t object;
    bool skipSelf;
    std::vector<CInstance*> found;

    // A static function with a context pointer, the callback form the tree searches take. It
    // answers true throughout, so the search runs to its end and the gathered set is complete.
    static bool Visit(CInstance* candidate, void* context) {
        auto* s = static_cast<IndexCandidates*>(context);
        if (Gone(candidate) || !Value_IsInstance(candidate)) return true;
        if (!MatchesTarget(candidate, s->object)) return true;
        if (s->skipSelf && candidate == s->self) return true;
        s->found.push_back(candidate);
        return true;
    }
};

// The first gathered candidate passing test, or every one into the list.
template <typename Test>
CInstance* TestCandidates(const std::vector<CInstance*>& candidates, CDS_List* list, Test test) {
    // Gone is asked again although Visit has already filtered, because the test of an earlier
    // candidate may have destroyed this one. As in Walk, the list form answers null.
    for (CInstance* candidate : candidates) {
        if (Gone(candidate) || !test(candidate)) continue;
        if (list == nullptr) return candidate;
        AddInstance(list, candidate);
    }
    return nullptr;
}

// The trees a query of `kind` searches: that kind's, or all three for kind 3.
template <typename Search>
void ForEachTree(int32_t kind, Search search) {
    // A kind of 1 searches tree 1 alone. kAnyKind is -1 and equals no tree index, so it serves the
    // walks and not this function.
    for (int32_t k = 0; k < SPATIAL_TREE_KINDS; ++k) {
        if (kind == k || kind == SPATIAL_TREE_ANY_KIND) search(SpatialTree_Get(k));
    }
}

template <typename Test>
CInstance* SearchBox(CInstance* self, const float box[4], int32_t kind, int32_t object, bool skipSelf,
                     CDS_List* list, Test test) {
    // The box is read as left, top, right, bottom and isn't sorted here, so the caller must pass
    // the low edges first. All trees are searched before the first test runs.
    IndexCandidates s{self, object, skipSelf, {}};
    const float lo[2] = {box[0], box[1]}, hi[2] = {box[2], box[3]};
    ForEachTree(kind, [&](InstanceTree* tree) { tree->Search(lo, hi, &IndexCandidates::Visit, &s); });
    return TestCandidates(s.found, list, test);
}

void NotAnInstance() { Core_RaiseError("current self is not an instance"); }

// Whether a place test may run: self an instance (else reported) in a room.
bool PlaceCaller(CInstance* self) {
    // A missing room gives false without an error. Each caller turns false into its own neutral
    // answer: no instance for Command_InstancePlace, true for the empty and free tests.
    if (!IsInstance(self)) {
        NotAnInstance();
        return false;
    }
    return Room_Current != nullptr;
}

// Self moved to the probe position with its box and index entry following,
// and moved back at the end of the scope (its box is then out of date).
class IndexedProbe {
public:
    // The old position is saved in the initializers, before the body moves self.
    IndexedProbe(CInstance* self, float x, float y) : self_(self), x_(self->x), y_(self->y) {
        self->SetPosition(x, y);
        self->ComputeBoundingBox(true);
    }
    // Runs after the return expression of the query has been evaluated, so the tests still see
    // self at the probe position, on early returns too.
    ~IndexedProbe() { self_->SetPosition(x_, y_); }
    // A copy would put self back a second time, so copying is ruled out.
    IndexedProbe(const IndexedProbe&) = delete;
    IndexedProbe& operator=(const IndexedProbe&) = delete;

private:
    CInstance* self_;
    float x_, y_;
};

}  // namespace

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t object,
                                    bool precise, bool notme, CDS_List* list) {
    // Leaving out self makes sense only when self is an instance; otherwise notme is ignored. The
    // ellipse and point queries walk the target directly, so they need no index and no flush.
    const bool skip = notme && IsInstance(self);
    return Walk(self, object, skip, kAnyKind, list,
                [&](CInstance* c) { return c->CollisionEllipse(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t object, bool precise, bool notme,
                                  CDS_List* list) {
    const bool skip = notme && IsInstance(self);
    return Walk(self, object, skip, kAnyKind, list, [&](CInstance* c) { return c->CollisionPoint(x, y, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t kind,
                                 int32_t object, bool precise, bool notme, CDS_List* list) {
    const bool skip = notme && IsInstance(self);
    auto test = [&](CInstance* c) { return c->CollisionLine(x1, y1, x2, y2, precise); };
    // PrepareQuery decides the path: -1 means there is nothing to search, 2 asks for a walk over
    // the target, and the remaining case uses the index.
    const int32_t strategy = SpatialTree_PrepareQuery(object, nullptr);
    if (strategy == -1) return nullptr;
    if (strategy == 2) return Walk(self, object, skip, kind, list, test);
    // The trees must hold current boxes before a search; without the flush an instance moved since
    // the last update would be looked for at its old place.
    Instance_FlushBBoxUpdates();
    IndexCandidates s{self, object, skip, {}};
    // The segment is turned to start at its left end, so w is never negative and h carries the
    // direction. From (10,2) to (4,8) the start is (4,8), w is 6 and h is 2 - 8 = -6, which ends
    // at (10,2).
    const bool forward = x1 <= x2;
    const float x = forward ? x1 : x2, y = forward ? y1 : y2;
    const float w = std::fabs(x2 - x1), h = forward ? y2 - y1 : y1 - y2;
    ForEachTree(kind, [&](InstanceTree* tree) { tree->SearchSegment(x, y, w, h, &IndexCandidates::Visit, &s); });
    return TestCandidates(s.found, list, test);
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t kind,
                                      int32_t object, bool precise, bool notme, CDS_List* list) {
    const bool skip = notme && IsInstance(self);
    // A query for self's own id that also leaves out self can't hit. Reading self->id is sound
    // because skip implies that self is an instance.
    if (skip && object == self->id) return nullptr;
    auto test = [&](CInstance* c) { return c->CollisionRectangle(x1, y1, x2, y2, precise); };
    const int32_t strategy = SpatialTree_PrepareQuery(object, nullptr);
    if (strategy == -1) return nullptr;
    if (strategy == 2) return Walk(self, object, skip, kind, list, test);
    Instance_FlushBBoxUpdates();
    // The corners may come in any order, so the search box is sorted: (50,40) and (10,80) give 10,
    // 40, 50, 80. The test itself receives the corners as passed.
    const float box[4] = {std::fmin(x1, x2), std::fmin(y1, y2), std::fmax(x1, x2), std::fmax(y1, y2)};
    return SearchBox(self, box, kind, object, skip, list, test);
}

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t object, CDS_List* list) {
    if (!PlaceCaller(self)) return nullptr;
    self->UpdateCollisionSkeleton(true);
    // The index is made current before self moves, so that self's own entry
    // stays where it is.
    const int32_t strategy = SpatialTree_PrepareQuery(object, nullptr);
    if (strategy == -1) return nullptr;
    if (strategy == 1) Instance_FlushBBoxUpdates();
    // Declared before the move, so it takes self unmoved, and it stays in scope until the result
    // has been computed.
    InstanceProbe probe(self);
    self->SetPosition(x, y);
    self->ComputeBoundingBox(false);
    const int32_t kind = SpatialTree_CallerKind(self);
    if (strategy == 2) {
        // The flag given to CollisionInstance, called refresh in Command_PlaceFree, is true on the
        // walk, which has had no flush, and false on the index path, where the boxes were brought
        // up to date above.
        return Walk(self, object, true, kind, list, [self](CInstance* c) { return c->CollisionInstance(self, true); });
    }
    const float box[4] = {self->bboxLeft, self->bboxTop, self->bboxRight, self->bboxBottom};
    return SearchBox(self, box, kind, object, true, list,
                     [self](CInstance* c) { return c->CollisionInstance(self, false); });
}

CInstance* Command_InstancePosition(float x, float y, int32_t kind, int32_t object, CDS_List* list) {
    // There is no calling instance to leave out, so any instance of the target can be the answer,
    // and the point test is always the precise one.
    return Walk(nullptr, object, false, kind, list, [&](CInstance* c) { return c->CollisionPoint(x, y, true); });
}

bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t object) {
    // When the test can't run, the place counts as empty, even though a self that isn't an
    // instance has also been reported.
    if (!PlaceCaller(self)) return true;
    // Self moves before the index is prepared, unlike in Command_InstancePlace. Its entry may then
    // turn up in the search, where the skip of self drops it.
    IndexedProbe probe(self, x, y);
    const int32_t strategy = SpatialTree_PrepareQuery(object, nullptr);
    const int32_t kind = SpatialTree_CallerKind(self);
    if (strategy == 1) {
        Instance_FlushBBoxUpdates();
        const float box[4] = {self->bboxLeft, self->bboxTop, self->bboxRight, self->bboxBottom};
        return SearchBox(self, box, kind, object, true, nullptr,
                         [self](CInstance* c) { return c->CollisionInstance(self, false); }) == nullptr;
    }
    if (strategy == 2) {
        return Walk(self, object, true, kind, nullptr,
                    [self](CInstance* c) { return c->CollisionInstance(self, true); }) == nullptr;
    }
    // Reached when the query has nothing to search, so nothing can stand in the way.
    return true;
}

bool Command_PlaceFree(CInstance* self, float x, float y) {
    if (!PlaceCaller(self)) return true;
    IndexedProbe probe(self, x, y);
    const int32_t kind = SpatialTree_CallerKind(self);
    // Only the candidate's solid flag counts, not self's. It is tested first, which spares the
    // collision test for instances that aren't solid.
    auto solidHit = [self](CInstance* c, bool refresh) {
        return (c->instanceFlags & INSTANCE_FLAG_SOLID) != 0 && c->CollisionInstance(self, refresh);
    };
    // Managed instances are kept out of the index while a rollback game runs, so the active
    // instances of the room are walked instead. Otherwise a managed solid would be missed.
    if (g_RollbackState.running) {
        return Walk(self, -3, true, kind, nullptr, [&](CInstance* c) { return solidHit(c, true); }) == nullptr;
    }
    Instance_FlushBBoxUpdates();
    const float box[4] = {self->bboxLeft, self->bboxTop, self->bboxRight, self->bboxBottom};
    return SearchBox(self, box, kind, -3, true, nullptr, [&](CInstance* c) { return solidHit(c, false); }) == nullptr;
}

bool Command_PlaceMeeting(CInstance* self, int32_t object, float x, float y) {
    // Checked here as well so that a bad self is reported once and answers false. A missing room
    // also gives false, through the null from Command_InstancePlace.
    if (!IsInstance(self)) {
        NotAnInstance();
        return false;
    }
    return Command_InstancePlace(self, x, y, object, nullptr) != nullptr;
}

namespace {

// Where a result entry lies, for the ordered copy: an instance's position,
// a tile map element's, else the origin of the distances.
struct Keyed {
    // Squared distance to the query's origin; it stays 0 and unused when no order is asked for.
    float key;
    RValue value;
};

bool TileMapPosition(int32_t id, float* x, float* y) {
    CRoom* room = Room_GetTargetRoom();
    LayerElement* element = room != nullptr ? room->FindElementById(id) : nullptr;
    // The kind must be confirmed before the cast below. On each false return x and y are left
    // untouched, and Collision_CopyResultsToList relies on that for its default.
    if (element == nullptr || element->Kind() != LAYER_ELEMENT_TILEMAP) return false;
    auto* map = static_cast<LayerTilemapElement*>(element);
    if (!Tilemap_HasCells(map)) return false;
    *x = map->x;
    *y = map->y;
    return true;
}

// The value an entry adds to the destination; false for entries skipped.
bool Converted(const RValue* entry, RValue* out) {
    // The pointer is followed to read the id, so the instance must still exist in memory. Entries
    // that are already references, such as tile maps, are copied unchanged.
    if (RValue_Kind(entry) == VALUE_PTR && entry->ptr != nullptr) {
        RValue_InitRef(out, REF_INSTANCE, static_cast<CInstance*>(entry->ptr)->id);
        return true;
    }
    if (RValue_Kind(entry) == VALUE_REF) {
        *out = *entry;
        return true;
    }
    return false;
}

}  // namespace

void Collision_CopyResultsToList(const CDS_List* results, CDS_List* destination, float x, float y, bool ordered) {
    // With no results the destination is left as it was. It isn't cleared in the other case
    // either: results are added after what it already holds.
    if (results == nullptr || destination == nullptr || results->Size() == 0) return;
    std::vector<Keyed> entries;
    entries.reserve(size_t(results->Size()));
    for (int32_t i = 0; i < results->Size(); ++i) {
        const RValue* entry = results->GetItem(i);
        Keyed k{0.0f, RValue{}};
        if (!Converted(entry, &k.value)) continue;
        if (ordered) {
            // The origin is the default, so an entry without a position of its own gets distance 0
            // and sorts to the front.
            float ex = x, ey = y;
            // The kind is read from the original entry, because the converted value is a reference
            // and no longer holds the pointer.
            if (RValue_Kind(entry) == VALUE_PTR) {
                const auto* instance = static_cast<const CInstance*>(entry->ptr);
                ex = instance->x;
                ey = instance->y;
            } else if (RValue_RefType(entry) == REF_TILEMAP) {
                TileMapPosition(RValue_RefIndex(entry), &ex, &ey);
            }
            const float dx = ex - x, dy = ey - y;
            // No square root is needed, since squares sort in the same order. From the origin
            // (0,0), an instance at (3,4) has key 25 and comes before one at (6,0) with key 36.
            k.key = dx * dx + dy * dy;
        }
        entries.push_back(k);
    }
    if (ordered) {
        // The sort isn't stable, so entries at equal distance may come out in either order.
        std::sort(entries.begin(), entries.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    }
    for (const Keyed& k : entries) destination->Add(&k.value);
}

void Collision_ReportHandleType(const char* query, const RValue* handle) {
    // Logs and returns without stopping the query; TargetOf goes on to use the reference's index.
    Core_OutputPrintf("%s being called with handle that isn't a tilemap, instance or object %d\n", query,
                      int(RValue_RefType(handle)));
}

namespace {

// The name the ellipse queries report a handle of another type under.
constexpr const char* kEllipseQuery = "Collision test";

}  // namespace

void CInstance::InstancePlaceHandle(float px, float py, const RValue* handle, RValue* result) {
    // A miss answers the number -1 here, while QueryByHandle answers the reference -4, so this
    // method runs its own loop over the handles.
    RValue_InitReal(result, -1);
    ForEachHandle(handle, [&](const RValue* h) {
        if (IsTileMap(h)) {
            // A true answer moves on to the next handle of an array, a false one ends the loop.
            // The order of the array therefore decides which hit is returned, not the distance.
            if (!Tilemap_InstancePlace(this, px, py, RValue_RefIndex(h), nullptr, true)) return true;
            *result = *h;
            return false;
        }
        CInstance* hit = Command_InstancePlace(this, px, py, TargetOf(h, kEllipseQuery), nullptr);
        if (hit == nullptr) return true;
        RValue_InitRef(result, REF_INSTANCE, hit->id);
        return false;
    });
}

void Collision_EllipseByHandle(CInstance* self, float x1, float y1, float x2, float y2, const RValue* handle,
                               bool precise, bool notme, RValue* result) {
    QueryByHandle(
        handle, kEllipseQuery, result,
        [&](int32_t target, CDS_List* list) {
            return Command_CollisionEllipse(self, x1, y1, x2, y2, target, precise, notme, list);
        },
        [&](int32_t map, CDS_List* list) { return Tilemap_CollisionRect(x1, y1, x2, y2, map, list, precise, true); });
}

void Collision_EllipseListByHandle(CInstance* self, float x1, float y1, float x2, float y2, const RValue* handle,
                                   bool precise, bool notme, RValue* result, CDS_List* destination, bool ordered) {
    // A local list gathers the raw hits of all handles before any are converted or sorted. Nothing
    // removes duplicates: an array naming both a parent and its child object lists an instance of
    // the child twice.
    CDS_List found;
    CollectByHandle(
        handle, kEllipseQuery, &found,
        [&](int32_t target, CDS_List* list) {
            return Command_CollisionEllipse(self, x1, y1, x2, y2, target, precise, notme, list);
        },
        [&](int32_t map, CDS_List* list) { return Tilemap_CollisionRect(x1, y1, x2, y2, map, list, precise, true); });
    const int32_t count = found.Size();
    // Distances are measured from the centre of the ellipse's bounds: corners (0,0) and (20,10)
    // give (10,5).
    Collision_CopyResultsToList(&found, destination, (x1 + x2) / 2, (y1 + y2) / 2, ordered);
    // The number comes from the gathered list, so it is returned even when destination is null and
    // nothing is copied.
    RValue_InitReal(result, double(count));
}

// Collision queries: which instances a shape touches, and whether the
// calling instance would touch something standing at (x, y). Targets are
// int32: -3 every instance of the room, 0 to 99999 an object with its
// descendants, above 99999 an instance id; other negative values find
// nothing. Queries search the spatial index of a tree kind when
// SpatialTree_PrepareQuery says so and walk the instances otherwise. Main
// thread only; searches do not nest.
#pragma once

#include <cstdint>

struct CInstance;
class CDS_List;
struct RValue;

// The id of the no-instance result of a single query that hits nothing.
constexpr int32_t COLLISION_NO_INSTANCE = -4;

// The query cores. Each answers the first instance hit, or, when a list is
// given, adds every hit to it (as a pointer value) and answers null. notme
// skips self when self is an instance. The ellipse and point queries do not
// filter by tree kind; the line and rectangle queries keep to `kind`.
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t object,
                                    bool precise, bool notme, CDS_List* list);
CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t object, bool precise, bool notme,
                                  CDS_List* list);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t kind,
                                 int32_t object, bool precise, bool notme, CDS_List* list);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t kind,
                                      int32_t object, bool precise, bool notme, CDS_List* list);
// Instances of the target that self would meet at (x, y), in self's tree
// kind. Self is moved there and its box recomputed without touching the
// index, then put back with its box. A self that is not an instance raises
// "current self is not an instance" and meets nothing.
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t object, CDS_List* list);
// Instances of the target of tree kind `kind` whose mask holds (x, y)
// (precise).
CInstance* Command_InstancePosition(float x, float y, int32_t kind, int32_t object, CDS_List* list);

// Whether self placed at (x, y) meets no instance of the target (never
// itself). Self's box follows it into the index and back.
bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t object);
// Whether self placed at (x, y) meets no solid instance: the index of its
// tree kind, or the room's instances while a rollback game runs.
bool Command_PlaceFree(CInstance* self, float x, float y);
// Whether Command_InstancePlace finds an instance.
bool Command_PlaceMeeting(CInstance* self, int32_t object, float x, float y);

// Adds the collected results to a ds_list: instance pointers as instance
// references, references as they are; ordered sorts by the squared
// distance (single precision) from (x, y) to each instance's position, or
// to a tile map element's position, before adding.
void Collision_CopyResultsToList(const CDS_List* results, CDS_List* destination, float x, float y, bool ordered);

// The ellipse queries over a handle (an array of handles tried in order, a
// tile-map reference, an object or instance reference, or a number read as
// a target). The single form sets result to the reference hit (instance
// reference -4 when nothing); the list form collects every hit, copies them
// to destination around the rectangle's centre and sets result to the count.
void Collision_EllipseByHandle(CInstance* self, float x1, float y1, float x2, float y2, const RValue* handle,
                               bool precise, bool notme, RValue* result);
void Collision_EllipseListByHandle(CInstance* self, float x1, float y1, float x2, float y2, const RValue* handle,
                                   bool precise, bool notme, RValue* result, CDS_List* destination, bool ordered);
// Reports a handle of a reference type the queries cannot take: "<query>
// being called with handle that isn't a tilemap, instance or object <type
// code>"; the handle is then read as a target.
void Collision_ReportHandleType(const char* query, const RValue* handle);

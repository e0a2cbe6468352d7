// The nine-slice object: construction as a "NineSlice" struct, its six
// accessor properties, the cache arrays, the sprite's collector proxy and
// CSprite::SetNineSlice.
#include "runner/sprite/nine_slice.h"

#include <cstring>
#include <iterator>

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_error.h"

namespace {

// The shared prototype "NineSlicePrototype", made with the first object.
ZQObjectBase* g_nineSlicePrototype = nullptr;

// Property accessors receive their object typed as CInstance*, so the pointer is first turned back
// into the base and then cast down. The caller must pass a CNineSliceData; nothing here checks it.
CNineSliceData* Data(CInstance* self) {
    return static_cast<CNineSliceData*>(reinterpret_cast<ZQObjectBase*>(self));
}

int64_t IndexArgument(RValue* index) { return RValue_AsInt64(index); }

// ARRAY_NO_INDEX marks access to the property as a whole, as opposed to one element.
bool HasIndex(int64_t index) { return index != int64_t(ARRAY_NO_INDEX); }

// The five scalar properties are not arrays; false after raising when an
// index was given.
bool RefuseIndex(int64_t index) {
    if (!HasIndex(index)) return false;
    VM_RaiseError("trying to index a property which is not an array");
    return true;
}

// A tile-mode index must be 0 .. 4 (negatives compare as large).
bool RefuseModeIndex(int64_t index) {
    // As unsigned, -1 becomes 18446744073709551615, so one comparison refuses both ends of the
    // range.
    if (uint64_t(index) < uint64_t(NINESLICE_SLICE_COUNT)) return false;
    VM_RaiseError("trying to access index %d from an array with %d elements", int32_t(index),
                  NINESLICE_SLICE_COUNT);
    return true;
}

// The index is tested before the result is freed, so a refused read leaves the result as it was.
// Freeing comes before the init so that whatever the result held is released, not overwritten.
RValue* GetReal(RValue* result, RValue** args, double value) {
    if (RefuseIndex(IndexArgument(args[0]))) return result;
    RValue_Free(result);
    RValue_InitReal(result, value);
    return result;
}

// A border setter: the value as int32; the cache goes stale even when the
// value is unchanged.
RValue* SetBorder(CInstance* self, RValue* result, RValue** args, int32_t CNineSliceData::*border) {
    // Setters get the value in args[0] and the index in args[1], whereas getters have the index in
    // args[0].
    if (RefuseIndex(IndexArgument(args[1]))) return result;
    CNineSliceData* data = Data(self);
    data->*border = RValue_ToInt32(args[0]);
    data->changed = 1;
    return result;
}

RValue* GetLeft(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    return GetReal(result, args, Data(self)->left);
}
RValue* GetTop(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    return GetReal(result, args, Data(self)->top);
}
RValue* GetRight(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    return GetReal(result, args, Data(self)->right);
}
RValue* GetBottom(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    return GetReal(result, args, Data(self)->bottom);
}
RValue* GetEnabled(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    return GetReal(result, args, Data(self)->enabled != 0 ? 1.0 : 0.0);
}
RValue* SetLeft(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    return SetBorder(self, result, args, &CNineSliceData::left);
}
RValue* SetTop(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    return SetBorder(self, result, args, &CNineSliceData::top);
}
RValue* SetRight(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    return SetBorder(self, result, args, &CNineSliceData::right);
}
RValue* SetBottom(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    return SetBorder(self, result, args, &CNineSliceData::bottom);
}
// Switching nine-slice drawing on or off leaves the cache valid.
RValue* SetEnabled(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (RefuseIndex(IndexArgument(args[1]))) return result;
    Data(self)->enabled = RValue_ToBool(args[0]) ? 1 : 0;
    return result;
}

// With an index the result is one real; without one it is a new array of all the modes. That array
// is built from a local copy, so changing its elements does not change the nine-slice.
RValue* GetTileMode(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    const CNineSliceData* data = Data(self);
    const int64_t index = IndexArgument(args[0]);
    if (HasIndex(index)) {
        if (RefuseModeIndex(index)) return result;
        RValue_Free(result);
        RValue_InitReal(result, data->tileMode[index]);
        return result;
    }
    double modes[NINESLICE_SLICE_COUNT];
    for (int32_t i = 0; i < NINESLICE_SLICE_COUNT; ++i) modes[i] = data->tileMode[i];
    RValue_Free(result);
    Array_FromReals(result, modes, NINESLICE_SLICE_COUNT);
    return result;
}

RValue* SetTileMode(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    CNineSliceData* data = Data(self);
    const RValue* value = args[0];
    const int64_t index = IndexArgument(args[1]);
    if (HasIndex(index)) {
        if (RefuseModeIndex(index)) return result;
        // An indexed write is stored as given; drawing treats unknown modes
        // as single.
        data->tileMode[index] = RValue_ToInt32(value);
        data->changed = 1;
        return result;
    }
    // Assigning something other than an array to the whole property does nothing: no error is
    // raised, and the modes and the cache stay as they are.
    if (RValue_Kind(value) != VALUE_ARRAY) return result;
    const ValueArray* record = value->arr;
    // A null array record counts as length 0 and so ends in the "too small" error below. Longer
    // arrays are accepted and only their leading elements are used.
    const int32_t length = record != nullptr ? record->length : 0;
    if (length > 0 && record->items == nullptr) {
        VM_RaiseError("Invalid array passed to tilemode property");
        return result;
    }
    if (length < NINESLICE_SLICE_COUNT) {
        VM_RaiseError("Array passed to tilemode property is too small - should have %d elements",
                      NINESLICE_SLICE_COUNT);
        return result;
    }
    // The modes are converted into a local array first, so the object's own modes are replaced in
    // one step once every element has been handled.
    int32_t modes[NINESLICE_SLICE_COUNT];
    for (int32_t i = 0; i < NINESLICE_SLICE_COUNT; ++i) {
        modes[i] = RValue_ToInt32(&record->items[i]);
        // The unsigned comparison also catches negatives: -1 becomes 4294967295 and turns into
        // stretch. Only whole-array writes are corrected like this.
        if (uint32_t(modes[i]) > uint32_t(NINESLICE_TILE_HIDE)) {
            Core_DebugPrintf("Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n",
                             modes[i]);
            modes[i] = NINESLICE_TILE_STRETCH;
        }
    }
    std::memcpy(data->tileMode, modes, sizeof(modes));
    data->changed = 1;
    return result;
}

// Each row is a script name, its getter and its setter. The constructor takes the count from the
// table itself, so a new property needs only a new row.
const NativeClassProperty kNineSliceProperties[] = {
    {"left", GetLeft, SetLeft},          {"top", GetTop, SetTop},
    {"right", GetRight, SetRight},       {"bottom", GetBottom, SetBottom},
    {"enabled", GetEnabled, SetEnabled}, {"tilemode", GetTileMode, SetTileMode},
};

}  // namespace

CNineSliceData::CNineSliceData() : ZQObjectBase(0, int32_t(VALUE_UNSET)) {
    objectKind = OBJECT_KIND_NINE_SLICE;
    GC_RegisterObject(this);
    ZQObjectBase_SetupNativeClass(this, &g_nineSlicePrototype, "NineSlice", "NineSlicePrototype",
                                  kNineSliceProperties, int32_t(std::size(kNineSliceProperties)));
}

// Frees the cache that AppendVertex grows. It runs from both Free methods and from the plain
// delete in SetNineSlice.
CNineSliceData::~CNineSliceData() {
    MemoryManager_Free(positions);
    MemoryManager_Free(texCoords);
    positions = texCoords = nullptr;
}

// The base cleans up while the object is still whole, then the object deletes itself. It must
// therefore come from new, and nothing may use it after this call.
void CNineSliceData::Free(bool keepSmallMap) {
    ZQObjectBase::Free(keepSmallMap);
    delete this;
}

void CNineSliceData::FreeDeferred(bool keepSmallMap, DecrefQueue* queue) {
    ZQObjectBase::FreeDeferred(keepSmallMap, queue);
    delete this;
}

// Copies the settings but not the vertex cache: shared arrays would be freed by both destructors.
// The copy starts with none and is marked changed so that its own gets built. Its constructor
// registers it as a separate object.
CNineSliceData* CNineSliceData::CopySettings() const {
    auto* copy = new CNineSliceData();
    copy->left = left;
    copy->top = top;
    copy->right = right;
    copy->bottom = bottom;
    copy->enabled = enabled;
    std::memcpy(copy->tileMode, tileMode, sizeof(tileMode));
    copy->changed = 1;
    return copy;
}

void CNineSliceData::AppendVertex(float x, float y, float u, float v) {
    // Capacity doubles from 1, so adding a third vertex grows it from 2 to 4, or 32 bytes in each
    // array. Both arrays share one count and one capacity and must grow together.
    if (vertexCount == vertexCapacity) {
        const int32_t capacity = vertexCapacity == 0 ? 1 : vertexCapacity * 2;
        const size_t bytes = size_t(capacity) * 2 * sizeof(float);
        positions = static_cast<float*>(VN_REALLOC(positions, bytes));
        texCoords = static_cast<float*>(VN_REALLOC(texCoords, bytes));
        vertexCapacity = capacity;
    }
    positions[vertexCount * 2] = x;
    positions[vertexCount * 2 + 1] = y;
    texCoords[vertexCount * 2] = u;
    texCoords[vertexCount * 2 + 1] = v;
    ++vertexCount;
}

// Stands for the sprite among the collector's objects. It sits in the object container from here
// until SetNineSlice removes it, and its Mark passes liveness on to the sprite's nine-slice.
Sprite_GCProxy::Sprite_GCProxy(CSprite* owner) : ZQObjectBase(0, int32_t(VALUE_UNSET)), sprite(owner) {
    objectKind = OBJECT_KIND_CONTAINER;
    GC_RegisterObject(this);
    ObjectContainer_Add(this);
}

bool Sprite_GCProxy::Mark(uint32_t* liveBits, int32_t bitCount) {
    if (!ZQObjectBase::Mark(liveBits, bitCount)) return false;
    // The sprite is null once SetNineSlice has detached the proxy, which may still exist until it
    // is freed.
    if (sprite != nullptr && sprite->nineSlice != nullptr) GC_MarkObject(sprite->nineSlice, false, this);
    return true;
}

void Sprite_GCProxy::Free(bool keepSmallMap) {
    ZQObjectBase::Free(keepSmallMap);
    delete this;
}

void Sprite_GCProxy::FreeDeferred(bool keepSmallMap, DecrefQueue* queue) {
    ZQObjectBase::FreeDeferred(keepSmallMap, queue);
    delete this;
}

bool NineSlice_CollectorRunning() { return GC_ObjectContainer() != nullptr; }

// Ownership depends on the collector. Without one the sprite owns its nine-slice and deletes the
// old one on replacement; with one the old object is merely dropped and left to the collector,
// while the proxy keeps the new one marked.
void CSprite::SetNineSlice(CNineSliceData* data) {
    const bool collector = NineSlice_CollectorRunning();
    // Setting the object the sprite already holds must not free it.
    if (!collector && nineSlice != data) delete nineSlice;
    nineSlice = data;
    if (!collector) return;
    if (data != nullptr) {
        // The proxy is made for the first nine-slice and reused for later ones. The barrier then
        // reports the new reference from proxy to data, after the sprite's pointer has been
        // stored.
        if (gcProxy == nullptr) gcProxy = new Sprite_GCProxy(this);
        GC_WriteBarrier(gcProxy, data);
        return;
    }
    if (gcProxy != nullptr) {
        // Cleared before the proxy leaves the container, because the sprite forgets the proxy here
        // and could not clear the pointer later; Mark must not follow it to a sprite that is gone.
        gcProxy->sprite = nullptr;
        ObjectContainer_Remove(gcProxy);
        gcProxy = nullptr;
    }
}

void CSprite::CopyNineSlice(const CSprite& source) {
    // The copy is made before SetNineSlice drops the old object, so even copying a sprite to
    // itself reads live settings. A source without a nine-slice clears this sprite's.
    SetNineSlice(source.nineSlice != nullptr ? source.nineSlice->CopySettings() : nullptr);
}

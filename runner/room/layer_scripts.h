// The begin and end scripts of a layer and the layer's collector proxy: a
// script object that stands for the layer, owns the object values the layer
// holds (its scripts and effect) and marks them while the layer lives.
// Main thread only.
#pragma once

#include "runner/core/object.h"
#include "runner/room/layer.h"

struct Layer_GCProxy : ZQObjectBase {
    // Registered, kind 7, kept alive in the object container for the layer.
    explicit Layer_GCProxy(RoomLayer* layer);
    bool Mark(uint32_t* liveBits, int32_t bitCount) override;
    void Free(bool keepSmallMap) override;
    void FreeDeferred(bool keepSmallMap, DecrefQueue* queue) override;

    RoomLayer* layer;  // null once the layer let the proxy go
};

// The layer's proxy, made (and kept alive) on first need.
Layer_GCProxy* Layer_EnsureProxy(RoomLayer* layer);
// Lets the layer's proxy go to the collector (the layer is reset).
void Layer_ReleaseProxy(RoomLayer* layer);

// The hidden self instance of layer scripts run by index
// (Layer_ScriptInstance), made when a layer is first given a script or a
// script is first run by index; its existence tells the draw-event walks
// that layer scripts may be set. Released at room end and by
// LayerPools_Init: the collector frees it.
CInstance* Layer_EnsureScriptInstance();
void Layer_ReleaseScriptInstance();

// For its scope, the current event object is a layer id and the current
// event (type, number); all three are put back however the scope ends.
class LayerEventScope {
public:
    LayerEventScope(int32_t layerId, int32_t type, int32_t number);
    ~LayerEventScope();
    LayerEventScope(const LayerEventScope&) = delete;
    LayerEventScope& operator=(const LayerEventScope&) = delete;

private:
    int32_t object_, type_, number_;
};

// Runs a layer's begin or end script for the draw event (type, number),
// with the current event object set to the layer id and the current event
// to (type, number), all three restored afterwards. A method is called with
// the camera script instance as self; a script index (none below 0) with
// the layer-script self instance, marked as on the layer for the call.
void Layer_RunScript(RoomLayer* layer, const RValue& script, int32_t type, int32_t number);

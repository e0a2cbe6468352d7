// Layer effects: the FX objects scripts and rooms put on layers
// (`EffectInstance`, kind 22) with their hosts (a `FilterHost`, kind 21, for
// a filter; the struct its constructor builds for an effect), the effects
// manager's start, per-frame step, room start and end calls and end, and
// the calls the layer walks make around an effect layer. How a filter
// changes the picture is FilterHost::LayerBegin and LayerEnd. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/rvalue.h"
#include "runner/gfx/effects_manager.h"

struct CRoom;
struct RoomLayer;

// The native host of a filter: its shader, its uniform handles, the
// per-parameter handles and the native methods "cleanup", "step",
// "layer_begin", "layer_end", "room_start", "room_end" and "@@Dispose@@".
// Parameter values are its members named after the parameters.
struct FilterHost : ZQObjectBase {
    // Registered, of the native class "FilterHost"; the handles looked up
    // in the shader of index shader for the info's parameters.
    FilterHost(int32_t shader, const char* typeName, const EffectInfo& info);
    ~FilterHost() override;
    void Free(bool keepSmallMap) override;
    void FreeDeferred(bool keepSmallMap, DecrefQueue* queue) override;
    // The drawing around its layer (the filter pass).
    void LayerBegin(int32_t layerId);
    void LayerEnd(int32_t layerId);

    int32_t shader;
    std::string typeName;  // the info is looked up by it when needed
    int32_t tempSurface = -1;
    int64_t startTime = -1;  // microseconds; -1 until the first step
    int64_t elapsedTime = 0;
    int32_t uniformTime = -1, uniformPTime = -1, uniformSurfaceDimensions = -1, uniformSurfaceTexelSize = -1,
            uniformCamOffset = -1, uniformPreMultiplyAlpha = -1;
    // Per parameter: its uniform or sampler index, and the "Dimensions" and
    // "TexelSize" uniforms of a sampler (-1 for other types).
    int32_t* parameterHandles = nullptr;
    int32_t* dimensionHandles = nullptr;
    int32_t* texelSizeHandles = nullptr;
    int32_t parameterCount = 0;
    float savedWorld[16] = {}, savedView[16] = {}, savedProjection[16] = {};

private:
    // The pass's uniforms and parameters on the applied filter shader.
    void SetUniforms(float width, float height, float camX, float camY, bool single);
    // A sampler parameter's sprite (frame 0) on its stage, with its size
    // uniforms and sampler states.
    void BindSampler(int32_t index, const EffectParameterInfo& parameter, int32_t spriteIndex);
};

// The script-visible FX object: keeps its host alive.
struct EffectInstance : ZQObjectBase {
    // Registered, kind 22.
    EffectInstance(ZQObjectBase* host, const char* typeName);
    ~EffectInstance() override;
    bool Mark(uint32_t* liveBits, int32_t bitCount) override;
    void Free(bool keepSmallMap) override;
    void FreeDeferred(bool keepSmallMap, DecrefQueue* queue) override;
    void ClearWeakRefs() override;
    // The info of its type, or null once the info is gone (the game data
    // read again).
    const EffectInfo* Info() const { return EffectsManager_LookupInfo(typeName.c_str()); }

    ZQObjectBase* host;
    std::string typeName;
    int32_t lastStepFrame = -1;
};

// The info of a type: entered, else read from the global "<type>_info"
// (JSON text; a text that does not parse raises "JSON parse error"), else
// made up from the name; the last two are entered.
const EffectInfo* EffectsManager_FindInfo(const char* typeName);
// A new FX object of the type with its defaults applied and
// "vnAffectsSingleLayerOnly" 0, or null when the type has no shader or
// constructor script (or is of neither kind).
EffectInstance* EffectsManager_CreateInstance(const char* typeName);
// Builds the effect a layer's descriptor asks for (or, for a layer named
// "effect_..." or "filter_..." without one, the type "_<name>") and puts it
// on the layer, listed in the room's effect layers.
void EffectsManager_CreateLayerEffect(CRoom* room, RoomLayer* layer);
// Game start (once until the end): the self of effect constructors, then
// the effects of every room asset's layers.
void EffectsManager_Init();
// Once per frame from the update: each listed layer of the current room
// takes its requested enabled flag, and each instance on a visible enabled
// layer has its host's "step" called once; then the frame counter rises.
void EffectsManager_Step();
// Calls the named method of the host of every effect on the listed layers
// of room (null: the current room), skipping invisible layers when asked.
void EffectsManager_CallOnRoomLayers(const char* method, CRoom* room, bool visibleOnly);
// Game end: every room asset's effect layers lose their effects, the
// constructors' self is let go and the pooled surfaces are freed. Infos stay.
void EffectsManager_Shutdown();
// The frame counter of the step.
int32_t EffectsManager_FrameCount();

// One surface of the pool that filter passes draw through.
struct TempSurface {
    int32_t width = 0;
    int32_t height = 0;
    int32_t surface = -1;
    int32_t lastRelease = -1;  // frame counter when last released; -1 never
    bool inUse = false;
};
// A pooled surface of that size not in use whose surface still exists,
// marked in use; else a new RGBA 8-bit surface entered in use. -1 when no
// surface could be made.
int32_t EffectsManager_AcquireTempSurface(int32_t width, int32_t height);
// Gives a pooled surface back at the current frame; one not in use only
// logs "Trying to release temp surface <id> which isn't in use".
void EffectsManager_ReleaseTempSurface(int32_t surface);
// From the step, before the frame counter rises: frees every pooled surface
// released more than one frame ago and not taken again, and forgets those
// freed elsewhere.
void EffectsManager_TrimTempSurfaces();
// Frees every pooled surface and empties the pool (game end).
void EffectsManager_FreeTempSurfaces();
// The pool as it stands (tests).
const std::vector<TempSurface>& EffectsManager_TempSurfaces();

// The value a float parameter with a time-modulation period uploads at
// seconds: a saw wave from 0 to sign(value) repeating every period/|value|
// seconds; the value itself for a period or value of 0.
float FilterHost_TimeModulated(float value, float period, double seconds);

// Ends a single-layer filter pass that its layer did not end (the layer
// went, or took another effect, while it was drawn): the state sets and
// surface targets pushed since it began are taken back and its surface
// goes back to the pool. The layer walk calls it after each layer; nothing
// without such a pass.
void FilterHost_EndOpenPass();

// Calls a host's member of that name when it holds a method, with the
// arguments; nothing otherwise.
void FilterHost_CallEvent(ZQObjectBase* host, const char* method, int32_t argc, RValue* args);
// The layer walks' call around an effect layer's elements ("layer_begin",
// "layer_end") with the layer id, the current event (type, number) and
// layer set for the call; nothing unless the layer has an effect and its
// live flag is set.
void Layer_CallEffectEvent(RoomLayer* layer, const char* method, int32_t type, int32_t number);
// The host of a value holding an EffectInstance, else null.
ZQObjectBase* EffectInstance_GetHost(const RValue* value);
// True when the value holds an object of kind 22.
bool IsEffectInstance(const RValue* value);
// Writes every parameter default of the info into the host's members.
void EffectInstance_ApplyDefaults(ZQObjectBase* host, const EffectInfo& info);
// Replaces the host member name by count values of the type from data
// (floats, int32s, bytes or std::string sprite names): one value below 2,
// else an array.
void EffectHost_SetParameterData(ZQObjectBase* host, const char* name, int32_t type, int32_t count,
                                 const void* data);
// Replaces the host member name by a copy of value, the host its owner.
void EffectHost_SetMember(ZQObjectBase* host, const char* name, const RValue* value);
// A new native method value over a built-in (the hosts' own methods).
CScriptRef* Effect_NativeMethod(NativeFunction function, int32_t argc, const char* name);
// The member cell of a name when the struct has it (found true), else null
// (found false); a null struct gives null.
RValue* Struct_FindMemberIfPresent(ZQObjectBase* object, const char* name, bool* found);
// Stores the value as the layer's effect (undefined clears it), owned by
// the layer's proxy.
void Layer_SetEffect(RoomLayer* layer, const RValue* value);

// Points the resource table's fx_* and layer effect rows at their built-ins.
void Builtins_Fx_Install();

// Element management beyond the record operations: the run-wide queues that
// the pending-change step drains (instances whose depth changed, elements
// waiting for removal), the carry-over list of UI-class layers between
// rooms, and the services of other areas that elements' runtime objects come
// from. Main thread only.
#pragma once

#include <cstdint>

#include "runner/gfx/matrix.h"
#include "runner/gfx/viewport.h"
#include "runner/room/room.h"

// What the rooms area reads of a live particle system: the asset it was
// made from, whether it draws itself on its layer, its own origin, position
// and angle, and its world matrix.
struct ParticleSystemInfo {
    int32_t asset = -1;
    bool automaticDraw = true;
    float originX = 0.0f, originY = 0.0f;
    float x = 0.0f, y = 0.0f;
    float angle = 0.0f;
    Matrix4 matrix = Matrix_Identity();
};

// The changes the UI layers make to a UI-layer element on behalf of an
// element they lay out: a move of its x or y offset by a distance, or a new
// x or y scale.
enum UIElementChange : int32_t {
    UI_ELEMENT_MOVE_X,
    UI_ELEMENT_MOVE_Y,
    UI_ELEMENT_SCALE_X,
    UI_ELEMENT_SCALE_Y,
};

// What element instantiation uses of the sequence and particle areas, and
// the instance destroy of the main loop. A null entry makes nothing: a
// sequence element then gets no sequence instance (with the warning), a
// particle-system element no system, a removed element destroys no instance.
struct RoomElementServices {
    // SequenceManager::NewInstance: makes a sequence instance playing
    // `sequence` from the head position at the speed scale; its id, or -1
    // when none can be made.
    int32_t (*sequenceNewInstance)(int32_t sequence, float headPosition, float speedScale);
    // SequenceManager::CallInstanceEvent: calls the sequence's event method
    // (0 create, 12 clean-up) for the sequence instance.
    void (*sequenceCallInstanceEvent)(int32_t sequenceInstance, int32_t event);
    // SequenceManager::DestroyInstance.
    void (*sequenceDestroyInstance)(int32_t sequenceInstance);
    // SequenceManager::Update in the draw pass: the room drawing refreshes a
    // sequence element whose change mask is set before drawing it.
    void (*sequenceUpdate)(LayerSequenceElement* element, bool drawPass);
    // Layer_DrawSequence: the layer walk draws a sequence element (brought
    // up to date first); may run game code. Without it the walk only
    // refreshes the element through sequenceUpdate.
    void (*drawSequence)(const GR_CullRect& cull, RoomLayer* layer, LayerSequenceElement* element);
    // SequenceManager::AddRoomSequences: a room read from the game data
    // places its sequence list on a "Sequence" layer of its own.
    void (*addRoomSequences)(CRoom* room, const int32_t* indices, int32_t count);
    // ParticleSystem_Find: true when a live particle system has the id;
    // with info, what the rooms area reads of it.
    bool (*particleSystemFind)(int32_t systemId, ParticleSystemInfo* info);
    // True when the particle-system asset exists.
    bool (*particleAssetExists)(int32_t asset);
    // ParticleSystemAsset::Instantiate: makes the asset's system with the id
    // on the layer, for the element.
    void (*particleAssetInstantiate)(int32_t asset, int32_t layerId, LayerParticleElement* element,
                                     int32_t systemId);
    // ParticleSystem_Step's placement: the system takes the transform built
    // from its layer element for this step.
    void (*particleSystemStep)(int32_t systemId, const Matrix4& transform);
    // ParticleSystem_Draw: draws the system's particles through the current
    // world matrix, tinted by the colour (0xBBGGRR) and alpha.
    void (*particleSystemDraw)(int32_t systemId, uint32_t colour, float alpha);
    // Destroys an instance with its destroy event (Instance_Destroy).
    void (*destroyInstance)(CInstance* instance);
    // Completes a delayed destroy at once: the destroy event when destroyEvent
    // is set, the clean-up event, the destroyed mark.
    void (*finishDelayedDestroy)(CInstance* instance, bool destroyEvent);
    // Places the UI layers in the room being entered, after its carried
    // layers are back and before its instances get their events: the first
    // room of a run gets every UI layer, later rooms only those of an
    // ordinary class (UILayer_PlaceAll).
    void (*placeUILayers)(CRoom* room);
    // Lays the UI layer of a room layer out again in its last rectangle
    // (UILayer_FindByRoomLayer, then UILayer_Relayout; nothing without one).
    void (*relayoutUILayer)(RoomLayer* layer);
    // A UI-class room layer just made visible: the UI layer of its name
    // (UILayer_FindByName) is laid out, in the GUI rectangle for class 4,
    // in the view rectangle (UILayer_GetViewRect) for class 2.
    void (*layoutShownUILayer)(RoomLayer* layer);
    // Changes a UI-layer element (LayerElement::uiElement): its offset moved
    // by value, or its scale set to value.
    void (*changeUIElement)(void* uiElement, UIElementChange change, float value);
    // The x (y when asked) offset kept by the UI layer that owns a UI-class
    // room layer (UILayer_FindByRoomLayer): read and written by layer_x,
    // layer_y, layer_get_x and layer_get_y; null when no UI layer owns it.
    // The pointer is good until game code runs.
    float* (*uiLayerOffset)(RoomLayer* layer, bool y);
    // Makes out a "flexpanel" reference to the node of the UI layer with
    // exactly this name (UILayer_FindByName); false, out untouched, without.
    bool (*uiLayerNodeRef)(const char* name, RValue* out);
    // The collision area's spatial index: an instance made or added to the
    // room (its type indexed when an ancestor is, then its box and entry
    // brought up to date); rebuilding the index from the current room (with
    // reset the indexed marks go first); remaking it empty; dropping it;
    // forgetting the first query for all instances.
    void (*spatialInstanceCreated)(CInstance* instance);
    void (*spatialRebuildAll)(bool reset);
    void (*spatialResetAll)();
    void (*spatialDeleteAll)();
    void (*spatialClearAllTracked)();
    // Particles_RoomEnd: the current room is ending, its end events run;
    // Particles_RoomStart: the room being entered is current, its layers in
    // place, before its elements get their runtime objects.
    void (*particlesRoomEnd)();
    void (*particlesRoomStart)();
    // The physics area's worlds: the world of a room asset just read with
    // physics enabled (null when none can be made), and the copy a room
    // entered from its asset gets.
    CPhysicsWorldBase* (*makePhysicsWorld)(const CRoom& asset);
    CPhysicsWorldBase* (*copyPhysicsWorld)(const CPhysicsWorldBase& source);
};

// Installs the services (copied); null removes them all.
void Room_SetElementServices(const RoomElementServices* services);
const RoomElementServices& Room_ElementServices();

// Queues an instance whose depth changed, once until the next drain.
void Room_QueueDepthChange(CInstance* instance);
// Drains the changed-depth queue through CRoom::UpdateInstanceDepth of the
// current room, in the order the instances were queued.
void Room_ApplyLayerMoves();
// Number of instances waiting in the changed-depth queue.
int32_t Room_PendingDepthChanges();

// Removes an element of a room: in the current room it is marked and
// removed when the event phase ends; in any other room at once.
void Room_DestroyElementLater(CRoom* room, LayerElement* element);
// Drains the deferred removals in the order they were queued.
void Room_ApplyLayerElementRemovals();
// Number of elements waiting for deferred removal.
int32_t Room_PendingElementRemovals();
// Takes a marked element off the deferred removals and clears its mark.
// Freeing an element does this, so that the drain never removes a pooled
// record that was freed and handed out again after it was marked.
void Room_ForgetElementRemoval(LayerElement* element);

// Appends a layer (with its elements) to the carry-over list.
void Room_CarryLayer(RoomLayer* layer);
// Layers on the carry-over list.
int32_t Room_CarriedLayerCount();
// Tears down every carried layer without putting it anywhere (the game's
// end or restart); their instances are not destroyed.
void Room_ReleaseCarriedLayers();

// The transform a particle system takes from its layer element (a default
// element for a system without one): the system's position plus origin
// moved to 0, scaled by the element's scales, turned by the element's angle
// plus its own, moved to the element's position plus its own. A particle at
// p, drawn at p plus the system's position, thus lands at
// ((p - origin) scaled, turned) + system position + element position.
Matrix4 ParticleElement_Transform(const LayerParticleElement& element, const ParticleSystemInfo& system);
// Gives every live particle system of a particle-system element of the
// current room its transform for this step (nothing without the service).
void Room_StepParticleElements();
// Draws the system of a particle-system element when it is live and draws
// itself: under its own world matrix, with the element's blend and alpha.
void ParticleElement_Draw(const LayerParticleElement& element);

// The layer id that `layer` reports for an instance: -1 when its layer is
// missing or dynamic. Moves an instance to a layer of the current room
// (`layer` write). True when it sits on a UI-class layer of the current room.
int32_t Room_ReportedLayer(CInstance* instance);
void Room_MoveInstanceToLayer(CInstance* instance, int32_t layerId);
bool Room_InstanceOnUILayer(CInstance* instance);

// Inserts an element into a layer's list before another (null: at the end).
void Layer_InsertElementBefore(RoomLayer* layer, LayerElement* element, LayerElement* before);

// The target room index of the layer family (-1: the current room); it
// outlives room changes.
void Room_SetTargetRoomIndex(int32_t index);
int32_t Room_TargetRoomIndex();
// The room the layer-family built-ins act on, resolved at every call: the
// current room without a target; with one, that index's stored room when it
// is persistent, else its asset, else the current room.
CRoom* Room_GetTargetRoom();

// What the core and the objects area need of the rooms area: the runtime
// room record with its size, persistence, views and instance lists, and the
// current room. The collector roots its script instances only while a room
// is current. The rooms area (runner/room) defines the record's operations:
// reading it from the game data, its layers and elements, its instances.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/int_hash_map.h"

struct CInstance;
struct CCode;
struct RoomLayer;
struct LayerElement;
struct LayerInstanceElement;
class RoomDataReader;
class IBuffer;
class SaveStreamReader;

// The slot of a room's physics world: the physics area's world
// (CPhysicsWorld) derives from it; deleting it destroys the world.
struct CPhysicsWorldBase {
    virtual ~CPhysicsWorldBase() = default;
};

// One view slot of a room.
struct RoomView {
    bool visible = false;
    float xview = 0.0f, yview = 0.0f, wview = 640.0f, hview = 480.0f;
    int32_t xport = 0, yport = 0, wport = 640, hport = 480;
    float angle = 0.0f;
    int32_t hborder = 32, vborder = 32;
    int32_t hspeed = -1, vspeed = -1;  // -1 unlimited
    int32_t object = -1;               // object or instance followed
    int32_t surfaceId = -1;
    int32_t cameraID = -1;  // camera that draws the view, -1 none

    // Saved games (rooms area): the view's 17 items, the four view values
    // truncated toward zero; reading stores them back as floats.
    void SaveState(IBuffer* buffer) const;
    bool LoadState(SaveStreamReader& in);
};

// One instance record of a room entry (48 bytes in the game data). The two
// code fields hold code-table indices once read.
struct RoomInstanceRecord {
    int32_t x = 0;
    int32_t y = 0;
    int32_t objectIndex = -1;  // negative: never instantiated
    int32_t id = 0;
    int32_t creationCode = -1;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float imageSpeed = 1.0f;
    int32_t imageIndex = 0;
    uint32_t colour = 0xFFFFFFFF;  // low 24 bits blend, top byte alpha x 255
    float angle = 0.0f;
    int32_t preCreationCode = -1;
};

// The data entry of a room made at run time: every field of a ROOM entry is
// 0 but the speed, and its instance and tile lists are empty.
struct RoomBlankEntry {
    int32_t speed = 30;
};

// Number of view slots of a room.
constexpr int32_t ROOM_VIEW_COUNT = 8;

// A list of instances linked through their room list links, creation order.
struct RoomInstanceList {
    CInstance* first = nullptr;
    CInstance* last = nullptr;
    int32_t count = 0;
};
// Counts every link and unlink of an instance in any room list, so that a
// reader can tell that a position it remembers may have moved.
inline uint32_t g_RoomInstanceListChanges = 0;

// The room record: a room asset read from the game data, or the running or
// stored room built from one.
struct CRoom {
    int32_t width = 640;
    int32_t height = 480;
    bool persistent = false;
    bool enableViews = false;
    RoomView views[ROOM_VIEW_COUNT];
    RoomInstanceList activeInstances;
    RoomInstanceList deactivatedInstances;

    // Operations of the rooms area (runner/room/room.h says more).
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;
    void SetDefaults();
    bool LoadFromData(RoomDataReader& data, uint32_t entry, uint8_t formatVersion);
    bool LoadLayers(RoomDataReader& data, uint32_t list);
    void CopyLayersFrom(const CRoom& source);
    // Tears down every layer. With carryUILayers set (a room torn down while
    // the game goes on) the layers of classes 2 and 4 go to the carry-over
    // list with their elements instead.
    void ClearLayers(bool carryUILayers = false);
    RoomLayer* FindLayerById(int32_t id);
    RoomLayer* FindLayerByName(const char* text);
    RoomLayer* FindLayerAtDepth(int32_t depth, bool dynamicOnly);
    LayerElement* FindElementById(int32_t id, RoomLayer** outLayer = nullptr);
    int32_t GetInstanceLayerId(int32_t instanceId);
    void InsertLayer(RoomLayer* layer);
    void AppendLayer(RoomLayer* layer);
    RoomLayer* CreateLayer(int32_t depth, const char* layerName, int32_t layerClass);
    RoomLayer* CreateDynamicLayer(int32_t depth);
    void LinkElement(RoomLayer* layer, LayerElement* element, bool append);
    static void UnlinkElement(RoomLayer* layer, LayerElement* element);
    void AddFxLayerId(int32_t id);
    void RemoveFxLayerId(int32_t id);
    void ClearFxLayerIds() { fxLayerIds.clear(); }
    void AddSequenceElementId(int32_t id);
    void RemoveSequenceElementId(int32_t id);
    // Running rooms (runner/room/room_instances.h says more).
    void CopyFromAsset(const CRoom* asset, bool reset, bool createInstances);
    // Gives the record a blank data entry of its own with the given speed.
    void MakeBlankEntry(int32_t entrySpeed = 30);
    // Appends an instance record at (x, y) truncated toward zero with the
    // next instance id (answered); the record runs no creation code.
    int32_t AddInstanceRecord(double x, double y, int32_t objectIndex);
    // Drops every instance record of the room.
    void ClearInstanceRecords();
    CInstance* CreateInstanceAtDepth(float x, float y, int32_t depth, int32_t objectIndex);
    // Registers an instance made elsewhere (a copy): kept alive, at the tail
    // of the active list, in the id map, on the layer for its depth, its
    // bounding box computed.
    void AddInstance(CInstance* instance);
    CInstance* CreateInstanceOnLayer(float x, float y, RoomLayer* layer, int32_t objectIndex);
    // Takes every managed instance out of the room at once, without events:
    // persistent flag cleared, out of the lists and the id map, freed.
    void RemoveManagedInstances();
    void ProcessDestroyed();
    // Sends the clean-up event to every active persistent instance (the
    // game's end).
    void PerformCleanUp();
    void Clear();
    void AddInstanceAtDepth(CInstance* instance);
    void AddInstanceToLayer(RoomLayer* layer, CInstance* instance, int32_t elementDepth);
    void RemoveInstanceFromLayer(CInstance* instance);
    void RemoveInstanceElement(RoomLayer* layer, CInstance* instance);
    // Element management (runner/room/room_elements.cpp says more).
    int32_t AddElement(RoomLayer* layer, LayerElement* element, bool instantiate);
    int32_t AddElementAtDepth(int32_t depth, LayerElement* element, bool instantiate, bool dynamic);
    void UpdateInstanceDepth(CInstance* instance);
    void SetLayerDepth(RoomLayer* layer, int32_t depth, bool merge);
    void RemoveElement(RoomLayer* layer, LayerElement* element, bool destroyInstance, bool queued);
    void RemoveElementById(int32_t id, bool removeEmptyLayer, bool destroyInstance, bool queued);
    void RemoveElementByPointer(LayerElement* element, bool removeEmptyLayer, bool destroyInstance, bool queued);
    void RepositionInstanceElement(CInstance* instance);
    void DestroyLayer(int32_t layerId);
    // Runtime objects of elements and layers across room changes
    // (runner/room/room_element_runtime.cpp says more).
    void InstantiateElement(RoomLayer* layer, LayerElement* element);
    void BindInstanceElement(RoomLayer* layer, LayerElement* element);
    void UninstantiateElement(LayerElement* element);
    void InstantiateLayers();
    void UninstantiateLayers();
    // The ids of every element, layer by layer (of room layers only when
    // asked): the walks that run game code go over these.
    std::vector<int32_t> ElementIds(bool roomLayersOnly) const;
    void DetachUILayers();
    void FlushPendingLayers();
    // One animation step of every layer: offsets scroll, backgrounds, sprite
    // elements and tile maps advance, at gameSpeed steps per second (above 0).
    void UpdateLayers(double gameSpeed);
    // Saved games (runner/room/room_save.cpp says more): the room state
    // with its views, layers and instances; one saved layer block.
    void SaveState(IBuffer* buffer);
    bool LoadState(SaveStreamReader& in, bool registerFlag);
    static void WriteLayerState(const RoomLayer* layer, IBuffer* buffer);
    bool ReadLayerState(SaveStreamReader& in);

    std::string caption;
    bool hasCaption = false;
    int32_t speed = 30;
    bool clearViewportBackground = false;
    bool clearDisplayBuffer = false;
    std::string creationCodeText;
    std::shared_ptr<CCode> creationCode;
    // The asset's physics settings: the enabled flag, the gravity (truncated)
    // and the metres per room unit.
    bool physicsEnabled = false;
    int32_t physicsGravityX = 0;
    int32_t physicsGravityY = 0;
    float physicsPixToMeters = 0.0f;
    // The room's physics world (owned), made by the physics area's hooks
    // when an asset with physics enabled is read and copied when a room is
    // entered; none when the room has no world.
    std::unique_ptr<CPhysicsWorldBase> physicsWorld;
    std::vector<int32_t> creationOrder;
    // Identity of the entry the record was read from (or its own blank one).
    const void* dataEntry = nullptr;
    // The blank entry of a room made at run time, shared by the rooms built
    // from it so that the identity outlives a replaced asset.
    std::shared_ptr<const RoomBlankEntry> ownedEntry;
    std::shared_ptr<std::vector<RoomInstanceRecord>> instanceRecords;
    std::string name;
    bool madeAtRunTime = false;
    int16_t entryVersion = 0;

    RoomLayer* firstLayer = nullptr;
    RoomLayer* lastLayer = nullptr;
    int32_t layerCount = 0;
    IntHashMap<RoomLayer> layerMap;
    IntHashMap<LayerElement> elementMap;
    LayerElement* elementCache = nullptr;
    IntHashMap<LayerInstanceElement> instanceElementMap;
    std::vector<int32_t> sequenceElementIds;
    std::vector<int32_t> fxLayerIds;
    // The sequence indices of the entry's sequence list (entry version 3 and
    // up), as read.
    std::vector<int32_t> sequences;

private:
    void UnlinkLayer(RoomLayer* layer);
    void LinkLayerBefore(RoomLayer* layer, RoomLayer* before);
    void MergeLayer(RoomLayer* moving, RoomLayer* into);
    void ForgetLayerElements(RoomLayer* layer);
    bool LoadLayer(RoomDataReader& data, uint32_t record);
    bool LoadSequences(RoomDataReader& data, uint32_t field);
    bool LoadAssets(RoomDataReader& data, RoomLayer* layer, uint32_t at);
    bool LoadEffectInfo(RoomDataReader& data, RoomLayer* layer, uint32_t typeName, uint32_t count, uint32_t at);
};

// The room being run; null before the first room. Main thread.
extern CRoom* Room_Current;

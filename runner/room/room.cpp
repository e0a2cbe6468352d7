// The room record: construction, the default reset, reading one ROOM entry,
// the effect-layer and sequence-element id lists.
#include "runner/room/room.h"

#include <algorithm>
#include <cmath>

#include "runner/room/camera.h"
#include "runner/room/room_data.h"
#include "runner/room/room_elements.h"
#include "runner/room/room_instances.h"
#include "runner/vm/code.h"

namespace {

// Offsets of the fields of a room entry.
constexpr uint32_t kName = 0x00, kCaption = 0x04, kWidth = 0x08, kHeight = 0x0C, kSpeed = 0x10,
                   kPersistent = 0x14, kCreationCode = 0x20, kFlags = 0x24, kVersion = 0x26,
                   kBackgrounds = 0x28, kViews = 0x2C, kInstances = 0x30, kTiles = 0x34, kCreationOrder = 0x38,
                   kPhysics = 0x3C, kGravityX = 0x50, kGravityY = 0x54, kPixToMeters = 0x58, kLayers = 0x5C, kSequences = 0x60;
// 56 bytes, which are the fourteen 32-bit words LoadFromData reads into f[14]; the two sizes must
// change together.
constexpr uint32_t kViewRecordSize = 0x38;
// Views past the eighth in the data are skipped, not refused: the loop in LoadFromData stops at
// whichever comes first, the stored count or this number.
constexpr int32_t kViewCount = 8;

}  // namespace

// SetDefaults reads each view's surfaceId and the heads of both instance lists before it
// overwrites them, so those members must already hold valid values when the body runs.
CRoom::CRoom() : layerMap(8), elementMap(8), instanceElementMap(8) { SetDefaults(); }

CRoom::~CRoom() {
    // Instances are let go by Clear (or SetDefaults); a record destroyed
    // without either only forgets its lists.
    activeInstances = RoomInstanceList{};
    deactivatedInstances = RoomInstanceList{};
    // Both lists were replaced directly here rather than through Room_RemoveInstance, so the
    // change count is raised in the same place.
    ++g_RoomInstanceListChanges;
    ClearLayers();
}

// Brings the record back to a blank 640 by 480 room, both for a new record and before a load. The
// name, creationCode and entryVersion are not touched; LoadFromData writes those three itself.
void CRoom::SetDefaults() {
    width = 640;
    height = 480;
    speed = 30;
    persistent = enableViews = clearViewportBackground = clearDisplayBuffer = false;
    caption.clear();
    hasCaption = false;
    creationCodeText.clear();
    // After MakeBlankEntry this pointer refers to the block that ownedEntry holds, so the two are
    // dropped together and no pointer to a released entry remains.
    dataEntry = nullptr;
    ownedEntry.reset();
    // Gives up this room's share only; rooms built from the same asset keep the block alive
    // through their own shared pointers.
    instanceRecords.reset();
    physicsEnabled = false;
    physicsGravityX = physicsGravityY = 0;
    physicsPixToMeters = 0.0f;
    for (RoomView& view : views) {
        // The surface a view draws into outlives the reset: the id is carried over while the other
        // fields go back to their initial values.
        const int32_t surface = view.surfaceId;
        view = RoomView{};
        view.surfaceId = surface;
    }
    // Takes the head until each list is empty. The loop ends only because Room_RemoveInstance
    // unlinks the instance it is given.
    for (RoomInstanceList* list : {&activeInstances, &deactivatedInstances}) {
        while (CInstance* instance = list->first) Room_RemoveInstance(this, instance);
    }
    // After the instances, whose bodies die in it first.
    physicsWorld.reset();
    creationOrder.clear();
    ClearLayers();
    layerMap.Clear();
    elementMap.Clear();
    instanceElementMap.Clear();
    // A cache kept past ClearLayers could still name an element the room no longer has.
    elementCache = nullptr;
    sequenceElementIds.clear();
    sequences.clear();
}

// Reads the fixed fields first, then the lists they point to. It stops at the first failure with
// the error kept in data, and the room is then partly filled, so the caller must discard it as
// Room_LoadChunk does.
bool CRoom::LoadFromData(RoomDataReader& data, uint32_t entry, uint8_t formatVersion) {
    SetDefaults();
    layerMap.Init(8);
    elementMap.Init(8);
    instanceElementMap.Init(8);
    // Points into the image rather than at a copy, so the image has to outlive the room.
    // Room_IsFirstRoom also uses this address as the room's identity.
    dataEntry = data.Image() + entry;

    uint32_t nameAt = 0, captionAt = 0, w = 0, h = 0, spd = 0, pers = 0;
    int32_t codeId = -1;
    uint16_t flags = 0, version = 0;
    const char* nameText = nullptr;
    const char* captionText = nullptr;
    // The order of the chain matters: Text checks the offset and the terminator before TakeText
    // measures the text, and both texts are charged to the word budget before they are copied
    // below.
    if (!data.U32(entry + kName, &nameAt) || !data.U32(entry + kCaption, &captionAt) ||
        !data.Text(nameAt, &nameText, "room name") || !data.Text(captionAt, &captionText, "room caption") ||
        !data.U32(entry + kWidth, &w) || !data.U32(entry + kHeight, &h) || !data.U32(entry + kSpeed, &spd) ||
        !data.U32(entry + kPersistent, &pers) || !data.S32(entry + kCreationCode, &codeId) ||
        !data.U16(entry + kFlags, &flags) || !data.U16(entry + kVersion, &version) ||
        !data.TakeText(nameText, "room name") || !data.TakeText(captionText, "room caption")) {
        return false;
    }
    // A text offset of 0 gives a null pointer. The name becomes empty, while hasCaption keeps a
    // missing caption apart from one that is present but empty.
    name = nameText ? nameText : "";
    hasCaption = captionText != nullptr;
    caption = captionText ? captionText : "";
    width = int32_t(w);
    height = int32_t(h);
    speed = int32_t(spd);
    persistent = pers != 0;
    creationCodeText.clear();
    creationCode.reset();
    // An id of -1 means the room has no creation code, and creationCode then stays null.
    if (codeId != -1) creationCode = std::make_shared<CCode>(codeId, 0);
    // The third bit is inverted, unlike the other two: flags of 3 turn on views, viewport clearing
    // and display clearing, while flags of 7 turn display clearing off.
    enableViews = (flags & 1) != 0;
    clearViewportBackground = (flags & 2) != 0;
    clearDisplayBuffer = (flags & 4) == 0;
    // Kept signed, so a stored 0xFFFF becomes -1 and fails every version test below.
    entryVersion = static_cast<int16_t>(version);

    // For older formats these fields are not read, and physics stays off as SetDefaults left it.
    if (formatVersion >= 6) {
        uint32_t world = 0;
        float gx = 0, gy = 0, scale = 0;
        if (!data.U32(entry + kPhysics, &world) || !data.F32(entry + kGravityX, &gx) ||
            !data.F32(entry + kGravityY, &gy) || !data.F32(entry + kPixToMeters, &scale)) {
            return false;
        }
        physicsEnabled = world != 0;
        // A gravity outside int32 would be undefined to convert; such data is
        // refused rather than read as some other number.
        if (!(gx > -2147483648.0f && gx < 2147483648.0f && gy > -2147483648.0f && gy < 2147483648.0f)) {
            return data.Fail("room \"%s\": physics gravity out of range", name.c_str());
        }
        // A world converts back to room units through 1 / scale: with physics
        // on, anything but a positive number would put instances at infinity.
        if (physicsEnabled && !(scale > 0.0f && std::isfinite(scale))) {
            return data.Fail("room \"%s\": physics scale is not a positive number", name.c_str());
        }
        // The fraction is cut toward zero: a stored gravity of 9.8 becomes 9.
        physicsGravityX = int32_t(gx);
        physicsGravityY = int32_t(gy);
        physicsPixToMeters = scale;
        physicsWorld.reset();
        // The world is made from the room itself, so the gravity and scale had to be stored first.
        // Without a registered maker the room keeps physicsEnabled but has no world.
        const RoomElementServices& services = Room_ElementServices();
        if (physicsEnabled && services.makePhysicsWorld != nullptr) {
            physicsWorld.reset(services.makePhysicsWorld(*this));
        }
    }

    uint32_t listAt = 0, count = 0;
    if (!data.U32(entry + kBackgrounds, &listAt) || !data.List(listAt, &count, "backgrounds")) return false;
    // An absent list or one with a count of 0 passes; a single entry fails the load.
    if (count != 0) return data.Fail("room \"%s\": Background found", name.c_str());

    if (!data.U32(entry + kViews, &listAt) || !data.List(listAt, &count, "views")) return false;
    for (uint32_t i = 0; i < count && i < uint32_t(kViewCount); ++i) {
        uint32_t at = 0;
        // The entry offsets follow the count word: with the list at 0x100, entry 2 is read at
        // 0x100 + 4 + 8 = 0x10C. The sum is made in 64 bits so that it cannot wrap.
        if (!data.U32(uint64_t(listAt) + 4 + 4 * i, &at) || !data.Record(at, kViewRecordSize, "view record")) {
            return false;
        }
        int32_t f[14];
        // The results can be ignored because Record has already checked that all fourteen words
        // lie inside the image.
        for (uint32_t k = 0; k < 14; ++k) data.S32(uint64_t(at) + 4 * k, &f[k]);
        RoomView& view = views[i];
        view.visible = f[0] != 0;
        view.xview = float(f[1]);
        view.yview = float(f[2]);
        view.wview = float(f[3]);
        view.hview = float(f[4]);
        view.xport = f[5];
        view.yport = f[6];
        view.wport = f[7];
        view.hport = f[8];
        view.angle = 0.0f;
        view.hborder = f[9];
        view.vborder = f[10];
        view.hspeed = f[11];
        view.vspeed = f[12];
        view.object = f[13];
        // The camera is built from the view, so this comes after the other fields are filled in.
        view.cameraID = Camera_Manager().CreateFromView(view)->id;
    }

    if (!data.U32(entry + kInstances, &listAt) || !data.List(listAt, &count, "instances")) return false;
    if (count != 0) {
        // Filled in a local block and handed to the room only when the whole list has been read; a
        // failure midway leaves instanceRecords null.
        auto records = std::make_shared<std::vector<RoomInstanceRecord>>();
        records->reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t at = 0;
            if (!data.U32(uint64_t(listAt) + 4 + 4 * i, &at) ||
                !data.Record(at, ROOM_INSTANCE_RECORD_SIZE, "instance record")) {
                return false;
            }
            RoomInstanceRecord r;
            int32_t creation = -1, preCreation = -1;
            data.S32(at + 0x00, &r.x);
            data.S32(at + 0x04, &r.y);
            data.S32(at + 0x08, &r.objectIndex);
            data.S32(at + 0x0C, &r.id);
            data.S32(at + 0x10, &creation);
            data.F32(at + 0x14, &r.xscale);
            data.F32(at + 0x18, &r.yscale);
            data.F32(at + 0x1C, &r.imageSpeed);
            data.S32(at + 0x20, &r.imageIndex);
            data.U32(at + 0x24, &r.colour);
            data.F32(at + 0x28, &r.angle);
            data.S32(at + 0x2C, &preCreation);
            r.creationCode = Code_AddEntry(creation, 0);
            r.preCreationCode = Code_AddEntry(preCreation, 0);
            records->push_back(r);
        }
        instanceRecords = std::move(records);
    }

    if (!data.U32(entry + kTiles, &listAt) || !data.List(listAt, &count, "tiles")) return false;
    if (count != 0) return data.Fail("room \"%s\": Room tiles found", name.c_str());

    // Older entries leave the order empty, which stands for record order. The version steps add
    // up: version 3 reads layers and sequences but no creation order.
    if (entryVersion >= 4) {
        if (!data.U32(entry + kCreationOrder, &listAt) || !data.List(listAt, &count, "creation order")) return false;
        creationOrder.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            int32_t id = 0;
            data.S32(uint64_t(listAt) + 4 + 4 * i, &id);
            creationOrder.push_back(id);
        }
    }
    if (entryVersion >= 2) {
        if (!data.U32(entry + kLayers, &listAt) || !LoadLayers(data, listAt)) return false;
    }
    // Passes the position of the field, not the list offset it holds, because LoadSequences reads
    // that offset itself.
    if (entryVersion >= 3) return LoadSequences(data, entry + kSequences);
    return true;
}

bool CRoom::LoadSequences(RoomDataReader& data, uint32_t field) {
    uint32_t listAt = 0, count = 0;
    if (!data.U32(field, &listAt) || !data.List(listAt, &count, "sequence")) return false;
    // The count is handed on as an int32_t below, so a larger one is refused before the resize.
    if (count > uint32_t(INT32_MAX)) return data.Fail("room \"%s\": %u sequences", name.c_str(), count);
    sequences.resize(count);
    for (uint32_t i = 0; i < count; ++i) data.S32(uint64_t(listAt) + 4 + 4 * uint64_t(i), &sequences[i]);
    // The sequence manager puts them on a layer of their own; that layer's
    // elements get their sequence instances when a running room is built
    // from this one.
    const RoomElementServices& services = Room_ElementServices();
    if (!sequences.empty() && services.addRoomSequences != nullptr) {
        services.addRoomSequences(this, sequences.data(), int32_t(sequences.size()));
    }
    return true;
}

// Adding an id twice has no further effect, so a single RemoveFxLayerId is enough to take it out.
void CRoom::AddFxLayerId(int32_t id) {
    if (std::find(fxLayerIds.begin(), fxLayerIds.end(), id) == fxLayerIds.end()) fxLayerIds.push_back(id);
}

namespace {

// Fills the gap with the last id instead of shifting the rest, so order is not kept: removing 5
// from 5, 7, 9 leaves 9, 7. Only the first match goes, and an id not in the list changes nothing.
void RemoveSwapLast(std::vector<int32_t>& list, int32_t id) {
    auto it = std::find(list.begin(), list.end(), id);
    if (it == list.end()) return;
    *it = list.back();
    list.pop_back();
}

}  // namespace

void CRoom::RemoveFxLayerId(int32_t id) { RemoveSwapLast(fxLayerIds, id); }

// Duplicates are kept here, unlike in AddFxLayerId: an id added twice needs two removals.
void CRoom::AddSequenceElementId(int32_t id) { sequenceElementIds.push_back(id); }

void CRoom::RemoveSequenceElementId(int32_t id) { RemoveSwapLast(sequenceElementIds, id); }

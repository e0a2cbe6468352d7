// The camera table: slots by camera id, the fixed slots of the default
// camera and the current room's views, room copies, and the save format.
#include <algorithm>
#include <memory>

#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/room.h"
#include "runner/data/buffer.h"
#include "runner/object/instance_binding.h"
#include "runner/object/object_type.h"
#include "runner/room/camera.h"
#include "runner/room/surface.h"

namespace {

// Owns the cameras in a table of pointers and hands them out by id, which Place keeps equal to the
// slot number. Raw pointers to the same cameras also sit in fixed_ and active_, so removal goes
// through Destroy, which clears them before the delete and then binds the room's views again.
// RoomStart and RoomEnd frame the life of the script instance and of the room copies. Write and
// Read share one field order, and Read swaps the table only after the whole buffer has been
// accepted.
CameraManager g_manager;
int32_t g_defaultId = -1;

// These codes go to both the buffer's write and its read, and ReadValue counts four bytes for
// either.
constexpr int32_t kTypeS32 = 6;
constexpr int32_t kTypeF32 = 8;
// A saved table never needs more slots than this.
constexpr int32_t kMaxSavedSlots = 1 << 16;

}  // namespace

CameraManager& Camera_Manager() { return g_manager; }
int32_t Camera_GetDefaultId() { return g_defaultId; }
void Camera_SetDefaultId(int32_t id) { g_defaultId = id; }

void Camera_CreateDefault() { g_defaultId = g_manager.Create()->id; }

void Camera_ShowDefaultRect(float x, float y, float w, float h, float angle) {
    // With no default camera, or an id that no longer exists, the fallback stands in, so there is
    // a camera to show the rectangle.
    ViewCamera* camera = g_manager.GetCamera(g_defaultId);
    if (camera == nullptr) camera = g_manager.GetFallback();
    camera->ShowRect(x, y, w, h, angle);
    // The fallback camera is in no slot: made active by itself, not by id.
    g_manager.MakeActive(camera);
}

bool Camera_InverseViewProjection(int32_t id, float out[16]) {
    ViewCamera* camera = g_manager.GetCamera(id);
    if (camera == nullptr) return false;
    // Written row by row: element 6 comes from row 1, column 2.
    for (int i = 0; i < 16; ++i) out[i] = camera->inverseViewProjection.m[i / 4][i % 4];
    return true;
}

CameraManager::CameraManager() : table_(1, nullptr) {}

CameraManager::~CameraManager() { DestroyAll(); }

int32_t CameraManager::FreeSlot() {
    // Slots below the reserved mark are not searched, so an empty one there is not handed out by
    // this path.
    for (int32_t i = std::max(reservedMark_, 0); i < int32_t(table_.size()); ++i) {
        if (table_[size_t(i)] == nullptr) return i;
    }
    const int32_t slot = int32_t(table_.size());
    // Doubling keeps growth rare: a full table of 4 becomes 8 and slot 4 is returned. The second
    // bound lets even an empty table grow.
    table_.resize(std::max<size_t>(table_.size() * 2, size_t(slot) + 1), nullptr);
    return slot;
}

// The slot must exist and be empty, because a pointer already there would be overwritten without
// being deleted.
void CameraManager::Place(ViewCamera* camera, int32_t slot) {
    table_[size_t(slot)] = camera;
    camera->id = slot;
    lastLookup_ = slot;
    lastCreated_ = slot;
}

ViewCamera* CameraManager::Create() {
    auto* camera = new ViewCamera();
    Place(camera, FreeSlot());
    return camera;
}

void CameraManager::Insert(ViewCamera* camera, int32_t id) {
    if (id == -1) {
        Place(camera, FreeSlot());
        return;
    }
    const int32_t capacity = int32_t(table_.size());
    // With 8 slots, id 9 doubles the table to 16, while id 20 lies past the doubled size and gives
    // 36.
    if (id >= capacity) table_.resize(size_t(id >= 2 * capacity ? id + 16 : 2 * capacity), nullptr);
    // Ownership has already passed to the table, so a camera with an unusable id is deleted here
    // and the caller's pointer is dead.
    if (id < 0 || id >= int32_t(table_.size())) {
        delete camera;
        return;
    }
    // Destroy also clears the other pointers to the old camera, which a plain overwrite would
    // leave dangling.
    if (table_[size_t(id)] != nullptr) Destroy(id);
    Place(camera, id);
}

ViewCamera* CameraManager::GetCamera(int32_t id) {
    // Tries the last slot found, then the fixed slots, then the whole table. The remembered slot
    // may have been emptied or refilled since, so its range, pointer and id are all checked again.
    if (lastLookup_ >= 0 && lastLookup_ < int32_t(table_.size()) && table_[size_t(lastLookup_)] != nullptr &&
        table_[size_t(lastLookup_)]->id == id)
        return table_[size_t(lastLookup_)];
    for (ViewCamera* camera : fixed_) {
        if (camera != nullptr && camera->id == id) return camera;
    }
    if (id == -1) return nullptr;
    const int32_t slot = FindIndex(id);
    if (slot < 0) return nullptr;
    lastLookup_ = slot;
    return table_[size_t(slot)];
}

int32_t CameraManager::FindIndex(int32_t id) const {
    for (size_t i = 0; i < table_.size(); ++i) {
        if (table_[i] != nullptr && table_[i]->id == id) return int32_t(i);
    }
    return -1;
}

void CameraManager::SetActiveCamera(int32_t id) {
    // An id that names no camera also leaves none active.
    active_ = id == -1 ? nullptr : GetCamera(id);
}

void CameraManager::Destroy(int32_t id) {
    const int32_t slot = FindIndex(id);
    if (slot < 0) return;
    ViewCamera* camera = table_[size_t(slot)];
    // Surface stack entries that saved it show their rectangle instead.
    GR_Surface_ForgetCamera(id);
    // These pointers do not own the camera; one left set would point at freed memory after the
    // delete.
    if (active_ == camera) active_ = nullptr;
    if (fallback_ == camera) fallback_ = nullptr;
    for (ViewCamera*& fixed : fixed_) {
        if (fixed == camera) fixed = nullptr;
    }
    table_[size_t(slot)] = nullptr;
    if (lastLookup_ == slot) lastLookup_ = -1;
    delete camera;
    // Comes after the slot is emptied, so the destroyed camera cannot be found again. It does
    // nothing without a current room, which is why the fixed slots were also cleared by hand
    // above.
    BindRoomViews();
}

ViewCamera* CameraManager::GetFallback() {
    // Made on first use and owned by the manager, but kept out of the table, so its id stays -1
    // and a lookup by id does not find it.
    if (fallback_ == nullptr) fallback_ = new ViewCamera();
    return fallback_;
}

void CameraManager::BindRoomViews() {
    const CRoom* room = Room_Current;
    if (room == nullptr) return;
    fixed_[0] = nullptr;
    // Entry 0 is the default camera and views start at 1, so ROOM_VIEW_COUNT must stay below
    // FIXED_SLOTS, which is 9.
    for (int32_t n = 0; n < ROOM_VIEW_COUNT; ++n) fixed_[1 + n] = nullptr;
    const int32_t saved = lastLookup_;
    // Fixed slots are looked up from the table alone.
    const int32_t defaultSlot = FindIndex(g_defaultId);
    fixed_[0] = defaultSlot >= 0 ? table_[size_t(defaultSlot)] : nullptr;
    for (int32_t n = 0; n < ROOM_VIEW_COUNT; ++n) {
        const int32_t id = room->views[n].cameraID;
        const int32_t slot = id == -1 ? -1 : FindIndex(id);
        fixed_[1 + n] = slot >= 0 ? table_[size_t(slot)] : nullptr;
    }
    lastLookup_ = saved;
}

void CameraManager::RoomStart() {
    // Hidden: of the internal object but in no object list or id map, so
    // nothing refers back to it when the collector frees it, whenever that is.
    if (Camera_ScriptInstance == nullptr) {
        Camera_ScriptInstance = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
        Instance_Detach(Camera_ScriptInstance);
    }
    BindRoomViews();
}

void CameraManager::RoomEnd() {
    // Unrooted once no room is current: the collector frees it.
    Camera_ScriptInstance = nullptr;
    for (int32_t i = std::max(reservedMark_, 0); i < int32_t(table_.size()); ++i) {
        ViewCamera* camera = table_[size_t(i)];
        // Destroy empties the slot without resizing the table, so the loop can go on. Copies
        // marked kept stay for later rooms.
        if (camera != nullptr && camera->roomCopy && !camera->kept) Destroy(camera->id);
    }
    // Must come after the loop, because each Destroy binds the views again while a room is still
    // current.
    for (ViewCamera*& fixed : fixed_) fixed = nullptr;
}

// Leaves the table's size, the reserved mark and the default id alone; FreeAll resets those, and
// Read relies on the default id surviving.
void CameraManager::DestroyAll() {
    for (ViewCamera*& camera : table_) {
        delete camera;
        camera = nullptr;
    }
    for (ViewCamera*& fixed : fixed_) fixed = nullptr;
    active_ = nullptr;
    lastLookup_ = -1;
    delete fallback_;
    fallback_ = nullptr;
}

void CameraManager::FreeAll() {
    DestroyAll();
    Camera_ScriptInstance = nullptr;
    Camera_ClearStateCache();
    table_.assign(1, nullptr);
    reservedMark_ = 0;
    lastCreated_ = -1;
    g_defaultId = -1;
}

ViewCamera* CameraManager::CreateFromView(const RoomView& view) {
    ViewCamera* camera = Create();
    camera->viewX = view.xview;
    camera->viewY = view.yview;
    camera->viewWidth = view.wview;
    camera->viewHeight = view.hview;
    camera->speedX = float(view.hspeed);
    camera->speedY = float(view.vspeed);
    camera->borderX = float(view.hborder);
    camera->borderY = float(view.vborder);
    camera->angle = 0.0f;
    camera->target = view.object;
    // A new camera's projection is the identity, whose m23 is 0, so this rebuild comes out
    // orthographic.
    camera->Rebuild();
    return camera;
}

ViewCamera* CameraManager::Clone(int32_t id) {
    ViewCamera* source = GetCamera(id);
    if (source == nullptr) return nullptr;
    // Create may grow the table, but that moves only pointers, so source stays valid.
    ViewCamera* camera = Create();
    camera->viewX = source->viewX;
    camera->viewY = source->viewY;
    camera->viewWidth = source->viewWidth;
    camera->viewHeight = source->viewHeight;
    camera->speedX = source->speedX;
    camera->speedY = source->speedY;
    camera->borderX = source->borderX;
    camera->borderY = source->borderY;
    camera->angle = source->angle;
    camera->target = source->target;
    // Going through the setters gives the clone its own proxy when a script is a method, so the
    // method stays alive even after the source is destroyed.
    camera->SetBeginScript(source->beginScript, "camera_clone");
    camera->SetEndScript(source->endScript, "camera_clone");
    camera->SetUpdateScript(source->updateScript, "camera_clone");
    // Matrices are copied and not rebuilt from the rectangle, so ones that were set directly carry
    // over; the setters work out the inverses again.
    camera->SetViewMatrix(source->view);
    camera->SetProjectionMatrix(source->projection);
    camera->roomCopy = true;
    camera->kept = source->kept;
    return camera;
}

namespace {

void WriteS32(IBuffer* buffer, int32_t v) {
    // A double holds every 32-bit integer exactly, so the detour through a real loses nothing.
    RValue value = RValue_MakeReal(double(v));
    buffer->Write(kTypeS32, &value);
}
void WriteF32(IBuffer* buffer, float v) {
    RValue value = RValue_MakeReal(double(v));
    buffer->Write(kTypeF32, &value);
}

// Reads one value; false when fewer than four bytes are left.
bool ReadValue(IBuffer* buffer, int32_t type, double* out) {
    // Added in 64 bits, because a position near the 32-bit limit would wrap: 4294967294 + 4 would
    // become 2 and pass.
    if (uint64_t(buffer->position) + 4 > uint64_t(buffer->usedSize)) return false;
    RValue value;
    RValue_InitUndefined(&value);
    buffer->Read(type, &value);
    *out = RValue_AsReal(&value);
    RValue_Free(&value);
    return true;
}
bool ReadS32(IBuffer* buffer, int32_t* out) {
    double v = 0;
    if (!ReadValue(buffer, kTypeS32, &v)) return false;
    *out = int32_t(v);
    return true;
}
bool ReadF32(IBuffer* buffer, float* out) {
    double v = 0;
    if (!ReadValue(buffer, kTypeF32, &v)) return false;
    *out = float(v);
    return true;
}

// This order is part of the save format, used by both Write and ReadCamera; changing it makes
// existing saves load into the wrong matrices. The index must be 0 to 5.
Matrix4* SavedMatrices(ViewCamera* c, int index) {
    Matrix4* all[6] = {&c->projection,        &c->view,        &c->viewProjection,
                       &c->inverseProjection, &c->inverseView, &c->inverseViewProjection};
    return all[index];
}

int32_t ScriptForSave(const RValue& script) {
    // A method value has no index to save, so it is written as -1 and the camera loads without
    // that script.
    return RValue_Kind(&script) == VALUE_OBJECT ? -1 : RValue_AsInt32(&script);
}

bool ReadCamera(IBuffer* buffer, ViewCamera* c) {
    // Reads in exactly the order Write uses: 112 values of four bytes, or 448 bytes a camera. A
    // false return leaves the camera half filled, and Read then discards it.
    if (!ReadS32(buffer, &c->id)) return false;
    for (int k = 0; k < 6; ++k) {
        Matrix4* m = SavedMatrices(c, k);
        for (int i = 0; i < 16; ++i) {
            if (!ReadF32(buffer, &m->m[i / 4][i % 4])) return false;
        }
    }
    float* fields[9] = {&c->viewX,   &c->viewY,   &c->viewWidth, &c->viewHeight, &c->speedX,
                        &c->speedY,  &c->borderX, &c->borderY,   &c->angle};
    for (float* f : fields) {
        if (!ReadF32(buffer, f)) return false;
    }
    if (!ReadS32(buffer, &c->target)) return false;
    RValue* scripts[3] = {&c->beginScript, &c->endScript, &c->updateScript};
    for (RValue* s : scripts) {
        int32_t v = 0;
        if (!ReadS32(buffer, &v)) return false;
        RValue_Free(s);
        RValue_InitReal(s, double(v));
    }
    int32_t plain = 0, stale = 0;
    if (!ReadS32(buffer, &plain) || !ReadS32(buffer, &stale)) return false;
    c->plain2D = plain > 0;
    c->stale = stale > 0;
    return true;
}

}  // namespace

// An empty slot costs only its flag, so a table of two slots with one camera takes 4 + 4 + 4 + 448
// = 460 bytes.
void CameraManager::Write(IBuffer* buffer) const {
    WriteS32(buffer, int32_t(table_.size()));
    for (ViewCamera* c : table_) {
        WriteS32(buffer, c != nullptr ? 1 : 0);
        if (c == nullptr) continue;
        WriteS32(buffer, c->id);
        for (int k = 0; k < 6; ++k) {
            const Matrix4* m = SavedMatrices(c, k);
            for (int i = 0; i < 16; ++i) WriteF32(buffer, m->m[i / 4][i % 4]);
        }
        for (float f : {c->viewX, c->viewY, c->viewWidth, c->viewHeight, c->speedX, c->speedY, c->borderX,
                        c->borderY, c->angle})
            WriteF32(buffer, f);
        WriteS32(buffer, c->target);
        WriteS32(buffer, ScriptForSave(c->beginScript));
        WriteS32(buffer, ScriptForSave(c->endScript));
        WriteS32(buffer, ScriptForSave(c->updateScript));
        WriteS32(buffer, c->plain2D ? 1 : 0);
        WriteS32(buffer, c->stale ? 1 : 0);
    }
}

bool CameraManager::Read(IBuffer* buffer) {
    const uint32_t start = buffer->position;
    // Read whole into a separate list first: a bad buffer changes nothing.
    std::vector<std::unique_ptr<ViewCamera>> read;
    int32_t count = 0;
    // The limit keeps a damaged count from driving a huge loop or table.
    bool ok = ReadS32(buffer, &count) && count >= 0 && count <= kMaxSavedSlots;
    for (int32_t slot = 0; ok && slot < count; ++slot) {
        int32_t present = 0;
        if (!ReadS32(buffer, &present)) {
            ok = false;
            break;
        }
        if (present == 0) continue;
        auto camera = std::make_unique<ViewCamera>();
        // The saved id, not the position in the buffer, decides the slot later, so it needs the
        // same limit before Insert grows the table to fit it.
        ok = ReadCamera(buffer, camera.get()) && camera->id >= 0 && camera->id < kMaxSavedSlots;
        if (ok) read.push_back(std::move(camera));
    }
    if (!ok) {
        // Puts the read position back as well, so a failed read leaves the buffer where the caller
        // had it.
        buffer->position = start;
        Log_Write(LogLevel::Warning, "camera", "saved camera table is damaged; cameras left as they were");
        return false;
    }
    // From here nothing can be refused, so the old cameras can go. No camera is active afterwards.
    DestroyAll();
    table_.assign(size_t(std::max(count, 1)), nullptr);
    for (std::unique_ptr<ViewCamera>& camera : read) {
        // Taken before release empties the pointer. If two saved cameras share an id, Insert
        // destroys the earlier one and the later stays.
        const int32_t id = camera->id;
        Insert(camera.release(), id);
    }
    // DestroyAll emptied the fixed slots; they are filled again by looking up the default id and
    // the room's view ids in the new table.
    BindRoomViews();
    return true;
}

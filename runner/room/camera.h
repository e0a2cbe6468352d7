// Cameras: a view and a projection matrix built from a 2-D view rectangle,
// a follow target with borders and speed limits, and three optional scripts;
// the one camera table that names cameras by slot (the camera id), with the
// default camera, the per-room copies of the room assets' view cameras and
// the fixed slots of the current room's views. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/core/rvalue.h"
#include "runner/gfx/matrix.h"

struct CRoom;
struct RoomView;
class Camera_GCProxy;

class ViewCamera {
public:
    ViewCamera();
    ~ViewCamera();
    ViewCamera(const ViewCamera&) = delete;
    ViewCamera& operator=(const ViewCamera&) = delete;

    // Rebuilds when stale, makes the visible world region the cull rectangle
    // and sets the device's view and projection (y flipped for the screen).
    void Apply();
    // Rebuilds both matrices from the view rectangle and angle:
    // orthographic when projection m23 is 0, else perspective.
    void Rebuild();
    // Store a matrix with its inverse and the view-projection; a singular
    // matrix keeps the inverse it had.
    void SetViewMatrix(const Matrix4& m);
    void SetProjectionMatrix(const Matrix4& m);
    // Run the begin or end script (nothing without one); the camera may be
    // gone when they return.
    void Begin();
    void End();
    // Runs a script value with event_object = the camera id; false only for
    // "no script" (-1). The script may destroy the camera: the caller looks
    // it up again by id before using it.
    bool RunScript(const RValue& script);
    // The once-per-frame update: the update script, else following the
    // target. The camera may be gone when it returns.
    void Update();
    // Makes the camera show a world rectangle (cached states reused).
    void ShowRect(float x, float y, float w, float h, float angle);
    // Copies the six matrices, the view rectangle and the angle.
    void CopyFrom(const ViewCamera& other);

    // The script setters; a value that names no script raises
    // "<name> :: invalid script reference".
    void SetBeginScript(const RValue& value, const char* builtinName);
    void SetEndScript(const RValue& value, const char* builtinName);
    void SetUpdateScript(const RValue& value, const char* builtinName);

    Matrix4 projection;
    Matrix4 view;
    Matrix4 viewProjection;
    Matrix4 inverseProjection;
    Matrix4 inverseView;
    Matrix4 inverseViewProjection;
    float viewX = 0.0f, viewY = 0.0f, viewWidth = 0.0f, viewHeight = 0.0f;
    float speedX = 0.0f, speedY = 0.0f;
    float borderX = 0.0f, borderY = 0.0f;
    float angle = 0.0f;
    int32_t target = -1;
    int32_t id = -1;
    RValue beginScript;
    RValue endScript;
    RValue updateScript;
    // Made when a method is first stored in a script field; marks the
    // scripts for the collector.
    Camera_GCProxy* proxy = nullptr;
    bool plain2D = true;
    bool stale = false;
    bool roomCopy = false;
    bool kept = false;

private:
    void RecomputeDerived();
    void RebuildAround(float cx, float cy);
    void StoreScript(RValue* field, const RValue& value, const char* builtinName);
};

// Accepts reals, integers, bools, method values and script references;
// anything else raises "<name> :: invalid script reference" (false).
bool Script_CheckReference(const RValue& value, const char* builtinName);

class IBuffer;

// The camera table.
class CameraManager {
public:
    static constexpr int32_t FIXED_SLOTS = 9;

    CameraManager();
    ~CameraManager();

    // A new camera in the first empty slot from the reserved mark on.
    ViewCamera* Create();
    // Takes ownership; id -1 places it as Create does, else in slot id
    // (growing the table; a camera already there is destroyed).
    void Insert(ViewCamera* camera, int32_t id);
    ViewCamera* GetCamera(int32_t id);
    int32_t FindIndex(int32_t id) const;
    void SetActiveCamera(int32_t id);
    ViewCamera* GetActiveCamera() const { return active_; }
    // Makes a camera of the table or the fallback camera the active one.
    void MakeActive(ViewCamera* camera) { active_ = camera; }
    void Destroy(int32_t id);
    ViewCamera* GetFallback();
    // Binds the fixed slots to the default camera and the current room's views.
    void BindRoomViews();
    void RoomStart();
    // Destroys the room copies from the reserved mark on that are not kept.
    void RoomEnd();
    void FreeAll();
    // The camera of a room asset's view, built orthographically.
    ViewCamera* CreateFromView(const RoomView& view);
    // A room copy of a camera, or null when it does not exist.
    ViewCamera* Clone(int32_t id);
    // The room loader sets the mark after all rooms are read.
    void SetReservedMark(int32_t slot) { reservedMark_ = slot; }
    // The slot of the camera created last (-1 none).
    int32_t LastCreatedSlot() const { return lastCreated_; }
    int32_t Capacity() const { return int32_t(table_.size()); }

    // The save format: slot count, then per slot a presence flag and the
    // camera's fields.
    void Write(IBuffer* buffer) const;
    // Reads a table written by Write; a short or malformed buffer leaves
    // the cameras as they were (false, with a warning).
    bool Read(IBuffer* buffer);

private:
    int32_t FreeSlot();
    void Place(ViewCamera* camera, int32_t slot);
    void DestroyAll();

    ViewCamera* active_ = nullptr;
    std::vector<ViewCamera*> table_;
    ViewCamera* fixed_[FIXED_SLOTS] = {};
    int32_t reservedMark_ = 0;
    int32_t lastLookup_ = -1;
    int32_t lastCreated_ = -1;
    ViewCamera* fallback_ = nullptr;
};

// The runner's one camera table.
CameraManager& Camera_Manager();
// The default camera id (-1 none).
int32_t Camera_GetDefaultId();
void Camera_SetDefaultId(int32_t id);
// Creates a camera and makes it the default camera.
void Camera_CreateDefault();
// ShowRect on the default camera (or the fallback camera), which then
// becomes the active camera.
void Camera_ShowDefaultRect(float x, float y, float w, float h, float angle);
// Advances the frame stamp of the ShowRect cache (once per drawn frame).
void Camera_NextFrame();
// Empties the ShowRect cache (the table is freed).
void Camera_ClearStateCache();
// The inverse view-projection of a camera; false when it does not exist.
bool Camera_InverseViewProjection(int32_t camera, float out[16]);
// Adds the camera_* and view_* built-ins. Early start-up.
void Camera_Functions_Register();

// How a filter changes the picture around its layer in the Draw event: a
// single-layer filter draws its layer into a pooled surface from
// layer_begin and composites it through its shader at layer_end; a
// whole-picture filter draws everything drawn so far through its shader
// into a pooled surface at layer_end and copies that back. Every state the
// pass changes is put back before it returns.
#include <algorithm>
#include <cmath>
#include <vector>

#include "runner/core/reference.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/builtins_shader.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/shader_table.h"
#include "runner/gfx/viewport.h"
#include "runner/object/event.h"
#include "runner/room/camera.h"
#include "runner/room/layer_effects.h"
#include "runner/room/room.h"
#include "runner/room/room_draw.h"
#include "runner/room/surface.h"
#include "runner/sprite/builtins_sprite.h"
#include "runner/sprite/sprite.h"

namespace {

constexpr uint32_t kSpriteRef = 0x1000001;
// Blend factors of the render states.
constexpr uint32_t kBlendOne = 2, kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6, kBlendInvDestAlpha = 8;

bool InDrawEvent() {
    return g_CurrentEventType == EVENT_DRAW && g_CurrentEventNumber == 0;
}

// A member read as a number without raising: anything else counts as 0.
double NumberOf(const RValue* value) {
    return RValue_IsNumber(value) ? RValue_AsReal(value) : 0.0;
}

// The Y-flip diag(1, -1, 1, 1).
Matrix4 FlipY() {
    Matrix4 flip = Matrix_Identity();
    flip.m[1][1] = -1.0f;
    return flip;
}

Matrix4 ToMatrix(const float m[16]) {
    Matrix4 out;
    for (int i = 0; i < 16; ++i) out.m[i / 4][i % 4] = m[i];
    return out;
}

void FromMatrix(const Matrix4& m, float out[16]) {
    for (int i = 0; i < 16; ++i) out[i] = m.m[i / 4][i % 4];
}

void SetIdentityMatrices() {
    const Matrix4 identity = Matrix_Identity();
    GR_SetMatrices(&identity, &identity, &identity);
}

// The size of the current target, or of the back buffer without one.
void TargetSize(int32_t* width, int32_t* height) {
    const int32_t target = GR_Surface_CurrentTarget();
    if (target != -1) {
        *width = GR_Surface_GetWidth(target);
        *height = GR_Surface_GetHeight(target);
    } else {
        *width = GR_GetBackBufferWidth();
        *height = GR_GetBackBufferHeight();
    }
}

// The filter's shader when it can draw (prepared, no build error), else null.
ShaderEntry* UsableShader(int32_t index) {
    ShaderEntry* entry = Shader_Get(index);
    if (entry == nullptr || !entry->errorText.empty() ||
        Shader_GetObject(entry->objectIndex) == nullptr)
        return nullptr;
    return entry;
}

// The sprite a sampler parameter names: a sprite reference or its index.
int32_t SpriteOf(const RValue* value) {
    if (RValue_Kind(value) == VALUE_REF)
        return RValue_RefType(value) == kSpriteRef ? RValue_RefIndex(value) : -1;
    return RValue_IsNumber(value) ? Real_TruncateToInt32(RValue_AsReal(value)) : -1;
}

// The scissor of the view being drawn when the room uses views: its
// target surface whole, else its port on the application surface. False
// without views.
bool ViewScissor(GfxIntRect* rect) {
    CRoom* room = Room_Current;
    if (room == nullptr || !room->enableViews) return false;
    const RoomView& view = room->views[Room_GetCurrentView()];
    if (view.surfaceId != -1 && GR_Surface_Exists(view.surfaceId)) {
        *rect = GfxIntRect{0, 0, GR_Surface_GetWidth(view.surfaceId),
                           GR_Surface_GetHeight(view.surfaceId)};
    } else {
        *rect = Room_ScaledPort(view);
    }
    return true;
}

// Draws a surface over the whole target in clip space (identity matrices)
// and flushes.
void DrawWholeTarget(int32_t surface, int32_t width, int32_t height) {
    GR_Surface_DrawExt(surface, -1.0f, 1.0f, 2.0f / float(width), -2.0f / float(height), 0.0f,
                       0xFFFFFF, 1.0f);
    GR_FlushVerts();
}

// The pair of uniform floats (1/w, 1/h), each 0 for a size that is not positive.
float Reciprocal(float size) {
    return size > 0.0f ? 1.0f / size : 0.0f;
}

// The single-layer pass begun and not yet ended: its surface, and the
// depths of the state and surface stacks before it pushed onto them.
struct OpenPass {
    int32_t surface = -1;
    int renderStateDepth = 0;
    int32_t surfaceStackCount = 0;
};
OpenPass g_open;

// What a pass puts back: the shader, the state set (pushed here), the three
// matrices, the 2D depth and the scissor.
class PassState {
public:
    PassState() : shader_(Shader_Current()), depth_(GR_GetDepth()), scissor_(GR_GetScissor()) {
        RenderStateManager::PushState();
        GR_GetMatrix(MATRIX_WORLD, &world_);
        GR_GetMatrix(MATRIX_VIEW, &view_);
        GR_GetMatrix(MATRIX_PROJECTION, &projection_);
    }
    ~PassState() {
        RenderStateManager::PopState(true);
        Shader_SetPending(shader_);
        Shader_ApplyIfDirty();
        GR_SetDepthUnclamped(depth_);
        GR_SetMatrices(&world_, &view_, &projection_);
        GR_SetScissor(scissor_.x, scissor_.y, scissor_.width, scissor_.height);
    }
    PassState(const PassState&) = delete;
    PassState& operator=(const PassState&) = delete;

private:
    ShaderEntry* shader_;
    float depth_;
    GfxIntRect scissor_;
    Matrix4 world_, view_, projection_;
};

}  // namespace

float FilterHost_TimeModulated(float value, float period, double seconds) {
    if (!(period > 0.0f) || value == 0.0f) return value;
    const double cycle = double(period) / std::fabs(double(value));
    const double phase = std::fmod(seconds, cycle) / cycle;
    return float(value < 0.0f ? -phase : phase);
}

void FilterHost::LayerBegin(int32_t) {
    if (!InDrawEvent()) return;
    bool found = false;
    const RValue* single = Struct_FindMemberIfPresent(this, "vnAffectsSingleLayerOnly", &found);
    if (!found || NumberOf(single) < 0.5) return;
    // A pass left open is ended first; a surface this host still names
    // went back to the pool when its pass was ended.
    FilterHost_EndOpenPass();
    tempSurface = -1;
    if (GR_Surface_StackCount() >= SURFACE_STACK_SIZE) return;
    int32_t width = 0, height = 0;
    TargetSize(&width, &height);
    if (width <= 0 || height <= 0) return;
    const int32_t surface = EffectsManager_AcquireTempSurface(width, height);
    if (surface < 0) return;

    Matrix4 world, view, projection;
    GR_GetMatrix(MATRIX_WORLD, &world);
    GR_GetMatrix(MATRIX_VIEW, &view);
    GR_GetMatrix(MATRIX_PROJECTION, &projection);
    // The camera flips the projection it is given for the device: the
    // device's projection flipped back is what the camera must hold.
    Matrix4 cameraProjection;
    Matrix_Product(&cameraProjection, projection, FlipY());
    FromMatrix(world, savedWorld);
    FromMatrix(view, savedView);
    FromMatrix(cameraProjection, savedProjection);

    const int32_t stackCount = GR_Surface_StackCount();
    if (!GR_Surface_SetTargetExt(0, surface, -1)) {
        EffectsManager_ReleaseTempSurface(surface);
        return;
    }
    tempSurface = surface;
    GR_Clear(0, 1.0f, 0, 1);
    // Setting the target showed the surface through the default camera:
    // it takes the layer's view again.
    if (ViewCamera* camera = Camera_Manager().GetActiveCamera()) {
        camera->SetViewMatrix(view);
        camera->SetProjectionMatrix(cameraProjection);
        camera->Apply();
    }
    // After the camera, which sets the world matrix to the identity.
    GR_SetMatrix(MATRIX_WORLD, world);
    g_open = OpenPass{surface, RenderStateManager::StackDepth(), stackCount};
    RenderStateManager::PushState();
    // The surface starts transparent: it gathers coverage in alpha, so that
    // it holds premultiplied colour for the composite.
    if (RenderStateManager::GetRenderState(RS_SEPALPHAENABLE) == 0 &&
        RenderStateManager::GetRenderState(RS_SRCBLEND) == kBlendSrcAlpha &&
        RenderStateManager::GetRenderState(RS_DESTBLEND) == kBlendInvSrcAlpha) {
        RenderStateManager::SetRenderState(RS_SEPALPHAENABLE, 1);
        RenderStateManager::SetRenderState(RS_SRCBLENDALPHA, kBlendInvDestAlpha);
        RenderStateManager::SetRenderState(RS_DESTBLENDALPHA, kBlendOne);
    }
}

void FilterHost::LayerEnd(int32_t) {
    if (!InDrawEvent()) return;
    // A surface named from a pass that was ended for it is no longer its.
    if (tempSurface >= 0 && tempSurface != g_open.surface) tempSurface = -1;
    const int32_t target = GR_Surface_CurrentTarget();
    if (target == -1) return;
    const bool single = tempSurface >= 0;
    ShaderEntry* filter = UsableShader(shader);
    // A whole-picture filter without a shader would only copy the picture.
    if (!single && filter == nullptr) return;
    const int32_t source = single ? tempSurface : target;
    const int32_t width = GR_Surface_GetWidth(source), height = GR_Surface_GetHeight(source);
    int32_t copy = -1;
    if (single && target != tempSurface) {
        // The layer's drawing left a surface of its own set, above the
        // layer's: compositing would draw that surface into itself. The
        // pass ends without it.
        FilterHost_EndOpenPass();
        tempSurface = -1;
        return;
    }
    if (single) {
        // Down to the state set the layer began with, past any the layer's
        // drawing pushed and left.
        while (RenderStateManager::StackDepth() > g_open.renderStateDepth)
            RenderStateManager::PopState(true);
        GR_Surface_ResetTarget();
        g_open = OpenPass{};
        CameraManager& cameras = Camera_Manager();
        ViewCamera* camera = cameras.GetCamera(Camera_GetDefaultId());
        if (camera == nullptr) camera = cameras.GetFallback();
        camera->SetViewMatrix(ToMatrix(savedView));
        camera->SetProjectionMatrix(ToMatrix(savedProjection));
        camera->Apply();
        GR_SetMatrix(MATRIX_WORLD, ToMatrix(savedWorld));
    } else {
        if (width <= 0 || height <= 0 || GR_Surface_StackCount() >= SURFACE_STACK_SIZE) return;
        copy = EffectsManager_AcquireTempSurface(width, height);
        if (copy < 0) return;
    }

    {
        PassState kept;
        const ViewCamera* active = Camera_Manager().GetActiveCamera();
        const float camX = active != nullptr ? active->viewX : 0.0f;
        const float camY = active != nullptr ? active->viewY : 0.0f;
        if (!single && !GR_Surface_SetTargetExt(0, copy, -1)) {
            EffectsManager_ReleaseTempSurface(copy);
            return;
        }
        Shader_SetPending(filter);
        Shader_ApplyIfDirty();
        RenderStateManager::SetRenderState(RS_ZTESTENABLE, 0);
        RenderStateManager::SetRenderState(RS_ZWRITEENABLE, 0);
        RenderStateManager::SetRenderState(RS_BLENDENABLE, 0);
        RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 0xFFFFFFFFu);
        RenderStateManager::SetRenderState(RS_CULLMODE, 0);
        SetIdentityMatrices();
        if (filter != nullptr) SetUniforms(float(width), float(height), camX, camY, single);
        if (single) {
            RenderStateManager::SetRenderState(RS_BLENDENABLE, 1);
            RenderStateManager::SetRenderState(RS_SEPALPHAENABLE, 0);
            RenderStateManager::SetRenderState(RS_SRCBLEND, kBlendOne);
            RenderStateManager::SetRenderState(RS_DESTBLEND, kBlendInvSrcAlpha);
        }
        GR_SetDepth(0.0f);
        GfxIntRect scissor;
        const bool viewScissor = ViewScissor(&scissor);
        if (viewScissor) GR_SetScissor(scissor.x, scissor.y, scissor.width, scissor.height);
        DrawWholeTarget(source, width, height);
        if (single) {
            EffectsManager_ReleaseTempSurface(tempSurface);
            tempSurface = -1;
        } else {
            GR_Surface_ResetTarget();
            int vx = 0, vy = 0, vw = 0, vh = 0;
            GR_GetViewport(&vx, &vy, &vw, &vh);
            GR_SetViewport(0, 0, width, height);
            // The copy goes back only where the filter drew: other views'
            // pixels of the target stay as they are.
            if (viewScissor) GR_SetScissor(scissor.x, scissor.y, scissor.width, scissor.height);
            SetIdentityMatrices();
            Shader_SetPending(nullptr);
            Shader_ApplyIfDirty();
            DrawWholeTarget(copy, width, height);
            EffectsManager_ReleaseTempSurface(copy);
            GR_SetViewport(vx, vy, vw, vh);
        }
    }
}

void FilterHost::SetUniforms(float width, float height, float camX, float camY, bool single) {
    const double seconds = double(elapsedTime) / 1000000.0;
    Shader_SetUniformFloats(uniformTime, 1, float(seconds), 0, 0, 0);
    Shader_SetUniformFloats(uniformPTime, 1, float(seconds), 0, 0, 0);
    Shader_SetUniformFloats(uniformSurfaceDimensions, 2, width, height, 0, 0);
    Shader_SetUniformFloats(uniformSurfaceTexelSize, 2, Reciprocal(width), Reciprocal(height), 0,
                            0);
    Shader_SetUniformFloats(uniformCamOffset, 2, camX, camY, 0, 0);
    Shader_SetUniformFloats(uniformPreMultiplyAlpha, 1, single ? 1.0f : 0.0f, 0, 0, 0);

    const EffectInfo* info = EffectsManager_LookupInfo(typeName.c_str());
    const ShaderEntry* entry = Shader_Applied();
    ShaderObject* object = entry != nullptr ? Shader_GetObject(entry->objectIndex) : nullptr;
    if (info == nullptr || object == nullptr) return;
    const int32_t count = std::min(parameterCount, int32_t(info->parameters.size()));
    for (int32_t i = 0; i < count; ++i) {
        const EffectParameterInfo& parameter = info->parameters[size_t(i)];
        const RValue* value = FindMemberByName(parameter.name.c_str());
        if (value == nullptr) continue;
        const int32_t handle = parameterHandles[i];
        const bool isFloat = parameter.type == EFFECT_PARAMETER_FLOAT;
        const bool isInt =
            parameter.type == EFFECT_PARAMETER_INT || parameter.type == EFFECT_PARAMETER_BOOL;
        if (RValue_Kind(value) == VALUE_ARRAY) {
            if ((!isFloat && !isInt) || value->arr == nullptr || handle < 0) continue;
            const int32_t length = value->arr->length;
            if (isFloat) {
                std::vector<float> floats(size_t(length > 0 ? length : 0));
                for (int32_t k = 0; k < length; ++k) {
                    floats[size_t(k)] =
                        FilterHost_TimeModulated(float(NumberOf(&value->arr->items[k])),
                                                 parameter.timeModulationPeriod, seconds);
                }
                Shader_WriteUniform(object, handle, floats.data(), floats.size() * 4);
            } else {
                std::vector<int32_t> ints(size_t(length > 0 ? length : 0));
                for (int32_t k = 0; k < length; ++k) {
                    ints[size_t(k)] = Real_TruncateToInt32(NumberOf(&value->arr->items[k]));
                }
                Shader_WriteUniform(object, handle, ints.data(), ints.size() * 4);
            }
        } else if (isFloat) {
            const float v = FilterHost_TimeModulated(float(NumberOf(value)),
                                                     parameter.timeModulationPeriod, seconds);
            Shader_SetUniformFloats(handle, 1, v, 0, 0, 0);
        } else if (isInt) {
            Shader_SetUniformInts(handle, 1, Real_TruncateToInt32(NumberOf(value)), 0, 0, 0);
        } else if (parameter.type == EFFECT_PARAMETER_SAMPLER) {
            BindSampler(i, parameter, SpriteOf(value));
        }
    }
}

void FilterHost::BindSampler(int32_t index, const EffectParameterInfo& parameter,
                             int32_t spriteIndex) {
    const int32_t stage = parameterHandles[index];
    const CSprite* sprite = Sprite_Get(spriteIndex);
    if (stage < 0 || stage >= TEXTURE_STAGE_COUNT || sprite == nullptr ||
        sprite->type != SPRITE_TYPE_BITMAP)
        return;
    RValue texture;
    RValue_InitUndefined(&texture);
    Sprite_GetTextureValue(&texture, spriteIndex, 0);
    Texture_SetStage(stage, texture.v64);
    const float w = float(sprite->width), h = float(sprite->height);
    Shader_SetUniformFloats(dimensionHandles[index], 2, w, h, 0, 0);
    Shader_SetUniformFloats(texelSizeHandles[index], 2, Reciprocal(w), Reciprocal(h), 0, 0);
    const uint32_t address = parameter.repeat ? 0 : 1;
    const uint32_t filterMode = parameter.filter ? 1 : 0;
    RenderStateManager::SetSamplerState(stage, SS_ADDRESSU, address);
    RenderStateManager::SetSamplerState(stage, SS_ADDRESSV, address);
    RenderStateManager::SetSamplerState(stage, SS_MAGFILTER, filterMode);
    RenderStateManager::SetSamplerState(stage, SS_MINFILTER, filterMode);
}

void FilterHost_EndOpenPass() {
    if (g_open.surface < 0) return;
    const OpenPass pass = g_open;
    g_open = OpenPass{};
    while (RenderStateManager::StackDepth() > pass.renderStateDepth)
        RenderStateManager::PopState(true);
    while (GR_Surface_StackCount() > pass.surfaceStackCount && GR_Surface_ResetTarget()) {
    }
    EffectsManager_ReleaseTempSurface(pass.surface);
}

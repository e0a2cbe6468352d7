// What the two halves of the drawing code share: the device and context the
// device side creates, the few values both sides read, and the calls each
// half makes into the other. Everything here runs on the main thread.
//
// Batch side (batch*, render_state*, state_objects*, matrix*, vertex_format*)
// defines every variable below (gfx_globals.cpp) and the functions marked
// "batch side". Device side (gfx_device_*, present*, viewport*, texture*,
// shader*) writes the variables it owns and defines the functions marked
// "device side"; it must not define the variables again.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_device.h"

// A texture's GPU side (device side, texture code).
struct GPUTexture;

// Shared variables, defined by the batch side in gfx_globals.cpp.

// The device and its immediate context; null while there is no device. Set
// by device creation, cleared by display release (device side).
extern GfxDevice* g_pDevice;
extern GfxContext* g_pContext;

// Latch of GR_ReportHResult: set when a device removal has been reported, so
// that later failures stay quiet. Cleared by device creation (device side).
extern bool g_DeviceRemovedReported;

// The stage the batch binds its texture on: 0, or the applied user shader's
// vn_BaseTexture sampler register (written by shader selection, device side).
extern int g_BaseTextureStage;

// The viewport as last given to GR_D3D_SetViewport, in pixels (written by the
// viewport code, device side; read by GR_Clear).
struct GfxIntRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};
extern GfxIntRect g_RememberedViewport;

// Batch side, declared in its own headers and listed here for the device side:
// batch.h:        GR_AllocVerts, GR_FlushVerts, GR_EndFrameBatch, GR_Clear,
//                 GR_VertexBuilder_Init / _Release, GR_ReportHResult,
//                 GR_Batch_ForgetTexture (call when a texture is flushed or freed)
// render_state.h: RenderStateManager
// state_objects.h: GR_D3D_SetRenderState, GR_D3D_SetSamplerState,
//                 GR_D3D_MarkSamplerDirty (call when a texture lands on a stage
//                 that had none), GR_D3D_SetAllDirty (device creation),
//                 GR_D3D_ResetStateBlock, GR_D3D_SaveStateBlock,
//                 GR_D3D_RestoreStateBlock, GR_D3D_ReleaseStates, Lighting_Set*
// matrix.h:       GR_SetMatrix, GR_GetMatrix, GR_SetMatrices, Matrix_*
// vertex_format.h: VertexFormat_Find, Shader_GetInputLayout, InputLayoutCache
//                 (a user shader object keeps one InputLayoutCache and asks
//                 Shader_GetInputLayout for its layouts)

// Device side: the batch side calls these.

// Binds a texture (or none) on a stage 0 to 7: RenderStateManager::SetTextureSlot
// then the stage binding (texture code).
void GR_SetTexture(int stage, GPUTexture* texture);

// The render-target stack (texture code).
bool GR_PushRenderTargets();
bool GR_PopRenderTargets();
bool GR_SetRenderTarget(int slot, GPUTexture* texture, GPUTexture* depthTexture);

// The targets of the current render-target level, made resident, as GR_Clear
// needs them: the colour views in slot order (the back buffer's alone when no
// colour target is bound), the level's colour textures (null for the back
// buffer), the depth texture and its view (null when none) and the size of
// the first target.
struct GfxClearTargets {
    int colourCount = 0;
    GfxRenderTargetView* colourViews[4] = {};
    GPUTexture* colourTextures[4] = {};
    GPUTexture* depthTexture = nullptr;
    GfxDepthStencilView* depthView = nullptr;
    int width = 0;
    int height = 0;
};
// False without a device or without any target to clear.
bool GR_GetClearTargets(GfxClearTargets* targets);

// What a draw needs of the applied user shader.
struct GfxUserShaderDraw {
    GfxVertexShader* vertexShader = nullptr;
    GfxPixelShader* pixelShader = nullptr;
    GfxInputLayout* layout = nullptr;  // null when none fits the format
};
// With a user shader applied: uploads and binds its dirty constant buffers
// (ShaderObject::BindConstantBuffers), fills `draw` for vertex format
// `formatId` (ShaderObject::GetInputLayout) and answers true. Without one
// answers false and the built-in pairs draw (shader code).
bool GR_Shader_PrepareDraw(int formatId, GfxUserShaderDraw* draw);

// Writes the five matrices of the matrix table (320 bytes, view, projection,
// world, world-view, world-view-projection) into the applied user shader's
// vn_Matrices; nothing without a user shader (shader code).
void GR_Shader_SetMatrices(const float* matrices);

// Suspends the applied user shader so the built-in pairs draw (true), or
// applies the suspended one again (false). Used around the clear quad.
void GR_Shader_SuspendUser(bool suspend);

// Code of built-in shader pair 1 to 4 (shader code): GLSL 330 of both
// stages and their reflection. The pairs read these constant buffers, filled
// by the batch side byte for byte (matrices 64 bytes each, row-major, for
// row vectors: clip = vec4(p, 1) * M in the shader's terms):
//   vertex slot 0 ModelViewProjectionConstantBuffer, 192 bytes:
//     worldmat 0, worldviewmat 64, worldviewprojmat 128;
//   vertex slot 1 MaterialConstantBuffer, 16 bytes:
//     lightingenable int 0, fogenable int 4, fogstart float 8, rcpfogrange float 12;
//   vertex slot 2 LightingConstantBuffer, 528 bytes: ambientcol float4 0,
//     m_dirlights 8 x {direction float4, colour float4} 16,
//     m_pointlights 8 x {position and range float4, colour float4} 272;
//   pixel slot 0 MaterialConstantBuffer, 32 bytes: fogenable int 0,
//     fogcol float3 4, alphatestenable int 16, alpharef float 20, pad 24;
//   sampler simpleTexture at register 0.
// Inputs: pairs 1 and 2 POSITION0, NORMAL0, COLOR0, TEXCOORD0; pair 3
// POSITION0, COLOR0; pair 4 POSITION0, COLOR0, TEXCOORD0.
struct GfxBuiltinShaderCode {
    const char* vertexCode = nullptr;
    const char* pixelCode = nullptr;
    const GfxShaderReflection* vertexReflection = nullptr;
    const GfxShaderReflection* pixelReflection = nullptr;
    // The pixel stage for draws with the alpha test and fog both off: the
    // same colours without the tests, which a software rasteriser draws on
    // its fast path. Its reflection is pixelReflection.
    const char* plainPixelCode = nullptr;
};
// Answers the code of a pair; false for a pair outside 1 to 4.
bool GR_GetBuiltinShaderCode(int pair, GfxBuiltinShaderCode* code);

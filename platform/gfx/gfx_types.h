// Value types of the graphics device layer: result codes, formats, usages,
// bind and access flags, map modes and the descriptions that device objects
// are created from. The numbering follows the Direct3D 11 and DXGI numbering,
// so that codes the runner stores (texture format codes, blend factors,
// comparisons) cross this boundary unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An HRESULT-style result: negative values are failures.
using GfxResult = int32_t;

constexpr GfxResult GFX_OK = 0;
constexpr GfxResult GFX_FALSE = 1;
constexpr GfxResult GFX_E_NOTIMPL = static_cast<int32_t>(0x80004001u);
constexpr GfxResult GFX_E_NOINTERFACE = static_cast<int32_t>(0x80004002u);
constexpr GfxResult GFX_E_FAIL = static_cast<int32_t>(0x80004005u);
constexpr GfxResult GFX_E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr GfxResult GFX_E_INVALIDARG = static_cast<int32_t>(0x80070057u);
constexpr GfxResult GFX_ERROR_INVALID_CALL = static_cast<int32_t>(0x887A0001u);
constexpr GfxResult GFX_ERROR_NOT_FOUND = static_cast<int32_t>(0x887A0002u);
constexpr GfxResult GFX_ERROR_UNSUPPORTED = static_cast<int32_t>(0x887A0004u);
constexpr GfxResult GFX_ERROR_DEVICE_REMOVED = static_cast<int32_t>(0x887A0005u);
constexpr GfxResult GFX_ERROR_DEVICE_HUNG = static_cast<int32_t>(0x887A0006u);
constexpr GfxResult GFX_ERROR_DEVICE_RESET = static_cast<int32_t>(0x887A0007u);
constexpr GfxResult GFX_ERROR_WAS_STILL_DRAWING = static_cast<int32_t>(0x887A000Au);
constexpr GfxResult GFX_ERROR_NOT_CURRENTLY_AVAILABLE = static_cast<int32_t>(0x887A0022u);
constexpr GfxResult GFX_STATUS_OCCLUDED = static_cast<int32_t>(0x087A0001u);

// True for success codes (GFX_OK, GFX_FALSE, GFX_STATUS_OCCLUDED).
constexpr bool GfxSucceeded(GfxResult result) { return result >= 0; }
// True for failure codes.
constexpr bool GfxFailed(GfxResult result) { return result < 0; }
// A one-line description of a result code for error reports, or null when
// the code has none. Any thread.
const char* Gfx_ResultText(GfxResult result);

// Capability tiers; the runner derives texture size limits from them.
enum class GfxFeatureLevel : uint32_t {
    Level_9_1 = 0x9100,
    Level_9_2 = 0x9200,
    Level_9_3 = 0x9300,
    Level_10_0 = 0xA000,
    Level_10_1 = 0xA100,
    Level_11_0 = 0xB000,
    Level_11_1 = 0xB100,
};

// Which kind of device to ask for first.
enum class GfxDriverType : uint32_t { Hardware = 1, Warp = 5 };

// Pixel and vertex-element formats (DXGI numbering); only these exist.
enum class GfxFormat : uint32_t {
    UNKNOWN = 0,
    R32G32B32A32_FLOAT = 2,
    R32G32B32_FLOAT = 6,
    R16G16B16A16_FLOAT = 10,
    R32G32_FLOAT = 16,
    R8G8B8A8_UNORM = 28,
    R8G8B8A8_UINT = 30,
    R32_FLOAT = 41,
    R24G8_TYPELESS = 44,
    D24_UNORM_S8_UINT = 45,
    R24_UNORM_X8_TYPELESS = 46,
    R8G8_UNORM = 49,
    R16_FLOAT = 54,
    R8_UNORM = 61,
    BC1_UNORM = 71,
    BC2_UNORM = 74,
    BC3_UNORM = 77,
    B8G8R8A8_UNORM = 87,
    BC7_UNORM = 98,
    B4G4R4A4_UNORM = 115,
};

// How a resource is used: Default (GPU read/write), Immutable, Dynamic (CPU
// writes through Map), Staging (CPU reads/writes, copies only).
enum class GfxUsage : uint32_t { Default = 0, Immutable = 1, Dynamic = 2, Staging = 3 };

// Bind flags (combine with |).
constexpr uint32_t GFX_BIND_VERTEX_BUFFER = 0x1;
constexpr uint32_t GFX_BIND_INDEX_BUFFER = 0x2;
constexpr uint32_t GFX_BIND_CONSTANT_BUFFER = 0x4;
constexpr uint32_t GFX_BIND_SHADER_RESOURCE = 0x8;
constexpr uint32_t GFX_BIND_RENDER_TARGET = 0x20;
constexpr uint32_t GFX_BIND_DEPTH_STENCIL = 0x40;

// CPU access flags.
constexpr uint32_t GFX_CPU_ACCESS_WRITE = 0x10000;
constexpr uint32_t GFX_CPU_ACCESS_READ = 0x20000;

// Map modes.
enum class GfxMap : uint32_t {
    Read = 1,
    Write = 2,
    ReadWrite = 3,
    WriteDiscard = 4,      // the old contents are dropped; dynamic resources
    WriteNoOverwrite = 5,  // the caller promises not to touch bytes in use
};

// Format-support bits answered by CheckFormatSupport.
constexpr uint32_t GFX_FORMAT_SUPPORT_TEXTURE2D = 0x20;
constexpr uint32_t GFX_FORMAT_SUPPORT_SHADER_SAMPLE = 0x200;
constexpr uint32_t GFX_FORMAT_SUPPORT_RENDER_TARGET = 0x4000;
constexpr uint32_t GFX_FORMAT_SUPPORT_BLENDABLE = 0x8000;
constexpr uint32_t GFX_FORMAT_SUPPORT_DEPTH_STENCIL = 0x10000;

// ClearDepthStencilView flags.
constexpr uint32_t GFX_CLEAR_DEPTH = 0x1;
constexpr uint32_t GFX_CLEAR_STENCIL = 0x2;

// Primitive topologies.
enum class GfxPrimitiveTopology : uint32_t {
    Undefined = 0,
    PointList = 1,
    LineList = 2,
    LineStrip = 3,
    TriangleList = 4,
    TriangleStrip = 5,
};

// Blend factors.
enum class GfxBlend : uint32_t {
    Zero = 1,
    One = 2,
    SrcColor = 3,
    InvSrcColor = 4,
    SrcAlpha = 5,
    InvSrcAlpha = 6,
    DestAlpha = 7,
    InvDestAlpha = 8,
    DestColor = 9,
    InvDestColor = 10,
    SrcAlphaSat = 11,
    BlendFactor = 14,
    InvBlendFactor = 15,
};

// Blend operations.
enum class GfxBlendOp : uint32_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };

// Render-target write-mask bits.
constexpr uint8_t GFX_COLOR_WRITE_RED = 1;
constexpr uint8_t GFX_COLOR_WRITE_GREEN = 2;
constexpr uint8_t GFX_COLOR_WRITE_BLUE = 4;
constexpr uint8_t GFX_COLOR_WRITE_ALPHA = 8;
constexpr uint8_t GFX_COLOR_WRITE_ALL = 15;

// Comparisons for depth, stencil and samplers.
enum class GfxComparison : uint32_t {
    Never = 1,
    Less = 2,
    Equal = 3,
    LessEqual = 4,
    Greater = 5,
    NotEqual = 6,
    GreaterEqual = 7,
    Always = 8,
};

// Stencil operations.
enum class GfxStencilOp : uint32_t {
    Keep = 1,
    Zero = 2,
    Replace = 3,
    IncrSat = 4,
    DecrSat = 5,
    Invert = 6,
    Incr = 7,
    Decr = 8,
};

// Whether depth writes happen.
enum class GfxDepthWriteMask : uint32_t { Zero = 0, All = 1 };
// Solid or wireframe triangles.
enum class GfxFillMode : uint32_t { Wireframe = 2, Solid = 3 };
// Which faces are dropped.
enum class GfxCullMode : uint32_t { None = 1, Front = 2, Back = 3 };

// Sampler filters: bit 0x1 linear mip, 0x4 linear magnification, 0x10 linear
// minification; GFX_FILTER_ANISOTROPIC is its own value.
constexpr uint32_t GFX_FILTER_MIN_MAG_MIP_POINT = 0x0;
constexpr uint32_t GFX_FILTER_MIP_LINEAR = 0x1;
constexpr uint32_t GFX_FILTER_MAG_LINEAR = 0x4;
constexpr uint32_t GFX_FILTER_MIN_LINEAR = 0x10;
constexpr uint32_t GFX_FILTER_MIN_MAG_MIP_LINEAR = 0x15;
constexpr uint32_t GFX_FILTER_ANISOTROPIC = 0x55;

// What sampling does outside 0..1.
enum class GfxTextureAddress : uint32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4, MirrorOnce = 5 };

// Resource kinds.
enum class GfxResourceDimension : uint32_t { Buffer = 1, Texture2D = 3 };
// View kinds.
enum class GfxViewDimension : uint32_t { Texture2D = 4, Texture2DMS = 6 };

// A buffer to create.
struct GfxBufferDesc {
    uint32_t byteWidth = 0;
    GfxUsage usage = GfxUsage::Default;
    uint32_t bindFlags = 0;
    uint32_t cpuAccessFlags = 0;
    uint32_t miscFlags = 0;
    uint32_t structureByteStride = 0;
};

// A two-dimensional texture to create.
struct GfxTexture2DDesc {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t mipLevels = 1;  // 0 means the full chain
    uint32_t arraySize = 1;
    GfxFormat format = GfxFormat::UNKNOWN;
    uint32_t sampleCount = 1;
    uint32_t sampleQuality = 0;
    GfxUsage usage = GfxUsage::Default;
    uint32_t bindFlags = 0;
    uint32_t cpuAccessFlags = 0;
    uint32_t miscFlags = 0;
};

// Initial contents of one subresource.
struct GfxSubresourceData {
    const void* data = nullptr;
    uint32_t rowPitch = 0;
    uint32_t slicePitch = 0;
};

// A region of a subresource: [left, right) x [top, bottom) x [front, back).
struct GfxBox {
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t front = 0;
    uint32_t right = 0;
    uint32_t bottom = 0;
    uint32_t back = 1;
};

// What Map hands back: the first byte and the distance between rows.
struct GfxMappedSubresource {
    void* data = nullptr;
    uint32_t rowPitch = 0;
    uint32_t depthPitch = 0;
};

// How a texture is seen by shaders.
struct GfxShaderResourceViewDesc {
    GfxFormat format = GfxFormat::UNKNOWN;
    GfxViewDimension dimension = GfxViewDimension::Texture2D;
    uint32_t mostDetailedMip = 0;
    uint32_t mipLevels = UINT32_MAX;  // all levels from mostDetailedMip
};

// Which level of a texture is drawn into.
struct GfxRenderTargetViewDesc {
    GfxFormat format = GfxFormat::UNKNOWN;
    GfxViewDimension dimension = GfxViewDimension::Texture2D;
    uint32_t mipSlice = 0;
};

// How a depth texture is used as the depth target.
struct GfxDepthStencilViewDesc {
    GfxFormat format = GfxFormat::UNKNOWN;
    GfxViewDimension dimension = GfxViewDimension::Texture2D;
    uint32_t mipSlice = 0;
};

// Blending of one render target.
struct GfxRenderTargetBlendDesc {
    bool blendEnable = false;
    GfxBlend srcBlend = GfxBlend::One;
    GfxBlend destBlend = GfxBlend::Zero;
    GfxBlendOp blendOp = GfxBlendOp::Add;
    GfxBlend srcBlendAlpha = GfxBlend::One;
    GfxBlend destBlendAlpha = GfxBlend::Zero;
    GfxBlendOp blendOpAlpha = GfxBlendOp::Add;
    uint8_t renderTargetWriteMask = GFX_COLOR_WRITE_ALL;
};

// Blend state; only target 0 counts unless independentBlendEnable.
struct GfxBlendDesc {
    bool alphaToCoverageEnable = false;
    bool independentBlendEnable = false;
    GfxRenderTargetBlendDesc renderTarget[8];
};

// Stencil behaviour of one face.
struct GfxDepthStencilOpDesc {
    GfxStencilOp stencilFailOp = GfxStencilOp::Keep;
    GfxStencilOp stencilDepthFailOp = GfxStencilOp::Keep;
    GfxStencilOp stencilPassOp = GfxStencilOp::Keep;
    GfxComparison stencilFunc = GfxComparison::Always;
};

// Depth and stencil state.
struct GfxDepthStencilDesc {
    bool depthEnable = true;
    GfxDepthWriteMask depthWriteMask = GfxDepthWriteMask::All;
    GfxComparison depthFunc = GfxComparison::Less;
    bool stencilEnable = false;
    uint8_t stencilReadMask = 0xFF;
    uint8_t stencilWriteMask = 0xFF;
    GfxDepthStencilOpDesc frontFace;
    GfxDepthStencilOpDesc backFace;
};

// Rasteriser state.
struct GfxRasterizerDesc {
    GfxFillMode fillMode = GfxFillMode::Solid;
    GfxCullMode cullMode = GfxCullMode::Back;
    bool frontCounterClockwise = false;  // false: clockwise triangles face the viewer
    int32_t depthBias = 0;
    float depthBiasClamp = 0.0f;
    float slopeScaledDepthBias = 0.0f;
    bool depthClipEnable = true;
    bool scissorEnable = false;
    bool multisampleEnable = false;
    bool antialiasedLineEnable = false;
};

// Sampler state.
struct GfxSamplerDesc {
    uint32_t filter = GFX_FILTER_MIN_MAG_MIP_LINEAR;
    GfxTextureAddress addressU = GfxTextureAddress::Clamp;
    GfxTextureAddress addressV = GfxTextureAddress::Clamp;
    GfxTextureAddress addressW = GfxTextureAddress::Clamp;
    float mipLODBias = 0.0f;
    uint32_t maxAnisotropy = 1;
    GfxComparison comparisonFunc = GfxComparison::Never;
    float borderColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float minLOD = -3.402823466e+38f;
    float maxLOD = 3.402823466e+38f;
};

// One vertex element of an input layout.
struct GfxInputElementDesc {
    const char* semanticName = nullptr;  // "POSITION", "COLOR", "NORMAL", "TEXCOORD", ...
    uint32_t semanticIndex = 0;
    GfxFormat format = GfxFormat::UNKNOWN;
    uint32_t inputSlot = 0;
    uint32_t alignedByteOffset = 0;
    uint32_t perInstance = 0;  // only 0 (per-vertex data) exists here
    uint32_t instanceDataStepRate = 0;
};

// Viewport in render-target pixels, origin at the top left.
struct GfxViewport {
    float topLeftX = 0.0f;
    float topLeftY = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float minDepth = 0.0f;
    float maxDepth = 1.0f;
};

// A pixel rectangle [left, right) x [top, bottom), origin at the top left.
struct GfxRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Uniform type codes of shader reflection. A Matrix variable holds `columns`
// 16-byte registers of `rows` floats each (GLSL matCxR); array elements of
// any type start on 16-byte boundaries.
enum class GfxShaderVarType : uint32_t { Bool = 1, Int = 2, Float = 3, UInt = 4, Matrix = 5 };

// One constant buffer a shader stage reads.
struct GfxShaderConstantBufferInfo {
    std::string name;
    uint32_t slot = 0;  // register the buffer is bound at
    uint32_t size = 0;  // bytes
};

// One variable inside a constant buffer.
struct GfxShaderVariableInfo {
    std::string name;
    uint32_t buffer = 0;  // index into GfxShaderReflection::constantBuffers
    uint32_t offset = 0;  // bytes from the start of the buffer
    uint32_t size = 0;    // bytes
    uint32_t type = 0;    // GfxShaderVarType
    uint32_t columns = 1;
    uint32_t rows = 1;
    uint32_t elements = 0;  // 0: not an array
};

// One sampler (texture unit) a shader stage reads.
struct GfxShaderSamplerInfo {
    std::string name;
    uint32_t slot = 0;
};

// One vertex-shader input.
struct GfxShaderInputInfo {
    std::string semantic;
    uint32_t index = 0;
};

// What a shader stage declares; given with its code when the stage is made
// (the code itself is GLSL 330 text on the OpenGL backend).
struct GfxShaderReflection {
    std::vector<GfxShaderConstantBufferInfo> constantBuffers;
    std::vector<GfxShaderVariableInfo> variables;
    std::vector<GfxShaderSamplerInfo> samplers;
    std::vector<GfxShaderInputInfo> inputs;
};

// Swap effects, swap-chain flags and present flags.
enum class GfxSwapEffect : uint32_t { Discard = 0, Sequential = 1, FlipSequential = 3, FlipDiscard = 4 };
constexpr uint32_t GFX_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH = 0x2;
constexpr uint32_t GFX_SWAP_CHAIN_FLAG_ALLOW_TEARING = 0x800;
constexpr uint32_t GFX_PRESENT_RESTART = 0x4;
constexpr uint32_t GFX_PRESENT_DO_NOT_WAIT = 0x8;
constexpr uint32_t GFX_PRESENT_ALLOW_TEARING = 0x200;
constexpr uint32_t GFX_MWA_NO_ALT_ENTER = 0x2;

// A swap chain to create.
struct GfxSwapChainDesc {
    uint32_t width = 0;  // 0: the window's client width
    uint32_t height = 0;
    GfxFormat format = GfxFormat::B8G8R8A8_UNORM;
    uint32_t sampleCount = 1;
    uint32_t bufferCount = 2;
    GfxSwapEffect swapEffect = GfxSwapEffect::FlipSequential;
    bool windowed = true;
    uint32_t flags = 0;  // GFX_SWAP_CHAIN_FLAG_*
};

// Presentation statistics; times are microseconds of the runner's clock.
struct GfxFrameStatistics {
    uint32_t presentCount = 0;         // presents so far
    uint32_t presentRefreshCount = 0;  // vertical blank count at the last present
    uint32_t syncRefreshCount = 0;     // vertical blank count the last frame was shown at
    int64_t syncTimeUs = 0;            // time of that vertical blank
};

// An adapter's description.
struct GfxAdapterDesc {
    char16_t description[128] = {};
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    uint32_t subSysId = 0;
    uint32_t revision = 0;
    uint64_t dedicatedVideoMemory = 0;
    uint64_t dedicatedSystemMemory = 0;
    uint64_t sharedSystemMemory = 0;
};

// An output's (monitor's) description.
struct GfxOutputDesc {
    char16_t deviceName[32] = {};
    GfxRect desktopCoordinates;
    bool attachedToDesktop = false;
    uint64_t monitor = 0;      // identifies the monitor; never 0 for a real output
    uint32_t refreshRate = 0;  // Hz
};

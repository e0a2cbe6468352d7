// The OpenGL backend's objects and shared core: capabilities, scratch
// framebuffers, the program cache and the format table. OpenGL backend only.
#pragma once

#include <epoxy/gl.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/gfx_device.h"
#include "platform/gfx/gl/gl_device.h"

class GlContext;
class WindowBackend;
struct GlProgram;

// What the driver offers beyond OpenGL 3.3 core.
struct GlCaps {
    bool clipControl = false;
    bool anisotropic = false;
    float maxAnisotropy = 1.0f;
    bool s3tc = false;
    bool bptc = false;
    int maxTextureSize = 0;
};

// How a texture format travels to and from OpenGL.
struct GlFormat {
    GLenum internalFormat = 0;
    GLenum format = 0;  // pixel transfer format (0 for compressed formats)
    GLenum type = 0;
    uint32_t bytesPerPixel = 0;  // of transfers; 0 for compressed formats
};
bool GlFormat_Of(GfxFormat format, GlFormat* gl);

// Shared by the device, its context and every object. Objects keep it alive;
// `alive` turns false when the device goes, after which objects only free
// their memory.
struct GlCore {
    WindowBackend* window = nullptr;
    bool alive = true;
    GlCaps caps;
    bool epilogue = false;  // vertex shaders carry the y/z epilogue
    // Clip control flips y in window space and the facing rule with it, so
    // Direct3D's clockwise stays OpenGL's clockwise; the epilogue flips y in
    // clip space, which reverses the winding OpenGL sees.
    bool clockwiseIsGlCw = true;
    GLuint drawFbo = 0;     // the bound render targets
    GLuint readFbo = 0;     // source of copies and read-backs
    GLuint writeFbo = 0;    // destination of clears and blits
    GLuint defaultSampler = 0;
    GlContext* context = nullptr;
    std::map<std::pair<uint64_t, uint64_t>, std::unique_ptr<GlProgram>> programs;

    // True while OpenGL calls may be made.
    bool Usable() const;
    // Deletes the cached programs that use the shader with this serial.
    void DropPrograms(uint64_t shaderSerial);
};

// Serial numbers for objects whose identity outlives their address.
uint64_t Gl_NextSerial();
// Reads and clears the OpenGL error flags: GFX_OK, or the failure to report.
GfxResult Gl_TakeError();

// Bookkeeping shared by every OpenGL object.
class GlTracked {
public:
    GlTracked(std::shared_ptr<GlCore> core, const GfxObject* self)
        : core_(std::move(core)), self_(self) {}
    virtual ~GlTracked();
    GlTracked(const GlTracked&) = delete;
    GlTracked& operator=(const GlTracked&) = delete;

protected:
    std::shared_ptr<GlCore> core_;

private:
    const GfxObject* self_;
};

class GlBuffer final : public GfxBuffer, public GlTracked {
public:
    GlBuffer(std::shared_ptr<GlCore> core, const GfxBufferDesc& desc)
        : GlTracked(std::move(core), this), desc_(desc) {}
    ~GlBuffer() override;
    const GfxBufferDesc& Desc() const override { return desc_; }
    bool IsConstant() const { return (desc_.bindFlags & GFX_BIND_CONSTANT_BUFFER) != 0; }

    GfxBufferDesc desc_;
    GLuint name = 0;             // vertex buffers
    std::vector<uint8_t> bytes;  // constant buffers: the contents
    uint64_t serial = Gl_NextSerial();
    uint64_t version = 0;  // raised on every write of a constant buffer
    bool mapped = false;
};

class GlTexture final : public GfxTexture2D, public GlTracked {
public:
    GlTexture(std::shared_ptr<GlCore> core, const GfxTexture2DDesc& desc)
        : GlTracked(std::move(core), this), desc_(desc) {}
    ~GlTexture() override;
    const GfxTexture2DDesc& Desc() const override { return desc_; }
    bool IsStaging() const { return desc_.usage == GfxUsage::Staging; }
    bool IsDepth() const;
    uint32_t Width(uint32_t level) const;
    uint32_t Height(uint32_t level) const;
    uint32_t RowBytes(uint32_t level) const;
    // Gives the texture storage for its description (zero-filled, or from
    // initialData); staging textures get CPU levels. GFX_OK or the failure.
    GfxResult Allocate(const GfxSubresourceData* initialData);

    GfxTexture2DDesc desc_;
    GlFormat gl;
    GLuint name = 0;                          // GPU textures
    std::vector<std::vector<uint8_t>> levels;  // staging textures
    std::vector<bool> mapped;
    uint32_t viewBase = 0;  // mip range last set for sampling
    uint32_t viewMax = 0;
    // The context may hold a clear of this texture (set with every clear it
    // holds, reset once none is left), so a texture without one is passed
    // over at once.
    bool clearHeld = false;
};

template <class Base, class ViewDesc>
class GlView final : public Base, public GlTracked {
public:
    GlView(std::shared_ptr<GlCore> core, GlTexture* texture, const ViewDesc& desc)
        : GlTracked(std::move(core), this), texture_(texture), desc_(desc) {}
    GfxResource* Resource() const override { return texture_; }

    GlTexture* texture_;
    ViewDesc desc_;
};
using GlShaderResourceView = GlView<GfxShaderResourceView, GfxShaderResourceViewDesc>;
using GlRenderTargetView = GlView<GfxRenderTargetView, GfxRenderTargetViewDesc>;
using GlDepthStencilView = GlView<GfxDepthStencilView, GfxDepthStencilViewDesc>;

template <class Base, class StateDesc>
class GlState : public Base, public GlTracked {
public:
    GlState(std::shared_ptr<GlCore> core, const StateDesc& desc)
        : GlTracked(std::move(core), this), desc_(desc) {}
    const StateDesc& Desc() const override { return desc_; }

    StateDesc desc_;
};
using GlBlendState = GlState<GfxBlendState, GfxBlendDesc>;
using GlDepthStencilState = GlState<GfxDepthStencilState, GfxDepthStencilDesc>;
using GlRasterizerState = GlState<GfxRasterizerState, GfxRasterizerDesc>;

class GlSamplerState final : public GlState<GfxSamplerState, GfxSamplerDesc> {
public:
    GlSamplerState(std::shared_ptr<GlCore> core, const GfxSamplerDesc& desc)
        : GlState(std::move(core), desc) {}
    ~GlSamplerState() override;
    GLuint name = 0;
};

// One compiled stage (gl_shaders.cpp).
template <class Base>
class GlShader final : public Base, public GlTracked {
public:
    GlShader(std::shared_ptr<GlCore> core, const GfxShaderReflection& reflection)
        : GlTracked(std::move(core), this), reflection_(reflection) {}
    ~GlShader() override {
        if (core_->Usable()) {
            core_->DropPrograms(serial);
            glDeleteShader(name);
        }
    }

    GfxShaderReflection reflection_;
    GLuint name = 0;
    uint64_t serial = Gl_NextSerial();
};
using GlVertexShader = GlShader<GfxVertexShader>;
using GlPixelShader = GlShader<GfxPixelShader>;

// One vertex attribute of a layout.
struct GlAttribute {
    GLuint location = 0;
    GLint components = 0;
    GLenum type = 0;
    bool normalized = false;
    bool integer = false;
    uint32_t offset = 0;
};

class GlInputLayout final : public GfxInputLayout, public GlTracked {
public:
    GlInputLayout(std::shared_ptr<GlCore> core, std::vector<GlAttribute> attributes)
        : GlTracked(std::move(core), this), attributes_(std::move(attributes)) {}
    ~GlInputLayout() override;

    std::vector<GlAttribute> attributes_;
    GLuint vao = 0;
    // The buffer source the attribute pointers were last set for.
    uint64_t boundBuffer = 0;
    uint32_t boundStride = 0;
    uint32_t boundBase = 0;
};

// A linked (vertex, pixel) pair and where its uniforms live.
struct GlProgram {
    GLuint name = 0;
    bool linked = false;
    struct Uniform {
        const GfxShaderVariableInfo* variable;
        GLint location;
    };
    // Per stage (0 vertex, 1 pixel): per reflected constant buffer, its
    // uniforms and the buffer contents last pushed.
    struct Buffer {
        uint32_t slot = 0;
        std::vector<Uniform> uniforms;
        uint64_t pushedSerial = 0;
        uint64_t pushedVersion = 0;
    };
    std::vector<Buffer> stages[2];
    // The vertex epilogue's point grid, and the value it holds.
    GLint pointGridLocation = -1;
    float pointGrid[2] = {0.0f, 0.0f};
    ~GlProgram();
};

// Compiles one stage; GFX_E_FAIL (with the log) when it does not compile.
GfxResult Gl_CompileShader(GlCore& core, GLenum stage, const void* code, size_t size,
                           GLuint* shader);
// The linked program of a pair, linking and caching it on first use; null
// (logged once) when the pair does not link.
GlProgram* Gl_ProgramFor(GlCore& core, GlVertexShader& vs, GlPixelShader& ps);
// Sends the constant buffers bound at the stage's registers to the program's
// uniforms when their contents changed since the program last got them.
void Gl_PushConstants(GlProgram& program, int stage, GfxBuffer* const* buffers);

// Attaches a texture level to the bound framebuffer target as colour
// attachment 0 or as the depth-stencil attachment, detaching the other.
void Gl_AttachForTransfer(GLenum target, GlTexture& texture, uint32_t level);

// The adapter, its one output and the swap chain (gl_present.cpp).
std::unique_ptr<GfxAdapter> Gl_CreateAdapter(std::shared_ptr<GlCore> core);

// The OpenGL device: context start-up and capability checks, the format
// table, and creation of buffers, textures, views, states and layouts.
#include "platform/gfx/gl/gl_device.h"

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstring>

#include "platform/gfx/gfx_common.h"
#include "platform/gfx/gl/gl_context.h"
#include "platform/window/window_platform.h"
#include "runner/core/log.h"

namespace {

// Starts an OpenGL context on a window, measures what it can do, and returns a device that makes
// the backend's buffers, textures, views, shaders and states. GlGfx_CreateDevice fills one GlCore
// with the capabilities and shared names, and the device, its immediate context and the objects it
// makes share that core. A typical create call empties the output, checks the arguments and the
// context, builds the object, and hands it over only on success. Objects may outlive the device:
// clearing the core's alive flag makes their destructors skip OpenGL. The OpenGL calls here need
// the context current on the calling thread.
std::atomic<uint64_t> g_serial{1};

// MirrorOnce shares the repeating mirror, because mirroring once and then clamping is not part of
// the 3.3 core this device asks for. The two agree for coordinates from -1 to 1. Clamp and values
// not listed end at the edge.
GLenum WrapOf(GfxTextureAddress address) {
    switch (address) {
        case GfxTextureAddress::Wrap: return GL_REPEAT;
        case GfxTextureAddress::Mirror:
        case GfxTextureAddress::MirrorOnce: return GL_MIRRORED_REPEAT;
        case GfxTextureAddress::Border: return GL_CLAMP_TO_BORDER;
        default: return GL_CLAMP_TO_EDGE;
    }
}

// Fills in the component layout for a vertex format. A format not listed returns false and leaves
// *a as it was. The stride is not part of this: it arrives with the vertex buffer binding.
bool AttributeOf(GfxFormat format, GlAttribute* a) {
    switch (format) {
        case GfxFormat::R32_FLOAT: a->components = 1; a->type = GL_FLOAT; return true;
        case GfxFormat::R32G32_FLOAT: a->components = 2; a->type = GL_FLOAT; return true;
        case GfxFormat::R32G32B32_FLOAT: a->components = 3; a->type = GL_FLOAT; return true;
        case GfxFormat::R32G32B32A32_FLOAT: a->components = 4; a->type = GL_FLOAT; return true;
        // The two byte formats differ only in how the shader sees them: normalized turns a stored
        // 255 into 1.0, while integer keeps it as 255 for an integer input.
        case GfxFormat::R8G8B8A8_UNORM:
            a->components = 4;
            a->type = GL_UNSIGNED_BYTE;
            a->normalized = true;
            return true;
        case GfxFormat::R8G8B8A8_UINT:
            a->components = 4;
            a->type = GL_UNSIGNED_BYTE;
            a->integer = true;
            return true;
        default: return false;
    }
}

#if defined(VANDREL_SANITIZER_BUILD)
// The driver unloads itself when the last context goes; memory it still
// held then would be reported as leaked from an unknown module. Sanitizer
// builds keep the driver's libraries loaded to the end, so leak checking sees
// those blocks as the driver's own and reachable.
void KeepDriverLoaded() {
    // Walks the libraries loaded at this moment, so it has to run after the context is current,
    // when the driver is already in the process.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "_dri") || std::strstr(name, "mesa") ||
                         std::strstr(name, "LLVM") || std::strstr(name, "glapi") ||
                         std::strstr(name, "libEGL") || std::strstr(name, "libGL"))) {
                // RTLD_NOLOAD finds the library only if it is already loaded, and RTLD_NODELETE
                // then pins it for the life of the process. The handle is dropped because nothing
                // needs to close it.
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            // Zero tells dl_iterate_phdr to go on to the next library; another value would stop
            // after the first match and leave the rest unpinned.
            return 0;
        },
        nullptr);
}
#else
void KeepDriverLoaded() {}
#endif

// The device behind the GfxDevice interface. It owns the immediate context and the adapter by
// value and pointer, so references handed out by ImmediateContext and Adapter end with the device.
class GlDevice final : public GfxDevice {
public:
    // The core parameter is empty once it has been moved into core_, so the context and the
    // adapter are built from the member, which is declared and therefore initialised before them.
    GlDevice(std::shared_ptr<GlCore> core, GfxFeatureLevel level)
        : core_(std::move(core)), level_(level), context_(core_), adapter_(Gl_CreateAdapter(core_)) {}

    // Releases the shared OpenGL names while the context member still exists, since members are
    // destroyed after this body.
    ~GlDevice() override {
        if (core_->Usable()) {
            glDeleteFramebuffers(1, &core_->drawFbo);
            glDeleteFramebuffers(1, &core_->readFbo);
            glDeleteFramebuffers(1, &core_->writeFbo);
            glDeleteSamplers(1, &core_->defaultSampler);
        } else {
            // Without a context the program names are only forgotten.
            for (auto& entry : core_->programs) entry.second->name = 0;
        }
        // Clearing the map runs the GlProgram destructors, which delete every non-zero name
        // without asking for a context. It therefore follows the loop that zeroes them.
        core_->programs.clear();
        // From here Usable is false, so buffers, samplers and layouts that outlive the device no
        // longer call OpenGL or reach for the window.
        core_->alive = false;
    }

    const char* Name() const override { return "gl"; }
    GfxFeatureLevel GetFeatureLevel() const override { return level_; }
    GfxResult GetDeviceRemovedReason() const override {
        return core_->Usable() ? GFX_OK : GFX_ERROR_DEVICE_REMOVED;
    }
    GfxContext& ImmediateContext() override { return context_; }
    GfxAdapter& Adapter() override { return *adapter_; }

    // Makes a buffer in one of two forms. Constant buffers are plain bytes in CPU memory with no
    // OpenGL name; others get OpenGL storage. The output stays empty on failure.
    GfxResult CreateBuffer(const GfxBufferDesc& desc, const GfxSubresourceData* initialData,
                           std::unique_ptr<GfxBuffer>* buffer) override {
        if (!buffer) return GFX_E_INVALIDARG;
        buffer->reset();
        if (!core_->Usable()) return GFX_ERROR_DEVICE_REMOVED;
        GfxResult result = Gfx_CheckBufferDesc(desc, initialData);
        if (GfxFailed(result)) return result;
        auto made = std::make_unique<GlBuffer>(core_, desc);
        const void* data = initialData ? initialData->data : nullptr;
        if (made->IsConstant()) {
            made->bytes.assign(desc.byteWidth, 0);
            if (data) std::memcpy(made->bytes.data(), data, desc.byteWidth);
        } else {
            // Clears errors left by earlier calls, so that the check after the upload reports this
            // buffer's own result, such as running out of memory.
            Gl_TakeError();
            glGenBuffers(1, &made->name);
            // GL_ARRAY_BUFFER serves index buffers here too, since a buffer name is not tied to a
            // target. Binding to GL_ELEMENT_ARRAY_BUFFER instead would alter the vertex array
            // object bound at the time.
            glBindBuffer(GL_ARRAY_BUFFER, made->name);
            // Buffers start zeroed, like every other resource here.
            std::vector<uint8_t> zeros;
            if (!data) zeros.assign(desc.byteWidth, 0);
            glBufferData(GL_ARRAY_BUFFER, desc.byteWidth, data ? data : zeros.data(),
                         desc.usage == GfxUsage::Dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            result = Gl_TakeError();
            // Leaving early destroys the half-made buffer, and its destructor deletes the name.
            if (GfxFailed(result)) return result;
        }
        *buffer = std::move(made);
        return GFX_OK;
    }

    GfxResult CreateTexture2D(const GfxTexture2DDesc& desc, const GfxSubresourceData* initialData,
                              std::unique_ptr<GfxTexture2D>* texture) override {
        if (!texture) return GFX_E_INVALIDARG;
        texture->reset();
        if (!core_->Usable()) return GFX_ERROR_DEVICE_REMOVED;
        // The check takes the description by pointer, so it works on a copy, and the later steps
        // read that copy rather than the caller's description.
        GfxTexture2DDesc checked = desc;
        GfxResult result = Gfx_CheckTextureDesc(&checked, initialData);
        if (GfxFailed(result)) return result;
        uint32_t support = 0;
        // The result code can be ignored: a failed query leaves support at 0, so the flag test
        // below turns the format down.
        CheckFormatSupport(checked.format, &support);
        if (!(support & GFX_FORMAT_SUPPORT_TEXTURE2D) ||
            checked.width > static_cast<uint32_t>(core_->caps.maxTextureSize) ||
            checked.height > static_cast<uint32_t>(core_->caps.maxTextureSize))
            return GFX_E_INVALIDARG;
        auto made = std::make_unique<GlTexture>(core_, checked);
        // Allocate creates the storage, and its failure drops the texture before the caller sees
        // it.
        result = made->Allocate(initialData);
        if (GfxFailed(result)) return result;
        *texture = std::move(made);
        return GFX_OK;
    }

    // Makes a view of a range of mip levels. A null description means the default one, and
    // ViewTarget replaces an UNKNOWN format with the texture's own.
    GfxResult CreateShaderResourceView(GfxResource* resource, const GfxShaderResourceViewDesc* desc,
                                       std::unique_ptr<GfxShaderResourceView>* view) override {
        if (!view) return GFX_E_INVALIDARG;
        view->reset();
        GfxShaderResourceViewDesc chosen = desc ? *desc : GfxShaderResourceViewDesc{};
        GlTexture* texture = ViewTarget(resource, GFX_BIND_SHADER_RESOURCE, &chosen.format,
                                        chosen.dimension);
        if (!texture) return GFX_E_INVALIDARG;
        uint32_t levels = texture->desc_.mipLevels;
        if (chosen.mostDetailedMip >= levels) return GFX_E_INVALIDARG;
        // Zero and UINT32_MAX both mean all levels from the first one on, and a count that runs
        // past the end is cut. With 5 levels, a first level of 2 and a count of 4, 2 + 4 exceeds
        // 5, so the view gets 5 - 2 = 3.
        if (chosen.mipLevels == UINT32_MAX || chosen.mipLevels == 0 ||
            chosen.mostDetailedMip + chosen.mipLevels > levels)
            chosen.mipLevels = levels - chosen.mostDetailedMip;
        *view = std::make_unique<GlShaderResourceView>(core_, texture, chosen);
        return GFX_OK;
    }

    GfxResult CreateRenderTargetView(GfxResource* resource, const GfxRenderTargetViewDesc* desc,
                                     std::unique_ptr<GfxRenderTargetView>* view) override {
        if (!view) return GFX_E_INVALIDARG;
        view->reset();
        GfxRenderTargetViewDesc chosen = desc ? *desc : GfxRenderTargetViewDesc{};
        GlTexture* texture = ViewTarget(resource, GFX_BIND_RENDER_TARGET, &chosen.format,
                                        chosen.dimension);
        // The null test comes first because the level count is read through the texture. A render
        // target view covers one level, so a texture with 3 levels accepts slices 0 to 2.
        if (!texture || chosen.mipSlice >= texture->desc_.mipLevels) return GFX_E_INVALIDARG;
        *view = std::make_unique<GlRenderTargetView>(core_, texture, chosen);
        return GFX_OK;
    }

    GfxResult CreateDepthStencilView(GfxResource* resource, const GfxDepthStencilViewDesc* desc,
                                     std::unique_ptr<GfxDepthStencilView>* view) override {
        if (!view) return GFX_E_INVALIDARG;
        view->reset();
        GfxDepthStencilViewDesc chosen = desc ? *desc : GfxDepthStencilViewDesc{};
        GlTexture* texture = ViewTarget(resource, GFX_BIND_DEPTH_STENCIL, &chosen.format,
                                        chosen.dimension);
        // Depth views exist for the top level only; another slice is refused even if the texture
        // has it.
        if (!texture || chosen.mipSlice != 0) return GFX_E_INVALIDARG;
        *view = std::make_unique<GlDepthStencilView>(core_, texture, chosen);
        return GFX_OK;
    }

    // Only records the description, so it needs no context and works even when the device is lost.
    // Depth-stencil and rasterizer states are made the same way, and the context turns them into
    // OpenGL calls for a draw.
    GfxResult CreateBlendState(const GfxBlendDesc& desc,
                               std::unique_ptr<GfxBlendState>* state) override {
        if (!state) return GFX_E_INVALIDARG;
        *state = std::make_unique<GlBlendState>(core_, desc);
        return GFX_OK;
    }

    GfxResult CreateDepthStencilState(const GfxDepthStencilDesc& desc,
                                      std::unique_ptr<GfxDepthStencilState>* state) override {
        if (!state) return GFX_E_INVALIDARG;
        *state = std::make_unique<GlDepthStencilState>(core_, desc);
        return GFX_OK;
    }

    GfxResult CreateRasterizerState(const GfxRasterizerDesc& desc,
                                    std::unique_ptr<GfxRasterizerState>* state) override {
        if (!state) return GFX_E_INVALIDARG;
        *state = std::make_unique<GlRasterizerState>(core_, desc);
        return GFX_OK;
    }

    // Translates the description into an OpenGL sampler object, which carries its own filtering
    // and wrapping apart from the texture.
    GfxResult CreateSamplerState(const GfxSamplerDesc& desc,
                                 std::unique_ptr<GfxSamplerState>* state) override {
        if (!state) return GFX_E_INVALIDARG;
        state->reset();
        if (!core_->Usable()) return GFX_ERROR_DEVICE_REMOVED;
        auto made = std::make_unique<GlSamplerState>(core_, desc);
        glGenSamplers(1, &made->name);
        GLuint s = made->name;
        // Anisotropic is matched as a whole value and switches all three filters to linear.
        // Without the extension the sampler therefore still works, as plain trilinear filtering.
        bool aniso = desc.filter == GFX_FILTER_ANISOTROPIC;
        bool minLinear = aniso || (desc.filter & GFX_FILTER_MIN_LINEAR);
        bool magLinear = aniso || (desc.filter & GFX_FILTER_MAG_LINEAR);
        bool mipLinear = aniso || (desc.filter & GFX_FILTER_MIP_LINEAR);
        // OpenGL packs the filter within a level and the filter between levels into one value,
        // giving four combinations. Linear minification with nearest mip selection becomes
        // GL_LINEAR_MIPMAP_NEAREST.
        glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER,
                            minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                      : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST));
        glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(s, GL_TEXTURE_WRAP_S, WrapOf(desc.addressU));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_T, WrapOf(desc.addressV));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_R, WrapOf(desc.addressW));
        glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, desc.mipLODBias);
        glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, desc.minLOD);
        glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, desc.maxLOD);
        glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, desc.borderColor);
        if (aniso && core_->caps.anisotropic) {
            float amount = static_cast<float>(desc.maxAnisotropy);
            // OpenGL rejects amounts below 1, so 0 is raised to 1. A request for 16 on a driver
            // whose limit is 8 becomes 8.
            if (amount < 1.0f) amount = 1.0f;
            if (amount > core_->caps.maxAnisotropy) amount = core_->caps.maxAnisotropy;
            glSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY_EXT, amount);
        }
        GfxResult result = Gl_TakeError();
        if (GfxSucceeded(result)) *state = std::move(made);
        return result;
    }

    GfxResult CreateVertexShader(const void* code, size_t size, const GfxShaderReflection& reflection,
                                 std::unique_ptr<GfxVertexShader>* shader) override {
        return MakeShader<GlVertexShader>(GL_VERTEX_SHADER, code, size, reflection, shader);
    }

    GfxResult CreatePixelShader(const void* code, size_t size, const GfxShaderReflection& reflection,
                                std::unique_ptr<GfxPixelShader>* shader) override {
        return MakeShader<GlPixelShader>(GL_FRAGMENT_SHADER, code, size, reflection, shader);
    }

    // Gets the program for a shader pair ahead of its first draw, so that building it need not
    // hold up a frame.
    GfxResult PrepareShaderPair(GfxVertexShader* vertex, GfxPixelShader* pixel) override {
        auto* vs = dynamic_cast<GlVertexShader*>(vertex);
        auto* ps = dynamic_cast<GlPixelShader*>(pixel);
        if (!vs || !ps) return GFX_E_INVALIDARG;
        if (!core_->Usable()) return GFX_ERROR_DEVICE_REMOVED;
        GlProgram* program = Gl_ProgramFor(*core_, *vs, *ps);
        // Runs even when no program came back, because the attempt itself may have changed OpenGL
        // state that the context believes is still set.
        context_.InvalidateState();
        return program ? GFX_OK : GFX_E_FAIL;
    }

    // Turns the element list into attributes and an empty vertex array object. The shader serves
    // only to check the elements and is not kept, so the layout does not depend on its lifetime.
    GfxResult CreateInputLayout(const GfxInputElementDesc* elements, uint32_t count,
                                const GfxVertexShader* shader,
                                std::unique_ptr<GfxInputLayout>* layout) override {
        if (!layout) return GFX_E_INVALIDARG;
        layout->reset();
        auto* vs = dynamic_cast<const GlVertexShader*>(shader);
        if (!vs) return GFX_E_INVALIDARG;
        if (!core_->Usable()) return GFX_ERROR_DEVICE_REMOVED;
        GfxResult result = Gfx_CheckInputElements(elements, count, vs->reflection_);
        if (GfxFailed(result)) return result;
        std::vector<GlAttribute> attributes;
        for (uint32_t i = 0; i < count; ++i) {
            GlAttribute a;
            // The location follows from the semantic name and index alone, without asking a linked
            // program.
            a.location = static_cast<GLuint>(
                Gfx_SemanticLocation(elements[i].semanticName, elements[i].semanticIndex));
            a.offset = elements[i].alignedByteOffset;
            AttributeOf(elements[i].format, &a);
            attributes.push_back(a);
        }
        auto made = std::make_unique<GlInputLayout>(core_, std::move(attributes));
        // No attribute pointers are set yet, as the vertex buffer and its stride are known only at
        // draw time.
        glGenVertexArrays(1, &made->vao);
        *layout = std::move(made);
        return GFX_OK;
    }

    // Reports what a format can be used for. *support is zeroed before anything can fail, which
    // CreateTexture2D relies on.
    GfxResult CheckFormatSupport(GfxFormat format, uint32_t* support) const override {
        if (!support) return GFX_E_INVALIDARG;
        *support = 0;
        GfxFormatInfo info;
        GlFormat gl;
        // A format has to be known to both the shared table and the OpenGL table; either one
        // missing it means no support.
        if (!GfxFormat_TextureInfo(format, &info) || !GlFormat_Of(format, &gl)) return GFX_E_FAIL;
        if (info.compressed) {
            bool bptc = format == GfxFormat::BC7_UNORM;
            // Compressed formats depend on the driver: BC7 needs the BPTC capability, and the
            // other compressed formats need S3TC.
            if (bptc ? !core_->caps.bptc : !core_->caps.s3tc) return GFX_E_FAIL;
        }
        *support = GFX_FORMAT_SUPPORT_TEXTURE2D | GFX_FORMAT_SUPPORT_SHADER_SAMPLE;
        if (info.renderable) *support |= GFX_FORMAT_SUPPORT_RENDER_TARGET | GFX_FORMAT_SUPPORT_BLENDABLE;
        if (info.depth) *support |= GFX_FORMAT_SUPPORT_DEPTH_STENCIL;
        return GFX_OK;
    }

    // Only single sampling is offered: a known format gives 1 level for a count of 1 and 0 for a
    // count of 4. Zero levels is an answer, not an error, so the call still succeeds.
    GfxResult CheckMultisampleQualityLevels(GfxFormat format, uint32_t sampleCount,
                                            uint32_t* levels) const override {
        if (!levels) return GFX_E_INVALIDARG;
        *levels = sampleCount == 1 && GfxFormat_TextureInfo(format, nullptr) ? 1 : 0;
        return GFX_OK;
    }

private:
    // The texture a view may be made on, with the view format settled.
    GlTexture* ViewTarget(GfxResource* resource, uint32_t bind, GfxFormat* format,
                          GfxViewDimension dimension) {
        // The cast gives null for a null resource and for a buffer, so both are refused with the
        // wrong bind flags below.
        auto* texture = dynamic_cast<GlTexture*>(resource);
        if (!texture || !(texture->desc_.bindFlags & bind)) return nullptr;
        if (dimension != GfxViewDimension::Texture2D) return nullptr;
        if (*format == GfxFormat::UNKNOWN) *format = texture->desc_.format;
        // The format may differ from the texture's own as long as the two are compatible.
        return GfxFormat_Compatible(*format, texture->desc_.format) ? texture : nullptr;
    }

    // Shared by both shader stages, which differ only in the class made and the OpenGL stage. The
    // caller gets a shader only if it compiled.
    template <class Shader, class Out>
    GfxResult MakeShader(GLenum stage, const void* code, size_t size,
                         const GfxShaderReflection& reflection, Out* shader) {
        if (!shader) return GFX_E_INVALIDARG;
        shader->reset();
        if (!core_->Usable()) return GFX_ERROR_DEVICE_REMOVED;
        auto made = std::make_unique<Shader>(core_, reflection);
        GfxResult result = Gl_CompileShader(*core_, stage, code, size, &made->name);
        if (GfxSucceeded(result)) *shader = std::move(made);
        return result;
    }

    // Declaration order matters: the context and the adapter are built from core_, and they are
    // destroyed before the device lets go of it.
    std::shared_ptr<GlCore> core_;
    GfxFeatureLevel level_;
    GlContext context_;
    std::unique_ptr<GfxAdapter> adapter_;
};

}  // namespace

// Returns the value before the increment, so the first serial is 1 and the next 2. The atomic step
// keeps serials distinct across threads.
uint64_t Gl_NextSerial() { return g_serial.fetch_add(1); }

// Empties OpenGL's error queue and returns the first error found; later ones are dropped without a
// log line. Out of memory followed by an invalid operation gives GFX_E_OUTOFMEMORY. Draining it
// all keeps old errors from being blamed on later work.
GfxResult Gl_TakeError() {
    GfxResult result = GFX_OK;
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        if (GfxSucceeded(result)) {
            result = error == GL_OUT_OF_MEMORY ? GFX_E_OUTOFMEMORY : GFX_E_FAIL;
            Log_Write(LogLevel::Warning, "gfx", "OpenGL error 0x%x", error);
        }
    }
    return result;
}

// The order protects the window pointer, which the core does not own: once alive is false the
// window is not touched, so it need only outlive the device.
bool GlCore::Usable() const { return alive && window && window->HasGLContext(); }

// Removes every program linked with a shader, whichever half of the key it is. Dropping serial 3
// removes the pairs (3, 5) and (3, 8) but keeps (4, 5).
void GlCore::DropPrograms(uint64_t shaderSerial) {
    for (auto it = programs.begin(); it != programs.end();) {
        if (it->first.first == shaderSerial || it->first.second == shaderSerial) {
            // Erasing invalidates the iterator, so the loop continues from the one erase returns
            // and steps forward only when nothing was removed.
            it = programs.erase(it);
        } else {
            ++it;
        }
    }
    // A removed program may be the one in use, so the next draw has to send its state again.
    if (context) context->InvalidateState();
}

// The context holds bound objects as raw pointers, so a dying object has to be taken out of its
// bindings or a later draw would follow a dangling pointer.
GlTracked::~GlTracked() {
    if (core_->context) core_->context->Forget(self_);
}

// The name is 0 for constant buffers and when creation failed early. With the context gone, its
// objects are no longer ours to delete.
GlBuffer::~GlBuffer() {
    if (name && core_->Usable()) glDeleteBuffers(1, &name);
}

GlSamplerState::~GlSamplerState() {
    if (name && core_->Usable()) glDeleteSamplers(1, &name);
}

GlInputLayout::~GlInputLayout() {
    if (vao && core_->Usable()) glDeleteVertexArrays(1, &vao);
}

// Has no core to ask whether a context exists, so whoever destroys a program without one must set
// its name to 0 first, as the device's destructor does.
GlProgram::~GlProgram() {
    if (name) glDeleteProgram(name);
}

// Returns null, rather than a partly working device, when a start-up step fails. The window is
// kept by address and has to outlive the device.
std::unique_ptr<GfxDevice> GlGfx_CreateDevice(WindowBackend& window, const GlGfxOptions& options) {
    if (!window.HasWindow()) {
        Log_Write(LogLevel::Warning, "gfx", "no window to draw OpenGL into");
        return nullptr;
    }
    if (!window.CreateGLContext(3, 3) || !window.MakeGLContextCurrent()) return nullptr;
    // The version is ten times the major number plus the minor, so 33 is 3.3. OpenGL ES is refused
    // as well, whatever its number. The query needs a current context, hence its place after the
    // line above.
    if (epoxy_gl_version() < 33 || !epoxy_is_desktop_gl()) {
        Log_Write(LogLevel::Warning, "gfx", "OpenGL %d.%d is below 3.3 core",
                  epoxy_gl_version() / 10, epoxy_gl_version() % 10);
        window.DestroyGLContext();
        return nullptr;
    }
    KeepDriverLoaded();
    auto core = std::make_shared<GlCore>();
    core->window = &window;
    GlCaps& caps = core->caps;
    // The option makes a capable driver take the fallback path. Extension checks accompany the
    // version checks because a driver may offer a feature before the version that made it core.
    caps.clipControl = !options.forceNoClipControl &&
                       (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control"));
    caps.anisotropic = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                       epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
    // Asked only when the extension exists: otherwise the query would raise an error, which the
    // check at the end of start-up would take for a failure.
    if (caps.anisotropic) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &caps.maxAnisotropy);
    caps.s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    caps.bptc = epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_texture_compression_bptc");
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &caps.maxTextureSize);
    // Both values follow from the one clip control choice and must stay in step with it: the
    // epilogue stands in for clip control, and the winding flag tells which OpenGL front face
    // means clockwise on the chosen path.
    core->epilogue = !caps.clipControl;
    core->clockwiseIsGlCw = caps.clipControl;
    // The context may have served an earlier device with the other choice.
    if (caps.clipControl) {
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    } else if (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control")) {
        // Reached when the driver has clip control but the option turned it off. These are
        // OpenGL's default conventions, which the vertex epilogue expects.
        glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    }
    glGenFramebuffers(1, &core->drawFbo);
    glGenFramebuffers(1, &core->readFbo);
    glGenFramebuffers(1, &core->writeFbo);
    glGenSamplers(1, &core->defaultSampler);
    glSamplerParameteri(core->defaultSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(core->defaultSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(core->defaultSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(core->defaultSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows are packed without padding in both directions. With OpenGL's default alignment of 4, a
    // row of 3 one-byte pixels would be taken as 4 bytes and the following rows would shift.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Depth values arrive in 0..1 in both coordinate paths; the epilogue
    // maps them to OpenGL's -1..1 and the depth range maps them back.
    if (GfxFailed(Gl_TakeError())) {
        Log_Write(LogLevel::Warning, "gfx", "OpenGL start-up failed");
        return nullptr;
    }
    // The largest texture size alone decides the level: 16384 gives 11_0, 8192 gives 10_0, and
    // 4096 gives 9_3.
    GfxFeatureLevel level = caps.maxTextureSize >= 16384  ? GfxFeatureLevel::Level_11_0
                            : caps.maxTextureSize >= 8192 ? GfxFeatureLevel::Level_10_0
                                                          : GfxFeatureLevel::Level_9_3;
    Log_Write(LogLevel::Info, "gfx", "OpenGL %s on %s (%s)",
              reinterpret_cast<const char*>(glGetString(GL_VERSION)),
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
              caps.clipControl ? "clip control" : "vertex epilogue");
    return std::make_unique<GlDevice>(std::move(core), level);
}

// Uses the default options; a backend that has no window yet is turned down by the first check in
// GlGfx_CreateDevice.
std::unique_ptr<GfxDevice> GlGfx_CreateDeviceForActiveWindow() {
    return GlGfx_CreateDevice(PlatformWindow_Backend());
}

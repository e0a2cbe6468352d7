// The null device: object creation with the same checks as the OpenGL
// backend, the record and the failure injections.
#include "platform/gfx/null/null_gfx.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "platform/gfx/gfx_common.h"
#include "platform/gfx/null/null_internal.h"

namespace {

// Makes the null device's objects in plain memory and logs each creation attempt that has
// somewhere to put its result. A creation empties the caller's pointer, checks the arguments, lets
// a queued failure override the outcome, builds the object on success and records an event either
// way. The record, live count, present figures and queued failures sit in one NullCore, shared by
// the device, its context, its adapter and the objects made. Ids come from this process-wide
// counter, which starts at 1 because 0 stands for no object.
std::atomic<uint64_t> g_nextId{1};

class NullDevice final : public NullGfxDevice {
public:
    explicit NullDevice(const NullGfxOptions& options)
        : options_(options), core_(std::make_shared<NullCore>()), context_(core_),
          adapter_(NullGfx_CreateAdapter(core_, options)) {
        core_->recordVertices = options.recordVertices;
    }

    const char* Name() const override { return "null"; }
    GfxFeatureLevel GetFeatureLevel() const override { return options_.featureLevel; }
    GfxResult GetDeviceRemovedReason() const override { return removedReason_; }
    GfxContext& ImmediateContext() override { return context_; }
    GfxAdapter& Adapter() override { return *adapter_; }

    // A null out pointer returns before Check and Made, so that call uses up no queued failure and
    // leaves no event. The other creation methods follow the same rule.
    GfxResult CreateBuffer(const GfxBufferDesc& desc, const GfxSubresourceData* initialData,
                           std::unique_ptr<GfxBuffer>* buffer) override {
        if (!buffer) return GFX_E_INVALIDARG;
        // Emptying the pointer first means a failed call leaves null rather than the caller's
        // earlier object, and the event then gets id 0.
        buffer->reset();
        GfxResult result = Check(NullGfxCall::CreateBuffer, Gfx_CheckBufferDesc(desc, initialData));
        if (GfxSucceeded(result)) {
            auto made = std::make_unique<NullBuffer>(core_, desc);
            // Reads exactly byteWidth bytes, so the caller's block must be at least that long.
            // Without data the buffer keeps the contents its constructor gave it.
            if (initialData && initialData->data)
                std::memcpy(made->bytes.data(), initialData->data, desc.byteWidth);
            *buffer = std::move(made);
        }
        return Made(NullGfxCall::CreateBuffer, buffer->get(), result);
    }

    GfxResult CreateTexture2D(const GfxTexture2DDesc& desc, const GfxSubresourceData* initialData,
                              std::unique_ptr<GfxTexture2D>* texture) override {
        if (!texture) return GFX_E_INVALIDARG;
        texture->reset();
        // The check takes the description by pointer and can alter it, so it works on a copy.
        // Everything below must use the copy, not desc.
        GfxTexture2DDesc checked = desc;
        GfxResult result = Check(NullGfxCall::CreateTexture2D,
                                 Gfx_CheckTextureDesc(&checked, initialData));
        if (GfxSucceeded(result)) {
            auto made = std::make_unique<NullTexture>(core_, checked);
            // Null initialData ends the loop at once and leaves the levels zeroed. Otherwise the
            // array must hold one entry per mip level of the checked description.
            for (uint32_t level = 0; initialData && level < checked.mipLevels; ++level) {
                uint32_t rowBytes = made->RowBytes(level);
                for (uint32_t row = 0; row < made->Rows(level); ++row) {
                    // Stored rows are packed tightly while source rows lie rowPitch apart, hence
                    // the copy row by row. With 256 row bytes and a pitch of 300, row 2 goes from
                    // source offset 600 to offset 512.
                    std::memcpy(made->levels[level].data() + row * rowBytes,
                                static_cast<const uint8_t*>(initialData[level].data) +
                                    static_cast<size_t>(row) * initialData[level].rowPitch,
                                rowBytes);
                }
            }
            *texture = std::move(made);
        }
        return Made(NullGfxCall::CreateTexture2D, texture->get(), result);
    }

    GfxResult CreateShaderResourceView(GfxResource* resource, const GfxShaderResourceViewDesc* desc,
                                       std::unique_ptr<GfxShaderResourceView>* view) override {
        return MakeView<NullShaderResourceView>(NullGfxCall::CreateShaderResourceView, resource,
                                                desc, GFX_BIND_SHADER_RESOURCE, view);
    }

    GfxResult CreateRenderTargetView(GfxResource* resource, const GfxRenderTargetViewDesc* desc,
                                     std::unique_ptr<GfxRenderTargetView>* view) override {
        return MakeView<NullRenderTargetView>(NullGfxCall::CreateRenderTargetView, resource, desc,
                                              GFX_BIND_RENDER_TARGET, view);
    }

    GfxResult CreateDepthStencilView(GfxResource* resource, const GfxDepthStencilViewDesc* desc,
                                     std::unique_ptr<GfxDepthStencilView>* view) override {
        return MakeView<NullDepthStencilView>(NullGfxCall::CreateDepthStencilView, resource, desc,
                                              GFX_BIND_DEPTH_STENCIL, view);
    }

    GfxResult CreateBlendState(const GfxBlendDesc& desc,
                               std::unique_ptr<GfxBlendState>* state) override {
        return MakeState<NullBlendState>(NullGfxCall::CreateBlendState, desc, state);
    }
    GfxResult CreateDepthStencilState(const GfxDepthStencilDesc& desc,
                                      std::unique_ptr<GfxDepthStencilState>* state) override {
        return MakeState<NullDepthStencilState>(NullGfxCall::CreateDepthStencilState, desc, state);
    }
    GfxResult CreateRasterizerState(const GfxRasterizerDesc& desc,
                                    std::unique_ptr<GfxRasterizerState>* state) override {
        return MakeState<NullRasterizerState>(NullGfxCall::CreateRasterizerState, desc, state);
    }
    GfxResult CreateSamplerState(const GfxSamplerDesc& desc,
                                 std::unique_ptr<GfxSamplerState>* state) override {
        return MakeState<NullSamplerState>(NullGfxCall::CreateSamplerState, desc, state);
    }

    GfxResult CreateVertexShader(const void* code, size_t size,
                                 const GfxShaderReflection& reflection,
                                 std::unique_ptr<GfxVertexShader>* shader) override {
        return MakeShader<NullVertexShader>(NullGfxCall::CreateVertexShader, code, size,
                                            reflection, shader);
    }
    GfxResult CreatePixelShader(const void* code, size_t size, const GfxShaderReflection& reflection,
                                std::unique_ptr<GfxPixelShader>* shader) override {
        return MakeShader<NullPixelShader>(NullGfxCall::CreatePixelShader, code, size, reflection,
                                           shader);
    }

    GfxResult PrepareShaderPair(GfxVertexShader* vertex, GfxPixelShader* pixel) override {
        // Both shaders must be non-null. Nothing is built or kept here: the call just yields a
        // result and an event.
        GfxResult result = Check(NullGfxCall::PrepareShaderPair,
                                 vertex && pixel ? GFX_OK : GFX_E_INVALIDARG);
        // The event carries the vertex shader's id as its object and the pixel shader's id, cut to
        // 32 bits, as its value. A null shader shows as 0.
        core_->Record(NullGfxCall::PrepareShaderPair, IdOf(vertex), 0,
                      static_cast<uint32_t>(IdOf(pixel)), result);
        return result;
    }

    GfxResult CreateInputLayout(const GfxInputElementDesc* elements, uint32_t count,
                                const GfxVertexShader* shader,
                                std::unique_ptr<GfxInputLayout>* layout) override {
        if (!layout) return GFX_E_INVALIDARG;
        layout->reset();
        // The cast gives null both for a null shader and for one that is not a NullVertexShader,
        // so either ends in GFX_E_INVALIDARG. The elements are checked against the reflection
        // stored when the shader was made.
        auto* vs = dynamic_cast<const NullVertexShader*>(shader);
        GfxResult result = Check(NullGfxCall::CreateInputLayout,
                                 vs ? Gfx_CheckInputElements(elements, count, vs->reflection_)
                                    : GFX_E_INVALIDARG);
        if (GfxSucceeded(result)) *layout = std::make_unique<NullInputLayout>(core_);
        return Made(NullGfxCall::CreateInputLayout, layout->get(), result);
    }

    // Format queries are neither recorded nor open to queued failures. An unknown format answers
    // GFX_E_FAIL with support already set to 0.
    GfxResult CheckFormatSupport(GfxFormat format, uint32_t* support) const override {
        if (!support) return GFX_E_INVALIDARG;
        *support = 0;
        GfxFormatInfo info;
        if (!GfxFormat_TextureInfo(format, &info)) return GFX_E_FAIL;
        *support = GFX_FORMAT_SUPPORT_TEXTURE2D | GFX_FORMAT_SUPPORT_SHADER_SAMPLE;
        if (info.renderable) *support |= GFX_FORMAT_SUPPORT_RENDER_TARGET | GFX_FORMAT_SUPPORT_BLENDABLE;
        if (info.depth) *support |= GFX_FORMAT_SUPPORT_DEPTH_STENCIL;
        return GFX_OK;
    }

    // An unsupported combination is not an error: the call succeeds with 0 levels. A known format
    // gives 1 level at sample count 1 and 0 at sample count 4.
    GfxResult CheckMultisampleQualityLevels(GfxFormat format, uint32_t sampleCount,
                                            uint32_t* levels) const override {
        if (!levels) return GFX_E_INVALIDARG;
        *levels = sampleCount == 1 && GfxFormat_TextureInfo(format, nullptr) ? 1 : 0;
        return GFX_OK;
    }

    // These accessors return references to the live lists, so a reference to an element may dangle
    // after a further recorded call or ClearRecord.
    const std::vector<NullGfxEvent>& Events() const override { return core_->events; }
    const std::vector<NullGfxDraw>& Draws() const override { return core_->draws; }
    const std::vector<NullGfxMap>& Maps() const override { return core_->maps; }
    const std::vector<NullGfxUpload>& Uploads() const override { return core_->uploads; }
    const std::vector<NullGfxClear>& Clears() const override { return core_->clears; }

    size_t CountOf(NullGfxCall call) const override {
        size_t n = 0;
        // The comparison adds 1 or 0. Failed calls count too, since they are recorded with their
        // result.
        for (const NullGfxEvent& e : core_->events) n += e.call == call;
        return n;
    }

    // Present count, last presented texture, live object count and queued failures are left alone,
    // so a test can clear between phases without losing them.
    void ClearRecord() override {
        core_->events.clear();
        core_->draws.clear();
        core_->maps.clear();
        core_->uploads.clear();
        core_->clears.clear();
    }

    uint32_t PresentCount() const override { return core_->presents; }
    uint64_t LastPresentedTexture() const override { return core_->lastPresented; }
    size_t LiveObjectCount() const override { return core_->liveObjects; }

    // Returns a copy, which later writes do not change. A buffer has just subresource 0; for a
    // texture the subresource is the mip level.
    std::vector<uint8_t> Contents(const GfxResource* resource, uint32_t subresource) const override {
        if (auto* b = dynamic_cast<const NullBuffer*>(resource)) {
            return subresource == 0 ? b->bytes : std::vector<uint8_t>();
        }
        if (auto* t = dynamic_cast<const NullTexture*>(resource)) {
            if (subresource < t->levels.size()) return t->levels[subresource];
        }
        // Reached for a null resource, one of another kind, or a level past the end.
        return {};
    }

    // One entry is kept per kind of call, so a second FailNext for the same kind replaces what was
    // left of the first.
    void FailNext(NullGfxCall call, GfxResult result, int times) override {
        core_->failures[call] = {result, times};
    }
    // Changes the reported reason and nothing else: other calls go on succeeding unless FailNext
    // is used as well.
    void SetRemovedReason(GfxResult reason) override { removedReason_ = reason; }

private:
    // Hides the inherited function of the same name, so the qualified call is needed; an
    // unqualified one would call this template again without end.
    template <class T>
    static uint64_t IdOf(const T* object) {
        return NullGfxDevice::IdOf(object);
    }

    // Merges a queued failure with the outcome of the argument checks, the queued one winning. It
    // is taken even when the arguments were bad, so an invalid call also uses one up.
    GfxResult Check(NullGfxCall call, GfxResult checked) {
        GfxResult injected = core_->TakeFailure(call);
        return GfxFailed(injected) ? injected : checked;
    }

    // Final step of a creation. The id is read from the finished object, so this must come after
    // the caller's pointer is filled.
    GfxResult Made(NullGfxCall call, const GfxObject* object, GfxResult result) {
        core_->Record(call, IdOf(object), 0, 0, result);
        return result;
    }

    // Shared by the three view kinds, which differ in the bind flag the texture must carry. Views
    // of buffers are refused, as the cast below accepts textures alone.
    template <class View, class ViewDesc, class Out>
    GfxResult MakeView(NullGfxCall call, GfxResource* resource, const ViewDesc* desc,
                       uint32_t bind, Out* view) {
        if (!view) return GFX_E_INVALIDARG;
        view->reset();
        auto* texture = dynamic_cast<NullTexture*>(resource);
        GfxResult result = GFX_OK;
        ViewDesc chosen;
        if (!texture || !(texture->desc_.bindFlags & bind)) {
            result = GFX_E_INVALIDARG;
        } else {
            // A null description means the defaults, and an UNKNOWN format takes the texture's
            // own. The filled-in copy goes to the view, so the view holds the resolved format.
            chosen = desc ? *desc : ViewDesc{};
            if (chosen.format == GfxFormat::UNKNOWN) chosen.format = texture->desc_.format;
            if (!GfxFormat_Compatible(chosen.format, texture->desc_.format) ||
                chosen.dimension != GfxViewDimension::Texture2D)
                result = GFX_E_INVALIDARG;
        }
        result = Check(call, result);
        if (GfxSucceeded(result)) *view = std::make_unique<View>(core_, resource, chosen);
        return Made(call, view->get(), result);
    }

    // State descriptions are not validated, so with a valid out pointer a queued failure is the
    // one way this fails.
    template <class State, class StateDesc, class Out>
    GfxResult MakeState(NullGfxCall call, const StateDesc& desc, Out* state) {
        if (!state) return GFX_E_INVALIDARG;
        state->reset();
        GfxResult result = Check(call, GFX_OK);
        if (GfxSucceeded(result)) *state = std::make_unique<State>(core_, desc);
        return Made(call, state->get(), result);
    }

    // The code bytes are neither read nor kept; a non-null pointer and a non-zero size are enough.
    // What the shader keeps to work with is the reflection, which CreateInputLayout uses later.
    template <class Shader, class Out>
    GfxResult MakeShader(NullGfxCall call, const void* code, size_t size,
                         const GfxShaderReflection& reflection, Out* shader) {
        if (!shader) return GFX_E_INVALIDARG;
        shader->reset();
        GfxResult result = Check(call, code && size ? GFX_OK : GFX_E_INVALIDARG);
        if (GfxSucceeded(result)) *shader = std::make_unique<Shader>(core_, reflection);
        return Made(call, shader->get(), result);
    }

    NullGfxOptions options_;
    // Must stay declared before context_ and adapter_: members are initialised in declaration
    // order, and both are built from it.
    std::shared_ptr<NullCore> core_;
    NullContext context_;
    std::unique_ptr<GfxAdapter> adapter_;
    GfxResult removedReason_ = GFX_OK;
};

}  // namespace

// Uses up one queued failure, or answers GFX_OK when none is waiting. After FailNext with times 2,
// the first call leaves 1, the second reaches 0 and erases the entry, and the third passes.
GfxResult NullCore::TakeFailure(NullGfxCall call) {
    auto it = failures.find(call);
    if (it == failures.end()) return GFX_OK;
    // Copied out first, because the erase below invalidates the iterator.
    GfxResult result = it->second.first;
    if (--it->second.second <= 0) failures.erase(it);
    return result;
}

NullTracked::NullTracked(std::shared_ptr<NullCore> core, const GfxObject* self)
    : core_(std::move(core)), self_(self), id_(g_nextId.fetch_add(1)) {
    // Goes through the member, since the parameter of the same purpose was emptied by the move
    // above.
    ++core_->liveObjects;
}

// The derived part is already destroyed here, so Forget should treat self_ as an address to
// compare and not call into it. The shared core keeps the count valid even if the device went
// first.
NullTracked::~NullTracked() {
    --core_->liveObjects;
    if (core_->context) core_->context->Forget(self_);
}

NullTexture::NullTexture(std::shared_ptr<NullCore> core, const GfxTexture2DDesc& desc)
    : NullTracked(std::move(core), this) {
    Reset(desc);
}

// Gives the texture new storage under the same id, dropping all earlier contents and map flags.
// The description is stored first because RowBytes and Rows read it.
void NullTexture::Reset(const GfxTexture2DDesc& desc) {
    desc_ = desc;
    mapped.assign(desc.mipLevels, false);
    levels.clear();
    for (uint32_t level = 0; level < desc.mipLevels; ++level) {
        // Each level starts zeroed: 32 row bytes by 4 rows make 128 zero bytes. The cast makes the
        // product size_t rather than 32-bit.
        levels.emplace_back(static_cast<size_t>(RowBytes(level)) * Rows(level), 0);
    }
}

uint32_t NullTexture::RowBytes(uint32_t level) const {
    return GfxFormat_RowBytes(desc_.format, Gfx_LevelSize(desc_.width, level));
}

// Row counts come from the format as well as the height, so loops over a level's bytes must use
// this and not the pixel height.
uint32_t NullTexture::Rows(uint32_t level) const {
    return GfxFormat_RowCount(desc_.format, Gfx_LevelSize(desc_.height, level));
}

// The cast yields null for a null pointer and for an object that is not tracked, so both answer 0.
uint64_t NullGfxDevice::IdOf(const GfxObject* object) {
    auto* tracked = dynamic_cast<const NullTracked*>(object);
    return tracked ? tracked->id() : 0;
}

std::unique_ptr<NullGfxDevice> NullGfx_CreateDevice(const NullGfxOptions& options) {
    return std::make_unique<NullDevice>(options);
}

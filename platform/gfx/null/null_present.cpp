// The null device's adapter, its one constant output (a 60 Hz monitor) and
// swap chains whose back buffer is a plain null texture.
#include <algorithm>

#include "platform/gfx/gfx_common.h"
#include "platform/gfx/null/null_internal.h"
#include "platform/window/window_platform.h"
#include "runner/core/platform.h"

namespace {

// Stands in for presenting to a screen: a present counts itself, notes which texture would be seen
// and returns at once. The adapter owns the output by value and hands out raw pointers to it, so
// it has to outlive its swap chains and whoever else holds one. Where a failure can be injected,
// the order is the same: take the injected result, act only on success, then record the call with
// its result. Plain queries such as GetDesc leave no event.
class NullOutput final : public GfxOutput {
public:
    NullOutput(std::shared_ptr<NullCore> core, const NullGfxOptions& options)
        : core_(std::move(core)) {
        Gfx_CopyName(desc_.deviceName, 32, "NULL-OUTPUT-0");
        // The rectangle starts at the origin, so its right and bottom edges equal the size: 1920
        // by 1080 gives {0, 0, 1920, 1080}.
        desc_.desktopCoordinates = {0, 0, options.outputWidth, options.outputHeight};
        desc_.attachedToDesktop = true;
        desc_.monitor = 1;
        desc_.refreshRate = 60;
    }

    GfxResult GetDesc(GfxOutputDesc* desc) const override {
        if (!desc) return GFX_E_INVALIDARG;
        *desc = desc_;
        return GFX_OK;
    }

    // Answers at once: tests must not wait on a clock.
    GfxResult WaitForVBlank() override {
        // Gives GFX_OK unless a failure was injected. The event carries object 0, because the
        // output is not a NullTracked and has no id.
        GfxResult result = core_->TakeFailure(NullGfxCall::WaitForVBlank);
        core_->Record(NullGfxCall::WaitForVBlank, 0, 0, 0, result);
        return result;
    }

private:
    std::shared_ptr<NullCore> core_;
    GfxOutputDesc desc_;
};

class NullSwapChain final : public GfxSwapChain, public NullTracked {
public:
    NullSwapChain(std::shared_ptr<NullCore> core, const GfxSwapChainDesc& desc, GfxOutput* output)
        : NullTracked(core, this), desc_(desc), output_(output) {
        // Must follow the setting of desc_, from which size and format are read. GetBuffer(0) thus
        // has a texture from the start.
        MakeBackBuffer();
    }

    GfxResult Present(uint32_t syncInterval, uint32_t flags) override {
        GfxResult result = core_->TakeFailure(NullGfxCall::Present);
        if (GfxSucceeded(result)) {
            ++core_->presents;
            // The source counts as shown only if its size equals the back buffer's. With a
            // 1920x1080 back buffer, a 1280x720 source is passed over and the back buffer's id is
            // noted.
            const GfxTexture2D* shown = backBuffer_.get();
            if (source_ && source_->Desc().width == shown->Desc().width &&
                source_->Desc().height == shown->Desc().height)
                shown = source_;
            core_->lastPresented = NullGfxDevice::IdOf(shown);
            ++stats_.presentCount;
            // Each successful present counts as exactly one refresh whatever the sync interval, so
            // after the third one all three counters read 3.
            stats_.presentRefreshCount = stats_.syncRefreshCount = stats_.presentCount;
            stats_.syncTimeUs = Platform_TimeMicroseconds();
        }
        core_->Record(NullGfxCall::Present, id(), flags, syncInterval, result);
        return result;
    }

    // Only index 0 exists, whatever bufferCount says: with a count of 2, index 1 still fails and
    // sets the pointer to null. The texture stays owned by the swap chain.
    GfxResult GetBuffer(uint32_t index, GfxTexture2D** texture) override {
        if (!texture) return GFX_E_INVALIDARG;
        *texture = index == 0 ? backBuffer_.get() : nullptr;
        return index == 0 ? GFX_OK : GFX_E_INVALIDARG;
    }

    GfxResult ResizeBuffers(uint32_t bufferCount, uint32_t width, uint32_t height,
                            GfxFormat format, uint32_t flags) override {
        GfxResult result = core_->TakeFailure(NullGfxCall::ResizeBuffers);
        if (GfxSucceeded(result)) {
            // A zero count or UNKNOWN format keeps the current one, but zero sizes are stored as
            // they are. With an 800x600 client area, a resize to 0x0 makes an 800x600 back buffer
            // while GetDesc() reports 0x0.
            if (bufferCount) desc_.bufferCount = bufferCount;
            if (format != GfxFormat::UNKNOWN) desc_.format = format;
            desc_.width = width;
            desc_.height = height;
            desc_.flags = flags;
            MakeBackBuffer();
        }
        core_->Record(NullGfxCall::ResizeBuffers, id(), width, height, result);
        return result;
    }

    GfxResult GetDesc(GfxSwapChainDesc* desc) const override {
        if (!desc) return GFX_E_INVALIDARG;
        *desc = desc_;
        return GFX_OK;
    }

    GfxResult SetFullscreenState(bool fullscreen, GfxOutput* output) override {
        // Entering fullscreen is refused and leaving it succeeds, which agrees with
        // GetFullscreenState() answering false. No injected failure is consulted here.
        GfxResult result = fullscreen ? GFX_ERROR_NOT_CURRENTLY_AVAILABLE : GFX_OK;
        core_->Record(NullGfxCall::SetFullscreenState, id(), 0, fullscreen, result);
        return result;
    }

    GfxResult GetFullscreenState(bool* fullscreen) const override {
        if (!fullscreen) return GFX_E_INVALIDARG;
        *fullscreen = false;
        return GFX_OK;
    }

    GfxResult GetContainingOutput(GfxOutput** output) override {
        // Checked before TakeFailure(), so a call with a null pointer neither uses up an injected
        // failure nor leaves an event.
        if (!output) return GFX_E_INVALIDARG;
        GfxResult result = core_->TakeFailure(NullGfxCall::GetContainingOutput);
        *output = GfxSucceeded(result) ? output_ : nullptr;
        core_->Record(NullGfxCall::GetContainingOutput, id(), 0, 0, result);
        return result;
    }

    GfxResult GetFrameStatistics(GfxFrameStatistics* stats) const override {
        if (!stats) return GFX_E_INVALIDARG;
        *stats = stats_;
        return GFX_OK;
    }

    // Borrowed and read by later presents, so the texture has to live until the source is
    // replaced. Null goes back to showing the back buffer.
    void SetPresentSource(GfxTexture2D* source) override { source_ = source; }

    // Accepted and ignored: no file is written.
    void SetFrameDump(const char* pathPattern) override {}

private:
    // Zero sizes take the window's client size, as a real swap chain does.
    void MakeBackBuffer() {
        // Width and height fall back separately: 640x0 with an 800x600 client area gives 640x600.
        // The client size is raised to at least 1 before the cast, so an empty window gives a 1x1
        // texture and a negative size cannot wrap to a huge one.
        WindowPoint client = PlatformWindow_Backend().GetClientSize();
        GfxTexture2DDesc tex;
        tex.width = desc_.width ? desc_.width : static_cast<uint32_t>(std::max(client.x, 1));
        tex.height = desc_.height ? desc_.height : static_cast<uint32_t>(std::max(client.y, 1));
        tex.format = desc_.format;
        tex.bindFlags = GFX_BIND_RENDER_TARGET | GFX_BIND_SHADER_RESOURCE;
        if (backBuffer_) {
            // The back buffer keeps its identity through a resize.
            backBuffer_->Reset(tex);
        } else {
            backBuffer_ = std::make_unique<NullTexture>(core_, tex);
        }
    }

    GfxSwapChainDesc desc_;
    GfxOutput* output_;
    std::unique_ptr<NullTexture> backBuffer_;
    GfxTexture2D* source_ = nullptr;
    GfxFrameStatistics stats_;
};

class NullAdapter final : public GfxAdapter {
public:
    // The core is copied into both members. Moving it into core_ would leave output_ with an empty
    // pointer.
    NullAdapter(std::shared_ptr<NullCore> core, const NullGfxOptions& options)
        : core_(core), output_(core, options) {}

    GfxResult GetDesc(GfxAdapterDesc* desc) const override {
        if (!desc) return GFX_E_INVALIDARG;
        *desc = GfxAdapterDesc{};
        Gfx_CopyName(desc->description, 128, "Null graphics device");
        return GFX_OK;
    }

    // Index 1 already answers GFX_ERROR_NOT_FOUND, which ends a caller's loop over the outputs.
    GfxResult EnumOutputs(uint32_t index, GfxOutput** output) override {
        if (!output) return GFX_E_INVALIDARG;
        *output = index == 0 ? &output_ : nullptr;
        return index == 0 ? GFX_OK : GFX_ERROR_NOT_FOUND;
    }

    // Has to agree with CreateSwapChain(), which refuses the tearing flag.
    GfxResult CheckTearingSupport(bool* supported) const override {
        if (!supported) return GFX_E_INVALIDARG;
        *supported = false;
        return GFX_OK;
    }

    GfxResult CreateSwapChain(const GfxSwapChainDesc& desc, GfxOutput* restrictToOutput,
                              std::unique_ptr<GfxSwapChain>* swapChain) override {
        if (!swapChain) return GFX_E_INVALIDARG;
        // Emptied first, so the caller holds no swap chain after any failure below. A chain it
        // held before is destroyed even if the new one is refused.
        swapChain->reset();
        GfxResult result = core_->TakeFailure(NullGfxCall::CreateSwapChain);
        // The description is tested only if no failure was injected, so an injected code is not
        // replaced by GFX_E_INVALIDARG.
        if (GfxSucceeded(result) && (desc.sampleCount != 1 || !desc.windowed ||
                                     (desc.flags & GFX_SWAP_CHAIN_FLAG_ALLOW_TEARING) ||
                                     !GfxFormat_TextureInfo(desc.format, nullptr)))
            result = GFX_E_INVALIDARG;
        // The chain gets the adapter's own output, and restrictToOutput is not looked at.
        if (GfxSucceeded(result)) *swapChain = std::make_unique<NullSwapChain>(core_, desc, &output_);
        core_->Record(NullGfxCall::CreateSwapChain, NullGfxDevice::IdOf(swapChain->get()), 0, 0,
                      result);
        return result;
    }

    GfxResult MakeWindowAssociation(uint32_t flags) override { return GFX_OK; }

private:
    std::shared_ptr<NullCore> core_;
    NullOutput output_;
};

}  // namespace

std::unique_ptr<GfxAdapter> NullGfx_CreateAdapter(std::shared_ptr<NullCore> core,
                                                  const NullGfxOptions& options) {
    return std::make_unique<NullAdapter>(std::move(core), options);
}

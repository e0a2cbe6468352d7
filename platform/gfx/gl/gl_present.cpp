// Presentation in the OpenGL backend: the adapter, one constant output (a
// 60 Hz monitor whose vertical blanks are a fixed time grid), and the swap
// chain, whose back buffer is an offscreen texture of the client size that
// Present copies into the window, counts, and can write out as a PNG file.
#include <png.h>

#include <algorithm>
#include <string>

#include "platform/gfx/gfx_common.h"
#include "platform/gfx/gl/gl_context.h"
#include "platform/window/window_backend.h"
#include "runner/core/log.h"
#include "runner/core/platform.h"

namespace {

// The grid starts at time zero of the platform clock and needs no stored state, so the output and
// the swap chain's statistics agree on which blank is which.
constexpr int64_t kRefreshHz = 60;

int64_t VBlankIndex(int64_t timeUs) { return timeUs * kRefreshHz / 1000000; }
// Rounds up, where VBlankIndex rounds down, so that the time of a blank maps back to its own
// index. Blank 1 is at 16667 us, and 16667 * 60 / 1000000 gives 1 again; rounded down to 16666 it
// would give 0.
int64_t VBlankTime(int64_t index) { return (index * 1000000 + kRefreshHz - 1) / kRefreshHz; }

// The pattern with its first %d or %u replaced by the number and %% by %.
std::string DumpPath(const std::string& pattern, uint32_t number) {
    std::string out;
    bool used = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            char next = pattern[i + 1];
            if (next == '%') {
                out += '%';
                ++i;
                continue;
            }
            // A second %d or %u is copied as it stands, and so is a form with a width: with number
            // 7, "f%d_%d.png" becomes "f7_%d.png" and "%05d" stays "%05d". A lone % at the end is
            // copied too.
            if ((next == 'd' || next == 'u') && !used) {
                out += std::to_string(number);
                used = true;
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

class GlOutput final : public GfxOutput {
public:
    explicit GlOutput(std::shared_ptr<GlCore> core) : core_(std::move(core)) {}

    GfxResult GetDesc(GfxOutputDesc* desc) const override {
        if (!desc) return GFX_E_INVALIDARG;
        *desc = GfxOutputDesc{};
        Gfx_CopyName(desc->deviceName, 32, "VANDREL-DISPLAY-0");
        std::vector<DisplayInfo> displays = core_->window->GetDisplays();
        // Only the first display counts. Right and bottom are position plus size, so a display at
        // x 1920 that is 1280 wide spans 1920 to 3200. With no display, or one of no size, a
        // 1024x768 desktop is reported.
        if (!displays.empty() && displays[0].width > 0 && displays[0].height > 0) {
            const DisplayInfo& d = displays[0];
            desc->desktopCoordinates = {d.x, d.y, d.x + d.width, d.y + d.height};
        } else {
            desc->desktopCoordinates = {0, 0, 1024, 768};
        }
        desc->attachedToDesktop = true;
        desc->monitor = 1;
        desc->refreshRate = kRefreshHz;
        return GFX_OK;
    }

    // Sleeps to the next line of the 60 Hz grid.
    GfxResult WaitForVBlank() override {
        int64_t now = Platform_TimeMicroseconds();
        // The next blank lies after now, even when now is exactly on a blank. At 20000 us the
        // index is 1, blank 2 is at 33334 us, and the sleep is 13334 us.
        int64_t next = VBlankTime(VBlankIndex(now) + 1);
        if (next > now) Platform_SleepMicroseconds(next - now, false);
        return GFX_OK;
    }

private:
    std::shared_ptr<GlCore> core_;
};

// The output pointer leads into the adapter that made the swap chain, so the adapter must outlive
// it. CreateSwapChain hands a chain out only after MakeBackBuffer has succeeded, which is why the
// other methods use backBuffer_ without a null test.
class GlSwapChain final : public GfxSwapChain, public GlTracked {
public:
    GlSwapChain(std::shared_ptr<GlCore> core, const GfxSwapChainDesc& desc, GlOutput* output)
        : GlTracked(core, this), desc_(desc), output_(output) {}

    // Makes the back buffer; false when it cannot be made.
    GfxResult MakeBackBuffer() {
        // The context may still hold a clear of this texture; that has to be dealt with while the
        // storage it was meant for still exists.
        if (backBuffer_ && core_->context) core_->context->ClearHeld(*backBuffer_);
        WindowPoint client = core_->window->GetClientSize();
        GfxTexture2DDesc tex;
        // A width or height of 0 takes the window's client size at this moment, and at least 1,
        // since a window without a client area would otherwise ask for an empty texture.
        tex.width = desc_.width ? desc_.width : static_cast<uint32_t>(std::max(client.x, 1));
        tex.height = desc_.height ? desc_.height : static_cast<uint32_t>(std::max(client.y, 1));
        tex.format = desc_.format;
        tex.bindFlags = GFX_BIND_RENDER_TARGET | GFX_BIND_SHADER_RESOURCE;
        // Checked before the old texture is touched, so a rejected description leaves the present
        // back buffer as it was.
        GfxResult result = Gfx_CheckTextureDesc(&tex, nullptr);
        if (GfxFailed(result)) return result;
        if (!backBuffer_) backBuffer_ = std::make_unique<GlTexture>(core_, tex);
        GlTexture& t = *backBuffer_;
        // The texture object stays; views made on it see the new storage.
        if (t.name) glDeleteTextures(1, &t.name);
        // OpenGL may hand a deleted name out again, so the old one must not stay in the object,
        // where a later delete would hit some other texture.
        t.name = 0;
        t.desc_ = tex;
        return t.Allocate(nullptr);
    }

    GfxResult Present(uint32_t syncInterval, uint32_t flags) override {
        if (!core_->Usable()) return GFX_ERROR_DEVICE_REMOVED;
        // Counted before the dump, so the first frame is written with number 1.
        ++stats_.presentCount;
        GlTexture& t = Shown();
        // A held clear is not yet in the texture's pixels, so it is settled before the dump and
        // the blit read them.
        if (core_->context) core_->context->ClearHeld(t);
        if (!dumpPattern_.empty()) DumpFrame(DumpPath(dumpPattern_, stats_.presentCount));
        WindowPoint size = core_->window->GetClientSize();
        // A window without a client area has nothing to copy into; the swap and the statistics
        // still go ahead.
        if (size.x > 0 && size.y > 0) {
            // The window's own framebuffer keeps its rows bottom first.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, core_->readFbo);
            Gl_AttachForTransfer(GL_READ_FRAMEBUFFER, t, 0);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            // The scissor test also cuts blits, so a rectangle left from drawing would leave part
            // of the window without the new frame.
            glDisable(GL_SCISSOR_TEST);
            GLint w = static_cast<GLint>(t.desc_.width), h = static_cast<GLint>(t.desc_.height);
            // The destination's y runs from size.y down to 0, which turns the picture over: in a
            // window 600 high, texture row 0 lands on window row 599, the top one. Equal sizes
            // copy pixel for pixel; others are scaled with linear filtering.
            glBlitFramebuffer(0, 0, w, h, 0, size.y, size.x, 0, GL_COLOR_BUFFER_BIT,
                              w == size.x && h == size.y ? GL_NEAREST : GL_LINEAR);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            // The calls above changed framebuffer bindings and the scissor test behind the
            // context's back, so it must not rely on its record of them.
            if (core_->context) core_->context->InvalidateState();
        }
        // Every interval above 0 becomes a swap interval of 1, and the window is told only when
        // the value changes.
        int want = syncInterval > 0 ? 1 : 0;
        if (want != swapInterval_) {
            core_->window->SetGLSwapInterval(want);
            swapInterval_ = want;
        }
        core_->window->SwapGLWindow();
        // Without a display nothing waits for a blank; the fake monitor does.
        if (syncInterval > 0 && core_->window->IsHeadless()) {
            // Each call waits for the blank after the current time, so an interval of 2 begun at
            // 20000 us wakes at 33334 us and then at 50000 us.
            for (uint32_t i = 0; i < syncInterval; ++i) output_->WaitForVBlank();
        }
        int64_t now = Platform_TimeMicroseconds();
        // Worked out from the clock, not from the driver's swaps: at 50000 us the present count is
        // 3, and the next blank, 4, is due at 66667 us.
        stats_.presentRefreshCount = static_cast<uint32_t>(VBlankIndex(now));
        stats_.syncRefreshCount = stats_.presentRefreshCount + 1;
        stats_.syncTimeUs = VBlankTime(stats_.syncRefreshCount);
        (void)flags;
        // OpenGL keeps an error flag until it is read, so an error left by an earlier call can be
        // reported here as well.
        return Gl_TakeError();
    }

    GfxResult GetBuffer(uint32_t index, GfxTexture2D** texture) override {
        if (!texture) return GFX_E_INVALIDARG;
        *texture = index == 0 ? backBuffer_.get() : nullptr;
        return index == 0 ? GFX_OK : GFX_E_INVALIDARG;
    }

    // A count of 0 or an UNKNOWN format keeps the present one, while a width or height of 0 means
    // the client size, read afresh.
    GfxResult ResizeBuffers(uint32_t bufferCount, uint32_t width, uint32_t height,
                            GfxFormat format, uint32_t flags) override {
        if (!core_->Usable()) return GFX_ERROR_DEVICE_REMOVED;
        if (flags & GFX_SWAP_CHAIN_FLAG_ALLOW_TEARING) return GFX_ERROR_INVALID_CALL;
        GfxSwapChainDesc old = desc_;
        if (bufferCount) desc_.bufferCount = bufferCount;
        if (format != GfxFormat::UNKNOWN) desc_.format = format;
        desc_.width = width;
        desc_.height = height;
        desc_.flags = flags;
        GfxResult result = MakeBackBuffer();
        // Puts the former description back, so a refused size or format does not come up again in
        // a later resize.
        if (GfxFailed(result)) desc_ = old;
        return result;
    }

    GfxResult GetDesc(GfxSwapChainDesc* desc) const override {
        if (!desc) return GFX_E_INVALIDARG;
        *desc = desc_;
        // desc_ may hold 0 for "client size", so the size reported is the one the back buffer
        // really has.
        desc->width = backBuffer_->desc_.width;
        desc->height = backBuffer_->desc_.height;
        return GFX_OK;
    }

    GfxResult SetFullscreenState(bool fullscreen, GfxOutput* output) override {
        // The swap chain is windowed only: asking for fullscreen fails, and asking for windowed
        // changes nothing.
        return fullscreen ? GFX_ERROR_NOT_CURRENTLY_AVAILABLE : GFX_OK;
    }

    GfxResult GetFullscreenState(bool* fullscreen) const override {
        if (!fullscreen) return GFX_E_INVALIDARG;
        *fullscreen = false;
        return GFX_OK;
    }

    GfxResult GetContainingOutput(GfxOutput** output) override {
        if (!output) return GFX_E_INVALIDARG;
        *output = output_;
        return GFX_OK;
    }

    GfxResult GetFrameStatistics(GfxFrameStatistics* stats) const override {
        if (!stats) return GFX_E_INVALIDARG;
        *stats = stats_;
        return GFX_OK;
    }

    // The source is not owned, so it has to be replaced or set to null before it is destroyed.
    // Null, or a texture of another backend, casts to null and brings the back buffer back.
    void SetPresentSource(GfxTexture2D* source) override { source_ = dynamic_cast<GlTexture*>(source); }

    void SetFrameDump(const char* pathPattern) override { dumpPattern_ = pathPattern ? pathPattern : ""; }

private:
    // What Present copies into the window: the source set in place of the
    // back buffer when it has the back buffer's size, else the back buffer.
    GlTexture& Shown() {
        const GlTexture& b = *backBuffer_;
        // Tested anew for every frame: a 1024x768 source stops being shown once the back buffer
        // becomes 1280x720. Depth, staging and multisampled textures are passed over, as they
        // cannot be read as a plain colour image.
        if (source_ && source_->name && !source_->IsDepth() && !source_->IsStaging() &&
            source_->desc_.sampleCount == 1 && source_->desc_.width == b.desc_.width &&
            source_->desc_.height == b.desc_.height)
            return *source_;
        return *backBuffer_;
    }

    void DumpFrame(const std::string& path) {
        GlTexture& t = Shown();
        uint32_t w = t.desc_.width, h = t.desc_.height;
        std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, core_->readFbo);
        Gl_AttachForTransfer(GL_READ_FRAMEBUFFER, t, 0);
        // Reading starts at texture row 0, which is the top row, as in a PNG file, so the rows
        // need no turning here, unlike in the blit to the window.
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = w;
        image.height = h;
        image.format = PNG_FORMAT_RGB;
        // A file that cannot be written costs only a warning; Present carries on.
        if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
            Log_Write(LogLevel::Warning, "gfx", "frame dump to %s failed: %s", path.c_str(),
                      image.message);
        }
        png_image_free(&image);
    }

    GfxSwapChainDesc desc_;
    GlOutput* output_;
    std::unique_ptr<GlTexture> backBuffer_;
    GlTexture* source_ = nullptr;
    GfxFrameStatistics stats_;
    std::string dumpPattern_;
    // -1 matches neither 0 nor 1, so the first Present sets the interval whatever the window had
    // before.
    int swapInterval_ = -1;
};

// Holds its one output by value, so the pointers given out by EnumOutputs and kept by swap chains
// are good only while the adapter lives.
class GlAdapter final : public GfxAdapter {
public:
    explicit GlAdapter(std::shared_ptr<GlCore> core) : core_(core), output_(core) {}

    GfxResult GetDesc(GfxAdapterDesc* desc) const override {
        if (!desc) return GFX_E_INVALIDARG;
        *desc = GfxAdapterDesc{};
        // glGetString needs a live context; without one, or when it returns null, the description
        // falls back to "OpenGL".
        const char* renderer = core_->Usable()
                                   ? reinterpret_cast<const char*>(glGetString(GL_RENDERER))
                                   : nullptr;
        Gfx_CopyName(desc->description, 128, renderer ? renderer : "OpenGL");
        return GFX_OK;
    }

    GfxResult EnumOutputs(uint32_t index, GfxOutput** output) override {
        if (!output) return GFX_E_INVALIDARG;
        *output = index == 0 ? &output_ : nullptr;
        return index == 0 ? GFX_OK : GFX_ERROR_NOT_FOUND;
    }

    GfxResult CheckTearingSupport(bool* supported) const override {
        if (!supported) return GFX_E_INVALIDARG;
        *supported = false;
        return GFX_OK;
    }

    GfxResult CreateSwapChain(const GfxSwapChainDesc& desc, GfxOutput* restrictToOutput,
                              std::unique_ptr<GfxSwapChain>* swapChain) override {
        if (!swapChain) return GFX_E_INVALIDARG;
        // Emptied first, so each later failure leaves the caller with null and not with an earlier
        // swap chain.
        swapChain->reset();
        if (!core_->Usable()) return GFX_ERROR_DEVICE_REMOVED;
        // Accepts only windowed, single-sampled chains in the two 8-bit UNORM colour orders,
        // without tearing.
        if (desc.sampleCount != 1 || !desc.windowed ||
            (desc.flags & GFX_SWAP_CHAIN_FLAG_ALLOW_TEARING) ||
            (desc.format != GfxFormat::B8G8R8A8_UNORM && desc.format != GfxFormat::R8G8B8A8_UNORM))
            return GFX_E_INVALIDARG;
        auto made = std::make_unique<GlSwapChain>(core_, desc, &output_);
        GfxResult result = made->MakeBackBuffer();
        if (GfxSucceeded(result)) *swapChain = std::move(made);
        return result;
    }

    GfxResult MakeWindowAssociation(uint32_t flags) override { return GFX_OK; }

private:
    std::shared_ptr<GlCore> core_;
    GlOutput output_;
};

}  // namespace

std::unique_ptr<GfxAdapter> Gl_CreateAdapter(std::shared_ptr<GlCore> core) {
    return std::make_unique<GlAdapter>(std::move(core));
}

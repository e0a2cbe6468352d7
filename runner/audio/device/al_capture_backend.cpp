// The installed capture back end and the null one: no devices, no opens.
#include "runner/audio/device/al_capture_backend.h"

namespace {

void NullList(std::vector<std::string>* /*names*/) {}
void* NullOpen(const char* /*name*/, int32_t /*rate*/, ALCaptureFormat* /*format*/) { return nullptr; }
int32_t NullNextPacketFrames(void* /*stream*/) { return 0; }
int32_t NullTakeFrames(void* /*stream*/, void* /*destination*/, int32_t /*frames*/, bool* /*silent*/) { return 0; }
void NullClose(void* /*stream*/) {}

constexpr ALCaptureBackend kNullBackend = {NullList, NullOpen, NullNextPacketFrames, NullTakeFrames, NullClose};

ALCaptureBackend g_backend = kNullBackend;
bool g_installed = false;

}  // namespace

void zqalcSetCaptureBackend(const ALCaptureBackend* backend) {
    g_installed = backend != nullptr;
    g_backend = backend != nullptr ? *backend : kNullBackend;
}

bool zqalcCaptureBackendInstalled() { return g_installed; }

const ALCaptureBackend& zqalcCaptureBackend() { return g_backend; }

// Fuzz target for the saved camera table: the input is the part of a saved
// game that CameraManager::Read takes. A table read whole or refused whole
// leaves a camera table that can still be used and freed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/core/log.h"
#include "runner/data/buffer.h"
#include "runner/room/camera.h"

namespace {

void DropLog(LogLevel, const char*, const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (Log_SetSink(&DropLog, nullptr), true);
    (void)quiet;
    if (size > 1 << 20) return 0;
    // An exact-size heap copy, so that a read past the end is seen.
    std::vector<uint8_t> bytes(data, data + size);
    IBuffer buffer(bytes.data(), static_cast<int32_t>(size), 0, 1, false);
    buffer.usedSize = buffer.size;
    CameraManager& cameras = Camera_Manager();
    cameras.FreeAll();
    Camera_CreateDefault();
    const bool read = cameras.Read(&buffer);
    if (!read && cameras.GetCamera(Camera_GetDefaultId()) == nullptr) __builtin_trap();
    // Whatever came back can be looked up and written again.
    IBuffer out(64, 1, 1);
    cameras.Write(&out);
    cameras.FreeAll();
    return 0;
}

// Fuzz target for debug input recordings: the bytes become a recording file
// in a save area of the target's own, which InputPlayback_Load reads and
// InputPlayback_PlayFrame plays frame by frame until the playback ends. The
// first byte chooses: even, the rest is the recording's content and is
// compressed here first (so the reader's own fields are reached); odd, the
// rest is the file as it lies on the disk.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/data/save_paths.h"
#include "runner/input/input_playback.h"
#include "runner/input/input_state.h"
#include "runner/object/object_services.h"
#include "runner/vm/console.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

DummyConsole g_quiet;
std::string g_saveArea;
int32_t g_posted = 0;

void Setup() {
    char pattern[] = "/tmp/vandrel_fuzz_input_playback_XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    g_saveArea = std::string(pattern) + "/";
    std::atexit([] { std::filesystem::remove_all(g_saveArea); });
    SavePathSources sources;
    sources.saveArea = [] { return g_saveArea.c_str(); };
    LoadSave_SetPathSources(sources);
    static ObjectServices services{};
    services.postAsyncEvent = [](int32_t map, int32_t number) {
        Check(number == INPUT_PLAYBACK_EVENT);
        ++g_posted;
        DestroyDsMap(map, true);
    };
    Object_SetServices(&services);
    g_pOutputConsole = &g_quiet;
    Core_SetPrintHooks([](const char*) {}, [](const char*) {});
}

bool WriteRecording(const uint8_t* data, size_t size) {
    const bool compress = size > 0 && data[0] % 2 == 0;
    const uint8_t* body = size > 0 ? data + 1 : data;
    const size_t length = size > 0 ? size - 1 : 0;
    uint8_t* packed = nullptr;
    int32_t packedCount = 0;
    if (compress && length > 0) {
        Buffer_Standard plain(const_cast<uint8_t*>(body), static_cast<int32_t>(length), buffer_fixed, 1, false);
        plain.usedSize = plain.size;
        packed = plain.Compress(0, -1, &packedCount);
    }
    FILE* file = std::fopen((g_saveArea + "fuzz.rec").c_str(), "wb");
    if (file == nullptr) return false;
    if (packed != nullptr) {
        std::fwrite(packed, 1, static_cast<size_t>(packedCount), file);
    } else if (!compress && length > 0) {
        std::fwrite(body, 1, length, file);
    }
    std::fclose(file);
    MemoryManager_Free(packed);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (Setup(), true);
    (void)ready;
    if (size > 1 << 16 || !WriteRecording(data, size)) return 0;
    g_posted = 0;
    InputPlayback_Load("fuzz.rec");
    InputPlayback_Start();
    const InputPlayback& state = InputPlayback_State();
    // Every frame that plays takes at least a device block (84 bytes); a
    // recording of no device and no keyboard plays nothing and never ends,
    // so a few of its frames suffice.
    const int64_t frames = int64_t{state.dataSize} / 84 + 8;
    for (int64_t i = 0; i < frames && state.playing; ++i) {
        InputPlayback_PlayFrame();
        Check(IO_GetKeyboardString() != nullptr);
    }
    // It ended, with its one event, unless there was nothing to play or
    // frames that hold nothing.
    const bool framesHoldNothing = (state.flags & 7) == 0;
    Check(!state.playing || state.playBuffer < 0 || framesHoldNothing);
    Check(g_posted == (state.playing ? 0 : 1));
    InputPlayback_Reset();
    IO_ClearAll();
    return 0;
}

// Fuzz target for the "-playback" input file: the bytes are written as the
// file, opened for playback, and read record by record into the frame state
// until it ends; the state is read back through the accessors the built-ins
// use after each record.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>

#include "runner/input/input_record_file.h"
#include "runner/input/input_state.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

std::string g_path;

void Setup() {
    char pattern[] = "/tmp/vandrel_fuzz_input_record_XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    g_path = std::string(pattern) + "/fuzz.input";
    std::atexit([] { std::filesystem::remove_all(std::filesystem::path(g_path).parent_path()); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (Setup(), true);
    (void)ready;
    if (size > 1 << 20) return 0;
    FILE* file = std::fopen(g_path.c_str(), "wb");
    if (file == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
    IO_OpenRecordFile(g_path.c_str(), false, true);
    Check(IO_RecordFilePlaying());
    size_t records = 0;
    while (IO_ReadRecordFrame()) {
        const uint8_t* record = data + records * IO_RECORD_SIZE;
        ++records;
        const char* text = IO_GetKeyboardString();
        // 1024 characters of at most 4 bytes each.
        Check(text != nullptr && std::strlen(text) <= 4096);
        // Device 0 is where the record's window mouse is.
        int32_t mouseX = 0;
        std::memcpy(&mouseX, record + 5130, sizeof mouseX);
        Check(Input_DeviceRawX(0) == mouseX);
        for (int32_t device = 0; device < 10; ++device) {
            (void)IO_GetMouseButton(device);
            (void)IO_WheelUp(device);
        }
        (void)IO_GetCurrentKey();
        (void)IO_GetLastChar();
    }
    Check(records == size / IO_RECORD_SIZE);
    IO_CloseRecordFile();
    IO_ClearAll();
    return 0;
}

// The legacy frame record and the "-record" / "-playback" file it goes
// through.
#include "runner/input/input_record_file.h"

#include <cstdio>
#include <cstring>

#include "runner/data/save_paths.h"
#include "runner/input/input_internal.h"

namespace {

// Where each field of a record starts.
constexpr int32_t kLastChar = 0;
// The string takes 1025 words, so it ends at 4 + 4 * 1025 = 4104, where the last key starts.
constexpr int32_t kString = 4;
constexpr int32_t kLastKey = 4104;
constexpr int32_t kCurrentKey = 4108;
constexpr int32_t kKeyDown = 4112;
constexpr int32_t kKeyReleased = 4368;
constexpr int32_t kKeyPressed = 4624;
constexpr int32_t kLastButton = 4880;
constexpr int32_t kButton = 4920;
// The button flags are single bytes stored device after device: button 3 of device 2 is at 4960 +
// 2 * 5 + 2 = 4972.
constexpr int32_t kButtonDown = 4960;
constexpr int32_t kButtonReleased = 5010;
constexpr int32_t kButtonPressed = 5060;
constexpr int32_t kWheelUp = 5110;
constexpr int32_t kWheelDown = 5120;
// The byte fields end at 5130, which is not a multiple of 4, so the mouse words must go through
// PutWord and GetWord and not through an integer pointer.
constexpr int32_t kMouseX = 5130;
constexpr int32_t kMouseY = 5134;
// The offsets are written by hand. These checks stop the build when the record size, the string
// capacity or the flag array changes without them, since records already on disk would then decode
// wrongly.
static_assert(kMouseY + 4 == IO_RECORD_SIZE);
static_assert(kString + 4 * IO_STRING_CAPACITY == kLastKey);
static_assert(sizeof(IOFrameState::buttonDown) == 50);

// The file and the flag together give the mode: no file is off, a file with g_playing false is
// recording, and a file with g_playing true is playback.
FILE* g_file = nullptr;
bool g_playing = false;

void PutWord(uint8_t* at, uint32_t value) {
    // Shifts fix the byte order whatever the processor uses: 258 is stored as 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetWord(const uint8_t* at) {
    // Each byte is widened to unsigned before its shift; a plain byte of 128 or more shifted by 24
    // would overflow a signed int.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

int32_t GetInt(const uint8_t* at) { return static_cast<int32_t>(GetWord(at)); }

void PutInts(uint8_t* at, const int32_t* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) PutWord(at + 4 * i, static_cast<uint32_t>(values[i]));
}

void GetInts(const uint8_t* at, int32_t* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) values[i] = GetInt(at + 4 * i);
}

}  // namespace

// Fields without an offset above, such as the key map and the mouse movement, are not carried by a
// record.
void IO_EncodeFrameRecord(uint8_t (&record)[IO_RECORD_SIZE]) {
    const IOFrameState& f = g_IOFrame;
    uint8_t* r = record;
    PutWord(r + kLastChar, static_cast<uint32_t>(f.lastChar));
    for (int32_t i = 0; i < IO_STRING_CAPACITY; ++i) PutWord(r + kString + 4 * i, f.string[i]);
    PutWord(r + kLastKey, static_cast<uint32_t>(f.lastKey));
    PutWord(r + kCurrentKey, static_cast<uint32_t>(f.currentKey));
    std::memcpy(r + kKeyDown, f.keyDown, IO_KEY_COUNT);
    std::memcpy(r + kKeyReleased, f.keyReleased, IO_KEY_COUNT);
    std::memcpy(r + kKeyPressed, f.keyPressed, IO_KEY_COUNT);
    PutInts(r + kLastButton, f.lastButton, IO_POINTER_DEVICES);
    PutInts(r + kButton, f.button, IO_POINTER_DEVICES);
    std::memcpy(r + kButtonDown, f.buttonDown, sizeof f.buttonDown);
    std::memcpy(r + kButtonReleased, f.buttonReleased, sizeof f.buttonReleased);
    std::memcpy(r + kButtonPressed, f.buttonPressed, sizeof f.buttonPressed);
    std::memcpy(r + kWheelUp, f.wheelUp, IO_POINTER_DEVICES);
    std::memcpy(r + kWheelDown, f.wheelDown, IO_POINTER_DEVICES);
    PutWord(r + kMouseX, static_cast<uint32_t>(f.mouseX));
    PutWord(r + kMouseY, static_cast<uint32_t>(f.mouseY));
}

// Mirrors the encoder field by field, so a change of offset or size in one must be made in the
// other too.
void IO_DecodeFrameRecord(const uint8_t (&record)[IO_RECORD_SIZE]) {
    IOFrameState& f = g_IOFrame;
    const uint8_t* r = record;
    f.lastChar = GetInt(r + kLastChar);
    for (int32_t i = 0; i < IO_STRING_CAPACITY; ++i) f.string[i] = GetWord(r + kString + 4 * i);
    // A record need not hold a terminator; the string never runs past 1024.
    f.string[IO_STRING_CAPACITY - 1] = 0;
    f.lastKey = GetInt(r + kLastKey);
    f.currentKey = GetInt(r + kCurrentKey);
    std::memcpy(f.keyDown, r + kKeyDown, IO_KEY_COUNT);
    std::memcpy(f.keyReleased, r + kKeyReleased, IO_KEY_COUNT);
    std::memcpy(f.keyPressed, r + kKeyPressed, IO_KEY_COUNT);
    GetInts(r + kLastButton, f.lastButton, IO_POINTER_DEVICES);
    GetInts(r + kButton, f.button, IO_POINTER_DEVICES);
    std::memcpy(f.buttonDown, r + kButtonDown, sizeof f.buttonDown);
    std::memcpy(f.buttonReleased, r + kButtonReleased, sizeof f.buttonReleased);
    std::memcpy(f.buttonPressed, r + kButtonPressed, sizeof f.buttonPressed);
    std::memcpy(f.wheelUp, r + kWheelUp, IO_POINTER_DEVICES);
    std::memcpy(f.wheelDown, r + kWheelDown, IO_POINTER_DEVICES);
    f.mouseX = GetInt(r + kMouseX);
    f.mouseY = GetInt(r + kMouseY);
    // The poll would have put the mouse on device 0 (no pointer slot holds
    // it during playback); without this, device_mouse_x(0) and the room's
    // mouse_x kept their values from before the playback.
    f.deviceX[0] = f.mouseX;
    f.deviceY[0] = f.mouseY;
}

void IO_OpenRecordFile(const char* fileName, bool record, bool playback) {
    // Closing first also resets g_playing, so an empty request or a failed open leaves both modes
    // off.
    IO_CloseRecordFile();
    if (fileName == nullptr || (!record && !playback)) return;
    // Recording empties an existing file of that name.
    g_file = File_OpenUTF8(fileName, playback ? "rb" : "w+b");
    if (g_file == nullptr) return;
    // The buffering mode has to be set before the first read or write on the stream.
    std::setvbuf(g_file, nullptr, _IONBF, 0);
    g_playing = playback;
}

void IO_CloseRecordFile() {
    if (g_file != nullptr) std::fclose(g_file);
    g_file = nullptr;
    g_playing = false;
}

bool IO_RecordFilePlaying() { return g_file != nullptr && g_playing; }

bool IO_ReadRecordFrame() {
    // feof turns true only after a read has run into the end. The first call past the last record
    // therefore gets through here and is stopped by the short read below.
    if (!IO_RecordFilePlaying() || std::feof(g_file)) return false;
    uint8_t record[IO_RECORD_SIZE];
    // The bytes land in a local array first, so a cut-off record leaves the frame state as it was.
    if (std::fread(record, 1, sizeof record, g_file) != sizeof record) return false;
    IO_DecodeFrameRecord(record);
    return true;
}

void IO_WriteRecordFrame() {
    // IO_Update calls this in every mode; the playing test keeps a frame just read from being
    // written to a file opened for reading.
    if (g_file == nullptr || g_playing) return;
    uint8_t record[IO_RECORD_SIZE];
    IO_EncodeFrameRecord(record);
    std::fwrite(record, 1, sizeof record, g_file);
    std::fflush(g_file);
}

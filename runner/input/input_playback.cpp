// The debug input recorder and player: the recording's header and frame
// blocks through the buffer's typed writes and reads, its compressed file,
// and the end-of-playback event.
#include "runner/input/input_playback.h"

#include <algorithm>

#include "runner/core/memory_manager.h"
#include "runner/core/rvalue.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/data/save_paths.h"
#include "runner/input/input_internal.h"
#include "runner/lib/random.h"
#include "runner/object/object_services.h"
#include "runner/vm/console.h"

namespace {

InputPlayback g_playback;

// Bytes of one device's part of a frame block: position, last button and
// button, five buttons of three flags, two wheel flags (s32 each).
constexpr int64_t kDeviceBlockBytes = 4 * (4 + 3 * IO_BUTTON_COUNT + 2);
// The keyboard part after its characters: three flags per key, the three
// any-key flags; before them come last key, current key, last character and
// the character count.
constexpr int64_t kKeyTableBytes = 4 * (3 * IO_KEY_COUNT + 3);
constexpr int64_t kKeyboardBlockBytes = 4 * 4 + kKeyTableBytes;
// The playback ends once fewer bytes than this are left.
constexpr int64_t kEndSlack = 16;

// The buffer behind an index while its slot still holds the one made here;
// null once a script freed it (or freed it and the slot was reused).
IBuffer* Owned(int32_t index, IBuffer* object) {
    if (index < 0 || object == nullptr || Buffer_FromIndex(index) != object) return nullptr;
    return object;
}

IBuffer* RecordBuffer() { return Owned(g_playback.recordBuffer, g_playback.recordBufferObject); }
IBuffer* PlayBuffer() { return Owned(g_playback.playBuffer, g_playback.playBufferObject); }

void FreeOwned(int32_t& index, IBuffer*& object) {
    if (Owned(index, object) != nullptr) Buffer_Free(index);
    index = -1;
    object = nullptr;
}

void Put(IBuffer* buffer, int32_t type, double value) {
    RValue v{};
    RValue_InitReal(&v, value);
    buffer->Write(type, &v);
}

void PutInt(IBuffer* buffer, int32_t value) { Put(buffer, buffer_s32, value); }

// Typed reads that remember whether every one found its bytes; a failed
// read gives 0.
struct Reader {
    IBuffer* buffer;
    bool ok = true;

    double Real(int32_t type) {
        RValue v{};
        RValue_InitUndefined(&v);
        const bool read = buffer->Read(type, &v) == BUFFER_OK;
        const double value = read ? RValue_AsReal(&v) : 0.0;
        RValue_Free(&v);
        ok = ok && read;
        return value;
    }
    // Both in range of their types, as the buffer decodes them.
    int32_t Int() { return static_cast<int32_t>(Real(buffer_s32)); }
    uint32_t Word() { return static_cast<uint32_t>(Real(buffer_u32)); }
    bool Flag() { return Real(buffer_s32) > 0.5; }
};

// The pointer devices a frame block holds, by the flags.
int32_t CapturedDevices(int32_t flags) {
    if (flags & INPUT_PLAYBACK_ALL_DEVICES) return IO_POINTER_DEVICES;
    return (flags & INPUT_PLAYBACK_DEVICE0) ? 1 : 0;
}

void WriteHeader(IBuffer* b) {
    RandomSnapshot random{};
    Random_SaveState(&random);
    PutInt(b, INPUT_PLAYBACK_VERSION);
    Put(b, buffer_u32, random.seed);
    Put(b, buffer_u32, random.index);
    for (uint32_t word : random.words) Put(b, buffer_u32, word);
    PutInt(b, g_playback.reserved);
    g_playback.countPosition = static_cast<int32_t>(b->position);
    PutInt(b, 0);
    PutInt(b, g_playback.flags);
    // A fresh recording has no name yet; a missing string would shift every
    // frame block by the bytes the reader takes for one.
    b->WriteString(g_playback.name != nullptr ? g_playback.name : "");
}

void WriteFrame(IBuffer* b) {
    const IOFrameState& f = g_IOFrame;
    const int32_t devices = CapturedDevices(g_playback.flags);
    for (int32_t d = 0; d < devices; ++d) {
        PutInt(b, f.deviceX[d]);
        PutInt(b, f.deviceY[d]);
        PutInt(b, f.lastButton[d]);
        PutInt(b, f.button[d]);
        for (int32_t i = 0; i < IO_BUTTON_COUNT; ++i) {
            PutInt(b, f.buttonDown[d][i]);
            PutInt(b, f.buttonReleased[d][i]);
            PutInt(b, f.buttonPressed[d][i]);
        }
        PutInt(b, f.wheelUp[d]);
        PutInt(b, f.wheelDown[d]);
    }
    if (!(g_playback.flags & INPUT_PLAYBACK_KEYBOARD)) return;
    PutInt(b, f.lastKey);
    PutInt(b, f.currentKey);
    Put(b, buffer_u32, static_cast<uint32_t>(f.lastChar));
    const int32_t length = std::clamp(g_IOStringLength, 0, IO_STRING_CAPACITY - 1);
    const int32_t added = length - g_playback.stringLength;
    PutInt(b, added);
    for (int32_t i = std::max(length - added, 0); i < length; ++i) Put(b, buffer_u32, f.string[i]);
    for (int32_t key = 0; key < IO_KEY_COUNT; ++key) {
        PutInt(b, f.keyDown[key]);
        PutInt(b, f.keyReleased[key]);
        PutInt(b, f.keyPressed[key]);
    }
    PutInt(b, f.forceAnyKeyPress);
    PutInt(b, f.forceAnyKeyRelease);
    PutInt(b, f.forceAnyKeyboard);
    g_playback.stringLength = length;
}

void EndPlayback() {
    g_pOutputConsole->Output("Ending playback as we have reached the end of the buffer %d\n", g_playback.dataSize);
    g_playback.playing = false;
    void (*post)(int32_t, int32_t) = Object_Services().postAsyncEvent;
    if (post == nullptr) return;
    post(CreateDsMap(1, "event_type", 0.0, "debug_input_playback_stopped"), INPUT_PLAYBACK_EVENT);
}

// The characters of a frame go to the message side, where the next poll
// takes them; the string keeps to 1024 characters, the rest is read and
// dropped so that the stream stays in step.
void AppendCharacters(Reader& in, int32_t added) {
    int32_t& length = g_IOStringLength;
    length = std::clamp(length, 0, IO_STRING_CAPACITY - 1);
    if (added < 0) {
        length = static_cast<int32_t>(std::max<int64_t>(int64_t{length} + added, 0));
    } else {
        for (int32_t i = 0; i < added && in.ok; ++i) {
            const uint32_t code = in.Word();
            if (length < IO_STRING_CAPACITY - 1) g_IOMessage.string[length++] = code;
        }
    }
    g_IOMessage.string[length] = 0;
}

// Reads one frame block over the frame state; false when the data ends
// inside it.
bool ReadFrame(IBuffer* b) {
    IOFrameState& f = g_IOFrame;
    Reader in{b};
    const int32_t devices = CapturedDevices(g_playback.flags);
    for (int32_t d = 0; d < devices; ++d) {
        f.deviceX[d] = in.Int();
        f.deviceY[d] = in.Int();
        f.lastButton[d] = in.Int();
        f.button[d] = in.Int();
        for (int32_t i = 0; i < IO_BUTTON_COUNT; ++i) {
            f.buttonDown[d][i] = in.Flag();
            f.buttonReleased[d][i] = in.Flag();
            f.buttonPressed[d][i] = in.Flag();
        }
        f.wheelUp[d] = in.Flag();
        f.wheelDown[d] = in.Flag();
    }
    if (!(g_playback.flags & INPUT_PLAYBACK_KEYBOARD)) return in.ok;
    f.lastKey = in.Int();
    f.currentKey = in.Int();
    f.lastChar = static_cast<int32_t>(in.Word());
    const int32_t added = in.Int();
    const int64_t left = int64_t{g_playback.dataSize} - b->position;
    if (!in.ok || (added > 0 && int64_t{added} * 4 + kKeyTableBytes > left)) return false;
    AppendCharacters(in, added);
    for (int32_t key = 0; key < IO_KEY_COUNT; ++key) {
        f.keyDown[key] = in.Flag();
        f.keyReleased[key] = in.Flag();
        f.keyPressed[key] = in.Flag();
    }
    f.forceAnyKeyPress = in.Flag();
    f.forceAnyKeyRelease = in.Flag();
    f.forceAnyKeyboard = in.Flag();
    return in.ok;
}

}  // namespace

const InputPlayback& InputPlayback_State() { return g_playback; }

void InputPlayback_StartRecording(int32_t flags) {
    if (g_playback.playing) {
        g_pOutputConsole->Output("Input already playing back, can't record\n");
        return;
    }
    if (g_playback.recording) {
        g_pOutputConsole->Output("Input already recording, can't record\n");
        return;
    }
    if (RecordBuffer() != nullptr) {
        g_pOutputConsole->Output("Record buffer already set, can't record\n");
        return;
    }
    const int32_t index = Buffer_Create(1024, buffer_grow, 1);
    IBuffer* buffer = Buffer_FromIndex(index);
    if (buffer == nullptr) return;
    g_playback.recordBuffer = index;
    g_playback.recordBufferObject = buffer;
    g_playback.recording = true;
    g_playback.flags = flags;
    // The count in the file is this recording's alone.
    g_playback.frameCount = 0;
    WriteHeader(buffer);
    g_playback.frameIndex = 0;
    g_playback.stringLength = std::clamp(g_IOStringLength, 0, IO_STRING_CAPACITY - 1);
}

void InputPlayback_RecordFrame() {
    if (!g_playback.recording) {
        g_pOutputConsole->Output("Not recording, can't record frame\n");
        return;
    }
    IBuffer* buffer = RecordBuffer();
    if (buffer == nullptr) {
        g_pOutputConsole->Output("Unable to find RecordBuffer, can't record frame\n");
        return;
    }
    ++g_playback.frameCount;
    ++g_playback.frameIndex;
    WriteFrame(buffer);
}

void InputPlayback_Save(const char* name) {
    g_playback.recording = false;
    IBuffer* buffer = RecordBuffer();
    if (buffer == nullptr) {
        g_pOutputConsole->Output("Unable to find RecordBuffer, can't save recording\n");
        return;
    }
    const int32_t end = static_cast<int32_t>(buffer->position);
    buffer->Seek(0, g_playback.countPosition);
    PutInt(buffer, g_playback.frameCount);
    buffer->Seek(0, end);
    int32_t count = 0;
    uint8_t* packed = buffer->Compress(0, static_cast<int32_t>(buffer->usedSize), &count);
    if (packed == nullptr || count <= 0) {
        MemoryManager_Free(packed);
        g_pOutputConsole->Output("Unable to Compress buffer\n");
        return;
    }
    // A recording that could not be written is kept, so that a save under
    // another name can still take it.
    const bool written = LoadSave_WriteFile(name, packed, static_cast<uint32_t>(count));
    MemoryManager_Free(packed);
    if (!written) {
        g_pOutputConsole->Output("Unable to save input recording %s\n", name != nullptr ? name : "");
        return;
    }
    FreeOwned(g_playback.recordBuffer, g_playback.recordBufferObject);
}

void InputPlayback_Load(const char* name) {
    uint32_t size = 0;
    uint8_t* bytes = LoadSave_ReadBundleFile(name, &size);
    if (bytes == nullptr) bytes = LoadSave_ReadSaveFile(name, &size);
    int32_t count = 0;
    uint8_t* plain = nullptr;
    if (bytes != nullptr) {
        Buffer_Standard packed(bytes, static_cast<int32_t>(size), buffer_fixed, 1, true);
        packed.usedSize = packed.size;
        plain = packed.Decompress(&count);
    }
    if (plain == nullptr) {
        g_pOutputConsole->Output("Unable to load file unable to playback input %s\n", name != nullptr ? name : "");
        return;
    }
    FreeOwned(g_playback.playBuffer, g_playback.playBufferObject);
    const int32_t index = Buffer_CreateFromMemory(plain, count, true, buffer_fixed, 1);
    IBuffer* buffer = Buffer_FromIndex(index);
    if (buffer == nullptr) return;
    g_playback.playBuffer = index;
    g_playback.playBufferObject = buffer;
    buffer->Seek(0, 0);

    Reader in{buffer};
    const int32_t version = in.Int();
    if (version != INPUT_PLAYBACK_VERSION) {
        g_pOutputConsole->Output("Version mismatch in input playback %d to %d \n", version, INPUT_PLAYBACK_VERSION);
        // The header was not read: with an earlier recording's size the
        // playback would take these bytes for frames.
        g_playback.dataSize = 0;
        return;
    }
    RandomSnapshot random{};
    random.seed = in.Word();
    random.index = in.Word();
    for (uint32_t& word : random.words) word = in.Word();
    Random_RestoreState(&random);
    in.Int();
    g_playback.frameCount = in.Int();
    g_playback.flags = in.Int();
    MemoryManager_Free(g_playback.name);
    g_playback.name = buffer->ReadString();
    g_playback.dataSize = count;
    g_playback.frameIndex = 0;
    g_pOutputConsole->Output("Found input playback of %d frames \n", g_playback.frameCount);
}

void InputPlayback_Start() {
    if (g_playback.playing) {
        g_pOutputConsole->Output("Input already playing back\n");
        return;
    }
    if (g_playback.recording) {
        g_pOutputConsole->Output("Input already recording, can't playback\n");
        return;
    }
    g_playback.playing = true;
}

void InputPlayback_PlayFrame() {
    if (g_playback.recording) {
        g_pOutputConsole->Output("Recording, can't playback frame\n");
        return;
    }
    IBuffer* buffer = PlayBuffer();
    if (buffer == nullptr) {
        g_pOutputConsole->Output("Unable to find PlayBuffer, can't playback frame\n");
        return;
    }
    const int64_t left = int64_t{g_playback.dataSize} - buffer->position;
    const int32_t devices = CapturedDevices(g_playback.flags);
    const int64_t block =
        devices * kDeviceBlockBytes + ((g_playback.flags & INPUT_PLAYBACK_KEYBOARD) ? kKeyboardBlockBytes : 0);
    // A frame block cut short ends the playback where it is cut.
    if (left <= kEndSlack || block > left) {
        EndPlayback();
        return;
    }
    ++g_playback.frameIndex;
    if (!ReadFrame(buffer)) EndPlayback();
}

void InputPlayback_Reset() {
    FreeOwned(g_playback.recordBuffer, g_playback.recordBufferObject);
    FreeOwned(g_playback.playBuffer, g_playback.playBufferObject);
    MemoryManager_Free(g_playback.name);
    g_playback = InputPlayback{};
}

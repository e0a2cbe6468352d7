// Audio inputs over the device layer's capture devices.
#include "runner/audio/audio_input.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runner/audio/device/al_capture.h"
#include "runner/audio/device/al_output.h"
#include "runner/audio/zqal_host.h"

namespace {

// One started input: the device it records from and whether it captures.
struct AudioInput {
    // A failed open leaves captureDevice null and the object still exists, so whoever creates one
    // has to test that field, as ZQAL_InputStart does.
    explicit AudioInput(const std::string& name) : deviceName(name) {
        captureDevice = zqalcCaptureOpenDevice(name.c_str(), kCaptureRate, AL_FORMAT_MONO16, 32000);
        if (captureDevice == nullptr) ZQAL_Log(ZQAL_LOG_ERROR, "Error: Unable to open audio input device '%s'\n", name.c_str());
    }
    // Closing is tied to the record's life: resetting or clearing its slot in inputs is what
    // closes the device.
    ~AudioInput() { zqalcCaptureCloseDevice(captureDevice); }
    // A copy would hold the same device pointer, and the device would be closed twice.
    AudioInput(const AudioInput&) = delete;
    AudioInput& operator=(const AudioInput&) = delete;

    std::string deviceName;
    ALCdevice_struct* captureDevice = nullptr;
    uint8_t capturing = 0;
};

// A handle is a position in inputs. Slots are never erased one by one, since that would shift the
// handles after them; a released slot becomes null and its handle goes into freeHandles.
struct InputState {
    std::vector<std::unique_ptr<AudioInput>> inputs;  // by handle; null for a free one
    std::vector<int32_t> freeHandles;
    std::vector<std::string> devices;
};

InputState& State() {
    static InputState state;
    return state;
}

// The device layer's names replace the list when any differs; none empties it.
void RefreshDevices() {
    const char* block = zqalcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    std::vector<std::string> names;
    // Names lie one after another, each ended by a zero byte, and an empty name ends the list. For
    // mic and line, the loop takes mic at 0, moves to 4, takes line, moves to 9, reads a zero
    // there and stops.
    for (int32_t at = 0; block != nullptr && at < kCaptureNameBlockBytes && block[at] != '\0';) {
        // The search is limited to what is left of the block, so a last name without its zero byte
        // ends at the block's edge and the loop test then stops.
        const size_t length = strnlen(block + at, size_t(kCaptureNameBlockBytes - at));
        names.emplace_back(block + at, length);
        at += int32_t(length) + 1;
    }
    std::vector<std::string>& devices = State().devices;
    if (names.empty()) {
        devices.clear();
    } else if (names != devices) {
        // An unchanged list is left alone, so name pointers given out by ZQAL_InputGetName survive
        // a refresh that finds the same devices.
        devices = std::move(names);
    }
}

AudioInput* Find(int32_t handle) {
    const auto& inputs = State().inputs;
    if (handle < 0 || size_t(handle) >= inputs.size()) return nullptr;
    // A released handle still in range gives null as well, so callers need a single test for both
    // cases.
    return inputs[size_t(handle)].get();
}

int32_t TakeHandle() {
    InputState& state = State();
    // The handle released last is reused first: after releasing 0 and then 2, the next input gets
    // 2 and the one after it 0.
    if (!state.freeHandles.empty()) {
        const int32_t handle = state.freeHandles.back();
        state.freeHandles.pop_back();
        return handle;
    }
    // The new slot holds null until the caller fills it, and its position is the handle: with
    // slots 0 and 1 present, this returns 2.
    state.inputs.emplace_back();
    return int32_t(state.inputs.size() - 1);
}

void ReleaseHandle(int32_t handle) {
    // Destroys the record, and so closes the device, before the handle is on offer again. The
    // handle is used unchecked and must be in range.
    State().inputs[size_t(handle)].reset();
    State().freeHandles.push_back(handle);
}

int32_t NoInputError() { return ZQAL_SetLastError(ZQAL_NO_SUCH_INDEX, "Handle did not map to an active audio input\n"); }

}  // namespace

int32_t ZQAL_InputGetCount(int32_t* count) {
    if (count == nullptr) return ZQAL_NullArgument();
    RefreshDevices();
    *count = int32_t(State().devices.size());
    return ZQAL_OK;
}

int32_t ZQAL_InputGetName(int32_t index, const char** name) {
    if (name == nullptr) return ZQAL_NullArgument();
    // The index is judged against the list as it is now, so one remembered from an earlier call
    // may name another device after a change.
    RefreshDevices();
    const auto& devices = State().devices;
    if (index < 0 || size_t(index) >= devices.size())
        return ZQAL_SetLastError(ZQAL_NO_SUCH_INDEX, "Index did not map to an existing audio input device\n");
    *name = devices[size_t(index)].c_str();
    return ZQAL_OK;
}

int32_t ZQAL_InputStart(int32_t index, int32_t* handle) {
    if (handle == nullptr) return ZQAL_NullArgument();
    RefreshDevices();
    InputState& state = State();
    if (index < 0 || size_t(index) >= state.devices.size())
        return ZQAL_SetLastError(ZQAL_NO_SUCH_INDEX, "Index does not map to an existing audio input device\n");
    // From here on the name decides and not the index, so an input already started is found even
    // if the device list has since changed its order.
    const std::string name = state.devices[size_t(index)];
    int32_t found = -1;
    for (size_t h = 0; h < state.inputs.size() && found < 0; ++h)
        if (state.inputs[h] != nullptr && state.inputs[h]->deviceName == name) found = int32_t(h);
    // Only a device without a record is opened, so two inputs never record from the same name.
    if (found < 0) {
        found = TakeHandle();
        state.inputs[size_t(found)] = std::make_unique<AudioInput>(name);
        if (state.inputs[size_t(found)]->captureDevice == nullptr) {
            // The handle goes back: the frame tick polls handles from 0 up,
            // so one lost here would hide the next input's data.
            ReleaseHandle(found);
            return ZQAL_SetLastError(ZQAL_FAILED, "Failed to open audio input device\n");
        }
    }
    AudioInput* input = state.inputs[size_t(found)].get();
    // A record made just above has capturing 0 and passes; one found already running is refused,
    // and the caller's handle is left unwritten.
    if (input->capturing != 0) return ZQAL_SetLastError(ZQAL_NOT_ALLOWED, "Audio input device is already active\n");
    zqalcCaptureStart(input->captureDevice);
    input->capturing = 1;
    *handle = found;
    return ZQAL_OK;
}

int32_t ZQAL_InputStop(int32_t handle) {
    AudioInput* input = Find(handle);
    if (input == nullptr || input->capturing == 0) return NoInputError();
    input->captureDevice->StopInput();
    input->capturing = 0;
    // The record goes with its handle, closing its device.
    ReleaseHandle(handle);
    return ZQAL_OK;
}

int32_t ZQAL_InputGetNumActive(int32_t* count) {
    if (count == nullptr) return ZQAL_NullArgument();
    int32_t active = 0;
    // Released slots are null and do not count: with handles 0 and 1 started and 0 stopped, the
    // answer is 1 although two slots exist.
    for (const auto& input : State().inputs)
        if (input != nullptr && input->capturing != 0) ++active;
    *count = active;
    return ZQAL_OK;
}

int32_t ZQAL_InputGetAvailable(int32_t input, int32_t* bytes) {
    if (bytes == nullptr) return ZQAL_NullArgument();
    AudioInput* record = Find(input);
    if (record == nullptr) return NoInputError();
    // The device counts in samples, and the input was opened as 16-bit mono, so each is two bytes:
    // 800 waiting samples are reported as 1600 bytes.
    int32_t samples = 0;
    zqalcGetIntegerv(record->captureDevice, ALC_CAPTURE_SAMPLES, 1, &samples);
    *bytes = samples * 2;
    return ZQAL_OK;
}

int32_t ZQAL_InputRead(int32_t input, uint8_t* data, int32_t count) {
    if (data == nullptr) return ZQAL_NullArgument();
    if (count < 0)
        return ZQAL_SetLastError(ZQAL_OUT_OF_DOMAIN, "Requested audio input data size cannot be less than 0\n");
    // A sample is two bytes, so an odd count would end in the middle of one.
    if (count % 2 != 0)
        return ZQAL_SetLastError(ZQAL_OUT_OF_DOMAIN, "Requested audio input data size must be a multiple of 2\n");
    AudioInput* record = Find(input);
    if (record == nullptr) return NoInputError();
    // Takes a count in samples: 1600 bytes ask for 800. The result does not tell how many were
    // copied, so ask ZQAL_InputGetAvailable first for a size that can be filled.
    zqalcCaptureSamples(record->captureDevice, data, count / 2);
    return ZQAL_OK;
}

void Audio_CloseInputs() {
    InputState& state = State();
    // Every capture is stopped before the first device closes, which happens when inputs is
    // cleared below.
    for (const auto& input : state.inputs) {
        if (input == nullptr || input->capturing == 0) continue;
        input->captureDevice->StopInput();
        input->capturing = 0;
    }
    state.inputs.clear();
    // Has to be emptied together with inputs: a handle kept here would be given out for a slot
    // that no longer exists.
    state.freeHandles.clear();
}

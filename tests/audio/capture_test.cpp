// The capture side of the device layer and the layer's audio inputs on the
// fake capture back end, with the capture pass run by hand: the ring's
// arithmetic, the conversions by format (resampling steps, the dropped last
// sample, held ranges, refused formats), packets larger than the packet
// buffer converted in pieces, silence before capture starts and a full ring
// keeping its old samples, the device-name block and the zqalc queries, and
// the input interface's checks, handles and shutdown.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runner/audio/audio_input.h"
#include "runner/audio/device/al_capture.h"
#include "runner/audio/device/capture_ring.h"
#include "tests/audio/audio_layer_support.h"
#include "tests/audio/audio_test_support.h"
#include "tests/support/fake_capture.h"

namespace capture_tests {

namespace {

// Feeds packets through the fake back end and compares the 16-bit mono samples that come out. With
// threading switched off, a packet moves when a test calls RunCapture or ALC_RunCaptureDevices:
// the pass takes it from the fake, converts it and writes it to the device's ring, from which
// ReadInput or ZQAL_InputRead takes it. A device gets its format when it is opened, so the fake's
// format is set first. What arrives before StartInput or after StopInput is stored as silence. The
// ZQAL_Input tests reach the same devices through handles.
constexpr const char* kMicrophone = "Fake Microphone";

// The expected conversion of one float sample, cut toward zero: 0.5 gives 16383.5 and so 16383.
// Nothing is clamped here, so x has to be within -1..1.
int16_t Scaled(float x) { return int16_t(std::trunc(x * 32767.0f)); }

// Neighbouring samples differ, so taking the wrong frame shows. Values are computed from the index
// and not summed up, which keeps rounding errors from growing.
std::vector<float> Ramp(int32_t samples, float from, float step) {
    std::vector<float> out(static_cast<size_t>(samples));
    for (int32_t i = 0; i < samples; ++i) out[size_t(i)] = from + step * float(i);
    return out;
}

// Empties the ring. InputAvailable and the size given to ReadInput count samples, but ReadInput
// returns bytes, hence the halving.
std::vector<int16_t> ReadAll(ALCdevice_struct* device) {
    std::vector<int16_t> out(static_cast<size_t>(device->InputAvailable()));
    const int32_t bytes = device->ReadInput(out.data(), int32_t(out.size()));
    out.resize(size_t(bytes / 2));
    return out;
}

// Compares whole lines, with the number in front and the newline at the end, and finds a line
// logged at any time since the capture of the log began.
bool Logged(const std::string& line) {
    for (const std::string& logged : CapturedLogLines())
        if (logged == line) return true;
    return false;
}

// Holds at most one directly opened device; inputs started through the ZQAL interface are closed
// by Audio_CloseInputs.
class Capture : public ::testing::Test {
protected:
    void SetUp() override {
        InstallDefaultHostTables();
        InstallLogCapture();
        FakeCapture::Get().Install();
        zqalcSetCaptureThreaded(false);
    }
    void TearDown() override {
        // Inputs and device are closed while the fake is still installed, since closing them
        // reaches the back end.
        Audio_CloseInputs();
        Close();
        FakeCapture::Get().Uninstall();
        // The setting outlives the test, so the threaded mode is put back for whatever runs next.
        zqalcSetCaptureThreaded(true);
        ZQAL_SetLogger(nullptr);
    }
    // The fake device opened in the format given, not capturing.
    ALCdevice_capture* Open(ALCaptureFormat format = {}) {
        FakeCapture::Get().format = format;
        // A device is opened by a name from this list, so the list has to be rebuilt from the
        // fake's devices before the open.
        ALC_BuildCaptureDeviceList();
        // The rate and size asked for here do not shape the ring: with a size of 1 it still holds
        // 64,000 bytes, as the silence test finds.
        device_ = static_cast<ALCdevice_capture*>(zqalcCaptureOpenDevice(kMicrophone, 44100, 0, 1));
        return device_;
    }

    void Close() {
        zqalcCaptureCloseDevice(device_);
        // Cleared so that a Close in the test body and the one in TearDown do not close the same
        // device twice.
        device_ = nullptr;
    }

    ALCdevice_capture* device_ = nullptr;
};

TEST_F(Capture, TheRingKeepsOneByteFreeWrapsAndTakesWholeSamples) {
    CaptureRing* ring = CaptureRing_Create(8);
    const uint8_t first[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // One of the 8 bytes stays free so that a full ring can be told from an empty one, and the odd
    // seventh byte is left out because samples take two.
    EXPECT_EQ(CaptureRing_Write(ring, first, 10), 6) << "7 bytes free: three whole samples";
    EXPECT_EQ(CaptureRing_Available(ring), 6);
    uint8_t read[8] = {};
    EXPECT_EQ(CaptureRing_Read(ring, read, 4), 4);
    EXPECT_EQ(read[3], 3);
    // After the read 2 bytes wait, so 5 are free, and 4 of them are used. They land at positions 6
    // and 7 and then 0 and 1, and must come out behind the waiting 4 and 5.
    const uint8_t second[5] = {20, 21, 22, 23, 24};
    EXPECT_EQ(CaptureRing_Write(ring, second, 5), 4) << "wrapping past the end";
    EXPECT_EQ(CaptureRing_Read(ring, read, 8), 6);
    const uint8_t expected[6] = {4, 5, 20, 21, 22, 23};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(read[i], expected[i]) << i;
    EXPECT_EQ(CaptureRing_Available(ring), 0);
    EXPECT_EQ(CaptureRing_Read(ring, read, 8), 0);
    EXPECT_EQ(CaptureRing_Write(ring, second, 0), 0);
    CaptureRing_Destroy(ring);
}

TEST_F(Capture, PacketsConvertByChannelsAndBits) {
    std::vector<int16_t> out(kCaptureOutputSamples);

    // 48,000 Hz stereo: every third frame, left and right averaged.
    EXPECT_EQ(ALC_CaptureStep(48000), 49152);
    const std::vector<float> stereo = Ramp(2048, -0.9f, 0.0008f);
    // A step of 16,384 is one source frame, so 49,152 is three. 1,024 frames hold 342 such
    // positions, and the last is dropped, leaving 341.
    ASSERT_EQ(ALC_ConvertCapturePacket(stereo.data(), 1024, {48000, 2, 32}, out.data()), 341);
    for (int32_t k = 0; k < 341; ++k) {
        const float left = stereo[size_t(6 * k)], right = stereo[size_t(6 * k + 1)];
        // Both channels are scaled and averaged before the one truncation. Cutting each channel
        // first could be off by one.
        ASSERT_EQ(out[size_t(k)], int16_t(std::trunc((left * 32767.0f + right * 32767.0f) * 0.5f))) << k;
    }

    // 16,000 Hz mono maps 1:1 but for the last sample.
    EXPECT_EQ(ALC_CaptureStep(16000), 16384);
    const std::vector<float> mono = Ramp(160, -0.5f, 0.006f);
    ASSERT_EQ(ALC_ConvertCapturePacket(mono.data(), 160, {16000, 1, 32}, out.data()), 159);
    for (int32_t i = 0; i < 159; ++i) ASSERT_EQ(out[size_t(i)], Scaled(mono[size_t(i)])) << i;

    // Samples outside -1..1, or no number, are held to the 16-bit range.
    const float wild[4] = {1.5f, -2.0f, NAN, 0.25f};
    ASSERT_EQ(ALC_ConvertCapturePacket(wild, 4, {16000, 1, 32}, out.data()), 3);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
    EXPECT_EQ(out[2], 0);

    // 16-bit mono is copied whole.
    const std::vector<int16_t> pcm = {5, -6, 7, 32767};
    // This path does no resampling, so unlike the float path it does not lose its last sample.
    ASSERT_EQ(ALC_ConvertCapturePacket(pcm.data(), 4, {16000, 1, 16}, out.data()), 4);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 4), pcm);

    // What does not fit 2,048 samples drops the packet; formats without a
    // rule, and rates without a forward step, are refused.
    const std::vector<int16_t> long16(2049, 1);
    EXPECT_EQ(ALC_ConvertCapturePacket(long16.data(), 2049, {16000, 1, 16}, out.data()), 0);
    // At 8,000 Hz the step is half a frame, so 2,048 samples would grow to nearly twice the 2,048
    // the output holds.
    const std::vector<float> slow(2048, 0.1f);
    EXPECT_EQ(ALC_ConvertCapturePacket(slow.data(), 2048, {8000, 1, 32}, out.data()), 0);
    // These give -1, which sets a format that cannot be converted apart from a packet dropped for
    // its size, which gives 0. 16-bit is converted for mono but not for stereo.
    const struct {
        ALCaptureFormat format;
    } refused[] = {{{16000, 1, 8}}, {{16000, 3, 32}}, {{16000, 2, 16}}, {{0, 1, 32}}, {{-48000, 2, 32}}};
    for (const auto& c : refused) {
        EXPECT_EQ(ALC_ConvertCapturePacket(slow.data(), 16, c.format, out.data()), -1)
            << c.format.rate << " " << c.format.channels << " " << c.format.bits;
    }
}

TEST_F(Capture, AnOpenDeviceReportsItsFormatAndARefusedFormatIsLoggedPerPacket) {
    ASSERT_NE(Open({48000, 2, 32}), nullptr);
    EXPECT_TRUE(Logged("4:Using audio input with stream format: 48000 Hz - 2 channel(s) - 32 bits/sample\n"));
    Close();

    // Opening succeeds in a format the conversion refuses; the refusal shows when the first packet
    // is taken.
    ASSERT_NE(Open({16000, 1, 8}), nullptr);
    device_->StartInput();
    FakeCapture::Get().Queue(std::vector<uint8_t>(100, 0x80), 100);
    device_->RunCapture();
    EXPECT_TRUE(Logged("2:Unhandled input format : 1 channels, 8 bits per sample\n"));
    EXPECT_EQ(device_->InputAvailable(), 0);
    EXPECT_EQ(FakeCapture::Get().PacketsWaiting(), 0u) << "the packet is still taken";
}

// A 20,000-byte packet: more than the 8,192-byte packet buffer holds.
TEST_F(Capture, APacketLargerThanThePacketBufferIsConvertedInPieces) {
    ASSERT_NE(Open({48000, 2, 32}), nullptr);
    device_->StartInput();
    // 5,000 floats are 2,500 stereo frames of 8 bytes, and 8,192 bytes hold 1,024 of them.
    const std::vector<float> stereo = Ramp(5000, -0.99f, 0.00039f);
    FakeCapture::Get().QueueFloats(stereo, 2);
    device_->RunCapture();
    const std::vector<int16_t> heard = ReadAll(device_);
    // Pieces of 1,024, 1,024 and 452 frames, each losing its last sample.
    std::vector<int16_t> expected;
    // The step of three starts afresh on the first frame of each piece. The first piece ends with
    // frame 1,020 and the second begins at 1,024, so the spacing is not even across the join.
    for (const auto& [base, frames] : {std::pair{0, 1024}, std::pair{1024, 1024}, std::pair{2048, 452}}) {
        // Rounds frames / 3 up and takes off the dropped last sample: 1,024 gives 341 and 452
        // gives 150.
        const int32_t count = (frames + 2) / 3 - 1;
        for (int32_t k = 0; k < count; ++k) {
            const size_t frame = size_t(base + 3 * k);
            expected.push_back(int16_t(std::trunc((stereo[2 * frame] * 32767.0f + stereo[2 * frame + 1] * 32767.0f) * 0.5f)));
        }
    }
    EXPECT_EQ(heard, expected);
    Close();

    // 16-bit mono pieces are held to the 2,048-sample output, so nothing of
    // a 10,000-sample packet is dropped.
    ASSERT_NE(Open({16000, 1, 16}), nullptr);
    device_->StartInput();
    // The packet buffer would hold 4,096 of these samples, twice what the output takes, and a
    // piece of that size would be dropped whole. Pieces of 2,048 bring all 10,000 through.
    std::vector<int16_t> pcm(10000);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(i * 3);
    FakeCapture::Get().QueueInt16(pcm);
    device_->RunCapture();
    EXPECT_EQ(ReadAll(device_), pcm);
}

TEST_F(Capture, ADeviceLeftThreeSecondsBeforeStartingHoldsTwoSecondsOfSilenceAndKeepsItWhenFull) {
    ASSERT_NE(Open(), nullptr);
    const std::vector<float> tone(160, 0.5f);  // 10 ms
    // Each packet of 160 samples gives 159, so 300 of them offer 47,700 samples, more than the
    // ring can hold.
    for (int pass = 0; pass < 300; ++pass) {
        FakeCapture::Get().QueueFloats(tone, 1);
        device_->RunCapture();
    }
    // Two seconds at 16,000 samples of 2 bytes are 64,000 bytes. With one byte kept free, 63,999
    // remain, which is 31,999 whole samples.
    EXPECT_EQ(device_->InputAvailable(), 31999) << "capacity 64,000 bytes less one";

    // Captured now, but the full ring keeps its old samples and takes new
    // ones only as reads make room.
    device_->StartInput();
    FakeCapture::Get().QueueFloats(tone, 1, false);
    device_->RunCapture();
    EXPECT_EQ(device_->InputAvailable(), 31999);
    std::vector<int16_t> first(100);
    // Makes room for 100 samples, so of the next packet's 159 the first 100 are stored and the
    // rest are lost.
    EXPECT_EQ(device_->ReadInput(first.data(), 100), 200);
    FakeCapture::Get().QueueFloats(tone, 1);
    device_->RunCapture();
    const std::vector<int16_t> rest = ReadAll(device_);
    ASSERT_EQ(rest.size(), 31999u);
    // The 31,899 samples of old silence come first, followed by the 100 of the tone. Nothing is
    // left of the tone packet that met the full ring.
    for (size_t i = 0; i < 31899; ++i) ASSERT_EQ(rest[i], 0) << i;
    for (size_t i = 31899; i < rest.size(); ++i) ASSERT_EQ(rest[i], Scaled(0.5f)) << i;

    // A packet the platform marks silent, and one after the stop, are silence.
    FakeCapture::Get().QueueFloats(tone, 1, true);
    device_->RunCapture();
    device_->StopInput();
    FakeCapture::Get().QueueFloats(tone, 1);
    device_->RunCapture();
    // Two packets of 159 samples each: silence takes as much room in the ring as sound would, so
    // time keeps passing for the reader.
    EXPECT_EQ(ReadAll(device_), std::vector<int16_t>(318, 0));
}

TEST_F(Capture, TheNameBlockAndTheQueriesOfTheDeviceLayer) {
    // The empty name must be left out of the block, where an empty string marks the end of the
    // list.
    FakeCapture::Get().devices = {kMicrophone, "", "Line In"};
    const char* block = zqalcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    ASSERT_NE(block, nullptr);
    // The length is given because the block holds zero bytes between the names: 15 + 1 + 7 + 1,
    // and one for the end.
    EXPECT_EQ(std::string(block, 25), std::string("Fake Microphone\0Line In\0\0", 25));
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(zqalcGetString(device_, ALC_CAPTURE_DEVICE_SPECIFIER), nullptr);
    EXPECT_EQ(CapturedLogLines().back(),
              "1:ZQOpenAl zqalcGetString currently does not support getting the name of a device\n");

    // The captured-samples query stores only with a destination and a size.
    device_->StartInput();
    // 11 frames, of which the conversion drops the last, so the query below finds 10.
    FakeCapture::Get().QueueFloats(std::vector<float>(11, 0.1f), 1);
    device_->RunCapture();
    // A value the query would not return, so the refused calls can be seen to leave it alone.
    int32_t samples = -7;
    zqalcGetIntegerv(device_, ALC_CAPTURE_SAMPLES, 0, &samples);
    EXPECT_EQ(samples, -7);
    zqalcGetIntegerv(device_, ALC_CAPTURE_SAMPLES, 1, nullptr);
    zqalcGetIntegerv(device_, 0x311, 1, &samples);
    EXPECT_EQ(samples, -7);
    EXPECT_EQ(CapturedLogLines().back(), "1:ZQOpenAl zqalcGetIntegerv currently does not support parameter 785\n");
    zqalcGetIntegerv(device_, ALC_CAPTURE_SAMPLES, 1, &samples);
    EXPECT_EQ(samples, 10);

    // Names are matched exactly against the list.
    for (const char* name : {"Fake microphone", "Fake Microphone ", "Nope"}) {
        EXPECT_EQ(zqalcCaptureOpenDevice(name, 16000, 0, 32000), nullptr) << name;
        EXPECT_EQ(CapturedLogLines().back(), std::string("2:could not find device ") + name + "\n");
    }

    // Names that overrun the block end the list where they start.
    FakeCapture::Get().devices = {std::string(600, 'a'), std::string(600, 'b'), "c"};
    block = ALC_BuildCaptureDeviceList();
    EXPECT_EQ(std::string(block), std::string(600, 'a'));
    // The short third name would still fit at 601, but the list stops at the first name that does
    // not.
    EXPECT_EQ(block[601], '\0');
    EXPECT_TRUE(Logged("2:out of space for device string 1\n"));
    // With its own terminator this name takes 1,024 bytes and leaves no room for the empty name
    // that ends the list, so it is not stored.
    FakeCapture::Get().devices = {std::string(1023, 'x')};
    EXPECT_EQ(ALC_BuildCaptureDeviceList()[0], '\0') << "the block keeps its final empty name";
}

TEST_F(Capture, ReadRefusesBadSizesAndHandles) {
    uint8_t bytes[8] = {};
    // No input is active here, so the first three rows also show that the size and the pointer are
    // checked before the handle. -2 is even, so that row is refused for its sign.
    const struct {
        uint8_t* data;
        int32_t handle, size, code;
        const char* text;
    } cases[] = {
        {bytes, 0, 3, ZQAL_OUT_OF_DOMAIN, "Requested audio input data size must be a multiple of 2\n"},
        {bytes, 0, -2, ZQAL_OUT_OF_DOMAIN, "Requested audio input data size cannot be less than 0\n"},
        {nullptr, 0, 4, ZQAL_NULL_ARGUMENT, "A given parameter was nullptr\n"},
        {bytes, 9, 4, ZQAL_NO_SUCH_INDEX, "Handle did not map to an active audio input\n"},
        {bytes, -1, 4, ZQAL_NO_SUCH_INDEX, "Handle did not map to an active audio input\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZQAL_InputRead(c.handle, c.data, c.size), c.code) << c.text;
        EXPECT_STREQ(ZQAL_GetLastError(), c.text);
    }
    int32_t available = -1;
    EXPECT_EQ(ZQAL_InputGetAvailable(0, &available), ZQAL_NO_SUCH_INDEX);
    // The missing destination is reported ahead of the inactive handle.
    EXPECT_EQ(ZQAL_InputGetAvailable(0, nullptr), ZQAL_NULL_ARGUMENT);
    EXPECT_EQ(ZQAL_InputStop(0), ZQAL_NO_SUCH_INDEX);
    EXPECT_STREQ(ZQAL_GetLastError(), "Handle did not map to an active audio input\n");
}

TEST_F(Capture, StartingTwiceIsRefusedAndAStoppedHandleComesBack) {
    FakeCapture& fake = FakeCapture::Get();
    fake.devices = {kMicrophone, "Line In"};
    int32_t count = -1;
    ASSERT_EQ(ZQAL_InputGetCount(&count), ZQAL_OK);
    EXPECT_EQ(count, 2);
    const char* name = nullptr;
    ASSERT_EQ(ZQAL_InputGetName(1, &name), ZQAL_OK);
    EXPECT_STREQ(name, "Line In");

    int32_t first = -1, second = -1, again = -1;
    ASSERT_EQ(ZQAL_InputStart(0, &first), ZQAL_OK);
    EXPECT_EQ(first, 0);
    // Refused before the back end is reached, so the count of opens stays at 1.
    EXPECT_EQ(ZQAL_InputStart(0, &again), ZQAL_NOT_ALLOWED);
    EXPECT_STREQ(ZQAL_GetLastError(), "Audio input device is already active\n");
    EXPECT_EQ(fake.opens, 1);
    ASSERT_EQ(ZQAL_InputStart(1, &second), ZQAL_OK);
    EXPECT_EQ(second, 1);
    ASSERT_EQ(ZQAL_InputGetNumActive(&count), ZQAL_OK);
    EXPECT_EQ(count, 2);

    ASSERT_EQ(ZQAL_InputStop(first), ZQAL_OK);
    EXPECT_EQ(fake.closes, 1) << "the stopped input's device closes";
    EXPECT_EQ(ZQAL_InputStop(first), ZQAL_NO_SUCH_INDEX);
    ASSERT_EQ(ZQAL_InputGetNumActive(&count), ZQAL_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(ZQAL_InputStart(0, &again), ZQAL_OK);
    EXPECT_EQ(again, first) << "the released handle";

    // Captured samples wait as bytes and are read by size.
    std::vector<int16_t> pcm(160);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(i + 1);
    // The running devices were opened in the former format, so both inputs are stopped and one is
    // started again to pick up this one.
    fake.format = {16000, 1, 16};
    ASSERT_EQ(ZQAL_InputStop(again), ZQAL_OK);
    ASSERT_EQ(ZQAL_InputStop(second), ZQAL_OK);
    ASSERT_EQ(ZQAL_InputStart(1, &second), ZQAL_OK);
    fake.QueueInt16(pcm);
    ALC_RunCaptureDevices();
    int32_t bytes = -1;
    ASSERT_EQ(ZQAL_InputGetAvailable(second, &bytes), ZQAL_OK);
    // The input interface counts in bytes: 160 samples are 320, and reading 100 of them leaves
    // 220. 16-bit mono loses no sample in conversion.
    EXPECT_EQ(bytes, 320);
    std::vector<int16_t> read(50);
    ASSERT_EQ(ZQAL_InputRead(second, reinterpret_cast<uint8_t*>(read.data()), 100), ZQAL_OK);
    EXPECT_EQ(read, std::vector<int16_t>(pcm.begin(), pcm.begin() + 50));
    ASSERT_EQ(ZQAL_InputGetAvailable(second, &bytes), ZQAL_OK);
    EXPECT_EQ(bytes, 220);
}

TEST_F(Capture, IndexErrorsAFailedOpenAndAChangingDeviceList) {
    FakeCapture& fake = FakeCapture::Get();
    const char* name = nullptr;
    int32_t handle = -1;
    EXPECT_EQ(ZQAL_InputGetName(1, &name), ZQAL_NO_SUCH_INDEX);
    EXPECT_STREQ(ZQAL_GetLastError(), "Index did not map to an existing audio input device\n");
    EXPECT_EQ(ZQAL_InputGetName(0, nullptr), ZQAL_NULL_ARGUMENT);
    // Both sides of the valid range, since the fake lists one device here. Starting by a bad index
    // has a slightly different text from asking for its name.
    for (const int32_t index : {-1, 1}) {
        EXPECT_EQ(ZQAL_InputStart(index, &handle), ZQAL_NO_SUCH_INDEX) << index;
        EXPECT_STREQ(ZQAL_GetLastError(), "Index does not map to an existing audio input device\n");
    }
    EXPECT_EQ(ZQAL_InputStart(0, nullptr), ZQAL_NULL_ARGUMENT);

    fake.openFails = true;
    EXPECT_EQ(ZQAL_InputStart(0, &handle), ZQAL_FAILED);
    EXPECT_STREQ(ZQAL_GetLastError(), "Failed to open audio input device\n");
    EXPECT_TRUE(Logged("2:m_pDevice->Activate failed with return 0xffffffff\n"));
    EXPECT_TRUE(Logged("2:Error: Unable to open audio input device 'Fake Microphone'\n"));
    fake.openFails = false;
    // Had the failed open kept its slot, this start would return 1.
    ASSERT_EQ(ZQAL_InputStart(0, &handle), ZQAL_OK);
    EXPECT_EQ(handle, 0) << "a failed open gives its handle back";

    // The list follows the device layer: new names replace it, none empty it.
    fake.devices = {"Line In", kMicrophone};
    ASSERT_EQ(ZQAL_InputGetName(0, &name), ZQAL_OK);
    EXPECT_STREQ(name, "Line In");
    // The device was started as index 0 and is now index 1. It is recognised as active all the
    // same, so the check cannot rest on the index.
    EXPECT_EQ(ZQAL_InputStart(1, &handle), ZQAL_NOT_ALLOWED) << "the same device by its new index";
    fake.devices.clear();
    int32_t count = -1;
    ASSERT_EQ(ZQAL_InputGetCount(&count), ZQAL_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ZQAL_InputGetCount(nullptr), ZQAL_NULL_ARGUMENT);
}

// Adds the fake capture back end to the full layer, for tests that shut the layer down and start
// it again.
class CaptureLayer : public AudioLayer {
protected:
    void SetUp() override {
        AudioLayer::SetUp();
        FakeCapture::Get().Install();
        zqalcSetCaptureThreaded(false);
    }
    void TearDown() override {
        // The base goes first so that inputs closed by its tear-down still find the fake
        // installed.
        AudioLayer::TearDown();
        FakeCapture::Get().Uninstall();
        zqalcSetCaptureThreaded(true);
    }
};

TEST_F(CaptureLayer, TheLayersShutdownClosesEveryInputAndHandlesStartAgain) {
    int32_t handle = -1;
    ASSERT_EQ(ZQAL_InputStart(0, &handle), ZQAL_OK);
    // The input is left running on purpose: the shutdown itself has to close it.
    ASSERT_EQ(ZQAL_Quit(), ZQAL_OK);
    EXPECT_EQ(FakeCapture::Get().closes, 1);
    int32_t active = -1;
    ASSERT_EQ(ZQAL_InputGetNumActive(&active), ZQAL_OK);
    EXPECT_EQ(active, 0);
    ASSERT_EQ(ZQAL_Init(), ZQAL_OK);
    // The list is reordered while the layer starts again, so the start must find the microphone at
    // its new index, and the handles count from 0 again.
    FakeCapture::Get().devices = {"Line In", kMicrophone};
    ASSERT_EQ(ZQAL_InputStart(1, &handle), ZQAL_OK);
    EXPECT_EQ(handle, 0);
}

}  // namespace

}  // namespace capture_tests

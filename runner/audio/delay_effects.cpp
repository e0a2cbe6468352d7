// The delay and the reverb.
#include "runner/audio/delay_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runner/audio/zqal_host.h"

namespace {

// Buffer lengths in frames at 44100 Hz, scaled to the real rate by FilterSize. The first row
// serves even channels and the second odd ones; each entry of the second is 23 longer, so
// neighbouring channels do not echo in step.
constexpr int32_t kCombTunings[2][Reverb1Effect::kCombs] = {
    {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617},
    {1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640},
};
constexpr int32_t kAllPassTunings[2][Reverb1Effect::kAllPasses] = {
    {556, 441, 341, 225},
    {579, 464, 364, 248},
};

// Zero and denormal values read as 0, so decaying tails stay fast.
inline float Flush(float value) {
    // The mask picks the exponent bits of the float, which are all clear only for zero and
    // denormals. Infinity and NaN pass unchanged. The copy through memcpy avoids reading a float
    // through an integer pointer.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x7F800000u) == 0 ? 0.0f : value;
}

// At 48000 Hz a tuning of 1116 becomes 1214.69 and rounds to 1215. The lower bound of 1 keeps
// index 0 valid even at rate 0.
int32_t FilterSize(int32_t tuning, int32_t rate) {
    return std::max(1, int32_t(std::round(double(tuning) * double(rate) / 44100.0)));
}

float* NewFilterBuffer(int32_t size) {
    return static_cast<float*>(ZQAL_Allocator().allocate(size_t(size) * sizeof(float)));
}

// Takes the pointer by reference and nulls it, so freeing the same filter twice does nothing the
// second time.
void FreeFilterBuffer(float*& buffer) {
    if (buffer != nullptr) ZQAL_Allocator().free(buffer);
    buffer = nullptr;
}

// A new zeroed buffer of the tuning's size at the rate, read from the start.
template <class Filter>
void RebuildFilter(Filter& filter, int32_t tuning, int32_t rate) {
    // Only the buffer, size and index change here; the gains are left to the caller, which is why
    // Reset tunes the channels it has rebuilt.
    const int32_t size = FilterSize(tuning, rate);
    float* buffer = NewFilterBuffer(size);
    FreeFilterBuffer(filter.buffer);
    filter.buffer = buffer;
    filter.size = size;
    filter.index = 0;
}

}  // namespace

DelayLine::~DelayLine() {
    if (positions_ != nullptr) ZQAL_Allocator().free(positions_);
}

// The position array is replaced only when it is too small, so existing positions survive a resize
// and may lie past the end of a shorter line. At least one frame is kept, because Process takes
// the position modulo the length.
void DelayLine::Resize(int32_t channels, int32_t frames) {
    channels = std::max(channels, 1);
    if (positions_ == nullptr || positionCapacity_ < channels) {
        if (positions_ != nullptr) ZQAL_Allocator().free(positions_);
        positions_ = static_cast<int32_t*>(ZQAL_Allocator().allocate(size_t(channels) * sizeof(int32_t)));
        positionCapacity_ = channels;
    }
    AudioBuffer::Resize(channels, std::max(frames, 1));
}

// values must hold four entries: bypass, time in seconds, feedback and mix, in the order
// UpdateParameters numbers them.
DelayEffect::DelayEffect(const double* values, const OutputFormat* format) {
    time_.Init(float(ClampParameter(values[1], 0.0, 5.0)));
    feedback_.Init(float(ClampParameter(values[2], 0.0, 1.0)));
    mix_.Init(float(ClampParameter(values[3], 0.0, 1.0)));
    SetBypass(values[0]);
    SizeLine(format);
}

void DelayEffect::SizeLine(const OutputFormat* format) {
    const int32_t rate = format != nullptr ? format->sampleRate : 0;
    const int32_t channels = format != nullptr ? format->channels : 0;
    // Room for the longest delay of 5 s plus one frame: 240001 frames at 48000 Hz. Without a
    // format the line is a single frame.
    line_.Resize(channels, 1 + int32_t(5.0f * float(rate)));
    sampleRate_ = rate;
}

void DelayEffect::Reset(const OutputFormat* format) { SizeLine(format); }

void DelayEffect::Process(float* samples, int32_t channels, int32_t frames) {
    // A block may briefly carry another channel count than the line's (a new
    // device mixes before the effects hear of it): only the channels both
    // have are delayed, the others pass.
    const int32_t lineChannels = line_.GetChannels();
    const int32_t n = std::min(channels, lineChannels);
    const int32_t length = line_.GetFrames();
    float* line = line_.Samples();
    for (int32_t frame = 0; frame < frames; ++frame) {
        // Each parameter steps once per frame, outside the channel loop, so all channels of a
        // frame share the same values.
        const float t = time_.Step();
        const float f = feedback_.Step();
        const float m = mix_.Step();
        // Bypass only silences the delayed part in the output. The line is still written, so it
        // holds current sound when bypass ends.
        const float d = IsBypassed() ? 0.0f : m;
        const double delay = double(sampleRate_) * double(t);
        const int32_t whole = int32_t(delay);
        // The delay rarely falls on a whole frame: 0.0001 s at 44100 Hz is 4.41 frames, so whole
        // is 4 and the result lies 0.41 of the way from r0 to the older r1.
        const double fraction = delay - double(whole);
        float* at = samples + int64_t(frame) * channels;
        for (int32_t k = 0; k < n; ++k) {
            const float x = at[k];
            int32_t& p = line_.Position(k);
            // p is the slot written on the previous frame. In a line of 10 with p at 2 and whole
            // at 5, r0 is -3 and wraps to 7, and r1 is 6.
            int32_t r0 = p - whole;
            while (r0 < 0) r0 += length;
            int32_t r1 = r0 - 1;
            while (r1 < 0) r1 += length;
            // A position from before a Reset to a shorter line reads
            // outside it: silence, until the position wraps.
            const float g = r0 < length ? line[int64_t(r0) * lineChannels + k] : 0.0f;
            const float h = r1 < length ? line[int64_t(r1) * lineChannels + k] : 0.0f;
            // Advanced after the reads and before the write. The modulo also brings a stale
            // position back into the line, so the write stays inside it.
            p = (p + 1) % length;
            const float y = float(double(g) + double(h - g) * fraction);
            // The input enters at full level and only the echo is scaled by the feedback: at 0 a
            // sound repeats once, at 1 its repeats do not fade.
            line[int64_t(p) * lineChannels + k] = y * f + x;
            at[k] = float(x * (1.0f - d)) + y * d;
        }
    }
}

void DelayEffect::UpdateParameters(int32_t parameter, double value) {
    switch (parameter) {
        case 0: SetBypass(value); break;
        case 1: time_.Set(float(ClampParameter(value, 0.0, 5.0))); break;
        case 2: feedback_.Set(float(ClampParameter(value, 0.0, 1.0))); break;
        case 3: mix_.Set(float(ClampParameter(value, 0.0, 1.0))); break;
        default: break;
    }
}

// Room size and damping are stored first, because Reset copies them into the combs it builds
// through TuneCombs.
Reverb1Effect::Reverb1Effect(const double* values, const OutputFormat* format) {
    SetBypass(values[0]);
    SetRoomSize(values[1]);
    SetDamp(values[2]);
    mix_.Init(float(ClampParameter(values[3], 0.0, 1.0)));
    OutputFormat none;
    Reset(format != nullptr ? format : &none);
}

Reverb1Effect::~Reverb1Effect() {
    // Walks every possible channel, not just those in use; a channel without buffers passes
    // through harmlessly, as null buffers are skipped.
    for (int32_t channel = 0; channel < kEffectChannels; ++channel) FreeChannel(channel);
}

void Reverb1Effect::TuneCombs(int32_t channel) {
    const float feedback = std::clamp(float(roomSize_), 0.0f, 1.0f);
    const float damp1 = std::clamp(float(damp_), 0.0f, 1.0f);
    for (int32_t i = 0; i < kCombs; ++i) {
        ReverbComb& comb = combs_[channel * kCombs + i];
        comb.feedback = feedback;
        comb.damp1 = damp1;
        comb.damp2 = 1.0f - damp1;
    }
}

// Maps 0 to 1 onto 0.7 to 0.98, so 0.5 gives 0.84. The feedback stays below 1, which makes the
// comb echoes die away.
void Reverb1Effect::SetRoomSize(double value) {
    roomSize_ = float(ClampParameter(value, 0.0, 1.0)) * 0.28f + 0.7f;
    const float feedback = std::clamp(float(roomSize_), 0.0f, 1.0f);
    for (int32_t i = 0; i < channels_ * kCombs; ++i) combs_[i].feedback = feedback;
}

// Maps 0 to 1 onto 0 to 0.4. damp1 and damp2 add up to 1, so the comb's smoothing filter dulls the
// echo without raising its level.
void Reverb1Effect::SetDamp(double value) {
    damp_ = float(ClampParameter(value, 0.0, 1.0)) * 0.4f;
    const float damp1 = std::clamp(float(damp_), 0.0f, 1.0f);
    for (int32_t i = 0; i < channels_ * kCombs; ++i) {
        combs_[i].damp1 = damp1;
        combs_[i].damp2 = 1.0f - damp1;
    }
}

void Reverb1Effect::BuildChannel(int32_t channel, int32_t rate) {
    const int32_t parity = channel & 1;
    for (int32_t i = 0; i < kCombs; ++i) {
        ReverbComb& comb = combs_[channel * kCombs + i];
        RebuildFilter(comb, kCombTunings[parity][i], rate);
        comb.filterStore = 0.0f;
    }
    for (int32_t i = 0; i < kAllPasses; ++i)
        RebuildFilter(allPasses_[channel * kAllPasses + i], kAllPassTunings[parity][i], rate);
}

void Reverb1Effect::FreeChannel(int32_t channel) {
    for (int32_t i = 0; i < kCombs; ++i) {
        ReverbComb& comb = combs_[channel * kCombs + i];
        FreeFilterBuffer(comb.buffer);
        comb.size = comb.index = 0;
        comb.damp1 = comb.damp2 = comb.feedback = 0.0f;
        comb.filterStore = 0.0f;
    }
    for (int32_t i = 0; i < kAllPasses; ++i) {
        ReverbAllPass& allPass = allPasses_[channel * kAllPasses + i];
        FreeFilterBuffer(allPass.buffer);
        allPass = ReverbAllPass{};
    }
}

void Reverb1Effect::Reset(const OutputFormat* format) {
    const int32_t rate = format->sampleRate;
    const int32_t old = channels_;
    const int32_t n = std::clamp(format->channels, 0, kEffectChannels);
    // At an unchanged rate the existing channels keep their buffers, and with them the sounding
    // tail. A new rate changes the buffer lengths, so they are all rebuilt.
    const bool rateChanged = rate != sampleRate_;
    if (rateChanged)
        for (int32_t channel = 0; channel < old; ++channel) BuildChannel(channel, rate);
    for (int32_t channel = old; channel < n; ++channel) BuildChannel(channel, rate);
    // Only rebuilt channels need their gains: going from 2 to 6 channels at the same rate tunes
    // channels 2 to 5, while a new rate tunes from 0.
    const int32_t tuneFrom = rateChanged ? 0 : old;
    for (int32_t channel = tuneFrom; channel < std::max(old, n); ++channel) {
        TuneCombs(channel);
        for (int32_t i = 0; i < kAllPasses; ++i) allPasses_[channel * kAllPasses + i].feedback = 0.5f;
    }
    // Comes after the tuning, so that dropped channels end with no buffers and zeroed gains. Going
    // from 6 to 2 channels frees 2 to 5.
    for (int32_t channel = n; channel < old; ++channel) FreeChannel(channel);
    sampleRate_ = rate;
    channels_ = n;
}

void Reverb1Effect::Process(float* samples, int32_t channels, int32_t frames) {
    // Only the channels both the block and the last format have; the block's
    // own stride (a new device may mix before the reverb hears of it).
    const int32_t n = std::min(channels, channels_);
    for (int32_t frame = 0; frame < frames; ++frame) {
        const float mix = mix_.Step();
        const float w = IsBypassed() ? 0.0f : mix;
        float* at = samples + int64_t(frame) * channels;
        for (int32_t k = 0; k < n; ++k) {
            const float x = at[k];
            // The input is scaled down because the outputs of all the combs are added together
            // below.
            const float b = x * 0.015f;
            float s = 0.0f;
            for (int32_t i = 0; i < kCombs; ++i) {
                ReverbComb& comb = combs_[k * kCombs + i];
                // The slot at index holds what was written size frames ago. It is read before
                // being overwritten, which makes the buffer length the delay.
                const float o = Flush(comb.buffer[comb.index]);
                // A running average of the comb's output: more damp1 keeps more of the previous
                // value, so high frequencies fade faster on each round.
                comb.filterStore = Flush(o * float(comb.damp2) + float(comb.damp1) * comb.filterStore);
                comb.buffer[comb.index] = comb.filterStore * float(comb.feedback) + b;
                if (++comb.index >= comb.size) comb.index = 0;
                s += o;
            }
            float u = s;
            for (int32_t i = 0; i < kAllPasses; ++i) {
                ReverbAllPass& allPass = allPasses_[k * kAllPasses + i];
                const float o = Flush(allPass.buffer[allPass.index]);
                // The all-passes run one after another, each taking the previous one's u. A lone 1
                // entering an empty filter leaves as -1 and is stored; size frames later it comes
                // out as 1 and 0.5 is stored for the next round.
                allPass.buffer[allPass.index] = o * allPass.feedback + u;
                u = o - u;
                if (++allPass.index >= allPass.size) allPass.index = 0;
            }
            // When bypassed w is 0 and the input comes through alone, yet the filters have still
            // run, so their tails stay up to date.
            at[k] = (1.0f - w) * x + w * u;
        }
    }
}

void Reverb1Effect::UpdateParameters(int32_t parameter, double value) {
    switch (parameter) {
        case 0: SetBypass(value); break;
        // Room size and damping are written straight into the combs of the channels in use, so the
        // next block processed uses them at full value.
        case 1: SetRoomSize(value); break;
        case 2: SetDamp(value); break;
        case 3: mix_.Set(float(ClampParameter(value, 0.0, 1.0))); break;
        default: break;
    }
}
